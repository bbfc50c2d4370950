#pragma once
// Dear ImGui's own font: the toolkit draws its text through the text
// engine, so ImGui needs a font only for its sizes and its atlas only for
// the white pixel its fills sample and the lines its outlines bake.

namespace vantomel::ui {

// Builds the font atlas of the current ImGui context: one glyph, 12 units
// high. It holds no pixel that depends on the scale, so it is built once.
void loadFonts();

}  // namespace vantomel::ui
