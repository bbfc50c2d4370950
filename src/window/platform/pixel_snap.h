#pragma once
// Crisp text at fractional scales.

struct ImDrawData;

namespace vantomel::ui {

// Dear ImGui places glyphs on whole logical units; at a fractional scale
// (1.5 from 144 dpi, say) half of those fall between two pixels, and the
// atlas, sampled there, smears every glyph over two. This moves each glyph
// quad whole onto the pixel grid. Shapes keep their places. Integral scales
// are left as they are: whole units are whole pixels there.
void snapGlyphsToPixels(ImDrawData& data, float scale);

}  // namespace vantomel::ui
