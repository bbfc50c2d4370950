#include "window/toolkit/text_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>

#include "window/text/utf8.h"
#include "window/toolkit/key_pressed.h"
#include "window/toolkit/single_line.h"
#include "window/toolkit/text_draw.h"

namespace vantomel::ui {
using text::byteOffset;
using text::charCount;
using text::replaceInvalidUtf8;
namespace {

constexpr std::size_t undoDepth = 100;

}  // namespace

void TextField::beginEditing(std::string& text) {
    // Invalid UTF-8 becomes U+FFFD once the field is edited, as it always has.
    text = replaceInvalidUtf8(text);
    editing_ = true;
    revert_ = text;
    undo_.clear();
    redo_.clear();
    if (!pressed_) {
        TextEdit(text, selection_).selectAll();
    } else {
        keepSelectionWithin(text);
    }
    pressed_ = false;
}

void TextField::endEditing() {
    editing_ = false;
    pressed_ = false;
    scroll_ = 0;
}

void TextField::remember(const std::string& before, Selection was, const std::string& after) {
    // Only the bytes that changed: a long text edited a hundred times keeps
    // a hundred small steps, not a hundred copies of itself.
    std::size_t prefix = 0, suffix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    undo_.push_back({prefix, before.substr(prefix, before.size() - prefix - suffix),
                     after.substr(prefix, after.size() - prefix - suffix), was, selection_});
    if (undo_.size() > undoDepth) undo_.erase(undo_.begin());
    redo_.clear();
}

void TextField::handleKeys(std::string& text, const std::string& typed) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl, shift = io.KeyShift;
    TextEdit edit(text, selection_);
    auto change = [&](auto&& apply) {
        // A copy, not a reference: apply() changes the text.
        std::string before = text;  // NOLINT(performance-unnecessary-copy-initialization)
        Selection was = selection_;
        apply();
        if (text != before) remember(before, was, text);
    };
    // Undo puts back what a step removed; redo does the step again.
    auto restore = [&](std::vector<EditStep>& from, std::vector<EditStep>& to, bool undo) {
        if (from.empty()) return;
        const EditStep& step = from.back();
        text.replace(step.at, (undo ? step.inserted : step.removed).size(),
                     undo ? step.removed : step.inserted);
        selection_ = undo ? step.before : step.after;
        to.push_back(std::move(from.back()));
        from.pop_back();
    };
    if (!typed.empty()) change([&] { edit.insert(typed); });
    if (keyPressed(Key::left)) ctrl ? edit.moveWords(-1, shift) : edit.moveClusters(-1, shift);
    if (keyPressed(Key::right)) ctrl ? edit.moveWords(1, shift) : edit.moveClusters(1, shift);
    if (keyPressed(Key::home)) edit.moveTo(0, shift);
    if (keyPressed(Key::end)) edit.moveTo(text.size(), shift);
    if (keyPressed(Key::backspace)) {
        change([&] {
            if (ctrl && selection_.empty()) edit.moveWords(-1, true);
            edit.eraseBackward();
        });
    }
    if (keyPressed(Key::del)) {
        change([&] {
            if (ctrl && selection_.empty()) edit.moveWords(1, true);
            edit.eraseForward();
        });
    }
    // A Tab that reaches the field is typed; it becomes a space like a pasted one.
    if (keyPressed(Key::tab) && !ctrl) change([&] { edit.insert(" "); });
    if (ctrl && keyPressed(Key::a)) edit.selectAll();
    if (ctrl && (keyPressed(Key::c) || keyPressed(Key::x)) && !selection_.empty()) {
        ImGui::SetClipboardText(edit.selectedText().c_str());
        if (keyPressed(Key::x)) change([&] { edit.eraseBackward(); });
    }
    if (ctrl && keyPressed(Key::v)) {
        if (const char* pasted = ImGui::GetClipboardText()) {
            change([&] { edit.insert(flattenLineBreaks(pasted)); });
        }
    }
    if (ctrl && keyPressed(Key::z) && !shift) restore(undo_, redo_, true);
    if (ctrl && (keyPressed(Key::y) || (keyPressed(Key::z) && shift))) restore(redo_, undo_, false);
    if (keyPressed(Key::escape) && text != revert_) {
        change([&] {
            text = revert_;
            selection_ = {text.size(), text.size()};
        });
    }
}

void TextField::commitAfterLeaving(std::string& text, const std::string& committed) {
    text = replaceInvalidUtf8(text);
    keepSelectionWithin(text);
    TextEdit(text, selection_).insert(committed);
}

