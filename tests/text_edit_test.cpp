// Editing one line of text by grapheme clusters, byte for byte.

#include "window/toolkit/text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/text/breaks.h"
#include "window/text/utf8.h"

namespace vantomel::ui {
using text::byteOffset;
using text::charCount;
using text::clusterBoundaries;
using text::replaceInvalidUtf8;
namespace {

// The clusters of a text, split where the boundaries fall.
std::vector<std::string> clusters(const std::string& text) {
    std::vector<size_t> b = clusterBoundaries(text);
    std::vector<std::string> out;
    // Written as i + 1 < size because size() - 1 would wrap round on an empty list; a lone
    // boundary yields no cluster either.
    for (size_t i = 0; i + 1 < b.size(); ++i) out.push_back(text.substr(b[i], b[i + 1] - b[i]));
    return out;
}

TEST(TextEdit, ClustersKeepMarksJoinersModifiersAndFlagsWithTheirBase) {
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"e\u0301a", {"e\u0301", "a"}},                      // combining acute
        {"\u0915\u093F", {"\u0915\u093F"}},                  // Devanagari KI: vowel sign
        {"\u05E9\u05C1\u05B8", {"\u05E9\u05C1\u05B8"}},      // Hebrew points
        {"\U0001F3B5x", {"\U0001F3B5", "x"}},                // beyond the BMP
        {"\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}},  // skin tone
        {"\U0001F468\u200D\U0001F469", {"\U0001F468\u200D\U0001F469"}},  // joined
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",
         {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}},      // two flags
        {"\U00020000\U0002A6D6", {"\U00020000", "\U0002A6D6"}},  // CJK Extension B
        {"a\xFF"
         "b",
         {"a", "\xFF", "b"}},  // an invalid byte stands alone
        {"\u1100\u1161\u11A8\u1100",
         {"\u1100\u1161\u11A8", "\u1100"}},  // Hangul jamo L V T, then L
        {"a\u200Db", {"a\u200D", "b"}},      // only pictographs join across a ZWJ
        {"\u0600\u0661", {"\u0600\u0661"}},  // a prepended number sign
        {"x\r\ny", {"x", "\r\n", "y"}},      // CR LF is one
    };
    for (const Case& c : cases) EXPECT_EQ(clusters(c.text), c.clusters) << c.text;
}

TEST(TextEdit, WordsAreLettersAndNumbersNotTheSpacesAndPunctuationBetween) {
    using text::Word;
    struct Case {
        std::string text;
        std::vector<Word> words;
    };
    const Case cases[] = {
        {"", {}},
        {"one, two", {{0, 3}, {5, 8}}},
        {"l'\u00E9t\u00E9 1.5",
         {{0, 7}, {8, 11}}},  // an apostrophe and a decimal point stay inside
        {"\u043A\u0443\u0445\u043D\u044F \u0645\u0637\u0628\u062E",
         {{0, 10}, {11, 19}}},         // Cyrillic, Arabic
        {"  \U0001F3B5 x", {{7, 8}}},  // an emoji is no word
    };
    for (const Case& c : cases) EXPECT_EQ(text::words(c.text), c.words) << c.text;
}

TEST(TextEdit, EditsChangeOnlyTheBytesTheyReplace) {
    struct Case {
        const char* what;
        std::string text;
        Selection start;
        // A plain function pointer, so the lambdas in the table can capture nothing and reach the
        // text only through the TextEdit they are given.
        void (*edit)(TextEdit&);
        std::string after;
        size_t caret;
    };
    // Positions count bytes: "Kitchen " is 8 and the emoji 4, so typing starts at 12 and ends at
    // 16. A word move lands on the start of a word, so forward from 0 in "one two" gives 4, not 3,
    // and back from 9 skips the trailing spaces to 4.
    const Case cases[] = {
        {"type after an emoji",
         "Kitchen \U0001F3B5",
         {12, 12},
         [](TextEdit& e) { e.insert("\U0001F3B6"); },
         "Kitchen \U0001F3B5\U0001F3B6",
         16},
        {"backspace takes the whole emoji",
         "a\U0001F3B5",
         {5, 5},
         [](TextEdit& e) { e.eraseBackward(); },
         "a",
         1},
        {"backspace takes base and mark",
         "xe\u0301",
         {4, 4},
         [](TextEdit& e) { e.eraseBackward(); },
         "x",
         1},
        {"delete takes the flag",
         "\U0001F1E9\U0001F1EAz",
         {0, 0},
         [](TextEdit& e) { e.eraseForward(); },
         "z",
         0},
        {"typing replaces the selection",
         "studio",
         {6, 0},
         [](TextEdit& e) { e.insert("k"); },
         "k",
         1},
        {"left over a cluster",
         "ae\u0301",
         {4, 4},
         [](TextEdit& e) { e.moveClusters(-1, false); },
         "ae\u0301",
         1},
        {"left with a selection goes to its start",
         "abc",
         {3, 1},
         [](TextEdit& e) { e.moveClusters(-1, false); },
         "abc",
         1},
        {"words back",
         "one two  ",
         {9, 9},
         [](TextEdit& e) { e.moveWords(-1, false); },
         "one two  ",
         4},
        {"words forward",
         "one two",
         {0, 0},
         [](TextEdit& e) { e.moveWords(1, false); },
         "one two",
         4},
        {"a word at a press",
         "one \u0442\u0432\u043E",
         {0, 0},
         [](TextEdit& e) { e.selectWordAt(6); },
         "one \u0442\u0432\u043E",
         10},
        {"words back over punctuation",
         "one, two",
         {5, 5},
         [](TextEdit& e) { e.moveWords(-1, false); },
         "one, two",
         0},
        {"ctrl+backspace takes the word before",
         "one two",
         {7, 7},
         [](TextEdit& e) {
             // Extending the selection over "two" comes first, so that the erase removes the
             // selected bytes 4 to 7. Moving without selecting would leave the caret at 4, and the
             // erase would take the space instead.
             e.moveWords(-1, true);
             e.eraseBackward();
         },
         "one ",
         4},
    };
    for (const Case& c : cases) {
        // Working copies, since the table is const: the edit writes its results into these two
        // variables, which are what the checks below read.
        std::string text = c.text;
        Selection sel = c.start;
        TextEdit edit(text, sel);
        c.edit(edit);
        EXPECT_EQ(text, c.after) << c.what;
        EXPECT_EQ(sel.caret, c.caret) << c.what;
    }
}

TEST(Utf8, InvalidBytesAreReplacedOneByOneAndValidTextIsKept) {
    EXPECT_EQ(replaceInvalidUtf8("ok \U0001F3B5 \u00E9"), "ok \U0001F3B5 \u00E9");
    // \xC3 opens a two-byte sequence, but "(" cannot continue it, so only the one byte is replaced
    // and "(" survives.
    EXPECT_EQ(replaceInvalidUtf8("a\xC3(b"), "a\uFFFD(b");
    // Three replacements, one for each byte, not one for the whole sequence.
    EXPECT_EQ(replaceInvalidUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD") << "a surrogate";
    EXPECT_EQ(replaceInvalidUtf8("\xC0\xAF"), "\uFFFD\uFFFD") << "an overlong slash";
    // The two calls are inverses at a character's edge: "a" and the four-byte emoji fill bytes 0
    // to 5, so offset 5 is 2 characters in, and character 2 starts at byte 5.
    EXPECT_EQ(charCount("a\U0001F3B5b", 5), 2);
    EXPECT_EQ(byteOffset("a\U0001F3B5b", 2), 5u);
}

}  // namespace
}  // namespace vantomel::ui
