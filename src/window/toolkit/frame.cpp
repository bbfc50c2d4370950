#include "window/toolkit/frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "window/toolkit/retained_state.h"
#include "window/toolkit/text_draw.h"

namespace vantomel::ui {

Toolkit& toolkit() {
    static Toolkit t;
    return t;
}

const char* imguiVersion() {
    return IMGUI_VERSION;
}

bool anyPopupOpen() {
    return !GImGui->OpenPopupStack.empty();
}

namespace {
bool mirrored = false;
}  // namespace

void setRightToLeft(bool rightToLeft) {
    mirrored = rightToLeft;
}

bool rightToLeftLayout() {
    return mirrored;
}

void beginDeclaration(float width, float height) {
    Toolkit& t = toolkit();
    t.items.clear();
    t.rowLabels.clear();
    t.focus.beginRun();
    // Focus that moved closes any list that was open.
    if (t.focus.movedSinceLastRun() && anyPopupOpen()) ImGui::ClosePopupToLevel(0, false);
    t.input.beginRun();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##top", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);
    toolkit().layout.begin(width, height, mirrored);
    beginGlyphQuads();
}

bool endDeclaration() {
    Toolkit& t = toolkit();
    const ImGuiContext& g = *GImGui;
    bool pressInPopup = g.HoveredWindow && (g.HoveredWindow->Flags & ImGuiWindowFlags_Popup);
    if (t.focus.endRun(ImGui::IsMouseClicked(0), g.ActiveId, pressInPopup)) t.frameRequested = true;
    // An action is applied once, in the run it arrived for, like a click;
    // typed text goes to the field being edited, or nowhere.
    t.action = InputEvent{};
    t.input.endRun();
    ImGui::End();
    endGlyphQuads();
    return t.layout.end();
}

bool editingText() {
    return toolkit().input.editedField() != 0;
}

unsigned editedField() {
    return toolkit().input.editedField();
}

void typeText(const std::string& text) {
    toolkit().input.type(text);
}

void composeText(const std::string& preedit, int caret) {
    toolkit().input.compose(preedit, caret);
}

CaretRect editingCaret() {
    return toolkit().input.caret();
}

void moveFocus(int direction) {
    toolkit().focus.requestMove(direction);
}

void applyAction(const InputEvent& action) {
    Toolkit& t = toolkit();
    t.action = action;
    // Focus moves before the run, so that no widget declared in it still
    // shows the focus it had. A screen reader's click on a menu takes the
    // focus there too, where the keys for its list go.
    for (const WidgetRecord& item : t.items) {
        if (item.id != action.target) continue;
        if (action.action == Action::focus && item.enabled && focusable(item.kind) &&
            item.kind != WidgetKind::menuItem) {
            t.focus.focus(item.id, true);
        }
        if (action.action == Action::click && item.kind == WidgetKind::menuButton) {
            t.focus.focus(item.id, t.focus.ringVisible());
        }
    }
    t.appliedActions = std::max(t.appliedActions, action.sequence);
}

unsigned long appliedActions() {
    return toolkit().appliedActions;
}

bool takeFrameRequest() {
    return std::exchange(toolkit().frameRequested, false);
}

void resetToolkit() {
    toolkit() = Toolkit{};
}

const std::vector<WidgetRecord>& declaredItems() {
    return toolkit().items;
}

}  // namespace vantomel::ui
