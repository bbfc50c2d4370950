#include "window/toolkit.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "window/fonts.h"
#include "window/toolkit_frame.h"

namespace vantomel::ui {
namespace {

// A child as the layout saw it: its size and, when it stretches along its
// parent's main axis, its share of the leftover space and its least length.
struct Measured {
    ImVec2 size{0, 0};
    float share = 0;
    float minLength = 0;
    bool operator==(const Measured& o) const {
        return size.x == o.size.x && size.y == o.size.y && share == o.share &&
               minLength == o.minLength;
    }
};

struct Memo {
    std::vector<Measured> children;
    ImVec2 size{0, 0};
    bool operator==(const Memo& o) const {
        return children == o.children && size.x == o.size.x && size.y == o.size.y;
    }
};

struct Container {
    ImGuiID id = 0;
    bool row = false, expand = false, center = false, crossCenter = false;
    float padding = 0, gap = 0;
    ImVec2 pos{0, 0};
    float assignedWidth = -1;  // -1: as wide as its content
    float assignedHeight = -1;
    const Memo* previous = nullptr;
    Memo current;
};

struct Toolkit {
    std::unordered_map<ImGuiID, Memo> previousMemos, memos;
    std::vector<Container> stack;
    std::vector<ItemRect> items;
    bool stale = false;
    bool frameRequested = false;
    ImGuiID focusTarget = 0;  // the first text input ever declared
    bool focusGiven = false;
};

Toolkit& toolkit() {
    static Toolkit t;
    return t;
}

float mainOf(const Container& c, ImVec2 v) {
    return c.row ? v.x : v.y;
}
float crossOf(const Container& c, ImVec2 v) {
    return c.row ? v.y : v.x;
}
ImVec2 fromAxes(const Container& c, float main, float cross) {
    return c.row ? ImVec2(main, cross) : ImVec2(cross, main);
}
float assignedMain(const Container& c) {
    return c.row ? c.assignedWidth : c.assignedHeight;
}
float assignedCross(const Container& c) {
    return c.row ? c.assignedHeight : c.assignedWidth;
}

// The children of c as known right now: those declared so far in this run,
// `self` in the next place, and the rest as the previous run left them.
std::vector<Measured> knownChildren(const Container& c, const Measured& self) {
    std::vector<Measured> all = c.current.children;
    all.push_back(self);
    if (c.previous) {
        for (size_t j = all.size(); j < c.previous->children.size(); ++j) {
            all.push_back(c.previous->children[j]);
        }
    }
    return all;
}

float innerCrossOf(const Container& c, const std::vector<Measured>& all) {
    if (assignedCross(c) >= 0) return std::max(0.0f, assignedCross(c) - 2 * c.padding);
    float widest = 0;
    for (const Measured& m : all) widest = std::max(widest, crossOf(c, m.size));
    return widest;
}

// The length along c's main axis that a stretching child gets.
float stretchedLength(const Container& c, const std::vector<Measured>& all, const Measured& self) {
    float avail = assignedMain(c) >= 0 ? assignedMain(c) - 2 * c.padding : 0;
    float fixed = c.gap * static_cast<float>(all.size() > 0 ? all.size() - 1 : 0);
    float shares = 0;
    for (const Measured& m : all) {
        if (m.share > 0) {
            shares += m.share;
        } else {
            fixed += mainOf(c, m.size);
        }
    }
    float leftover = std::max(0.0f, avail - fixed);
    return std::max(self.minLength, shares > 0 ? leftover * self.share / shares : 0);
}

struct Placement {
    ImVec2 pos;
    ImVec2 size;
};

// Where the next child of the innermost container goes, and how large it is.
// `self` holds its natural size; `stretchCross` makes it span the cross axis.
Placement placeChild(Measured self, bool stretchCross) {
    Container& c = toolkit().stack.back();
    std::vector<Measured> all = knownChildren(c, self);
    if (self.share > 0) {
        float length = stretchedLength(c, all, self);
        self.size = fromAxes(c, length, crossOf(c, self.size));
        all[c.current.children.size()] = self;
    }
    float innerCross = innerCrossOf(c, all);
    if (stretchCross) self.size = fromAxes(c, mainOf(c, self.size), innerCross);

    float offset = 0;
    for (const Measured& m : c.current.children) offset += mainOf(c, m.size) + c.gap;
    if (c.center && assignedMain(c) >= 0) {
        float content = c.gap * static_cast<float>(all.size() - 1);
        for (size_t j = 0; j < all.size(); ++j) {
            content +=
                j == c.current.children.size()
                    ? mainOf(c, self.size)
                    : (all[j].share > 0 ? stretchedLength(c, all, all[j]) : mainOf(c, all[j].size));
        }
        offset += std::max(0.0f, (assignedMain(c) - 2 * c.padding - content) / 2);
    }
    float crossOffset = 0;
    if (c.center || c.crossCenter) crossOffset = (innerCross - crossOf(c, self.size)) / 2;

    ImVec2 origin(c.pos.x + c.padding, c.pos.y + c.padding);
    ImVec2 delta = fromAxes(c, offset, crossOffset);
    return {ImVec2(origin.x + delta.x, origin.y + delta.y), self.size};
}

void recordChild(Measured m) {
    toolkit().stack.back().current.children.push_back(m);
}

void recordItem(const char* kind, std::string_view caption, const Placement& p) {
    toolkit().items.push_back({kind, std::string(caption), p.pos.x, p.pos.y, p.size.x, p.size.y});
}

// Every widget gets an ImGui id from its place in the tree, so equal
// captions (two menus, say) never clash.
struct ChildId {
    ChildId() { ImGui::PushID(static_cast<int>(toolkit().stack.back().current.children.size())); }
    ~ChildId() { ImGui::PopID(); }
};

float frameHeight() {
    return ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y;
}

int tabsToSpaces(ImGuiInputTextCallbackData* data) {
    if (data->EventChar == '\t') data->EventChar = ' ';
    return 0;
}

}  // namespace

void beginDeclaration(float width, float height) {
    Toolkit& t = toolkit();
    t.items.clear();
    t.stale = false;
    t.memos.clear();

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##top", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);

    Container top;
    top.id = ImGui::GetID("##layout");
    top.assignedWidth = width;
    top.assignedHeight = height;
    t.stack.assign(1, top);
}

bool endDeclaration() {
    Toolkit& t = toolkit();
    ImGui::End();
    t.stack.clear();
    bool settled = !t.stale && t.memos == t.previousMemos;
    t.previousMemos.swap(t.memos);
    return settled;
}

bool takeFrameRequest() {
    return std::exchange(toolkit().frameRequested, false);
}

void resetToolkit() {
    toolkit() = Toolkit{};
}

const std::vector<ItemRect>& declaredItems() {
    return toolkit().items;
}

void container(std::initializer_list<Attribute> attributes, const std::function<void()>& body) {
    Toolkit& t = toolkit();
    ChildId childId;
    Container c;
    c.id = ImGui::GetID("##container");
    for (const Attribute& a : attributes) {
        switch (a.kind) {
            case Attribute::Kind::row:
                c.row = true;
                break;
            case Attribute::Kind::expand:
                c.expand = true;
                break;
            case Attribute::Kind::center:
                c.center = true;
                break;
            case Attribute::Kind::crossCenter:
                c.crossCenter = true;
                break;
            case Attribute::Kind::padding:
                c.padding = a.amount;
                break;
            case Attribute::Kind::gap:
                c.gap = a.amount;
                break;
        }
    }
    auto found = t.previousMemos.find(c.id);
    c.previous = found == t.previousMemos.end() ? nullptr : &found->second;

    Measured natural;
    if (c.previous) natural.size = c.previous->size;
    Placement place = placeChild(natural, c.expand);
    c.pos = place.pos;
    const Container& parent = t.stack.back();
    if (c.expand) {
        // Stretching across the parent's cross axis fixes that one dimension.
        (parent.row ? c.assignedHeight : c.assignedWidth) =
            parent.row ? place.size.y : place.size.x;
    }

    t.stack.push_back(c);
    body();
    Container done = std::move(t.stack.back());
    t.stack.pop_back();

    float main = 0, cross = 0;
    for (const Measured& m : done.current.children) {
        main += mainOf(done, m.size);
        cross = std::max(cross, crossOf(done, m.size));
    }
    if (!done.current.children.empty()) {
        main += done.gap * static_cast<float>(done.current.children.size() - 1);
    }
    ImVec2 content = fromAxes(done, main + 2 * done.padding, cross + 2 * done.padding);
    done.current.size = ImVec2(done.assignedWidth >= 0 ? done.assignedWidth : content.x,
                               done.assignedHeight >= 0 ? done.assignedHeight : content.y);
    t.memos[done.id] = done.current;
    recordChild({done.current.size});
}

void label(std::string_view text, const TextStyle& style) {
    ChildId childId;
    ImFont* font = style.weight >= 700 ? boldFont() : regularFont();
    ImGui::PushFont(font);
    ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    Placement place = placeChild({size}, false);
    Rgba8 c = toRgba8(style.color);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(c.r, c.g, c.b, c.a));
    ImGui::SetCursorScreenPos(place.pos);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    recordChild({size});
    recordItem("label", text, place);
}

