/*
 * Turns the draw data ImGui leaves after a frame into SDL draw calls, repainting only the part of
 * the window that differs from the previous frame. Each frame goes through two steps: changes()
 * scales the vertex positions, records every drawn command as bytes plus a pixel box, and returns
 * the damaged rectangle; draw() then repaints inside that rectangle. draw() reuses the positions
 * and boxes changes() stored, so it must follow it with the same draw data, scale and size. The
 * font atlas is uploaded separately, and its texture pointer serves as its ImGui id.
 */
#include "window/platform/draw_lists.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantomel::ui {
namespace {

// Rounds to nearest after clamping, so 0.5 gives 127.5 and then 128, and 1.2 gives 255.
Uint8 channel(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

}  // namespace

// The renderer must still exist here, since SDL_DestroyRenderer frees the textures made with it.
DrawListRenderer::~DrawListRenderer() {
    if (fontAtlas_) SDL_DestroyTexture(fontAtlas_);
}

// May be called again: the previous atlas texture is destroyed first. False means that SDL could
// not create the texture.
bool DrawListRenderer::uploadFontAtlas() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (fontAtlas_) SDL_DestroyTexture(fontAtlas_);
    fontAtlas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                   width, height);
    if (!fontAtlas_) return false;
    // The pitch is in bytes, four per RGBA pixel: a 512 pixel wide atlas has rows of 2048.
    SDL_UpdateTexture(fontAtlas_, nullptr, pixels, 4 * width);
    SDL_SetTextureBlendMode(fontAtlas_, SDL_BLENDMODE_BLEND);
    io.Fonts->SetTexID(fontAtlas_);
    // The texture holds them now.
    io.Fonts->ClearTexData();
    return true;
}

// Where this frame differs from the last: the areas of the commands that
// changed, before and after. Another number of commands redraws it all.
SDL_Rect DrawListRenderer::changedArea(int pixelWidth, int pixelHeight, bool whole) const {
    SDL_Rect damage{0, 0, 0, 0};
    // The first frame with anything to draw lands here too, as last_ is still empty.
    if (whole || current_.size() != last_.size()) {
        damage = {0, 0, pixelWidth, pixelHeight};
    } else {
        for (std::size_t i = 0; i < current_.size(); ++i) {
            const Drawn& now = current_[i];
            const Drawn& then = last_[i];
            // Commands are paired by their place in the sequence. Each has its own offsets,
            // because an earlier command that grew shifts the bytes of those after it; equal
            // lengths keep memcmp inside both records.
            if (now.end - now.begin == then.end - then.begin &&
                std::memcmp(currentBytes_.data() + now.begin, lastBytes_.data() + then.begin,
                            now.end - now.begin) == 0)
                continue;
            // An empty rectangle adds nothing to a union.
            SDL_UnionRect(&damage, &now.area, &damage);
            SDL_UnionRect(&damage, &then.area, &damage);
        }
    }
    return damage;
}

