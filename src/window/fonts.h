#pragma once
// The regular and bold sans faces, found through fontconfig.

struct ImFont;

namespace vantomel::ui {

// Starts finding the font files in the background, so that fontconfig's
// start-up overlaps with opening the window. Optional; loadFonts waits for it.
void findFontsInBackground();

// (Re)builds the font atlas of the current ImGui context at 12 logical units,
// rasterised at `scale` pixels per unit so that text stays crisp on HiDPI.
void loadFonts(float scale);

ImFont* regularFont();
ImFont* boldFont();

}  // namespace vantomel::ui
