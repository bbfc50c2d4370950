#include "window/text/shaped_line.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>

#include "window/text/breaks.h"
#include "window/text/font_set.h"
#include "window/text/utf8.h"

namespace vantomel::text {
namespace {

// The code points of a text with the byte each starts at; bytes of an
// invalid sequence stand for U+FFFD each, as the fields treat them.
struct Decoded {
    std::vector<FriBidiChar> chars;
    std::vector<std::size_t> starts;  // one more: the text's end
};

Decoded decode(std::string_view text) {
    Decoded d;
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp;
        d.starts.push_back(at);
        at = decodeAt(text, at, cp);
        d.chars.push_back(cp);
    }
    d.starts.push_back(text.size());
    return d;
}

struct Run {
    std::size_t from, to;  // code point indices
    int face;
    FriBidiLevel level;
    hb_script_t script;
};

// Each character's script, with Common and Inherited ones (spaces, digits,
// punctuation, marks) taking their neighbour's, as Pango's itemizer does:
// the one before them, or at the text's start the first real one after.
// A bracket takes the script of its opening partner, so that "(مطبخ)"
// stays one run.
std::vector<hb_script_t> scriptsOf(const std::vector<FriBidiChar>& chars) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(chars.size(), HB_SCRIPT_COMMON);
    std::vector<std::pair<FriBidiBracketType, hb_script_t>> open;  // brackets still open
    hb_script_t current = HB_SCRIPT_COMMON;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const hb_script_t s = hb_unicode_script(unicode, chars[i]);
        const FriBidiBracketType bracket = fribidi_get_bracket(chars[i]);
        if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) {
            current = s;
        } else if (bracket != FRIBIDI_NO_BRACKET && !FRIBIDI_IS_BRACKET_OPEN(bracket)) {
            // A closing bracket: back to the script its partner opened in.
            for (std::size_t k = open.size(); k-- > 0;) {
                if (FRIBIDI_BRACKET_ID(open[k].first) == FRIBIDI_BRACKET_ID(bracket)) {
                    if (open[k].second != HB_SCRIPT_COMMON) current = open[k].second;
                    open.resize(k);
                    break;
                }
            }
        }
        if (FRIBIDI_IS_BRACKET_OPEN(bracket)) open.emplace_back(bracket, current);
        scripts[i] = current;
    }
    // The Common characters that open the text take the first real script.
    std::size_t first = 0;
    while (first < chars.size() && scripts[first] == HB_SCRIPT_COMMON) ++first;
    if (first < chars.size()) std::fill(scripts.begin(), scripts.begin() + first, scripts[first]);
    return scripts;
}

}  // namespace

float ShapedLine::caretX(std::size_t at) const {
    const ClusterRun* before = nullptr;  // the cluster that ends at `at`
    const ClusterRun* after = nullptr;   // and the one that starts there
    for (const ClusterRun& c : clusters) {
        if (c.begin < at && at < c.end) {
            // Inside a cluster (a ligature): in proportion to the bytes before.
            const float share =
                static_cast<float>(at - c.begin) / static_cast<float>(c.end - c.begin);
            return c.rightToLeft ? c.right - share * (c.right - c.left)
                                 : c.left + share * (c.right - c.left);
        }
        if (c.begin == at && c.begin < c.end) after = &c;
        if (c.end == at && c.begin < c.end) before = &c;
    }
    // Pango's strong cursor: where a character of the paragraph's direction
    // typed here appears. That is after the character before, if it runs in
    // the paragraph's direction, else before the character after; the
    // line's start and end stand for the paragraph's own edges.
    const float start = rightToLeft ? width : 0, end = rightToLeft ? 0 : width;
    const bool beforeRuns = before ? before->rightToLeft : rightToLeft;
    const float trailing = before ? (before->rightToLeft ? before->left : before->right) : start;
    const float leading = after ? (after->rightToLeft ? after->right : after->left) : end;
    return beforeRuns == rightToLeft ? trailing : leading;
}

std::vector<Extent> ShapedLine::extentsOf(std::size_t from, std::size_t to) const {
    std::vector<Extent> extents;
    bool extending = false;  // the cluster before, left of this one, was inside too
    for (const ClusterRun& c : clusters) {
        if (c.begin == c.end) continue;
        const bool inside = c.begin >= from && c.end <= to;
        if (inside && extending) {
            extents.back().left = std::min(extents.back().left, c.left);
            extents.back().right = std::max(extents.back().right, c.right);
        } else if (inside) {
            extents.push_back({c.left, c.right});
        }
        extending = inside;
    }
    return extents;
}

namespace {

// Levels by the bidi algorithm; the paragraph takes its direction from its
// first strong character, as GTK's entries and labels do.
std::vector<FriBidiLevel> bidiLevels(const Decoded& d, bool& rightToLeft) {
    const int n = static_cast<int>(d.chars.size());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    fribidi_get_bidi_types(d.chars.data(), n, types.data());
    fribidi_get_bracket_types(d.chars.data(), n, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                             levels.data())) {
        std::fill(levels.begin(), levels.end(), 0);
    }
    rightToLeft = FRIBIDI_IS_RTL(direction);
    return levels;
}

