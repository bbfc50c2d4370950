#pragma once
// What every widget of the toolkit does around its own drawing: its place
// in the layout, its ImGui id, its record for tests and screen readers, the
// screen reader's action on it, its colour as the pointer holds it, and the
// keyboard's focus ring. For the widgets' own files alone.

#include <imgui.h>

#include <string_view>

#include "window/toolkit/flex_layout.h"
#include "window/toolkit/frame.h"

namespace vantomel::ui {

inline ImVec2 toImVec(Vec v) {
    return ImVec2(v.x, v.y);
}
inline Vec toVec(ImVec2 v) {
    return {v.x, v.y};
}

// Where a child of `natural` size goes, and the record of the size it took.
Placement placeChild(ImVec2 natural);
void recordChild(ImVec2 size);

WidgetRecord& recordItem(WidgetKind kind, std::string_view caption, const Placement& p, ImGuiID id);

// The label that opens the current container names the widgets in it that
// have no caption of their own.
ImGuiID rowLabel();

// The action a screen reader asked of this widget, taken once.
bool actionFor(ImGuiID id, Action action);

// The ring Dear ImGui's navigation draws around its focused item.
void drawFocusRing(ImGuiID id, ImVec2 min, ImVec2 max);

// A push button's input besides the pointer's `clicked`: Space or Enter
// while it has the focus, and the screen reader's click; the focus ring,
// and a frame to show what the click changed. True once, when pushed.
bool pushButtonInput(ImGuiID id, bool clicked);

// The colour of the last item as the pointer holds it, is over it, or not.
ImU32 itemColor(ImGuiCol idle, ImGuiCol hovered, ImGuiCol active);

// The height of a widget with a frame: a line and the frame's padding.
float frameHeight();

// Every widget gets an ImGui id from its place in the tree, so equal
// captions (two menus, say) never clash.
struct ChildId {
    ChildId();
    ~ChildId();
    ChildId(const ChildId&) = delete;
    ChildId& operator=(const ChildId&) = delete;
};

}  // namespace vantomel::ui
