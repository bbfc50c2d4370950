#pragma once
// Draws ImGui's draw lists with an SDL renderer: SDL's software renderer
// into the window's shared-memory framebuffer on X11, its GL one on Wayland.

#include <SDL.h>
#include <imgui.h>

#include <vector>

namespace vantomel::ui {

class DrawListRenderer {
  public:
    explicit DrawListRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~DrawListRenderer();
    DrawListRenderer(const DrawListRenderer&) = delete;
    DrawListRenderer& operator=(const DrawListRenderer&) = delete;

    // (Re)uploads ImGui's font atlas, whose white pixel the fills sample.
    bool uploadFontAtlas();
    // Draw commands naming `id` sample whatever `*texture` is when drawn.
    void alias(void* id, SDL_Texture* const* texture) { aliasId_ = id, aliased_ = texture; }
    // Draws the lists over `background`, in pixels at `scale` pixels per
    // unit, into a target of this many pixels that holds the last frame
    // drawn. Only where the lists differ from that frame's is drawn again,
    // unless `whole`; returns the rectangle drawn (empty if none).
    SDL_Rect draw(const ImDrawData& data, float scale, const ImVec4& background, int pixelWidth,
                  int pixelHeight, bool whole);

  private:
    SDL_Rect changedArea(int pixelWidth, int pixelHeight, bool whole) const;

    SDL_Renderer* renderer_;
    SDL_Texture* fontAtlas_ = nullptr;
    // What a draw command drew in the last frame: where its clip, texture,
    // indices and vertices are kept in `lastBytes_`, and the pixels it can
    // have touched. Compared byte for byte: cheaper than hashing them.
    struct Drawn {
        std::size_t begin, end;
        SDL_Rect area;
    };
    std::vector<Drawn> last_, current_;
    std::vector<char> lastBytes_, currentBytes_;
    void* aliasId_ = nullptr;
    SDL_Texture* const* aliased_ = nullptr;
    std::vector<float> positions_;  // a list's vertices, in pixels
};

}  // namespace vantomel::ui
