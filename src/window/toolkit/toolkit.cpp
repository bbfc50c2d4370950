#include "window/toolkit/toolkit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "window/toolkit/flex_layout.h"
#include "window/toolkit/frame.h"
#include "window/toolkit/key_pressed.h"
#include "window/toolkit/keyboard_focus.h"
#include "window/toolkit/menu_keyboard.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/single_line.h"
#include "window/toolkit/text_draw.h"
#include "window/toolkit/text_field.h"

namespace vantomel::ui {
namespace {

ImVec2 toImVec(Vec v) {
    return ImVec2(v.x, v.y);
}
Vec toVec(ImVec2 v) {
    return {v.x, v.y};
}

Placement placeChild(ImVec2 natural) {
    return toolkit().layout.place({toVec(natural)});
}

void recordChild(ImVec2 size) {
    toolkit().layout.record({toVec(size)});
}

WidgetRecord& recordItem(WidgetKind kind, std::string_view caption, const Placement& p,
                         ImGuiID id) {
    Toolkit& t = toolkit();
    WidgetRecord item{kind, std::string(caption), p.pos.x, p.pos.y, p.size.x, p.size.y};
    item.id = id;
    item.focused = id != 0 && id == t.focus.focused();
    return t.items.emplace_back(std::move(item));
}

// The label that opens the current container names the widgets in it that
// have no caption of their own.
ImGuiID rowLabel() {
    const auto& labels = toolkit().rowLabels;
    return labels.empty() ? 0 : labels.back();
}

// The action a screen reader asked of this widget, taken once.
bool actionFor(ImGuiID id, Action action) {
    InputEvent& a = toolkit().action;
    if (a.action != action || a.target != id) return false;
    a.action = Action::none;
    return true;
}

// The ring Dear ImGui's navigation draws around its focused item.
void drawFocusRing(ImGuiID id, ImVec2 min, ImVec2 max) {
    const KeyboardFocus& focus = toolkit().focus;
    if (!focus.ringVisible() || focus.focused() != id) return;
    constexpr float thickness = 2, distance = 3 + thickness / 2;
    ImVec2 inset(distance - thickness / 2, distance - thickness / 2);
    ImGui::GetWindowDrawList()->AddRect(
        ImVec2(min.x - inset.x, min.y - inset.y), ImVec2(max.x + inset.x, max.y + inset.y),
        ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0, thickness);
}

// Every widget gets an ImGui id from its place in the tree, so equal
// captions (two menus, say) never clash.
struct ChildId {
    ChildId() { ImGui::PushID(static_cast<int>(toolkit().layout.childCount())); }
    ~ChildId() { ImGui::PopID(); }
};

// Page Up and Page Down move a slider this many steps: 100 ms for the
// latency's step of 1 ms.
constexpr float pageSteps = 100;

float frameHeight() {
    return ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
}

}  // namespace

bool keyPressed(Key key) {
    return ImGui::IsKeyPressed(static_cast<int>(key), false);
}

void container(std::initializer_list<Attribute> attributes, const std::function<void()>& body) {
    ChildId childId;
    ContainerStyle style;
    for (const Attribute& a : attributes) {
        switch (a.kind) {
            case Attribute::Kind::row: style.row = true; break;
            case Attribute::Kind::expand: style.expand = true; break;
            case Attribute::Kind::center: style.center = true; break;
            case Attribute::Kind::crossCenter: style.crossCenter = true; break;
            case Attribute::Kind::padding: style.padding = a.amount; break;
            case Attribute::Kind::gap: style.gap = a.amount; break;
        }
    }
    Toolkit& t = toolkit();
    t.layout.openContainer(ImGui::GetID("##container"), style);
    t.rowLabels.push_back(0);
    body();
    t.rowLabels.pop_back();
    t.layout.closeContainer();
}

void label(std::string_view text, const TextStyle& style) {
    ChildId childId;
    const LineLayout line = layOut(text, style.weight >= 700);
    ImVec2 size(line.width(), fontSize);
    Placement place = placeChild(size);
    Rgba8 c = toRgba8(style.color);
    drawText(ImGui::GetWindowDrawList(), toImVec(place.pos), line, IM_COL32(c.r, c.g, c.b, c.a));
    recordChild(size);
    ImGuiID id = ImGui::GetID("##label");
    auto& labels = toolkit().rowLabels;
    if (!labels.empty() && labels.back() == 0) labels.back() = id;
    recordItem(WidgetKind::label, text, place, id);
}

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

void menuButton(std::string_view caption, const std::function<void()>& items,
                std::string_view name) {
    Toolkit& t = toolkit();
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    float arrow = ImGui::GetFontSize();
    const LineLayout line = layOut(caption);
    const float spacing = caption.empty() ? 0 : style.ItemInnerSpacing.x;
    ImVec2 size(style.FramePadding.x * 2 + arrow + spacing + line.width(), frameHeight());
    Placement place = placeChild(size);
    const ImVec2 pos = toImVec(place.pos);

    ImGui::SetCursorScreenPos(pos);
    bool clicked = ImGui::InvisibleButton("##menu", size);
    ImGuiID id = ImGui::GetItemID();
    bool focused = t.focus.declare(id);
    ImGuiID popup = ImGui::GetID("##list");
    // A press on the button while the list is open closes the list (ImGui closes
    // popups on any press outside them); the release must not reopen it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGuiID openAtPress = ImGui::GetID("##openAtPress");
    if (ImGui::IsItemActivated()) storage->SetBool(openAtPress, ImGui::IsPopupOpen(popup, 0));
    if (clicked && !storage->GetBool(openAtPress)) ImGui::OpenPopupEx(popup);
    const bool open = ImGui::IsPopupOpen(popup, 0);
    if (actionFor(id, Action::click)) {
        if (open) {
            ImGui::ClosePopupToLevel(0, false);
        } else {
            ImGui::OpenPopupEx(popup);
        }
    }

    MenuKeyboard& keyboard = t.menus[id];
    if (focused) {
        const MenuKeyboard::Effect effect = keyboard.press(
            open, {keyPressed(Key::space), keyPressed(Key::enter), keyPressed(Key::up),
                   keyPressed(Key::down), keyPressed(Key::escape), ImGui::GetIO().KeyAlt});
        if (effect.open) ImGui::OpenPopupEx(popup);
        if (effect.close) ImGui::ClosePopupToLevel(0, false);
        if (effect.byKeyboard) t.focus.showRing();
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 fill = ImGui::GetColorU32(ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                                    : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                             : ImGuiCol_Button);
    ImVec2 end(pos.x + size.x, pos.y + size.y);
    draw->AddRectFilled(pos, end, fill, style.FrameRounding);
    if (style.FrameBorderSize > 0) {
        draw->AddRect(pos, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    }
    ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    ImVec2 textPos(pos.x + style.FramePadding.x, pos.y + style.FramePadding.y);
    // The triangle opens the button, at its right right to left.
    const bool mirrored = t.layout.mirrored();
    const float arrowX = mirrored ? end.x - style.FramePadding.x - arrow : textPos.x;
    const float captionX = mirrored ? textPos.x : textPos.x + arrow + spacing;
    // RenderArrow centres a scaled triangle only horizontally in its box.
    constexpr float arrowScale = 0.7f;
    ImGui::RenderArrow(draw, ImVec2(arrowX, textPos.y + arrow * 0.5f * (1 - arrowScale)), ink,
                       ImGuiDir_Down, arrowScale);
    drawText(draw, ImVec2(captionX, textPos.y), line, ink);
    drawFocusRing(id, pos, end);
    recordChild(size);
    WidgetRecord& item =
        recordItem(WidgetKind::menuButton, name.empty() ? caption : name, place, id);
    item.labelledBy = rowLabel();
    item.open = ImGui::IsPopupOpen(popup, 0);
    // While its list is open, the focus is on the list's highlighted item.
    if (item.open) item.focused = false;

    ImGui::SetNextWindowPos(ImVec2(pos.x, end.y));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        keyboard.beginItems(caption);
        t.openMenu = &keyboard;
        t.openMenuButton = id;
        t.openMenuItems = 0;
        items();
        t.openMenu = nullptr;
        keyboard.endItems();
        ImGui::EndPopup();
    } else {
        keyboard.closed();
    }
}

bool menuItem(std::string_view caption) {
    Toolkit& t = toolkit();
    std::string text(caption);
    bool chosenByKey = false;
    const bool highlighted = t.openMenu && t.openMenu->item(text, chosenByKey);
    // Its place in the list, like every widget's in the tree: two items of
    // one caption stay two items.
    ImGui::PushID(t.openMenuItems++);
    ImGuiID id = ImGui::GetID("##item");
    ImVec2 pos = ImGui::GetCursorScreenPos();
    const LineLayout line = layOut(text);
    // Marked only for the keyboard: a list opened by the mouse looks as ever.
    bool chosen = ImGui::Selectable("##item", highlighted && t.focus.ringVisible(), 0,
                                    ImVec2(line.width(), fontSize));
    ImGui::PopID();
    ImVec2 size = ImGui::GetItemRectSize();
    drawText(ImGui::GetWindowDrawList(), pos, line, ImGui::GetColorU32(ImGuiCol_Text));
    if (chosenByKey || actionFor(id, Action::click)) {
        chosen = true;
        ImGui::CloseCurrentPopup();
    }
    WidgetRecord item{WidgetKind::menuItem, text, pos.x, pos.y, size.x, size.y};
    item.id = id;
    item.parent = t.openMenuButton;
    item.focused = highlighted;
    t.items.push_back(std::move(item));
    return chosen;
}

bool slider(float& value, float min, float max, float step, float length) {
    Toolkit& t = toolkit();
    ChildId childId;
    Placement place = placeChild(ImVec2(length, frameHeight()));
    ImGui::SetCursorScreenPos(toImVec(place.pos));
    ImGui::SetNextItemWidth(length);
    // Right to left, the slider fills from the right: ImGui's, which fills
    // from the left, is given the value reflected, and the arrows swap.
    const bool mirrored = t.layout.mirrored();
    float shown = mirrored ? max + min - value : value;
    if (ImGui::SliderFloat("##slider", &shown, min, max, "",
                           ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput))
        value = mirrored ? max + min - shown : shown;
    const bool held = ImGui::IsItemActive();
    ImGuiID id = ImGui::GetItemID();
    if (t.focus.declare(id)) {
        float before = value;
        const float forward = mirrored ? -step : step;
        if (keyPressed(Key::left)) value -= forward;
        if (keyPressed(Key::right)) value += forward;
        if (keyPressed(Key::pageDown)) value -= pageSteps * step;
        if (keyPressed(Key::pageUp)) value += pageSteps * step;
        if (keyPressed(Key::home)) value = min;
        if (keyPressed(Key::end)) value = max;
        if (value != before) t.focus.showRing();
    }
    if (actionFor(id, Action::setValue)) value = static_cast<float>(t.action.value);
    if (std::isnan(value)) value = min;
    if (step > 0) value = std::round(value / step) * step;
    value = std::clamp(value, min, max);
    drawFocusRing(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    recordChild(toImVec(place.size));
    WidgetRecord& item = recordItem(WidgetKind::slider, "", place, id);
    item.labelledBy = rowLabel();
    item.value = value, item.min = min, item.max = max, item.step = step;
    return held;
}

bool button(std::string_view caption) {
    Toolkit& t = toolkit();
    ChildId childId;
    std::string text(caption);
    const LineLayout line = layOut(text);
    const ImVec2 captionSize(line.width(), fontSize);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size(captionSize.x + 2 * style.FramePadding.x, frameHeight());
    Placement place = placeChild(size);
    const ImVec2 min = toImVec(place.pos), max(min.x + size.x, min.y + size.y);
    ImGui::SetCursorScreenPos(min);
    // ImGui's Button, with the caption drawn by the text engine.
    bool clicked = ImGui::InvisibleButton(text.c_str(), size);
    ImGuiID id = ImGui::GetItemID();
    const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                          : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                   : ImGuiCol_Button;
    ImGui::RenderFrame(min, max, ImGui::GetColorU32(fill), true, style.FrameRounding);
    drawText(ImGui::GetWindowDrawList(),
             ImVec2(min.x + (size.x - captionSize.x) / 2, min.y + (size.y - captionSize.y) / 2),
             line, ImGui::GetColorU32(ImGuiCol_Text));
    if (t.focus.declare(id) && !anyPopupOpen() &&
        (keyPressed(Key::space) || keyPressed(Key::enter))) {
        clicked = true;
        t.focus.showRing();
    }
    if (actionFor(id, Action::click)) clicked = true;
    drawFocusRing(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // State changed by the click must show without waiting for more input.
    if (clicked) requestFrame();
    recordChild(size);
    // A row's label tells the state that its buttons change ("Stopped").
    recordItem(WidgetKind::button, caption, place, id).describedBy = rowLabel();
    return clicked;
}

bool toggle(std::string_view caption, bool& on) {
    Toolkit& t = toolkit();
    ChildId childId;
    const LineLayout line = layOut(caption);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = frameHeight();
    const float spacing = caption.empty() ? 0 : style.ItemInnerSpacing.x;
    ImVec2 size(box + spacing + line.width(), box);
    Placement place = placeChild(size);
    const ImVec2 min = toImVec(place.pos), max(min.x + size.x, min.y + size.y);
    ImGui::SetCursorScreenPos(min);
    // One item over the box and the caption: a click on either flips it.
    bool clicked = ImGui::InvisibleButton("##toggle", size);
    ImGuiID id = ImGui::GetItemID();
    if (t.focus.declare(id) && !anyPopupOpen() && keyPressed(Key::space)) {
        clicked = true;
        t.focus.showRing();
    }
    if (actionFor(id, Action::click)) clicked = true;
    if (clicked) {
        on = !on;
        // State changed by the click must show without waiting for more input.
        requestFrame();
    }

    // ImGui's Checkbox, with the caption drawn by the text engine; right to
    // left, the box stands at the right of its caption.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool mirrored = t.layout.mirrored();
    const ImVec2 boxMin(mirrored ? max.x - box : min.x, min.y);
    const ImVec2 boxMax(boxMin.x + box, min.y + box);
    const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_FrameBgActive
                          : ImGui::IsItemHovered() ? ImGuiCol_FrameBgHovered
                                                   : ImGuiCol_FrameBg;
    ImGui::RenderFrame(boxMin, boxMax, ImGui::GetColorU32(fill), true, style.FrameRounding);
    if (on) {
        const float inset = std::max(1.0f, std::floor(box / 6));
        ImGui::RenderCheckMark(draw, ImVec2(boxMin.x + inset, min.y + inset),
                               ImGui::GetColorU32(ImGuiCol_CheckMark), box - 2 * inset);
    }
    const float captionX = mirrored ? min.x : boxMax.x + spacing;
    drawText(draw, ImVec2(captionX, min.y + (box - fontSize) / 2), line,
             ImGui::GetColorU32(ImGuiCol_Text));
    drawFocusRing(id, min, max);
    recordChild(size);
    recordItem(WidgetKind::toggle, caption, place, id).checked = on;
    return clicked;
}

void filler(float share) {
    Child self{{0, 0}, share > 0 ? share : 0, 0};
    self.size = toolkit().layout.place(self).size;
    toolkit().layout.record(self);
}

void spacer(float length) {
    toolkit().layout.record({toolkit().layout.alongMain(length)});
}

float previousWidth() {
    return toolkit().layout.previousWidth();
}

void requestFrame() {
    toolkit().frameRequested = true;
}

}  // namespace vantomel::ui
