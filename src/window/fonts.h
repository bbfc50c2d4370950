#pragma once
// The regular and bold sans faces, found through fontconfig.

struct ImFont;

namespace vantomel::ui {

// (Re)builds the font atlas of the current ImGui context at 12 logical units,
// rasterised at `scale` pixels per unit so that text stays crisp on HiDPI.
void loadFonts(float scale);

ImFont* regularFont();
ImFont* boldFont();

}  // namespace vantomel::ui