std::size_t TextField::byteAt(const std::string& text, float x) {
    // The nearest edge of a cluster: its leading edge stands for its start,
    // its trailing edge for its end. One pass, however long the text.
    const LineLayout& layout = line_.layOut(text);
    std::size_t best = 0;
    float bestDistance = FLT_MAX;
    auto consider = [&](float edge, std::size_t at) {
        const float distance = std::abs(edge * layout.unitsPerPixel - x);
        if (distance < bestDistance) best = at, bestDistance = distance;
    };
    for (const text::ClusterRun& c : layout.line->clusters) {
        consider(c.rightToLeft ? c.right : c.left, c.begin);
        consider(c.rightToLeft ? c.left : c.right, c.end);
    }
    return best;
}

void TextField::press(const std::string& text, float x, bool extend, bool wholeWord) {
    std::string copy = text;  // a press moves the caret only
    TextEdit edit(copy, selection_);
    const std::size_t at = byteAt(text, x - align_ + scroll_);
    if (wholeWord) {
        edit.selectWordAt(at);
    } else {
        edit.moveTo(at, extend && editing_);
    }
    pressed_ = !editing_;
}

void TextField::drag(const std::string& text, float x) {
    selection_.caret = byteAt(text, x - align_ + scroll_);
}

void TextField::replaced(const std::string& text) {
    selection_ = {text.size(), text.size()};
    if (editing_) revert_ = text;
}

ImVec2 TextField::draw(const std::string& text, ImVec2 min, ImVec2 max,
                       const Composition& composing) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGui::RenderFrame(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
    const float inner = max.x - min.x - 2 * style.FramePadding.x;
    // A composition stands in the text at the caret until it is committed.
    const std::size_t at = std::min(selection_.caret, text.size());
    const bool composition = editing_ && !composing.text.empty();
    const std::string shown =
        composition ? text.substr(0, at) + composing.text + text.substr(at) : std::string();
    const std::string& line = composition ? shown : text;
    const LineLayout& layout = line_.layOut(line);
    // A paragraph that reads right to left stands at the field's right
    // edge, as in GTK's entries, while it fits.
    align_ = layout.line->rightToLeft ? std::max(0.0f, inner - layout.width()) : 0;
    float caretX = 0;
    if (editing_) {
        caretX = layout.caretX(composition ? at + byteOffset(composing.text, composing.caret) : at);
        if (caretX - scroll_ > inner) scroll_ = caretX - inner;
        if (caretX < scroll_) scroll_ = caretX;
    }
    if (align_ > 0) scroll_ = 0;
    const ImVec2 origin(min.x + style.FramePadding.x + align_ - scroll_,
                        min.y + style.FramePadding.y);
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    draw->PushClipRect(min, max, true);
    // A span of bytes is drawn as one band for each visual run of it (mixed-
    // direction text may lay it out apart), with its edges on whole pixels:
    // a rectangle per cluster leaves seams between them at fractional scales.
    const float pixels = 1 / layout.unitsPerPixel;
    const float lineLeft = std::round(origin.x * pixels);
    const float top = std::round(origin.y * pixels) / pixels;
    const float bottom = (std::round(origin.y * pixels) + std::round(fontSize * pixels)) / pixels;
    auto eachBandIn = [&](std::size_t from, std::size_t to, auto&& mark) {
        for (const text::Extent& e : layout.line->extentsOf(from, to)) {
            const float left = (lineLeft + std::round(e.left)) / pixels;
            const float right = (lineLeft + std::round(e.right)) / pixels;
            // Only what the field shows: a long text reaches far beyond it.
            if (right >= min.x && left <= max.x)
                mark(std::max(left, min.x - 1), std::min(right, max.x + 1));
        }
    };
    if (editing_ && !composition && !selection_.empty()) {
        eachBandIn(selection_.begin(), selection_.end(), [&](float left, float right) {
            draw->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom),
                                ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        });
    }
    drawText(draw, origin, layout, ink);
    if (composition) {
        // Underlined, as GTK marks the text being composed.
        const float y = origin.y + fontSize;
        eachBandIn(at, at + composing.text.size(), [&](float left, float right) {
            draw->AddLine(ImVec2(left, y), ImVec2(right, y), ink);
        });
    }
    const float x = origin.x + caretX;
    if (editing_) {
        draw->AddLine(ImVec2(x, origin.y - 0.5f), ImVec2(x, origin.y + fontSize - 1.5f), ink);
    }
    draw->PopClipRect();
    return ImVec2(x, origin.y);
}

int TextField::caretChars(const std::string& text) const {
    return charCount(text, selection_.caret);
}

std::pair<int, int> TextField::selectionChars(const std::string& text) const {
    if (selection_.end() > text.size()) return {0, 0};
    return {charCount(text, selection_.begin()), charCount(text, selection_.end())};
}

}  // namespace vantomel::ui
