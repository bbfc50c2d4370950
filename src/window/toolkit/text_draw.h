#pragma once
// Text in the toolkit's units, through the text engine: shaped and laid out
// in the display's pixels, drawn with glyphs from the engine's atlas. A line
// is as high as the font size, 12 units, whatever its scripts.

#include <imgui.h>

#include <string_view>

#include "window/text/shaped_line.h"

namespace vantomel::ui {

struct TextStyle;

// The line as laid out now; positions in units from its start.
struct LineLayout {
    const text::ShapedLine& line;
    float unitsPerPixel;
    float caretX(std::size_t at) const { return line.caretX(at) * unitsPerPixel; }
    float width() const { return line.width * unitsPerPixel; }
};

LineLayout layOut(std::string_view text, bool bold = false);
ImVec2 textSize(std::string_view text, bool bold = false);

// Draws the line with its top left at `pos`.
void drawText(ImDrawList* draw, ImVec2 pos, std::string_view text, ImU32 color, bool bold = false);

}  // namespace vantomel::ui
