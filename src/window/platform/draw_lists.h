#pragma once
// Draws ImGui's draw lists with SDL's software renderer: into the window's
// shared-memory framebuffer on X11, into a frame of its own on Wayland, which
// is copied into the buffer shown.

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

    // Uploads ImGui's font atlas, whose white pixel the fills sample.
    bool uploadFontAtlas();
    // Draw commands naming `id` sample whatever `*texture` is when drawn.
    void alias(void* id, SDL_Texture* const* texture) { aliases_.push_back({id, texture}); }
    // Takes the lists of a frame, at `scale` pixels per unit on a target of
    // this many pixels, as the last frame: where they differ from the one
    // before (everywhere if `whole`). Empty when the frame draws the same
    // pixels as the one before.
    SDL_Rect changes(const ImDrawData& data, float scale, int pixelWidth, int pixelHeight,
                     bool whole);
    // Draws the lists that changes() took over `background`, within `damage`,
    // into a target that holds the frame before.
    void draw(const ImDrawData& data, float scale, const ImVec4& background, int pixelWidth,
              int pixelHeight, const SDL_Rect& damage);

  private:
    SDL_Rect changedArea(int pixelWidth, int pixelHeight, bool whole) const;
    SDL_Texture* textureOf(void* id) const;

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
    struct Alias {
        void* id;
        SDL_Texture* const* texture;
    };
    std::vector<Alias> aliases_;
    std::vector<float> positions_;             // the lists' vertices, in pixels
    std::vector<std::size_t> firstPositions_;  // where each list's begin in positions_
};

}  // namespace vantomel::ui
