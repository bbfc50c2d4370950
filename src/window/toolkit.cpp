/*
 * Draws widgets with Dear ImGui at the places FlexLayout gives them. A run goes from
 * beginDeclaration through nested container calls to endDeclaration. In between, a laid-out widget
 * measures itself, asks for its place, draws there and then records its size, since the next
 * child's place is reckoned from the sizes recorded before it. One shared Toolkit object carries
 * the layout, the declared rectangles, the wish for another frame and the first input's focus from
 * call to call.
 */
#include "window/toolkit.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "window/flex_layout.h"
#include "window/fonts.h"
#include "window/toolkit_frame.h"

namespace vantomel::ui {
namespace {

struct Toolkit {
    FlexLayout layout;
    std::vector<ItemRect> items;
    bool frameRequested = false;
    ImGuiID focusTarget = 0;  // the first text input ever declared
    // Set once the target input has been seen active; from then on the focus is the user's to
    // move.
    bool focusGiven = false;
};

Toolkit& toolkit() {
    static Toolkit t;
    return t;
}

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

void recordItem(const char* kind, std::string_view caption, const Placement& p) {
    toolkit().items.push_back({kind, std::string(caption), p.pos.x, p.pos.y, p.size.x, p.size.y});
}

// Every widget gets an ImGui id from its place in the tree, so equal
// captions (two menus, say) never clash.
struct ChildId {
    // Must be made before the child is recorded, while childCount() is still its own index. The
    // parents' ids are still pushed while a container's body runs, so the full id spells the path
    // from the top.
    ChildId() { ImGui::PushID(static_cast<int>(toolkit().layout.childCount())); }
    ~ChildId() { ImGui::PopID(); }
};

float frameHeight() {
    return ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
}

// Without the filter a tab would enter the text as itself, because the input accepts the Tab key.
// Returning 0 keeps the character, here the replaced one.
int tabsToSpaces(ImGuiInputTextCallbackData* data) {
    if (data->EventChar == '\t') data->EventChar = ' ';
    return 0;
}

}  // namespace

void beginDeclaration(float width, float height) {
    // Cleared here and not at the end, so declaredItems() can be read after endDeclaration until
    // the next run starts.
    toolkit().items.clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##top", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    // Begin has taken both values by now. Popping them at once keeps popups opened inside this
    // window at their usual padding and border.
    ImGui::PopStyleVar(2);
    toolkit().layout.begin(width, height);
}

// False means that some placement relied on a size that turned out different, so the widgets just
// drawn may stand in the wrong place; another run starts from the corrected sizes.
bool endDeclaration() {
    ImGui::End();
    return toolkit().layout.end();
}

bool takeFrameRequest() {
    // Reading clears the flag, so several requests made before this call yield a single true.
    return std::exchange(toolkit().frameRequested, false);
}

void resetToolkit() {
    // Also forgets the previous run's sizes and the focus target, so the next text input declared
    // becomes the target again.
    toolkit() = Toolkit{};
}

const std::vector<ItemRect>& declaredItems() {
    return toolkit().items;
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
    // The id is how the layout finds this container's children from the previous run. It hashes
    // the position in the tree, so a container that moves to another index is looked up under
    // another id.
    toolkit().layout.openContainer(ImGui::GetID("##container"), style);
    body();
    toolkit().layout.closeContainer();
}

void label(std::string_view text, const TextStyle& style) {
    ChildId childId;
    ImFont* font = style.weight >= 700 ? boldFont() : regularFont();
    // Pushed before measuring, as CalcTextSize uses the current font; bold text measured in the
    // regular one would get the wrong width.
    ImGui::PushFont(font);
    ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    Placement place = placeChild(size);
    Rgba8 c = toRgba8(style.color);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(c.r, c.g, c.b, c.a));
    ImGui::SetCursorScreenPos(toImVec(place.pos));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    recordChild(size);
    recordItem("label", text, place);
}

void textInput(std::string& text, float maxWidth) {
    Toolkit& t = toolkit();
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The least width: both paddings and ten times the font size.
    float minWidth = 2 * style.FramePadding.x + 10 * ImGui::GetFontSize();
    Child self{{maxWidth > 0 ? maxWidth : minWidth, frameHeight()}};
    // Without a maximum the input takes one share of the leftover length and never less than
    // minWidth. With a font size of 16 and a padding of 4 that is 8 + 160 = 168.
    if (maxWidth <= 0) self.share = 1, self.minLength = minWidth;
    Placement place = t.layout.place(self);

    ImGui::SetCursorScreenPos(toImVec(place.pos));
    ImGui::SetNextItemWidth(place.size.x);
    ImGuiID id = ImGui::GetID("##text");
    // An ImGui id of 0 stands for none, so the first input to get here claims the focus.
    if (t.focusTarget == 0) t.focusTarget = id;
    // Applies to the next widget submitted, so it has to come right before InputText. It is asked
    // again in each run until the input is active, as ImGui may grant the focus only in a later
    // frame.
    if (!t.focusGiven && id == t.focusTarget) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##text", &text,
                     ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackCharFilter,
                     tabsToSpaces);
    if (id == t.focusTarget && ImGui::IsItemActive()) t.focusGiven = true;
    // The stretched size is recorded, not the minimum, because the children after this one are
    // offset by it. The share stays in the record, for the next run's division of the leftover.
    self.size = place.size;
    t.layout.record(self);
    recordItem("textInput", text, place);
}

