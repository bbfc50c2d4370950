#include "window/toolkit/text_draw.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "window/text/font_set.h"
#include "window/text/glyph_atlas.h"
#include "window/toolkit/frame.h"

namespace vantomel::ui {
namespace {

constexpr float fontSize = 12;
// Lines laid out are kept until this many, then all are laid out anew.
constexpr std::size_t keptLines = 512;

struct Engine {
    text::FontSet fonts;
    text::GlyphAtlas atlas;
    std::map<std::pair<bool, std::string>, text::ShapedLine, std::less<>> lines;
    float scale = 0;
    ImTextureID texture = nullptr;

    // Pixels per unit follow the display; glyphs are rasterised at its pixels.
    void follow(float pixelsPerUnit) {
        if (pixelsPerUnit == scale) return;
        scale = pixelsPerUnit;
        fonts.setPixelSize(fontSize * scale);
        atlas.clear();
        lines.clear();
    }
};

Engine& engine() {
    static Engine e;
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    e.follow(scale > 0 ? scale : 1);
    return e;
}

}  // namespace

LineLayout layOut(std::string_view text, bool bold) {
    Engine& e = engine();
    auto key = std::make_pair(bold, std::string(text));
    auto it = e.lines.find(key);
    if (it == e.lines.end()) {
        if (e.lines.size() >= keptLines) e.lines.clear();
        it = e.lines.emplace(std::move(key), text::shapeLine(e.fonts, text, bold)).first;
    }
    return {it->second, 1 / e.scale};
}

ImVec2 textSize(std::string_view text, bool bold) {
    return ImVec2(layOut(text, bold).width(), fontSize);
}

void drawText(ImDrawList* draw, ImVec2 pos, std::string_view text, ImU32 color, bool bold) {
    LineLayout layout = layOut(text, bold);
    Engine& e = engine();
    const float scale = e.scale;
    // The line's start and baseline on whole pixels, so glyphs stay crisp.
    const float left = std::round(pos.x * scale);
    const float baseline = std::round(pos.y * scale) + e.fonts.face(e.fonts.sans(bold)).ascent;
    // Only what the clip shows: a field may hold far more than its width.
    const float clipLeft = draw->GetClipRectMin().x * scale - fontSize * scale;
    const float clipRight = draw->GetClipRectMax().x * scale;
    draw->PushTextureID(e.texture);
    for (const text::PlacedGlyph& g : layout.line.glyphs) {
        if (left + g.x < clipLeft || left + g.x > clipRight) continue;
        const text::AtlasGlyph& a = e.atlas.glyph(e.fonts, g.face, g.glyph);
        if (a.width <= 0) continue;
        const float x = std::round(left + g.x) + a.left, y = std::round(baseline - g.y) - a.top;
        const ImVec2 p0(x / scale, y / scale), p1((x + a.width) / scale, (y + a.height) / scale);
        const ImU32 ink = a.color ? (color | IM_COL32(255, 255, 255, 0)) : color;
        draw->PrimReserve(6, 4);
        draw->PrimRectUV(p0, p1, ImVec2(a.u0, a.v0), ImVec2(a.u1, a.v1), ink);
    }
    draw->PopTextureID();
}

void useGlyphTexture(void* texture) {
    engine().texture = texture;
}

GlyphImage changedGlyphImage() {
    Engine& e = engine();
    const text::GlyphAtlas::Rows rows = e.atlas.takeChangedRows();
    if (rows.first == rows.end) return {};
    return {e.atlas.pixels().data(), e.atlas.width(), e.atlas.height(), rows.first, rows.end};
}

void startFindingFonts() {
    text::findFontsInBackground();
}

void waitForFonts() {
    engine();
}

}  // namespace vantomel::ui