SDL_Rect DrawListRenderer::changes(const ImDrawData& data, float scale, int pixelWidth,
                                   int pixelHeight, bool whole) {
    // Positions are scaled here rather than by SDL_RenderSetScale, whose clip
    // rectangles are whole units: at a fractional scale they would cut into
    // pixels that ImGui's clip leaves in.
    positions_.resize(0);
    current_.clear();
    currentBytes_.clear();
    firstPositions_.clear();
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // An index in floats, not a pointer, since positions_ still grows: after a first list of
        // 100 vertices, the second starts at 200.
        firstPositions_.push_back(positions_.size());
        for (const ImDrawVert& v : list.VtxBuffer) {
            positions_.push_back(v.pos.x * scale);
            positions_.push_back(v.pos.y * scale);
        }
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // draw() must skip by the same test, as it counts commands to find their boxes. It
            // also leaves at least one index for the minimum and maximum below.
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            // The command as bytes (its clip, texture and indices, then the
            // vertices they name), and the box of those vertices.
            auto keep = [&](const void* from, std::size_t size) {
                const char* bytes = static_cast<const char*>(from);
                currentBytes_.insert(currentBytes_.end(), bytes, bytes + size);
            };
            const std::size_t begin = currentBytes_.size();
            void* id = cmd.GetTexID();
            keep(&cmd.ClipRect, sizeof cmd.ClipRect);
            // Only the id is compared, not the texture's pixels, and the vertices are unscaled.
            // New pixels under an old id, or a new scale, therefore need `whole` from the caller.
            keep(&id, sizeof id);
            const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
            keep(indices, cmd.ElemCount * sizeof(ImDrawIdx));
            // Indices 4 5 6 4 6 7 keep the four vertices 4 to 7.
            const auto [low, high] = std::minmax_element(indices, indices + cmd.ElemCount);
            const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
            keep(vertices + *low, (*high - *low + 1) * sizeof(ImDrawVert));
            // Starts inside out, from the clip's opposite edges, so that the vertices pull it
            // open.
            float x0 = cmd.ClipRect.z, y0 = cmd.ClipRect.w, x1 = cmd.ClipRect.x,
                  y1 = cmd.ClipRect.y;
            for (const ImDrawVert* v = vertices + *low; v <= vertices + *high; ++v) {
                x0 = std::min(x0, v->pos.x), y0 = std::min(y0, v->pos.y);
                x1 = std::max(x1, v->pos.x), y1 = std::max(y1, v->pos.y);
            }
            // The vertex box gets a pixel of margin on each side, the clip none. At scale 1.5,
            // vertices from x 10 to 21 in a wide clip give left 15 - 1 = 14 and right 32 + 1 = 33.
            const int left = std::max({0, static_cast<int>(std::floor(cmd.ClipRect.x * scale)),
                                       static_cast<int>(std::floor(x0 * scale)) - 1});
            const int top = std::max({0, static_cast<int>(std::floor(cmd.ClipRect.y * scale)),
                                      static_cast<int>(std::floor(y0 * scale)) - 1});
            const int right =
                std::min({pixelWidth, static_cast<int>(std::ceil(cmd.ClipRect.z * scale)),
                          static_cast<int>(std::ceil(x1 * scale)) + 1});
            const int bottom =
                std::min({pixelHeight, static_cast<int>(std::ceil(cmd.ClipRect.w * scale)),
                          static_cast<int>(std::ceil(y1 * scale)) + 1});
            // A command wholly outside the window or its clip would give a negative size; zero
            // makes its box empty.
            current_.push_back({begin,
                                currentBytes_.size(),
                                {left, top, std::max(0, right - left), std::max(0, bottom - top)}});
        }
    }

    const SDL_Rect damage = changedArea(pixelWidth, pixelHeight, whole);
    // From here last_ describes this frame, which is where draw() reads the boxes. The next call
    // compares against it even if this frame was never drawn, so a caller that skips drawing must
    // pass `whole` next time.
    std::swap(last_, current_);
    std::swap(lastBytes_, currentBytes_);
    return damage;
}

// An alias is followed at each draw, so a texture replaced behind the same id is picked up. Any
// other id is taken to be the SDL texture itself, as the font atlas's is.
SDL_Texture* DrawListRenderer::textureOf(void* id) const {
    for (const Alias& alias : aliases_) {
        if (alias.id == id) return *alias.texture;
    }
    return static_cast<SDL_Texture*>(id);
}

void DrawListRenderer::draw(const ImDrawData& data, float scale, const ImVec4& background,
                            int pixelWidth, int pixelHeight, const SDL_Rect& damage) {
    // The background replaces the old pixels instead of blending with them; its own alpha is
    // ignored.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, channel(background.x), channel(background.y),
                           channel(background.z), 255);
    // The clip left by the last command drawn would otherwise cut the fill.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderFillRect(renderer_, &damage);
    std::size_t command = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const float* positions = positions_.data() + firstPositions_[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            // Counted before the test below, so that a command passed over still uses up its
            // record.
            const SDL_Rect& area = last_[command++].area;
            const float x0 = std::max(0.0f, cmd.ClipRect.x * scale);
            const float y0 = std::max(0.0f, cmd.ClipRect.y * scale);
            const float x1 = std::min(static_cast<float>(pixelWidth), cmd.ClipRect.z * scale);
            const float y1 = std::min(static_cast<float>(pixelHeight), cmd.ClipRect.w * scale);
            if (x1 <= x0 || y1 <= y0 || !SDL_HasIntersection(&area, &damage)) continue;
            SDL_Rect clip{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                          static_cast<int>(y1 - y0)};
            // Outside the damage the background was not refilled, so translucent shapes drawn
            // there would blend over themselves a second time.
            SDL_IntersectRect(&clip, &damage, &clip);
            SDL_RenderSetClipRect(renderer_, &clip);
            SDL_Texture* texture = textureOf(cmd.GetTexID());
            const ImDrawVert* first = list.VtxBuffer.Data + cmd.VtxOffset;
            // Positions come from the scaled copy, colours and texture coordinates straight from
            // ImGui's vertices. Indices count from VtxOffset, so all three start there: with
            // offset 120 of 500 vertices, positions skip 240 floats and 380 vertices remain.
            SDL_RenderGeometryRaw(
                renderer_, texture, positions + 2 * static_cast<std::size_t>(cmd.VtxOffset),
                2 * sizeof(float), reinterpret_cast<const SDL_Color*>(&first->col),
                sizeof(ImDrawVert), &first->uv.x, sizeof(ImDrawVert),
                list.VtxBuffer.Size - static_cast<int>(cmd.VtxOffset),
                list.IdxBuffer.Data + cmd.IdxOffset, static_cast<int>(cmd.ElemCount),
                sizeof(ImDrawIdx));
        }
    }
}

}  // namespace vantomel::ui
