#include "window/toolkit/keyboard_focus.h"

#include <algorithm>

namespace vantomel::ui {

void KeyboardFocus::beginRun() {
    // A run that declared nothing (the first, before the layout is known)
    // leaves the order of the last one that did.
    if (!order_.empty()) lastOrder_.swap(order_);
    order_.clear();
    if (pendingMove_ == 0 || lastOrder_.empty()) return;

    const int count = static_cast<int>(lastOrder_.size());
    auto at = std::find(lastOrder_.begin(), lastOrder_.end(), focused_);
    int index = at == lastOrder_.end() ? (pendingMove_ > 0 ? -1 : count)
                                       : static_cast<int>(at - lastOrder_.begin());
    index = ((index + pendingMove_) % count + count) % count;
    focused_ = lastOrder_[index];
    visible_ = true;
    pendingMove_ = 0;
}

bool KeyboardFocus::declare(Id id) {
    order_.push_back(id);
    return id == focused_;
}

bool KeyboardFocus::endRun(bool mousePressed, Id pressed, bool pressInPopup) {
    auto declared = [&](Id id) {
        return std::find(order_.begin(), order_.end(), id) != order_.end();
    };
    if (mousePressed) {
        visible_ = false;
        if (declared(pressed)) {
            focused_ = pressed;
        } else if (!pressInPopup) {
            focused_ = 0;
        }
    }
    focusedAtLastRun_ = focused_;
    // A widget that had the focus and is gone or disabled now (a player's
    // button it can no longer use, a row gone with the connection) hands it
    // to the next one still there, else the one before, so that the
    // keyboard stays where it was.
    if (!focused_ || order_.empty() || declared(focused_)) return false;
    const auto at = std::find(lastOrder_.begin(), lastOrder_.end(), focused_);
    if (at == lastOrder_.end()) return false;
    auto after = std::find_if(at + 1, lastOrder_.end(), declared);
    if (after != lastOrder_.end()) {
        focused_ = *after;
    } else {
        auto before = std::find_if(std::make_reverse_iterator(at), lastOrder_.rend(), declared);
        focused_ = before != lastOrder_.rend() ? *before : 0;
    }
    return true;
}

void KeyboardFocus::focus(Id id, bool visible) {
    focused_ = id;
    visible_ = visible;
}

}  // namespace vantomel::ui
