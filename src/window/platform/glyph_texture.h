#pragma once
// The renderer's texture that the text engine's glyph image is drawn from.

#include <SDL.h>

#include "window/toolkit/frame.h"

namespace vantomel::ui {

class GlyphTexture {
  public:
    explicit GlyphTexture(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~GlyphTexture();
    GlyphTexture(const GlyphTexture&) = delete;
    GlyphTexture& operator=(const GlyphTexture&) = delete;

    // As ImGui's draw lists name the image: the same through the texture's
    // replacement when the image grows, though those lists were declared
    // before it (see DrawListRenderer::alias).
    void* id() const { return const_cast<SDL_Texture**>(&texture_); }
    SDL_Texture* const* current() const { return &texture_; }
    // Uploads the rows of the image that changed (when its pixels are set).
    // True if the texture was made anew: what was drawn from it is stale.
    bool upload(const GlyphImage& image);

  private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;  // of the texture's storage
};

}  // namespace vantomel::ui
