#include "window/toolkit/text_draw.h"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "window/text/font_set.h"
#include "window/text/glyph_atlas.h"
#include "window/toolkit/frame.h"

namespace vantomel::ui {
namespace {

// The labels' lines are kept until they take this many bytes, then all are
// laid out anew: a window's captions take a few KiB.
constexpr std::size_t keptLineBytes = 1 << 20;

std::size_t bytesOf(const std::string& key, const text::ShapedLine& line) {
    return key.capacity() + line.glyphs.capacity() * sizeof(text::PlacedGlyph) +
           line.clusters.capacity() * sizeof(text::ClusterRun) + sizeof line + 64;
}

// Quads drawn from the glyph image while it was `height` pixels high.
struct QuadSpan {
    ImDrawList* list;
    int first, end;  // vertices
    int height;
};

struct Engine {
    text::FontSet fonts;
    text::GlyphAtlas atlas;
    std::unordered_map<std::string, std::shared_ptr<const text::ShapedLine>>
        lines[2];  // regular, bold
    std::size_t lineBytes = 0;
    std::vector<QuadSpan> spans;
    float scale = 0;
    unsigned generation = 0;  // counts the sizes the fonts were set to
    ImTextureID texture = nullptr;

    // Pixels per unit follow the display; glyphs are rasterised at its pixels.
    void follow(float pixelsPerUnit) {
        if (pixelsPerUnit == scale) return;
        scale = pixelsPerUnit;
        ++generation;
        fonts.setPixelSize(fontSize * scale);
        atlas.clear();
        for (auto& kept : lines) kept.clear();
        lineBytes = 0;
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
    auto& kept = e.lines[bold];
    std::string key(text);
    auto it = kept.find(key);
    if (it == kept.end()) {
        auto line = std::make_shared<const text::ShapedLine>(text::shapeLine(e.fonts, text, bold));
        const std::size_t bytes = bytesOf(key, *line);
        if (e.lineBytes + bytes > keptLineBytes) {
            for (auto& k : e.lines) k.clear();
            e.lineBytes = 0;
        }
        e.lineBytes += bytes;
        it = kept.emplace(std::move(key), std::move(line)).first;
    }
    return {it->second, 1 / e.scale, bold};
}

const LineLayout& OwnedLine::layOut(std::string_view text) {
    Engine& e = engine();
    if (!layout_.line || generation_ != e.generation || text != text_) {
        text_.assign(text);
        generation_ = e.generation;
        layout_ = {std::make_shared<const text::ShapedLine>(text::shapeLine(e.fonts, text, false)),
                   1 / e.scale, false};
    }
    return layout_;
}

void drawText(ImDrawList* draw, ImVec2 pos, const LineLayout& layout, ImU32 color) {
    Engine& e = engine();
    const float scale = e.scale;
    // The line's start and baseline on whole pixels, so glyphs stay crisp.
    const float left = std::round(pos.x * scale);
    const float baseline =
        std::round(pos.y * scale) + e.fonts.face(e.fonts.sans(layout.bold)).ascent;
    // Only what the clip shows: a field may hold far more than its width.
    const float clipLeft = draw->GetClipRectMin().x * scale - fontSize * scale;
    const float clipRight = draw->GetClipRectMax().x * scale;
    auto shown = [&](const text::PlacedGlyph& g) {
        return left + g.x >= clipLeft && left + g.x <= clipRight;
    };
    // Every glyph into the image first, so that all of this line's quads
    // share one image height.
    for (const text::PlacedGlyph& g : layout.line->glyphs) {
        if (shown(g)) e.atlas.glyph(e.fonts, g.face, g.glyph, g.emboldened);
    }
    draw->PushTextureID(e.texture);
    const int first = draw->VtxBuffer.Size;
    for (const text::PlacedGlyph& g : layout.line->glyphs) {
        if (!shown(g)) continue;
        const text::AtlasGlyph& a = e.atlas.glyph(e.fonts, g.face, g.glyph, g.emboldened);
        if (a.width <= 0) continue;
        const float x = std::round(left + g.x) + a.left, y = std::round(baseline - g.y) - a.top;
        const ImVec2 p0(x / scale, y / scale), p1((x + a.width) / scale, (y + a.height) / scale);
        const ImU32 ink = a.color ? (color | IM_COL32(255, 255, 255, 0)) : color;
        draw->PrimReserve(6, 4);
        draw->PrimRectUV(p0, p1, ImVec2(a.u0, a.v0), ImVec2(a.u1, a.v1), ink);
    }
    if (draw->VtxBuffer.Size > first)
        e.spans.push_back({draw, first, draw->VtxBuffer.Size, e.atlas.height()});
    draw->PopTextureID();
}

void beginGlyphQuads() {
    engine().spans.clear();
}

void endGlyphQuads() {
    Engine& e = engine();
    const int height = e.atlas.height();
    for (const QuadSpan& s : e.spans) {
        if (s.height == height) continue;
        // Heights are powers of two, so the scaled coordinates are exact.
        const float factor = static_cast<float>(s.height) / static_cast<float>(height);
        for (int v = s.first; v < s.end; ++v) s.list->VtxBuffer[v].uv.y *= factor;
    }
    e.spans.clear();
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
