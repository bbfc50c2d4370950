#pragma once
// Typed text and an input method's composition on their way to the text
// fields: which field each belongs to, the composition a field held when
// the focus left it, and the caret the input method's window opens at.
// Everything the toolkit knows of the input method lives here.

#include <imgui.h>

#include <string>

#include "window/toolkit/frame.h"
#include "window/toolkit/text_field.h"

namespace vantomel::ui {

class InputMethodState {
  public:
    // Text typed or committed since the last run, and what is being composed.
    void type(const std::string& text);
    void compose(const std::string& preedit, int caret);

    // A run of the declaration begins: no field is edited until one says so.
    void beginRun() { edited_ = 0; }
    // It ends: typed text that no field took is dropped.
    void endRun() { typed_.clear(); }

    // The field `id`, declared while edited, takes what was typed for it;
    // `caret` is where its caret is drawn.
    std::string takeTyped(ImGuiID id);
    void edited(ImGuiID id, CaretRect caret) { edited_ = id, caret_ = caret; }
    // What the field shows at its caret, composed and not yet part of its text.
    Composition compositionFor(ImGuiID id) const;

    // The focus left `id`: the window resets the input method, which may
    // still commit what it composed there. Such a commit goes to that
    // field, never to the one the focus moved to.
    void left(ImGuiID id);
    // The text to commit into `id` now that the input method has committed
    // what it composed there before the focus left, if it has.
    bool takeLeftCommit(ImGuiID id, std::string& preedit);

    ImGuiID editedField() const { return edited_; }
    CaretRect caret() const { return edited_ ? caret_ : CaretRect{}; }

  private:
    ImGuiID edited_ = 0;     // the field being edited in the last run
    CaretRect caret_;        // of the field being edited
    std::string typed_;      // typed since the last run
    ImGuiID typedFor = 0;    // the field being edited when it was typed
    std::string preedit_;    // an input method's composition
    ImGuiID preeditFor = 0;  // in this field
    int preeditCaret = 0;
    ImGuiID leftComposition_ = 0;  // the field the focus left while it composed
    std::string leftPreedit_;
    bool leftCommitted_ = false;  // the input method has committed it since
};

}  // namespace vantomel::ui
