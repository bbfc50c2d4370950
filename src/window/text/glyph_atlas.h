#pragma once
// Glyphs rendered by FreeType into one RGBA image, each once, as text asks
// for them: outlines as white with their coverage as alpha, so that the
// draw colour tints them; colour emoji in their own colours, scaled to the
// text's size. The window uploads the image whenever it changed.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace vantomel::text {

class FontSet;

struct AtlasGlyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // in the image, 0 to 1
    float left = 0, top = 0;               // pixels from the pen, y up
    float width = 0, height = 0;           // pixels on screen
    bool color = false;                    // drawn untinted
};

class GlyphAtlas {
  public:
    GlyphAtlas();

    // The glyph at the fonts' current size, emboldened where asked (by
    // FreeType's own synthesis, as GTK's bold of a face without one); an
    // empty one for a glyph that has no pixels (a space) or could not be
    // rendered.
    const AtlasGlyph& glyph(FontSet& fonts, int face, unsigned index, bool emboldened = false);

    // Forgets every glyph: the size changed.
    void clear();

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }  // RGBA, row by row
    // The rows that changed since last asked, [first, end); empty when none.
    struct Rows {
        int first = 0, end = 0;
    };
    Rows takeChangedRows();

  private:
    bool place(int w, int h, int& x, int& y);
    void grow();

    // A window's captions and fields take two or three shelves; the image
    // doubles its height as more glyphs come, and each row it holds costs
    // 4 KiB twice (here and in the renderer's texture).
    int width_ = 1024, height_ = 64;
    std::vector<std::uint32_t> pixels_;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    Rows changed_{0, 64};
    void touch(int first, int end);
    std::map<std::tuple<int, unsigned, bool>, AtlasGlyph> glyphs_;  // by face, glyph, emboldened
};

}  // namespace vantomel::text
