#pragma once
// Where containers and their children go: rows and columns with padding,
// gaps, stretching and centring. It knows nothing of ImGui. Children are
// placed one by one as they are declared, so what follows a child (the rest
// of its row, say) is taken from the previous run; a run whose sizes differ
// from the previous run's was laid out with stale figures and must run again.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vantomel::ui {

struct Vec {
    float x = 0, y = 0;
    bool operator==(const Vec&) const = default;
};

// A child as the layout saw it: its size and, when it stretches along its
// parent's main axis, its share of the leftover space and its least length.
struct Child {
    Vec size;
    float share = 0;
    float minLength = 0;
    bool operator==(const Child&) const = default;
};

struct ContainerStyle {
    bool row = false, expand = false, center = false, crossCenter = false;
    float padding = 0, gap = 0;
};

struct Placement {
    Vec pos;
    Vec size;
};

class FlexLayout {
  public:
    // Starts a run inside a top-level column of exactly this size.
    void begin(float width, float height);
    // Ends the run: true when it matched the previous run (the layout settled).
    bool end();

    // Places a container as the next child and makes it the current one.
    Placement openContainer(std::uint32_t id, const ContainerStyle& style);
    // Ends the current container and records it in its parent.
    void closeContainer();

    // Where the next child of the current container goes and how large it is:
    // `natural` holds its own size; a share stretches it along the main axis,
    // and `stretchCross` across the cross axis.
    Placement place(const Child& natural, bool stretchCross = false);
    // Records the child just placed, with the size it took.
    void record(const Child& child);

    // A vector of this length along the current container's main axis.
    Vec alongMain(float length) const;
    // How many children the current container has so far.
    std::size_t childCount() const;
    // The current container's width in the previous run; 0 (and the run is
    // stale) before it has ever been laid out.
    float previousWidth();

  private:
    struct Memo {
        std::vector<Child> children;
        Vec size;
        bool operator==(const Memo&) const = default;
    };
    struct Box {
        std::uint32_t id = 0;
        ContainerStyle style;
        Vec pos;
        float assignedWidth = -1;  // -1: as large as its content
        float assignedHeight = -1;
        const Memo* previous = nullptr;
        Memo current;

        float mainOf(Vec v) const { return style.row ? v.x : v.y; }
        float crossOf(Vec v) const { return style.row ? v.y : v.x; }
        Vec fromAxes(float main, float cross) const {
            return style.row ? Vec{main, cross} : Vec{cross, main};
        }
        float assignedMain() const { return style.row ? assignedWidth : assignedHeight; }
        float assignedCross() const { return style.row ? assignedHeight : assignedWidth; }
    };

    std::vector<Child> knownChildren(const Box& box, const Child& self) const;
    float innerCross(const Box& box, const std::vector<Child>& all) const;
    float stretchedLength(const Box& box, const std::vector<Child>& all, const Child& self) const;

    std::unordered_map<std::uint32_t, Memo> previous_, current_;
    std::vector<Box> stack_;
    bool stale_ = false;
};

}  // namespace vantomel::ui
