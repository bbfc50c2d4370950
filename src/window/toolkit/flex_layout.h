#pragma once
// Where containers and their children go: rows and columns with padding,
// gaps, stretching and centring. It knows nothing of ImGui. Children are
// placed one by one as they are declared, so what follows a child (the rest
// of its row, say) is taken from the previous run. A run is stale, and must
// run again, only when a placement used such a figure and the run ended with
// a different one: a label after a slider may change its width at every step
// of a drag without a second run, as nothing before it depends on that.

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
    // `mirrored`: laid out right to left, as a right-to-left language
    // wants: every place is reflected about the window's middle, so that a
    // row's first child stands at its right.
    void begin(float width, float height, bool mirrored = false);
    // Ends the run: true when no placement in it used a figure of the
    // previous run that this run changed (the layout settled).
    bool end();

    // Places a container as the next child and makes it the current one.
    Placement openContainer(std::uint32_t id, const ContainerStyle& style);
    // Ends the current container and records it in its parent.
    void closeContainer();

    // Where the next child of the current container goes and how large it is:
    // `natural` holds its own size; a share stretches it along the main axis,
    // and `stretchCross` across the cross axis.
    Placement place(const Child& natural, bool stretchCross = false);
    // Whether this run is laid out right to left.
    bool mirrored() const { return mirrored_; }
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
    // place() before the reflection: what containers lay their children out by.
    Placement placeLeftToRight(const Child& natural, bool stretchCross);
    bool mirrored_ = false;
    float width_ = 0;

    struct Memo {
        std::vector<Child> children;
        Vec size;
    };
    struct Box {
        std::uint32_t id = 0;
        ContainerStyle style;
        Vec pos;
        float assignedWidth = -1;  // -1: as large as its content
        float assignedHeight = -1;
        const Memo* previous = nullptr;
        Memo current;
        // The first child whose placement used the later children's main or
        // cross lengths from the previous run; -1: none did.
        int mainGuess = -1, crossGuess = -1;
        // This container was placed with the size it had in the previous run.
        bool placedBySize = false;
        Vec guessedSize;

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
    // Whether the children after `from` differ, on an axis, from what the
    // previous run made them.
    bool laterDiffer(const Box& box, int from, bool main) const;

    std::unordered_map<std::uint32_t, Memo> previous_, current_;
    std::vector<Box> stack_;
    bool stale_ = false;
};

}  // namespace vantomel::ui
