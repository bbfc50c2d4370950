/*
 * Keeps a highlight and a pending choice between calls: press() sets them from the keys, item()
 * then matches them against each declared index, and endItems() stores the count that bounds the
 * next press().
 */
#include "window/toolkit/menu_keyboard.h"

#include <algorithm>

namespace vantomel::ui {

MenuKeyboard::Effect MenuKeyboard::press(bool open, const Keys& keys) {
    Effect effect;
    choose_ = false;
    if (!open) {
        if (keys.space || keys.enter || (keys.down && keys.alt)) {
            highlighted_ = -1;
            effect.open = effect.byKeyboard = true;
        }
        return effect;
    }
    // The bound is the count last declared: with 3 items, Down at index 2 stays at 2.
    if (keys.down) highlighted_ = std::min(highlighted_ + 1, count_ - 1);
    if (keys.up) highlighted_ = std::max(highlighted_ - 1, 0);
    effect.byKeyboard = keys.down || keys.up;
    choose_ = keys.enter || keys.space;
    effect.close = keys.escape;
    return effect;
}

void MenuKeyboard::beginItems(std::string_view caption) {
    caption_ = caption;
    declared_ = 0;
}

bool MenuKeyboard::item(std::string_view caption, bool& chosen) {
    const int index = declared_++;
    if (highlighted_ < 0 && caption == caption_) highlighted_ = index;
    const bool highlighted = index == highlighted_;
    chosen = highlighted && choose_;
    if (chosen) choose_ = false;
    return highlighted;
}

void MenuKeyboard::endItems() {
    // With no caption match the highlight was still -1, so the first item is highlighted from the
    // next run on.
    highlighted_ = std::max(highlighted_, 0);
    count_ = declared_;
    choose_ = false;
}

void MenuKeyboard::closed() {
    highlighted_ = -1;
    choose_ = false;
}

}  // namespace vantomel::ui
