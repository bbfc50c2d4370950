#pragma once
// The renderer's texture that the window's one picture (the cover) is
// drawn from, made anew for each picture.

#include <SDL.h>

#include "window/toolkit/frame.h"

namespace vantomel::ui {

class PictureTexture {
  public:
    explicit PictureTexture(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~PictureTexture();
    PictureTexture(const PictureTexture&) = delete;
    PictureTexture& operator=(const PictureTexture&) = delete;

    // As ImGui's draw lists name it (see DrawListRenderer::alias).
    void* id() const { return const_cast<SDL_Texture**>(&texture_); }
    SDL_Texture* const* current() const { return &texture_; }
    // Uploads a picture that changed: what was drawn from the texture is stale.
    void upload(const PictureImage& image);

  private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace vantomel::ui
