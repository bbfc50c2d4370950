#pragma once
// Dear ImGui's own font: the toolkit draws its text through the text
// engine, so ImGui needs a face only for its sizes. Its built-in one, at
// 12 logical units, costs no font lookup.

namespace vantomel::ui {

// (Re)builds the font atlas of the current ImGui context, rasterised at
// `scale` pixels per unit.
void loadFonts(float scale);

}  // namespace vantomel::ui
