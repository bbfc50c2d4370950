/*
 * Drives FlexLayout with small declared trees and checks the positions and sizes that come back. A
 * pass goes through begin, the declarations and end; a child is placed first and recorded after,
 * with the size it really took. What comes later in a row is not known while earlier children are
 * placed, so the layout keeps figures from one pass to the next and end tells whether they held.
 * The tests therefore check both the final placements and the number of passes needed.
 */
#include "window/toolkit/flex_layout.h"

#include <gtest/gtest.h>

namespace vantomel::ui {
namespace {

// Lays out `declare` until it settles, as the toolkit does; the runs it took.
int settle(FlexLayout& layout, const std::function<void()>& declare, float w = 600, float h = 800) {
    // Four passes are the limit. A layout that is still unsettled gives 5, a count no test here
    // expects, so it shows up as a wrong number instead of an endless loop.
    for (int run = 1; run <= 4; ++run) {
        layout.begin(w, h);
        declare();
        if (layout.end()) return run;
    }
    return 5;
}

TEST(FlexLayout, SharesSplitTheLeftoverAndMinimumsHold) {
    struct Case {
        const char* what;
        float share1, min1, share2;
        float x2, width1, width2;  // where the second stretcher starts, both widths
    };
    // A 600-wide row, padding 10 and gap 10, holding a 100-wide item and two
    // stretching children: 600 - 20 - 100 - 2 * 10 = 460 to share.
    const Case cases[] = {
        {"equal shares", 1, 0, 1, 360, 230, 230},
        {"one to three", 1, 0, 3, 245, 115, 345},
        {"a minimum wins", 1, 400, 3, 530, 400, 345},
    };
    // With shares 1 and 3 the 460 splits into 115 and 345, and the second child starts at 10 + 100
    // + 10 + 115 + 10 = 245. A minimum of 400 beats the 115 but takes nothing from the sibling,
    // which keeps 345, so that row runs past its 600.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlexLayout layout;
        Placement first, second;
        settle(layout, [&] {
            layout.openContainer(1, {.row = true, .expand = true, .padding = 10, .gap = 10});
            layout.record({{100, 20}});
            Child a{{0, 20}, c.share1, c.min1};
            first = layout.place(a);
            // The child was declared 0 wide; what gets recorded must be the stretched width, since
            // the next child's position follows from it.
            a.size = first.size;
            layout.record(a);
            Child b{{0, 20}, c.share2, 0};
            second = layout.place(b);
            b.size = second.size;
            layout.record(b);
            layout.closeContainer();
        });
        EXPECT_FLOAT_EQ(first.size.x, c.width1);
        EXPECT_FLOAT_EQ(second.size.x, c.width2);
        EXPECT_FLOAT_EQ(second.pos.x, c.x2);
    }
}

TEST(FlexLayout, CentringAndCrossCentringUseTheWholeRun) {
    FlexLayout layout;
    Placement small, big, centred;
    int runs = settle(layout, [&] {
        layout.openContainer(1, {.row = true, .expand = true, .crossCenter = true});
        small = layout.place({{50, 10}});
        layout.record({{50, 10}});
        big = layout.place({{50, 30}});
        layout.record({{50, 30}});
        layout.closeContainer();
        layout.openContainer(2, {.expand = true, .center = true});
        centred = layout.place({{100, 20}});
        layout.record({{100, 20}});
        layout.closeContainer();
    });
    // The row is 30 high, so the 10-high item sits (30 - 10) / 2 = 10 down.
    EXPECT_FLOAT_EQ(small.pos.y, 10) << "centred against the taller sibling declared after it";
    EXPECT_FLOAT_EQ(big.pos.y, 0);
    EXPECT_FLOAT_EQ(centred.pos.x, 250);
    EXPECT_FLOAT_EQ(centred.pos.y, 30) << "below the 30-high row";
    EXPECT_EQ(runs, 2) << "the second run knows the later sibling";
}

TEST(FlexLayout, ARunIsStaleOnlyWhereAPlacementUsedAFigureThatChanged) {
    // A row: a filler, then an item whose width changes between runs; a
    // second row whose last label changes width behind a fixed slider.
    struct Case {
        const char* what;
        bool fillerFirst;
        int runs;
    } cases[] = {
        {"a filler before it shares out the old width: run again", true, 2},
        {"nothing before it depends on its width: one run", false, 1},
    };
    for (const Case& c : cases) {
        FlexLayout layout;
        float width = 40;
        Placement after;
        auto declare = [&] {
            layout.openContainer(1, {.row = true, .expand = true, .crossCenter = true});
            if (c.fillerFirst) {
                Child filler{{0, 0}, 1, 0};
                filler.size = layout.place(filler).size;
                layout.record(filler);
            } else {
                layout.place({{200, 24}});
                layout.record({{200, 24}});
            }
            after = layout.place({{width, 12}});
            layout.record({{width, 12}});
            layout.closeContainer();
        };
        // Settle with the old width first, so that the count below measures the change alone and
        // not the first layout.
        settle(layout, declare);
        width = 50;
        // Behind the filler, the first pass still places the item at 600 - 40 = 560, and a second
        // is needed to reach 550. Behind the fixed 200-wide item it starts at the same place
        // whatever its own width.
        EXPECT_EQ(settle(layout, declare), c.runs) << c.what;
        if (c.fillerFirst) {
            EXPECT_FLOAT_EQ(after.pos.x, 550) << "the item at the row's right end";
        }
    }
}

TEST(FlexLayout, PreviousWidthIsZeroUntilTheFirstLayout) {
    FlexLayout layout;
    float widths[2];
    for (float& width : widths) {
        layout.begin(600, 800);
        layout.openContainer(7, {.expand = true, .padding = 5});
        width = layout.previousWidth();
        layout.closeContainer();
        layout.end();
    }
    EXPECT_EQ(widths[0], 0);
    // The full width of the container, with its padding of 5 on both sides included.
    EXPECT_EQ(widths[1], 600);
}

}  // namespace
}  // namespace vantomel::ui
