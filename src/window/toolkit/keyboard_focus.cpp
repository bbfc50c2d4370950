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

void KeyboardFocus::endRun(bool mousePressed, Id pressed, bool pressInPopup) {
    if (mousePressed) {
        visible_ = false;
        if (std::find(order_.begin(), order_.end(), pressed) != order_.end()) {
            focused_ = pressed;
        } else if (!pressInPopup) {
            focused_ = 0;
        }
    }
    focusedAtLastRun_ = focused_;
}

void KeyboardFocus::focus(Id id, bool visible) {
    focused_ = id;
    visible_ = visible;
}

}  // namespace vantomel::ui
