#pragma once
// The OpenGL texture that the text engine's glyph image is drawn from.

#include "window/toolkit/frame.h"

namespace vantomel::ui {

class GlyphTexture {
  public:
    GlyphTexture();
    ~GlyphTexture();
    GlyphTexture(const GlyphTexture&) = delete;
    GlyphTexture& operator=(const GlyphTexture&) = delete;

    // As ImGui's draw lists name a texture.
    void* id() const;
    // Uploads the rows of the image that changed (when its pixels are set).
    void upload(const GlyphImage& image);

  private:
    unsigned texture_ = 0;
    int width_ = 0, height_ = 0;  // of the texture's storage
};

}  // namespace vantomel::ui
