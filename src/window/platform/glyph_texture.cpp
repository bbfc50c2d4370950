#include "window/platform/glyph_texture.h"

#include <SDL_opengl.h>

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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels);
}

}  // namespace vantomel::ui
