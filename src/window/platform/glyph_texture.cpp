#include "window/platform/glyph_texture.h"

#include <cstddef>

namespace vantomel::ui {

GlyphTexture::~GlyphTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
}

bool GlyphTexture::upload(const GlyphImage& image) {
    if (!image.pixels) return false;
    if (!texture_ || image.width != width_ || image.height != height_) {
        if (texture_) SDL_DestroyTexture(texture_);
        width_ = image.width, height_ = image.height;
        // The image's bytes are R, G, B, A in memory order.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     width_, height_);
        if (!texture_) return true;
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        // Glyphs sit on whole pixels at their own size: sampling the nearest
        // texel keeps them exact where a filter could blur an edge.
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_UpdateTexture(texture_, nullptr, image.pixels, 4 * width_);
        return true;
    }
    const SDL_Rect rows{0, image.firstRow, width_, image.endRow - image.firstRow};
    SDL_UpdateTexture(texture_, &rows,
                      image.pixels + static_cast<std::size_t>(image.firstRow) * width_, 4 * width_);
    return false;
}

}  // namespace vantomel::ui
