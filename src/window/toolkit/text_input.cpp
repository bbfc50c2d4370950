#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/single_line.h"
#include "window/toolkit/text_draw.h"
#include "window/toolkit/text_field.h"
#include "window/toolkit/toolkit.h"
#include "window/toolkit/widget_placement.h"

// The single-line text field: ImGui places it and takes its pointer;
// TextField edits, draws and composes.

namespace vantomel::ui {

void textInput(std::string& text, float maxWidth, std::string_view hint) {
    Toolkit& t = toolkit();
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The least width: both paddings and ten times the font size.
    float minWidth = 2 * style.FramePadding.x + 10 * ImGui::GetFontSize();
    Child self{{maxWidth > 0 ? maxWidth : minWidth, frameHeight()}};
    if (maxWidth <= 0) self.share = 1, self.minLength = minWidth;
    Placement place = t.layout.place(self);

    const ImVec2 min = toImVec(place.pos);
    const ImVec2 max(min.x + place.size.x, min.y + place.size.y);
    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton("##text",
                           ImVec2(std::max(place.size.x, 1.0f), std::max(place.size.y, 1.0f)));
    const ImGuiID id = ImGui::GetItemID();
    if (!t.initialFocusGiven) {
        t.focus.focus(id, false);
        t.initialFocusGiven = true;
    }
    const bool focused = t.focus.declare(id);
    TextField& field = t.fields[id];
    if (actionFor(id, Action::setText)) {
        text = flattenLineBreaks(t.action.text);
        field.replaced(text);
    }
    const ImGuiIO& io = ImGui::GetIO();
    const float x = io.MousePos.x - min.x - ImGui::GetStyle().FramePadding.x;
    if (ImGui::IsItemActivated()) {
        field.press(text, x, io.KeyShift, io.MouseDoubleClicked[0]);
    } else if (ImGui::IsItemActive() && !io.MouseDoubleClicked[0] && io.MouseDown[0]) {
        field.drag(text, x);
    }
    // The field is edited while it has the focus, however the focus came.
    if (focused && !field.editing()) field.beginEditing(text);
    // A composition ends with the focus; the window resets the input method.
    if (!focused && field.editing()) {
        field.endEditing();
        t.input.left(id);
    }
    if (std::string committed; t.input.takeLeftCommit(id, committed)) {
        field.commitAfterLeaving(text, committed);
    }
    if (field.editing()) field.handleKeys(text, t.input.takeTyped(id));
    const Composition composing = field.editing() ? t.input.compositionFor(id) : Composition{};
    const ImVec2 caret = field.draw(text, min, max, composing);
    if (text.empty() && !field.editing() && !hint.empty()) {
        const ImVec2 inner(min.x + style.FramePadding.x, min.y + style.FramePadding.y);
        ImGui::GetWindowDrawList()->PushClipRect(min, max, true);
        drawText(ImGui::GetWindowDrawList(), inner, layOut(hint),
                 ImGui::GetColorU32(ImGuiCol_TextDisabled));
        ImGui::GetWindowDrawList()->PopClipRect();
    }
    if (field.editing()) t.input.edited(id, {caret.x, min.y, 1, max.y - min.y});
    drawFocusRing(id, min, max);
    self.size = place.size;
    t.layout.record(self);
    WidgetRecord& item = recordItem(WidgetKind::textInput, text, place, id);
    item.labelledBy = rowLabel();
    item.description = std::string(hint);
    if (field.editing()) item.caret = field.caretChars(text);
    // A field that loses the focus keeps its selection, as GTK's entries do,
    // so leaving it tells a screen reader of no change.
    if (auto [from, to] = field.selectionChars(text); from < to) {
        item.selectionStart = from, item.selectionEnd = to;
    }
}

}  // namespace vantomel::ui
