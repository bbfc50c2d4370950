/*
 * Lays out nested rows and columns in a single pass, before later siblings are declared, by
 * borrowing their sizes from the previous run. Between begin and end, openContainer pushes a Box
 * on stack_, children are placed in and recorded to the topmost one, and closeContainer turns them
 * into a size that it records in the parent. Closing also compares the borrowed sizes with the
 * real ones and marks the run stale if they differ. end() reports that and keeps the new sizes for
 * the next run.
 */
#include "window/toolkit/flex_layout.h"

#include <algorithm>

namespace vantomel::ui {

void FlexLayout::begin(float width, float height, bool mirrored) {
    mirrored_ = mirrored;
    width_ = width;
    stale_ = false;
    current_.clear();
    Box top;
    top.assignedWidth = width;
    top.assignedHeight = height;
    stack_.assign(1, top);
}

bool FlexLayout::end() {
    // The boxes point into previous_, so they go before the swap. Afterwards previous_ holds just
    // the containers closed in this run.
    stack_.clear();
    bool settled = !stale_;
    previous_.swap(current_);
    return settled;
}

// The children of box as known right now: those declared so far in this run,
// `self` in the next place, and the rest as the previous run left them.
std::vector<Child> FlexLayout::knownChildren(const Box& box, const Child& self) const {
    std::vector<Child> all = box.current.children;
    all.push_back(self);
    if (box.previous) {
        // With one child declared, self is at index 1, and a previous run of four children
        // supplies indices 2 and 3.
        for (std::size_t j = all.size(); j < box.previous->children.size(); ++j) {
            all.push_back(box.previous->children[j]);
        }
    }
    return all;
}

float FlexLayout::innerCross(const Box& box, const std::vector<Child>& all) const {
    // A negative assigned length means that none was given; the container is then as wide as its
    // widest known child, padding left out.
    if (box.assignedCross() >= 0) {
        return std::max(0.0f, box.assignedCross() - 2 * box.style.padding);
    }
    float widest = 0;
    for (const Child& c : all) widest = std::max(widest, box.crossOf(c.size));
    return widest;
}

// The main length for a child with a share. For an assigned length of 440, padding 10, gap 10, one
// fixed child of 100 and shares of 1 and 2: 420 is available, 120 is fixed, and the leftover 300
// splits into 100 and 200. With no assigned length the leftover is 0 and the child gets its
// minimum.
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

// Whether the children after index `from` differ from what the placement there assumed; a negative
// index means that no placement looked ahead. The first such index is enough, since its later
// children include those of any later guess.
bool FlexLayout::laterDiffer(const Box& box, int from, bool main) const {
    if (from < 0) return false;
    const std::vector<Child>& now = box.current.children;
    static const std::vector<Child> none;
    const std::vector<Child>& before = box.previous ? box.previous->children : none;
    const std::size_t assumed = std::max(static_cast<std::size_t>(from) + 1, before.size());
    // This also guards the loop: it has steps only when the assumed count is before.size(), so
    // before[k] exists.
    if (now.size() != assumed) return true;
    for (std::size_t k = static_cast<std::size_t>(from) + 1; k < now.size(); ++k) {
        const Child &a = now[k], &b = before[k];
        if (main ? (box.mainOf(a.size) != box.mainOf(b.size) || a.share != b.share ||
                    a.minLength != b.minLength)
                 : box.crossOf(a.size) != box.crossOf(b.size)) {
            return true;
        }
    }
    return false;
}

Placement FlexLayout::place(const Child& natural, bool stretchCross) {
    Placement p = placeLeftToRight(natural, stretchCross);
    // Flips about the full width: in 800, a child of 50 at x 100 moves to 650. Box positions stay
    // unflipped, so nested children are flipped once and not once per level.
    if (mirrored_) p.pos.x = width_ - p.pos.x - p.size.x;
    return p;
}

Placement FlexLayout::placeLeftToRight(const Child& natural, bool stretchCross) {
    Box& box = stack_.back();
    const std::size_t index = box.current.children.size();
    // What of the later children this placement uses: their main lengths
    // to share out the leftover or to centre, their cross lengths where the
    // container takes its cross length from its children.
    auto note = [&](int& guess) {
        if (guess < 0) guess = static_cast<int>(index);
    };
    if (natural.share > 0 || (box.style.center && box.assignedMain() >= 0)) note(box.mainGuess);
    if (box.assignedCross() < 0 && (stretchCross || box.style.center || box.style.crossCenter)) {
        note(box.crossGuess);
    }
    Child self = natural;
    std::vector<Child> all = knownChildren(box, self);
    if (self.share > 0) {
        self.size = box.fromAxes(stretchedLength(box, all, self), box.crossOf(self.size));
        // The cross length and the centring below must see the stretched size.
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
                // A stretching sibling's stored size may come from the previous run, so its length
                // is worked out afresh.
                content +=
                    all[j].share > 0 ? stretchedLength(box, all, all[j]) : box.mainOf(all[j].size);
            }
        }
        // With an assigned length of 300, padding 10 and content of 200, the children start 40
        // further in. Content that is too long starts at the padding and not before it.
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

// Must follow each place(), or the next child would get the same index and offset.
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
    // Zero in the first run, when there is nothing to borrow.
    if (box.previous) natural.size = box.previous->size;
    // Its own size, unknown until it closes, places it where its parent
    // centres it or takes its cross length from its children.
    const Box& parent = stack_.back();
    box.placedBySize = (parent.style.center && parent.assignedMain() >= 0) ||
                       ((parent.style.center || parent.style.crossCenter) && !style.expand) ||
                       (parent.assignedCross() < 0 &&
                        (parent.style.center || parent.style.crossCenter || style.expand));
    box.guessedSize = natural.size;
    Placement placement = placeLeftToRight(natural, style.expand);
    box.pos = placement.pos;
    if (style.expand) {
        // Stretching across the parent's cross axis fixes that one dimension.
        if (parent.style.row) {
            box.assignedHeight = placement.size.y;
        } else {
            box.assignedWidth = placement.size.x;
        }
    }
    // Comes last: placing works on the top of the stack, which must still be the parent, and
    // push_back may invalidate the `parent` reference.
    stack_.push_back(box);
    return placement;
}

void FlexLayout::closeContainer() {
    Box box = std::move(stack_.back());
    // Popped before record() below, which adds to the topmost box and so must find the parent
    // there.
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
    // An assigned dimension wins over the content's. Children of 50 and 70 with gap 10 and padding
    // 5 make a content length of 140.
    box.current.size = {box.assignedWidth >= 0 ? box.assignedWidth : content.x,
                        box.assignedHeight >= 0 ? box.assignedHeight : content.y};
    if (laterDiffer(box, box.mainGuess, true) || laterDiffer(box, box.crossGuess, false) ||
        (box.placedBySize && box.current.size != box.guessedSize)) {
        stale_ = true;
    }
    record({box.current.size});
    // Moves the children out, so it has to follow the comparison above.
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
