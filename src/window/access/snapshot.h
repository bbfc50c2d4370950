#pragma once
// What the window hands the accessibility thread after a frame: plain data,
// copied, so that thread never touches the toolkit or the application state.

#include <string>
#include <vector>

#include "window/toolkit/frame.h"

namespace vantomel::ui {

struct AccessSnapshot {
    std::string title;
    bool active = false;               // the window has the keyboard focus
    int x = 0, y = 0;                  // the window's place on the screen, where known
    float width = 0, height = 0;       // logical units
    float pixelsPerUnit = 1;           // screen pixels per logical unit
    std::vector<WidgetRecord> items;   // in declaration order
    unsigned long appliedActions = 0;  // the screen reader's actions it shows the effect of

    bool operator==(const AccessSnapshot&) const = default;
};

}  // namespace vantomel::ui
