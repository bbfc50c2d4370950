#pragma once
// The regular and bold sans faces, found through fontconfig, and the fonts
// that draw what they lack.

#include <vector>

namespace vantomel::ui {

// Starts finding the font files in the background, so that fontconfig's
// start-up overlaps with opening the window. Optional; loadFonts waits for it.
void findFontsInBackground();

// (Re)builds the font atlas of the current ImGui context at 12 logical units,
// rasterised at `scale` pixels per unit so that text stays crisp on HiDPI,
// and hands the faces to the toolkit.
void loadFonts(float scale);

// Finds, through fontconfig, the fonts that have these characters, for the
// next loadFonts to merge into both faces. False when none has any of them:
// those stay boxes, and the atlas need not be built again.
bool coverCharacters(const std::vector<char32_t>& characters);

}  // namespace vantomel::ui
