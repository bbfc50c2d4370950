#include "window/toolkit/flex_layout.h"

#include <algorithm>

namespace vantomel::ui {

void FlexLayout::begin(float width, float height) {
    stale_ = false;
    current_.clear();
    Box top;
    top.assignedWidth = width;
    top.assignedHeight = height;
    stack_.assign(1, top);
}

bool FlexLayout::end() {
    stack_.clear();
    bool settled = !stale_ && current_ == previous_;
    previous_.swap(current_);
    return settled;
}

// The children of box as known right now: those declared so far in this run,
// `self` in the next place, and the rest as the previous run left them.
std::vector<Child> FlexLayout::knownChildren(const Box& box, const Child& self) const {
    std::vector<Child> all = box.current.children;
    all.push_back(self);
    if (box.previous) {
        for (std::size_t j = all.size(); j < box.previous->children.size(); ++j) {
            all.push_back(box.previous->children[j]);
        }
    }
    return all;
}

float FlexLayout::innerCross(const Box& box, const std::vector<Child>& all) const {
    if (box.assignedCross() >= 0) {
        return std::max(0.0f, box.assignedCross() - 2 * box.style.padding);
    }
    float widest = 0;
    for (const Child& c : all) widest = std::max(widest, box.crossOf(c.size));
    return widest;
}

float FlexLayout::stretchedLength(const Box& box, const std::vector<Child>& all,
                                  const Child& self) const {
    float avail = box.assignedMain() >= 0 ? box.assignedMain() - 2 * box.style.padding : 0;
    float fixed = box.style.gap * static_cast<float>(all.empty() ? 0 : all.size() - 1);
    float shares = 0;
    for (const Child& c : all) {
        if (c.share > 0) {
            shares += c.share;
        } else {
            fixed += box.mainOf(c.size);
        }
    }
    float leftover = std::max(0.0f, avail - fixed);
    return std::max(self.minLength, shares > 0 ? leftover * self.share / shares : 0);
}

Placement FlexLayout::place(const Child& natural, bool stretchCross) {
    const Box& box = stack_.back();
    const std::size_t index = box.current.children.size();
    Child self = natural;
    std::vector<Child> all = knownChildren(box, self);
    if (self.share > 0) {
        self.size = box.fromAxes(stretchedLength(box, all, self), box.crossOf(self.size));
        all[index] = self;
    }
    const float cross = innerCross(box, all);
    if (stretchCross) self.size = box.fromAxes(box.mainOf(self.size), cross);

    float offset = 0;
    for (const Child& c : box.current.children) offset += box.mainOf(c.size) + box.style.gap;
    if (box.style.center && box.assignedMain() >= 0) {
        float content = box.style.gap * static_cast<float>(all.size() - 1);
        for (std::size_t j = 0; j < all.size(); ++j) {
            if (j == index) {
                content += box.mainOf(self.size);
            } else {
                content +=
                    all[j].share > 0 ? stretchedLength(box, all, all[j]) : box.mainOf(all[j].size);
            }
        }
        offset += std::max(0.0f, (box.assignedMain() - 2 * box.style.padding - content) / 2);
    }
    float crossOffset = 0;
    if (box.style.center || box.style.crossCenter) {
        crossOffset = (cross - box.crossOf(self.size)) / 2;
    }
    Vec delta = box.fromAxes(offset, crossOffset);
    return {{box.pos.x + box.style.padding + delta.x, box.pos.y + box.style.padding + delta.y},
            self.size};
}

void FlexLayout::record(const Child& child) {
    stack_.back().current.children.push_back(child);
}

Placement FlexLayout::openContainer(std::uint32_t id, const ContainerStyle& style) {
    Box box;
    box.id = id;
    box.style = style;
    auto found = previous_.find(id);
    box.previous = found == previous_.end() ? nullptr : &found->second;

    Child natural;
    if (box.previous) natural.size = box.previous->size;
    Placement placement = place(natural, style.expand);
    box.pos = placement.pos;
    if (style.expand) {
        // Stretching across the parent's cross axis fixes that one dimension.
        const Box& parent = stack_.back();
        if (parent.style.row) {
            box.assignedHeight = placement.size.y;
        } else {
            box.assignedWidth = placement.size.x;
        }
    }
    stack_.push_back(box);
    return placement;
}

void FlexLayout::closeContainer() {
    Box box = std::move(stack_.back());
    stack_.pop_back();
    float main = 0, cross = 0;
    for (const Child& c : box.current.children) {
        main += box.mainOf(c.size);
        cross = std::max(cross, box.crossOf(c.size));
    }
    if (!box.current.children.empty()) {
        main += box.style.gap * static_cast<float>(box.current.children.size() - 1);
    }
    Vec content = box.fromAxes(main + 2 * box.style.padding, cross + 2 * box.style.padding);
    box.current.size = {box.assignedWidth >= 0 ? box.assignedWidth : content.x,
                        box.assignedHeight >= 0 ? box.assignedHeight : content.y};
    record({box.current.size});
    current_[box.id] = std::move(box.current);
}

Vec FlexLayout::alongMain(float length) const {
    return stack_.back().fromAxes(length, 0);
}

std::size_t FlexLayout::childCount() const {
    return stack_.back().current.children.size();
}

float FlexLayout::previousWidth() {
    const Box& box = stack_.back();
    if (!box.previous) {
        stale_ = true;
        return 0;
    }
    return box.previous->size.x;
}

}  // namespace vantomel::ui
