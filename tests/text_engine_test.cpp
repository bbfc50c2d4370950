// The text engine with the fonts the machine has: every script shaped in a
// face that has it, laid out in the order it is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/scripts.h"
#include "window/text/font_set.h"
#include "window/text/glyph_atlas.h"
#include "window/text/shaped_line.h"

namespace vantomel::text {
namespace {

class TextEngine : public ::testing::Test {
  protected:
    FontSet fonts;

    // The glyph indices the faces give these characters one by one.
    std::vector<unsigned> alone(const std::vector<std::string>& characters) {
        std::vector<unsigned> out;
        for (const std::string& c : characters)
            out.push_back(shapeLine(fonts, c, false).glyphs.at(0).glyph);
        return out;
    }
    static std::vector<unsigned> glyphsOf(const ShapedLine& line) {
        std::vector<unsigned> out;
        for (const PlacedGlyph& g : line.glyphs) out.push_back(g.glyph);
        return out;
    }
    // The clusters' first bytes, left to right.
    static std::vector<std::size_t> visualOrder(const ShapedLine& line) {
        std::vector<ClusterRun> c = line.clusters;
        std::sort(c.begin(), c.end(), [](auto& a, auto& b) { return a.left < b.left; });
        std::vector<std::size_t> out;
        for (const ClusterRun& r : c) out.push_back(r.begin);
        return out;
    }
};

TEST_F(TextEngine, EveryScriptIsDrawnInAFaceThatHasItAndWhatNoneHasIsABox) {
    for (const testing::Script& s : testing::scriptSamples()) {
        const ShapedLine line = shapeLine(fonts, s.text, false);
        ASSERT_FALSE(line.glyphs.empty()) << s.name;
        for (const PlacedGlyph& g : line.glyphs) EXPECT_NE(g.glyph, 0u) << s.name << ": a box";
        EXPECT_GT(line.width, 0) << s.name;
    }
    // Unassigned code points: the notdef glyph, which draws a box.
    const ShapedLine none = shapeLine(fonts, "\u0378\u0379", false);
    ASSERT_EQ(none.glyphs.size(), 2u);
    EXPECT_EQ(none.glyphs[0].glyph, 0u);
    GlyphAtlas atlas;
    EXPECT_GT(atlas.glyph(fonts, none.glyphs[0].face, 0).width, 0) << "the box has pixels";
}

TEST_F(TextEngine, ArabicJoinsHebrewRunsRightToLeftDevanagariFormsConjuncts) {
    // مطبخ: initial meem, medial tah and beh, final khah, as their
    // presentation forms look, laid out from the right.
    const ShapedLine arabic = shapeLine(fonts, "مطبخ", false);
    EXPECT_TRUE(arabic.rightToLeft);
    std::vector<unsigned> forms = alone({"\uFEE3", "\uFEC4", "\uFE92", "\uFEA6"});
    std::reverse(forms.begin(), forms.end());
    EXPECT_EQ(glyphsOf(arabic), forms);
    EXPECT_NE(glyphsOf(arabic), alone({"خ", "ب", "ط", "م"})) << "not the isolated letters";

    // עברית: the first letter (byte 0) is the rightmost.
    const ShapedLine hebrew = shapeLine(fonts, "עברית", false);
    EXPECT_EQ(visualOrder(hebrew), (std::vector<std::size_t>{8, 6, 4, 2, 0}));

    // हिन्दी: the i sign stands before its consonant and न्द is one conjunct.
    const ShapedLine hindi = shapeLine(fonts, "हिन्दी", false);
    EXPECT_LT(hindi.glyphs.size(), 6u);
    EXPECT_EQ(hindi.glyphs.front().glyph, alone({"\u093F"}).front()) << "the i sign comes first";
}

TEST_F(TextEngine, EachScriptIsShapedAsItsOwnRun) {
    // Hebrew and Arabic at one level: the Arabic word still joins, glyph
    // for glyph as it does alone.
    const std::string mixed = "ש مطبخ";
    const std::vector<unsigned> word = glyphsOf(shapeLine(fonts, "مطبخ", false));
    const std::vector<unsigned> all = glyphsOf(shapeLine(fonts, mixed, false));
    ASSERT_EQ(all.size(), word.size() + 2) << "shin, the space and the word";
    // Right to left: the word comes first on screen, then the space and shin.
    EXPECT_EQ(std::vector<unsigned>(all.begin(), all.begin() + 4), word);

    // Two scripts at one level, in the same face, are two runs; the space
    // between them goes with the word before it.
    struct Case {
        const char* text;
        int runs;
    } cases[] = {{"Ελλάδα Кухня", 2},
                 {"Ελλάδα", 1},
                 {"(مطبخ) עברית", 2},
                 {"12 Küche", 1},
                 {"Küche مطبخ 1704", 3}};
    for (const Case& c : cases) EXPECT_EQ(shapeLine(fonts, c.text, false).runs, c.runs) << c.text;
}

TEST_F(TextEngine, AMixedLineReadsAsGtkShowsItAndTheCaretStandsAtEachClustersEdge) {
    // "Küche مطبخ 1704": Latin, then the Arabic word from its right with
    // the number after it in reading, so on its left.
    const std::string text = "Küche مطبخ 1704";
    const ShapedLine line = shapeLine(fonts, text, false);
    EXPECT_FALSE(line.rightToLeft) << "its first strong letter is Latin";
    const std::vector<std::size_t> order = visualOrder(line);
    const std::size_t meem = text.find("م"), khah = text.find("خ"), one = text.find("1");
    auto place = [&](std::size_t byte) {
        return std::find(order.begin(), order.end(), byte) - order.begin();
    };
    EXPECT_LT(place(0), place(one));
    EXPECT_LT(place(one), place(khah));
    EXPECT_LT(place(khah), place(meem)) << "the Arabic word runs right to left";

    // Logical steps through the Arabic word move the caret to the left.
    EXPECT_GT(line.caretX(text.find("ط")), line.caretX(text.find("ب")));
    EXPECT_LT(line.caretX(0), line.caretX(1));
}

// The caret by Pango's strong-cursor rule: where a character of the
// paragraph's direction typed there would appear. Each offset names the
// cluster (by its first byte) on whose left or right edge it stands.
TEST_F(TextEngine, AtADirectionBoundaryTheCaretStandsOnTheParagraphsSide) {
    enum Side { left, right };
    struct Case {
        std::size_t at, cluster;
        Side side;
    };
    struct Line {
        const char* text;
        std::vector<Case> cases;
    } lines[] = {
        // "abc " then אבג drawn as גבא, then " def".
        {"abc \u05D0\u05D1\u05D2 def",
         {{0, 0, left},
          {3, 3, left},
          {4, 3, right},
          {6, 6, right},
          {8, 8, right},
          {10, 10, left},
          {11, 10, right},
          {14, 13, right}}},
        // A right-to-left paragraph: "abc" on the left, then a space and גבא.
        {"\u05D0\u05D1\u05D2 abc",
         {{0, 0, right}, {2, 2, right}, {6, 6, right}, {7, 6, left}, {8, 7, right}, {10, 7, left}}},
    };
    for (const Line& l : lines) {
        const ShapedLine line = shapeLine(fonts, l.text, false);
        for (const Case& c : l.cases) {
            auto cluster = std::find_if(line.clusters.begin(), line.clusters.end(),
                                        [&](const ClusterRun& r) { return r.begin == c.cluster; });
            ASSERT_NE(cluster, line.clusters.end()) << l.text << " " << c.cluster;
            EXPECT_FLOAT_EQ(line.caretX(c.at), c.side == left ? cluster->left : cluster->right)
                << l.text << " at byte " << c.at;
        }
    }
    const ShapedLine mixed = shapeLine(fonts, lines[0].text, false);
    EXPECT_NE(mixed.caretX(4), mixed.caretX(10)) << "either side of the Hebrew word";
}

// A selection is drawn as one band for each visual run of its clusters:
// each extent named by the clusters (their first bytes) at its left and
// right ends.
TEST_F(TextEngine, ASpanOfBytesLiesInOneExtentForEachVisualRun) {
    struct Case {
        std::size_t from, to;
        std::vector<std::pair<std::size_t, std::size_t>> extents;
    };
    struct Line {
        const char* text;
        std::vector<Case> cases;
    } lines[] = {
        {"K\u00FCche abc mmm iii \u5BB6", {{0, 22, {{0, 19}}}, {1, 9, {{1, 8}}}, {4, 4, {}}}},
        // "abc " then אבג drawn as גבא, then " def".
        {"abc \u05D0\u05D1\u05D2 def",
         {{0, 14, {{0, 13}}},
          {2, 6, {{2, 3}, {4, 4}}},
          {6, 12, {{8, 6}, {10, 11}}},
          {4, 10, {{8, 4}}}}},
    };
    for (const Line& l : lines) {
        const ShapedLine line = shapeLine(fonts, l.text, false);
        auto cluster = [&](std::size_t begin) {
            auto c = std::find_if(line.clusters.begin(), line.clusters.end(),
                                  [&](const ClusterRun& r) { return r.begin == begin; });
            EXPECT_NE(c, line.clusters.end()) << l.text << " " << begin;
            return c == line.clusters.end() ? ClusterRun{} : *c;
        };
        for (const Case& c : l.cases) {
            std::vector<Extent> expected;
            for (auto [leftmost, rightmost] : c.extents) {
                expected.push_back({cluster(leftmost).left, cluster(rightmost).right});
            }
            EXPECT_EQ(line.extentsOf(c.from, c.to), expected)
                << l.text << " " << c.from << " to " << c.to;
        }
    }
    const ShapedLine whole = shapeLine(fonts, lines[0].text, false);
    EXPECT_EQ(whole.extentsOf(0, 22), (std::vector<Extent>{{0, whole.width}}));
}

// The coverage a line's glyphs put into the image, summed: its ink.
double inkOf(FontSet& fonts, const ShapedLine& line) {
    GlyphAtlas atlas;
    double ink = 0;
    for (const PlacedGlyph& p : line.glyphs) {
        const AtlasGlyph& g = atlas.glyph(fonts, p.face, p.glyph, p.emboldened);
        const int x0 = static_cast<int>(std::lround(g.u0 * atlas.width()));
        const int x1 = static_cast<int>(std::lround(g.u1 * atlas.width()));
        const int y0 = static_cast<int>(std::lround(g.v0 * atlas.height()));
        const int y1 = static_cast<int>(std::lround(g.v1 * atlas.height()));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                ink += atlas.pixels()[static_cast<std::size_t>(y) * atlas.width() + x] >> 24;
        }
    }
    return ink;
}

// Bold where the face has a bold of its own (DejaVu Sans Bold), and
// emboldened, as GTK does, where it has none (the CJK fallback): the status
// label is as heavy in Japanese and Chinese as in German.
TEST_F(TextEngine, BoldTextIsBoldInEveryScriptEmboldenedWhereTheFaceHasNoBold) {
    struct Case {
        const char* text;
        bool emboldened;
    };
    for (const Case& c : {Case{"Gestoppt", false}, Case{"停止中", true}, Case{"已停止", true}}) {
        SCOPED_TRACE(c.text);
        const ShapedLine regular = shapeLine(fonts, c.text, false);
        const ShapedLine bold = shapeLine(fonts, c.text, true);
        ASSERT_FALSE(bold.glyphs.empty());
        for (const PlacedGlyph& g : bold.glyphs) EXPECT_EQ(g.emboldened, c.emboldened);
        for (const PlacedGlyph& g : regular.glyphs) EXPECT_FALSE(g.emboldened);
        const double thin = inkOf(fonts, regular), heavy = inkOf(fonts, bold);
        std::printf("%s: ink %.0f regular, %.0f bold\n", c.text, thin, heavy);
        EXPECT_GT(heavy, thin * 1.2);
    }
}

TEST_F(TextEngine, ColourEmojiComeInTheirColoursAtTheTextsSize) {
    fonts.setPixelSize(24);
    const ShapedLine line = shapeLine(fonts, "🎵", false);
    ASSERT_EQ(line.glyphs.size(), 1u);
    GlyphAtlas atlas;
    const AtlasGlyph& g = atlas.glyph(fonts, line.glyphs[0].face, line.glyphs[0].glyph);
    EXPECT_TRUE(g.color);
    EXPECT_LE(g.height, 26) << "scaled from the font's strike to the text";
    EXPECT_GE(g.height, 18);
}

}  // namespace
}  // namespace vantomel::text
