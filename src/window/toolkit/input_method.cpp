#include "window/toolkit/input_method.h"

#include <utility>

namespace vantomel::ui {

// Text and compositions belong to the field that was edited when they came:
// none reaches a field that the focus moved to since.
void InputMethodState::type(const std::string& text) {
    if (leftComposition_ && text == leftPreedit_) {
        leftCommitted_ = true;
        return;
    }
    if (typed_.empty()) typedFor = edited_;
    typed_ += text;
    preedit_.clear();
}

void InputMethodState::compose(const std::string& preedit, int caret) {
    preedit_ = preedit;
    preeditFor = edited_;
    preeditCaret = caret;
    // A new composition means the one left behind was dropped.
    if (!preedit.empty()) leftComposition_ = 0;
}

std::string InputMethodState::takeTyped(ImGuiID id) {
    std::string taken = typedFor == id ? std::move(typed_) : std::string();
    typed_.clear();
    return taken;
}

Composition InputMethodState::compositionFor(ImGuiID id) const {
    return {preeditFor == id ? preedit_ : std::string(), preeditCaret};
}

void InputMethodState::left(ImGuiID id) {
    if (preeditFor != id || preedit_.empty()) return;
    leftComposition_ = id;
    leftPreedit_ = std::exchange(preedit_, std::string());
    leftCommitted_ = false;
}

bool InputMethodState::takeLeftCommit(ImGuiID id, std::string& preedit) {
    if (leftComposition_ != id || !leftCommitted_) return false;
    preedit = leftPreedit_;
    leftComposition_ = 0;
    return true;
}

}  // namespace vantomel::ui
