/*
 * Packs glyphs onto shelves, rows filled from left to right, in an image of fixed width that grows
 * downwards. A glyph not yet in the map is rendered, given a spot by place, copied into pixels_
 * and recorded with its texture coordinates. The rows written gather in changed_ until
 * takeChangedRows hands them over. The map's key holds no size, so clear must follow each change
 * of the fonts' size.
 */
#include "window/text/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <utility>

#include "window/text/font_set.h"

namespace vantomel::text {
namespace {

constexpr int maxHeight = 8192;

std::uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// FreeType's colour glyphs are premultiplied BGRA; the image is straight
// RGBA. A bitmap strike larger than the text is averaged down, box by box.
std::vector<std::uint32_t> colourPixels(const FT_Bitmap& bitmap, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    // A strike 128 pixels wide drawn at 32 gives sx = 4, so each result averages a box of 4 by 4.
    // When enlarging, the max below keeps each box at least one pixel wide.
    const float sx = static_cast<float>(bitmap.width) / w, sy = static_cast<float>(bitmap.rows) / h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned sum[4] = {0, 0, 0, 0}, n = 0;
            const int x0 = static_cast<int>(x * sx),
                      x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y0 = static_cast<int>(y * sy),
                      y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            for (int by = y0; by < y1 && by < static_cast<int>(bitmap.rows); ++by) {
                const unsigned char* row =
                    bitmap.buffer + static_cast<std::ptrdiff_t>(by) * bitmap.pitch;
                for (int bx = x0; bx < x1 && bx < static_cast<int>(bitmap.width); ++bx, ++n) {
                    for (int k = 0; k < 4; ++k) sum[k] += row[bx * 4 + k];
                }
            }
            if (n == 0 || sum[3] == 0) continue;
            const unsigned a = sum[3] / n;
            auto straight = [&](unsigned premultiplied) {
                // Dividing by the alpha sum undoes the premultiplication and weights by coverage.
                // One opaque red pixel and one clear one sum to red 255 and alpha 255: the result
                // is full red at alpha 127, not a darkened red.
                return std::min(255u, premultiplied * 255 / sum[3]);
            };
            out[static_cast<std::size_t>(y) * w + x] =
                rgba(straight(sum[2]), straight(sum[1]), straight(sum[0]), a);
        }
    }
    return out;
}

}  // namespace

// Members are initialised in declaration order, so width_ and height_ must stay declared before
// pixels_.
GlyphAtlas::GlyphAtlas() : pixels_(static_cast<std::size_t>(width_) * height_, 0) {
    changed_ = {0, height_};
}

void GlyphAtlas::clear() {
    // This ends the life of every reference glyph() has returned; until then they stay valid, as
    // map nodes do not move.
    glyphs_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0);
    shelfX_ = shelfY_ = 1;
    shelfHeight_ = 0;
    touch(0, height_);
}

void GlyphAtlas::touch(int first, int end) {
    if (changed_.first == changed_.end) {
        changed_ = {first, end};
    } else {
        // One span covers all changes, with the rows between them: {3, 10} and {40, 52} become {3,
        // 52}.
        changed_ = {std::min(changed_.first, first), std::max(changed_.end, end)};
    }
}

GlyphAtlas::Rows GlyphAtlas::takeChangedRows() {
    // The span is reset as it is taken, so a caller that drops it misses those rows until they are
    // touched again.
    return std::exchange(changed_, Rows{});
}

void GlyphAtlas::grow() {
    height_ *= 2;
    // The width is fixed, so resizing leaves the existing rows in place and adds clear ones below.
    pixels_.resize(static_cast<std::size_t>(width_) * height_, 0);
    touch(0, height_);
    // Coordinates in pixels stay; in units of the image they halve.
    for (auto& [key, g] : glyphs_) g.v0 /= 2, g.v1 /= 2;
}

bool GlyphAtlas::place(int w, int h, int& x, int& y) {
    if (w + 2 > width_) return false;
    // One clear pixel is kept around each glyph so that sampling at an edge does not pick up a
    // neighbour. At shelfX_ 1000 a glyph 30 wide needs 1031 of 1024 pixels, so it opens a new
    // shelf below the tallest glyph of this one.
    if (shelfX_ + w + 1 > width_) {
        shelfX_ = 1;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    while (shelfY_ + h + 1 > height_) {
        if (height_ * 2 > maxHeight) return false;
        grow();
    }
    x = shelfX_, y = shelfY_;
    shelfX_ += w + 1;
    // The shelf may still get taller, as nothing lies below the last one.
    shelfHeight_ = std::max(shelfHeight_, h);
    return true;
}

const AtlasGlyph& GlyphAtlas::glyph(FontSet& fonts, int faceIndex, unsigned index,
                                    bool emboldened) {
    const auto key = std::make_tuple(faceIndex, index, emboldened);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // The empty entry goes in before rendering, so each early return below leaves it cached and
    // the glyph is not tried again until clear.
    AtlasGlyph& g = glyphs_[key];
    Face& face = fonts.face(faceIndex);
    if (!face.ft) return g;
    const FT_Int32 flags = face.bitmap ? FT_LOAD_COLOR : FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(face.ft, index, flags) != 0) return g;
    FT_GlyphSlot slot = face.ft->glyph;
    // Emboldening changes the outline, so it has to come before rendering.
    if (emboldened && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return g;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return g;
    const bool colour = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    const float scale = face.toPixels;
    const int w = colour ? std::max(1, static_cast<int>(std::lround(bitmap.width * scale)))
                         : static_cast<int>(bitmap.width);
    const int h = colour ? std::max(1, static_cast<int>(std::lround(bitmap.rows * scale)))
                         : static_cast<int>(bitmap.rows);
    int x = 0, y = 0;
    if (!place(w, h, x, y)) return g;

    std::vector<std::uint32_t> src;
    if (colour) src = colourPixels(bitmap, w, h);
    for (int row = 0; row < h; ++row) {
        // The pointer is taken after place, which may grow the image and move its pixels.
        std::uint32_t* dst = &pixels_[static_cast<std::size_t>(y + row) * width_ + x];
        for (int col = 0; col < w; ++col) {
            if (colour) {
                dst[col] = src[static_cast<std::size_t>(row) * w + col];
            } else {
                const unsigned char* line =
                    bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                // Monochrome bitmaps pack eight pixels to a byte, leftmost in the high bit: column
                // 10 is bit 5 of byte 1.
                const unsigned a = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                       ? ((line[col / 8] >> (7 - col % 8)) & 1) * 255
                                       : line[col];
                dst[col] = rgba(255, 255, 255, a);
            }
        }
    }
    g.u0 = static_cast<float>(x) / width_;
    // place may have doubled height_, so the coordinates are worked out only now.
    g.v0 = static_cast<float>(y) / height_;
    g.u1 = static_cast<float>(x + w) / width_;
    g.v1 = static_cast<float>(y + h) / height_;
    // A shrunk strike's offsets shrink with it: 8 pixels at scale 0.25 become 2.
    g.left = static_cast<float>(slot->bitmap_left) * (colour ? scale : 1);
    g.top = static_cast<float>(slot->bitmap_top) * (colour ? scale : 1);
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    g.color = colour;
    touch(y, y + h);
    return g;
}

}  // namespace vantomel::text
