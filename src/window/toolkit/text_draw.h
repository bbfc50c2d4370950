#pragma once
// Text in the toolkit's units, through the text engine: shaped and laid out
// in the display's pixels, drawn with glyphs from the engine's atlas. A line
// is as high as the font size, whatever its scripts.

#include <imgui.h>

#include <memory>
#include <string>
#include <string_view>

#include "window/text/shaped_line.h"

namespace vantomel::ui {

// The text's size in logical units: Dear ImGui's font and the engine's.
inline constexpr float fontSize = 12;

// A line as laid out now; positions in units from its start. It keeps its
// shaped line alive, however the cache it came from changes meanwhile.
struct LineLayout {
    std::shared_ptr<const text::ShapedLine> line;
    float unitsPerPixel = 1;
    bool bold = false;
    float caretX(std::size_t at) const { return line->caretX(at) * unitsPerPixel; }
    float width() const { return line->width * unitsPerPixel; }
};

// A label's or caption's line, from a cache shared by all of them that is
// bounded in bytes.
LineLayout layOut(std::string_view text, bool bold = false);

// The line of one owner, a text field: shaped again only when its text (or
// the display's scale) changed, so that what was typed before costs nothing.
class OwnedLine {
  public:
    const LineLayout& layOut(std::string_view text);

  private:
    std::string text_;
    unsigned generation_ = 0;  // of the engine's fonts it was shaped with
    LineLayout layout_;
};

// Draws the line with its top left at `pos`.
void drawText(ImDrawList* draw, ImVec2 pos, const LineLayout& layout, ImU32 color);

// The glyph image may grow while a run of the declaration asks for new
// glyphs, which changes the texture coordinates of those drawn before in
// the same run. The toolkit calls these around each run so that every quad
// it drew ends the run with the image's final coordinates.
void beginGlyphQuads();
void endGlyphQuads();

}  // namespace vantomel::ui