void menuButton(std::string_view caption, const std::function<void()>& items) {
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    float arrow = ImGui::GetFontSize();
    ImVec2 text = ImGui::CalcTextSize(caption.data(), caption.data() + caption.size());
    ImVec2 size(style.FramePadding.x * 2 + arrow + style.ItemInnerSpacing.x + text.x,
                frameHeight());
    Placement place = placeChild(size);
    const ImVec2 pos = toImVec(place.pos);

    ImGui::SetCursorScreenPos(pos);
    bool clicked = ImGui::InvisibleButton("##menu", size);
    // Taken under this button's ChildId, so two menus with equal captions open separate lists.
    // OpenPopupEx and BeginPopupEx need this same id.
    ImGuiID popup = ImGui::GetID("##list");
    // A press on the button while the list is open closes the list (ImGui closes
    // popups on any press outside them); the release must not reopen it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGuiID openAtPress = ImGui::GetID("##openAtPress");
    // InvisibleButton reports the click on release, when a list that was open has already been
    // closed by the press, so the state at the press is stored. List closed: the press stores
    // false and the release opens it. List open: the press stores true and the release does
    // nothing.
    if (ImGui::IsItemActivated()) storage->SetBool(openAtPress, ImGui::IsPopupOpen(popup, 0));
    if (clicked && !storage->GetBool(openAtPress)) ImGui::OpenPopupEx(popup);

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
    // RenderArrow centres a scaled triangle only horizontally in its box.
    constexpr float arrowScale = 0.7f;
    // The missing height is split above and below: at a font size of 20 the arrow moves down by 20
    // * 0.5 * 0.3 = 3 pixels.
    ImGui::RenderArrow(draw, ImVec2(textPos.x, textPos.y + arrow * 0.5f * (1 - arrowScale)), ink,
                       ImGuiDir_Down, arrowScale);
    draw->AddText(ImVec2(textPos.x + arrow + style.ItemInnerSpacing.x, textPos.y), ink,
                  caption.data(), caption.data() + caption.size());
    recordChild(size);
    recordItem("menuButton", caption, place);

    ImGui::SetNextWindowPos(ImVec2(pos.x, end.y));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        // Called only while the list is open; its entries go into the popup's window.
        items();
        ImGui::EndPopup();
    }
}

// Stands where ImGui's cursor is and not in the flex layout, hence no place or record call; the
// position must be read before Selectable moves the cursor on.
bool menuItem(std::string_view caption) {
    std::string text(caption);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    bool chosen = ImGui::Selectable(text.c_str());
    ImVec2 size = ImGui::GetItemRectSize();
    toolkit().items.push_back({"menuItem", text, pos.x, pos.y, size.x, size.y});
    return chosen;
}

void slider(float& value, float min, float max, float step, float length) {
    ChildId childId;
    Placement place = placeChild(ImVec2(length, frameHeight()));
    ImGui::SetCursorScreenPos(toImVec(place.pos));
    ImGui::SetNextItemWidth(length);
    // The empty format hides the number, NoRoundToFormat keeps that format out of the rounding,
    // and NoInput stops the value from being typed.
    ImGui::SliderFloat("##slider", &value, min, max, "",
                       ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput);
    // Has to come before the clamp, which would pass NaN through since every comparison with it is
    // false.
    if (std::isnan(value)) value = min;
    // Snaps to multiples of step counted from zero, not from min: with a step of 2, 5.2 becomes 6
    // even if min is 1. This happens on every call, dragged or not.
    if (step > 0) value = std::round(value / step) * step;
    // Last, because rounding can leave the range: with max 10 and step 4, 10 rounds to 12 and
    // comes back to 10. Needs min <= max.
    value = std::clamp(value, min, max);
    recordChild(toImVec(place.size));
    recordItem("slider", "", place);
}

bool button(std::string_view caption) {
    ChildId childId;
    // ImGui wants a zero-terminated string, which a string_view does not promise.
    std::string text(caption);
    ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size(textSize.x + 2 * style.FramePadding.x, frameHeight());
    Placement place = placeChild(size);
    ImGui::SetCursorScreenPos(toImVec(place.pos));
    bool clicked = ImGui::Button(text.c_str(), size);
    // State changed by the click must show without waiting for more input.
    if (clicked) requestFrame();
    recordChild(size);
    recordItem("button", caption, place);
    return clicked;
}

void filler(float share) {
    // A negative share counts as 0, which leaves the filler without length. It draws nothing but
    // is placed first, as only place() works out its stretched length.
    Child self{{0, 0}, share > 0 ? share : 0, 0};
    self.size = toolkit().layout.place(self).size;
    toolkit().layout.record(self);
}

void spacer(float length) {
    // The container's gap still applies on both sides: a spacer of 10 with a gap of 5 sets its
    // neighbours 20 apart.
    toolkit().layout.record({toolkit().layout.alongMain(length)});
}

float previousWidth() {
    return toolkit().layout.previousWidth();
}

void requestFrame() {
    toolkit().frameRequested = true;
}

}  // namespace vantomel::ui
