#include "window/platform/picture_texture.h"

namespace vantomel::ui {

PictureTexture::~PictureTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
}

void PictureTexture::upload(const PictureImage& image) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (!image.pixels || image.side <= 0) return;
    // The picture's bytes are R, G, B, A in memory order.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                 image.side, image.side);
    if (!texture_) return;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    // Made for the window's scale and drawn on whole pixels: each texel
    // is one pixel, and a filter could only blur it.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture_, nullptr, image.pixels, 4 * image.side);
}

}  // namespace vantomel::ui
