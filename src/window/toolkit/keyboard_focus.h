#pragma once
// Which widget the keyboard operates. Dear ImGui's own focus reaches only
// text inputs by Tab; this one reaches every control, in declaration order,
// and draws a ring only once the keyboard has been used, as ImGui's
// navigation does.

#include <cstdint>
#include <vector>

namespace vantomel::ui {

class KeyboardFocus {
  public:
    using Id = std::uint32_t;

    // Starts a run of the declaration: settles a move asked for since the
    // last run, over the widgets that run declared.
    void beginRun();

    // Declares a widget that can take focus; true when it has it.
    bool declare(Id id);

    // Ends a run: a mouse press moves the focus to the widget it pressed
    // (`pressed`, 0 for none) or, outside every popup list, takes it away.
    // The focus of a widget the run no longer declared moves to its
    // neighbour: true then, and the run must be declared again to show it.
    bool endRun(bool mousePressed, Id pressed, bool pressInPopup);

    // Tab and Shift+Tab: the next or previous widget, wrapping around.
    void requestMove(int direction) { pendingMove_ = direction; }
    void focus(Id id, bool visible);

    Id focused() const { return focused_; }
    // Whether the focus is elsewhere than where the last run left it.
    bool movedSinceLastRun() const { return focused_ != focusedAtLastRun_; }
    bool ringVisible() const { return visible_; }
    void showRing() { visible_ = true; }

  private:
    std::vector<Id> order_, lastOrder_;
    Id focused_ = 0;
    Id focusedAtLastRun_ = 0;
    bool visible_ = false;
    int pendingMove_ = 0;
};

}  // namespace vantomel::ui
