#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "window/access/accessible_base.h"
#include "window/access/text_utf8.h"
#include "window/text/breaks.h"
#include "window/text/utf8.h"

namespace vantomel::ui {
namespace {

// Text: the bound field's text, with offsets in characters.
std::string textOf(gpointer object) {
    const WidgetRecord* item = itemOf(object);
    return item ? item->caption : std::string();
}
glong characterCount(const std::string& text) {
    return text::charCount(text, text.size());
}
gchar* substring(const std::string& text, glong start, glong end) {
    glong count = characterCount(text);
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0L, end);
    const std::size_t from = text::byteOffset(text, static_cast<int>(start));
    const std::size_t to = text::byteOffset(text, static_cast<int>(end));
    return g_strndup(text.data() + from, to - from);
}
gchar* getText(AtkText* text, gint start, gint end) {
    return substring(textOf(text), start, end);
}
gint getCharacterCount(AtkText* text) {
    return static_cast<gint>(characterCount(textOf(text)));
}
gint getCaretOffset(AtkText* text) {
    const WidgetRecord* item = itemOf(text);
    return item && item->caret >= 0 ? item->caret : 0;
}
gunichar getCharacterAtOffset(AtkText* text, gint offset) {
    std::string s = textOf(text);
    if (offset < 0 || offset >= characterCount(s)) return 0;
    char32_t c = 0;
    text::decodeAt(s, text::byteOffset(s, offset), c);
    return c;
}
// Where the words of a text start and where they end, in characters: the
// text engine's words, the ones Ctrl with an arrow steps over in the field,
// so that a screen reader reads by the words the caret moves by.
struct WordEdges {
    std::vector<gint> starts, ends;
};
WordEdges wordEdges(std::string_view s) {
    WordEdges edges;
    // The words come in order: each offset is counted on from the one before.
    std::size_t byte = 0;
    gint chars = 0;
    auto charsAt = [&](std::size_t to) {
        chars += text::charCount(s.substr(byte), to - byte);
        byte = to;
        return chars;
    };
    for (const text::Word& word : text::words(s)) {
        edges.starts.push_back(charsAt(word.begin));
        edges.ends.push_back(charsAt(word.end));
    }
    return edges;
}
// A word runs from its first character to the next word's (WORD_START)
// or from the end of the word before to its own end (WORD_END); the text's
// ends close the first and the last. A line or a sentence is the whole of
// the one line.
gchar* getTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    std::string s = textOf(text);
    const gint count = static_cast<gint>(characterCount(s));
    offset = std::clamp<gint>(offset, 0, count);
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR:
            *start = offset;
            *end = std::min(offset + 1, count);
            break;
        case ATK_TEXT_BOUNDARY_WORD_START:
        case ATK_TEXT_BOUNDARY_WORD_END: {
            const WordEdges words = wordEdges(s);
            const std::vector<gint>& edges =
                boundary == ATK_TEXT_BOUNDARY_WORD_START ? words.starts : words.ends;
            auto edge = [&](gint i) { return std::binary_search(edges.begin(), edges.end(), i); };
            gint from = offset;
            while (from > 0 && !edge(from)) --from;
            gint to = offset + 1;
            while (to < count && !edge(to)) ++to;
            *start = from;
            *end = std::min(to, count);
            break;
        }
        default: *start = 0; *end = count;
    }
    return substring(s, *start, *end);
}
// The newer form: a character, a word from its start to the next one's, or
// for the larger units the one line.
gchar* getStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
    AtkTextBoundary boundary = ATK_TEXT_BOUNDARY_LINE_START;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) boundary = ATK_TEXT_BOUNDARY_CHAR;
    if (granularity == ATK_TEXT_GRANULARITY_WORD) boundary = ATK_TEXT_BOUNDARY_WORD_START;
    return getTextAtOffset(text, offset, boundary, start, end);
}
// One run of plain text: a screen reader splits what it speaks by runs.
AtkAttributeSet* getRunAttributes(AtkText* text, gint, gint* start, gint* end) {
    *start = 0;
    *end = static_cast<gint>(characterCount(textOf(text)));
    return nullptr;
}
// The one selection a field has, if it has one.
gint getNSelections(AtkText* text) {
    const WidgetRecord* item = itemOf(text);
    return item && item->selectionStart >= 0 && item->selectionEnd > item->selectionStart;
}
gchar* getSelection(AtkText* text, gint index, gint* start, gint* end) {
    *start = *end = 0;
    if (index != 0 || !getNSelections(text)) return nullptr;
    const WidgetRecord* item = itemOf(text);
    *start = item->selectionStart;
    *end = item->selectionEnd;
    return substring(item->caption, *start, *end);
}

}  // namespace

void textInit(AtkTextIface* iface) {
    iface->get_text = getText;
    iface->get_character_count = getCharacterCount;
    iface->get_caret_offset = getCaretOffset;
    iface->get_character_at_offset = getCharacterAtOffset;
    iface->get_string_at_offset = getStringAtOffset;
    iface->get_text_at_offset = getTextAtOffset;
    iface->get_run_attributes = getRunAttributes;
    iface->get_n_selections = getNSelections;
    iface->get_selection = getSelection;
}

namespace {

// Editable text: every edit becomes the field's whole new text.
void setTextContents(AtkEditableText* text, const gchar* contents) {
    sendAction(text, Action::setText, contents ? contents : "", 0, true);
}
void insertText(AtkEditableText* text, const gchar* string, gint length, gint* position) {
    if (!string) return;
    std::string s = textOf(text);
    glong count = characterCount(s);
    glong at = std::clamp<glong>(position ? *position : count, 0, count);
    // The length is in bytes, and may end inside a character.
    std::string inserted =
        validUtf8(length < 0 ? std::string_view(string) : std::string_view(string, length));
    size_t byte = text::byteOffset(s, static_cast<int>(at));
    s.insert(byte, inserted);
    if (position) *position = static_cast<gint>(at + characterCount(inserted));
    sendAction(text, Action::setText, s);
}
void deleteText(AtkEditableText* text, gint start, gint end) {
    std::string s = textOf(text);
    glong count = characterCount(s);
    if (end < 0 || end > count) end = static_cast<gint>(count);
    start = std::clamp<gint>(start, 0, end);
    size_t from = text::byteOffset(s, start);
    size_t to = text::byteOffset(s, end);
    s.erase(from, to - from);
    sendAction(text, Action::setText, s);
}

}  // namespace

void editableTextInit(AtkEditableTextIface* iface) {
    iface->set_text_contents = setTextContents;
    iface->insert_text = insertText;
    iface->delete_text = deleteText;
}

}  // namespace vantomel::ui