void textInput(std::string& text, float maxWidth) {
    Toolkit& t = toolkit();
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The least width: both paddings and ten times the font size.
    float minWidth = 2 * style.FramePadding.x + 10 * ImGui::GetFontSize();
    Measured self{ImVec2(maxWidth > 0 ? maxWidth : minWidth, frameHeight())};
    if (maxWidth <= 0) self.share = 1, self.minLength = minWidth;
    Placement place = placeChild(self, false);

    ImGui::SetCursorScreenPos(place.pos);
    ImGui::SetNextItemWidth(place.size.x);
    ImGuiID id = ImGui::GetID("##text");
    if (t.focusTarget == 0) t.focusTarget = id;
    if (!t.focusGiven && id == t.focusTarget) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##text", &text,
                     ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackCharFilter,
                     tabsToSpaces);
    if (id == t.focusTarget && ImGui::IsItemActive()) t.focusGiven = true;
    self.size = place.size;
    recordChild(self);
    recordItem("textInput", text, place);
}

void menuButton(std::string_view caption, const std::function<void()>& items) {
    ChildId childId;
    const ImGuiStyle& style = ImGui::GetStyle();
    float arrow = ImGui::GetFontSize();
    ImVec2 text = ImGui::CalcTextSize(caption.data(), caption.data() + caption.size());
    ImVec2 size(style.FramePadding.x * 2 + arrow + style.ItemInnerSpacing.x + text.x,
                frameHeight());
    Placement place = placeChild({size}, false);

    ImGui::SetCursorScreenPos(place.pos);
    bool clicked = ImGui::InvisibleButton("##menu", size);
    ImGuiID popup = ImGui::GetID("##list");
    // A press on the button while the list is open closes the list (ImGui closes
    // popups on any press outside them); the release must not reopen it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGuiID openAtPress = ImGui::GetID("##openAtPress");
    if (ImGui::IsItemActivated()) storage->SetBool(openAtPress, ImGui::IsPopupOpen(popup, 0));
    if (clicked && !storage->GetBool(openAtPress)) ImGui::OpenPopupEx(popup);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 fill = ImGui::GetColorU32(ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                                    : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                             : ImGuiCol_Button);
    ImVec2 end(place.pos.x + size.x, place.pos.y + size.y);
    draw->AddRectFilled(place.pos, end, fill, style.FrameRounding);
    if (style.FrameBorderSize > 0) {
        draw->AddRect(place.pos, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    }
    ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    ImVec2 textPos(place.pos.x + style.FramePadding.x, place.pos.y + style.FramePadding.y);
    // RenderArrow centres a scaled triangle only horizontally in its box.
    constexpr float arrowScale = 0.7f;
    ImGui::RenderArrow(draw, ImVec2(textPos.x, textPos.y + arrow * 0.5f * (1 - arrowScale)), ink,
                       ImGuiDir_Down, arrowScale);
    draw->AddText(ImVec2(textPos.x + arrow + style.ItemInnerSpacing.x, textPos.y), ink,
                  caption.data(), caption.data() + caption.size());
    recordChild({size});
    recordItem("menuButton", caption, place);

    ImGui::SetNextWindowPos(ImVec2(place.pos.x, end.y));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
        items();
        ImGui::EndPopup();
    }
}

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
    Placement place = placeChild({ImVec2(length, frameHeight())}, false);
    ImGui::SetCursorScreenPos(place.pos);
    ImGui::SetNextItemWidth(length);
    ImGui::SliderFloat("##slider", &value, min, max, "",
                       ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_NoInput);
    if (std::isnan(value)) value = min;
    if (step > 0) value = std::round(value / step) * step;
    value = std::clamp(value, min, max);
    recordChild({place.size});
    recordItem("slider", "", place);
}

bool button(std::string_view caption) {
    ChildId childId;
    std::string text(caption);
    ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size(textSize.x + 2 * style.FramePadding.x, frameHeight());
    Placement place = placeChild({size}, false);
    ImGui::SetCursorScreenPos(place.pos);
    bool clicked = ImGui::Button(text.c_str(), size);
    // State changed by the click must show without waiting for more input.
    if (clicked) requestFrame();
    recordChild({size});
    recordItem("button", caption, place);
    return clicked;
}

void filler(float share) {
    Measured self{ImVec2(0, 0), share > 0 ? share : 0, 0};
    Placement place = placeChild(self, false);
    self.size = place.size;
    recordChild(self);
}

void spacer(float length) {
    const Container& c = toolkit().stack.back();
    recordChild({fromAxes(c, length, 0)});
}

float previousWidth() {
    const Container& c = toolkit().stack.back();
    if (!c.previous) {
        toolkit().stale = true;
        return 0;
    }
    return c.previous->size.x;
}

void requestFrame() {
    toolkit().frameRequested = true;
}

}  // namespace vantomel::ui
