#include "window/platform/glyph_texture.h"

#include <SDL_opengl.h>

#include <cstddef>
#include <cstdint>

namespace vantomel::ui {

GlyphTexture::GlyphTexture() {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GlyphTexture::~GlyphTexture() {
    glDeleteTextures(1, &texture_);
}

void* GlyphTexture::id() const {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(texture_));
}

void GlyphTexture::upload(const GlyphImage& image) {
    if (!image.pixels) return;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (image.width != width_ || image.height != height_) {
        width_ = image.width, height_ = image.height;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels);
        return;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, image.firstRow, width_, image.endRow - image.firstRow,
                    GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels + static_cast<std::size_t>(image.firstRow) * width_);
}

}  // namespace vantomel::ui
