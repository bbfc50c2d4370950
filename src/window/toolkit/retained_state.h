#pragma once
// What the toolkit keeps from run to run, shared by the widgets and by the
// frame's beginning and end.

#include <imgui.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "window/toolkit/flex_layout.h"
#include "window/toolkit/frame.h"
#include "window/toolkit/input_method.h"
#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/menu_keyboard.h"
#include "window/toolkit/text_field.h"

namespace vantomel::ui {

struct Toolkit {
    FlexLayout layout;
    std::vector<WidgetRecord> items;
    bool frameRequested = false;
    KeyboardFocus focus;
    bool initialFocusGiven = false;  // to the first text input ever declared
    std::unordered_map<ImGuiID, TextField> fields;
    InputMethodState input;
    InputEvent action;  // a screen reader's, for this run
    unsigned long appliedActions = 0;
    std::vector<ImGuiID> rowLabels;  // per open container: its first label
    std::unordered_map<ImGuiID, MenuKeyboard> menus;
    MenuKeyboard* openMenu = nullptr;  // the menu whose list is being declared
    ImGuiID openMenuButton = 0;
    int openMenuItems = 0;  // the items that list has declared so far
};

// The one toolkit of the program's one window.
Toolkit& toolkit();

// Whether a menu's list is open.
bool anyPopupOpen();

}  // namespace vantomel::ui