// Runs of one level, one script and one face; the rest of a cluster (marks,
// joiners, modifiers) stays in its base's face where that has them.
// HarfBuzz shapes each run in its own script, so Arabic next to Hebrew
// still joins.
std::vector<Run> runsOf(FontSet& fonts, std::string_view text, const Decoded& d,
                        const std::vector<FriBidiLevel>& levels, bool bold) {
    const int n = static_cast<int>(d.chars.size());
    const std::vector<hb_script_t> scripts = scriptsOf(d.chars);
    const std::vector<std::size_t> clusterStarts = clusterBoundaries(text);
    std::vector<Run> runs;
    int previousFace = -1;
    for (int i = 0, cluster = 0; i < n; ++i) {
        const bool startsCluster = clusterStarts[cluster] == d.starts[i];
        if (startsCluster) ++cluster;
        int face = previousFace >= 0 && !startsCluster && fonts.has(previousFace, d.chars[i])
                       ? previousFace
                       : fonts.faceFor(d.chars[i], bold);
        previousFace = face;
        if (!runs.empty() && runs.back().face == face && runs.back().level == levels[i] &&
            runs.back().script == scripts[i]) {
            runs.back().to = i + 1;
        } else {
            runs.push_back({static_cast<std::size_t>(i), static_cast<std::size_t>(i) + 1, face,
                            levels[i], scripts[i]});
        }
    }
    return runs;
}

// Visual order: from the highest level down to the lowest odd one, each
// stretch of runs at that level or above is reversed.
void reorder(std::vector<Run>& runs) {
    FriBidiLevel highest = 0, lowestOdd = FRIBIDI_BIDI_MAX_RESOLVED_LEVELS;
    for (const Run& r : runs) {
        highest = std::max(highest, r.level);
        if (r.level % 2) lowestOdd = std::min(lowestOdd, r.level);
    }
    // Resolved levels are never negative (FriBidi's errors are checked).
    for (int level = static_cast<unsigned char>(highest);
         level >= static_cast<unsigned char>(lowestOdd) && level > 0; --level) {
        for (std::size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            std::reverse(runs.begin() + i, runs.begin() + j);
            i = j;
        }
    }
}

// The clusters a run just added end where the next one in logical order
// begins, the last at the run's end.
void endClusters(std::vector<ClusterRun>& clusters, std::size_t runEnd) {
    std::vector<std::size_t> starts;
    for (std::size_t c = clusters.size(); c-- > 0 && clusters[c].end == clusters[c].begin;) {
        starts.push_back(clusters[c].begin);
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t c = clusters.size(); c-- > 0 && clusters[c].end == clusters[c].begin;) {
        auto next = std::upper_bound(starts.begin(), starts.end(), clusters[c].begin);
        clusters[c].end = next == starts.end() ? runEnd : *next;
    }
}

// Shapes one run into `line`, its glyphs and clusters from `pen` on, which
// it moves past them.
void shapeRun(hb_buffer_t* buffer, FontSet& fonts, std::string_view text, const Decoded& d,
              const Run& r, bool bold, ShapedLine& line, float& pen) {
    Face& face = fonts.face(r.face);
    if (!face.hb) return;
    const bool rtl = r.level % 2;
    hb_buffer_clear_contents(buffer);
    // The whole text as context, so joining sees across run edges; clusters
    // come back as byte offsets into it.
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                       static_cast<unsigned>(d.starts[r.from]),
                       static_cast<int>(d.starts[r.to] - d.starts[r.from]));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, r.script);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // The language only: script and direction are the run's own.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hb, buffer, nullptr, 0);
    ++line.runs;
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const float scale = face.toPixels / 64;
    const bool emboldened = bold && fonts.needsSyntheticBold(r.face);
    for (unsigned g = 0; g < count; ++g) {
        const float advance = static_cast<float>(pos[g].x_advance) * scale;
        line.glyphs.push_back({r.face, info[g].codepoint,
                               pen + static_cast<float>(pos[g].x_offset) * scale,
                               static_cast<float>(pos[g].y_offset) * scale, emboldened});
        const std::size_t begin = info[g].cluster;
        if (!line.clusters.empty() && line.clusters.back().begin == begin) {
            ClusterRun& c = line.clusters.back();
            c.left = std::min(c.left, pen);
            c.right = std::max(c.right, pen + advance);
        } else {
            line.clusters.push_back({begin, begin, pen, pen + advance, rtl});
        }
        pen += advance;
    }
    endClusters(line.clusters, d.starts[r.to]);
}

}  // namespace

ShapedLine shapeLine(FontSet& fonts, std::string_view text, bool bold) {
    ShapedLine line;
    const Decoded d = decode(text);
    if (d.chars.empty()) return line;
    const std::vector<FriBidiLevel> levels = bidiLevels(d, line.rightToLeft);
    std::vector<Run> runs = runsOf(fonts, text, d, levels, bold);
    reorder(runs);
    hb_buffer_t* buffer = hb_buffer_create();
    float pen = 0;
    for (const Run& r : runs) shapeRun(buffer, fonts, text, d, r, bold, line, pen);
    hb_buffer_destroy(buffer);
    line.width = pen;
    return line;
}

}  // namespace vantomel::text
