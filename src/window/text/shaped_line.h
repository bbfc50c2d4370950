#pragma once
// text/: the text engine: fonts by fontconfig, shaping by HarfBuzz, the bidi
// algorithm by FriBidi, glyphs by FreeType; it knows no toolkit.
//
// One line of text as it is drawn: split into runs by the Unicode bidi
// algorithm (FriBidi) and by the face that has each character, each run
// shaped by HarfBuzz, the runs in visual order. Positions are in pixels
// from the line's start; byte offsets index the text it was made from.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantomel::text {

class FontSet;

struct PlacedGlyph {
    int face = 0;
    unsigned glyph = 0;       // the face's glyph index
    float x = 0, y = 0;       // pen position, y up from the baseline
    bool emboldened = false;  // bold text in a face that has no bold of its own
};

// A run of clusters in one direction: what the caret and selection use.
struct ClusterRun {
    std::size_t begin = 0, end = 0;  // bytes
    float left = 0, right = 0;       // pixels
    bool rightToLeft = false;
};

// A stretch of a line, in pixels from its start.
struct Extent {
    float left = 0, right = 0;
    bool operator==(const Extent&) const = default;
};

struct ShapedLine {
    std::vector<PlacedGlyph> glyphs;   // in visual order
    std::vector<ClusterRun> clusters;  // one per HarfBuzz cluster, in visual order
    float width = 0;
    int runs = 0;  // the HarfBuzz buffers it was shaped in: one per script, level and face
    bool rightToLeft = false;  // the paragraph's direction, from its first strong character

    // Where the caret stands before the byte `at`, by Pango's strong-cursor
    // rule: at a boundary of directions, on the side of the paragraph's.
    float caretX(std::size_t at) const;

    // Where the clusters inside the bytes [from, to) stand, left to right:
    // one extent for each visual run of them, so a selection is drawn as
    // one band, however many clusters it holds. Mixed-direction text may
    // lay one span of bytes out in several pieces.
    std::vector<Extent> extentsOf(std::size_t from, std::size_t to) const;
};

ShapedLine shapeLine(FontSet& fonts, std::string_view text, bool bold);

}  // namespace vantomel::text
