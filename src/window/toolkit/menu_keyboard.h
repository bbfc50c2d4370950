#pragma once
// The keyboard model of a menu button and its popup list. On the focused
// button, Space, Enter or Alt+Down opens the list; in the open list, Up and
// Down move the highlight, Enter or Space chooses the highlighted item, and
// Escape closes the list with no choice. An opened list highlights the item
// that matches the button's caption, else its first item.

#include <string>
#include <string_view>

namespace vantomel::ui {

class MenuKeyboard {
  public:
    struct Keys {
        bool space = false, enter = false, up = false, down = false, escape = false, alt = false;
    };
    struct Effect {
        bool open = false, close = false;
        bool byKeyboard = false;  // the keys did something: the focus ring shows
    };

    // The keys of one run for the focused button, whose list is `open` or not.
    Effect press(bool open, const Keys& keys);

    // The open list declares its items in order: true for the highlighted
    // one. `chosen` is true (once) for the item that Enter or Space chose.
    void beginItems(std::string_view caption);
    bool item(std::string_view caption, bool& chosen);
    void endItems();
    // The list is closed: the next one opens on the caption's item again.
    void closed();

  private:
    int highlighted_ = -1;  // -1: the item that matches the caption
    int count_ = 1;         // the items the list had when last declared
    int declared_ = 0;      // items declared so far in this run
    bool choose_ = false;
    std::string caption_;
};

}  // namespace vantomel::ui
