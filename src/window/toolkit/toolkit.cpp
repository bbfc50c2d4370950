/*
 * Carries out the declarations of containers, labels and gaps by passing them to the one shared
 * layout. A container opens, runs its body and closes, so whatever the body declares lands inside
 * it. A visible child is placed first, drawn there, then recorded with its size.
 */
#include "window/toolkit/toolkit.h"

#include <imgui.h>

#include "window/toolkit/frame.h"
#include "window/toolkit/key_pressed.h"
#include "window/toolkit/retained_state.h"
#include "window/toolkit/text_draw.h"
#include "window/toolkit/widget_placement.h"

namespace vantomel::ui {

bool keyPressed(Key key) {
    // Key repeat is off: a held Space flips a toggle once, not on and on.
    return ImGui::IsKeyPressed(static_cast<int>(key), false);
}

void container(std::initializer_list<Attribute> attributes, const std::function<void()>& body) {
    ChildId childId;
    ContainerStyle style;
    // A later attribute overwrites an earlier one: padding(4), padding(8) leaves 8.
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
    // 0 means no label yet; a nested container gets its own entry, so its labels leave the outer
    // one alone.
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
    // The container's first label wins; later ones find a nonzero id.
    if (!labels.empty() && labels.back() == 0) labels.back() = id;
    recordItem(WidgetKind::label, text, place, id);
}

void filler(float share) {
    Child self{{0, 0}, share > 0 ? share : 0, 0};
    // Records the size the layout granted, not the zero it asked for.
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
