// The window operated by keyboard alone: the real rootView and toolkit,
// with key presses as the event loop hands them over.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_app.h"
#include "support/headless_window.h"
#include "window/toolkit/toolkit.h"

namespace vantomel {
namespace {

using ui::Key;

// Fixture for the whole window. The name is set before the first frames run, so the tests start
// from a settled layout with "studio" in the name field.
class Keyboard : public testing::HeadlessApp {
  protected:
    void SetUp() override {
        window.state.name = "studio";
        window.settle();
    }

    // What has the focus, as "kind caption".
    std::string focus() const {
        const ui::WidgetRecord* item = window.focused();
        // A text input's caption is the text it shows, so this string changes as one types. A
        // slider has an empty caption and gives "slider " with a trailing space, which the
        // expected strings must keep.
        return item ? testing::kindName(item->kind) + " " + item->caption : "nothing";
    }
    // Ctrl+Tab and not plain Tab, because a text input takes plain Tab as typing and would keep
    // the focus.
    void ctrlTab(int times = 1) {
        for (int i = 0; i < times; ++i) window.press(Key::tab, {Key::leftCtrl});
    }
};

// The points the last frame drew in one of the style's colours.
std::vector<ImVec2> drawnIn(ImGuiCol colour) {
    // Vertices are matched on the exact packed colour, alpha included, so the faded outer edge of
    // an anti-aliased shape does not count.
    ImU32 wanted = ImGui::GetColorU32(colour);
    std::vector<ImVec2> points;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            if (v.col == wanted) points.push_back(v.pos);
        }
    }
    return points;
}

// The focus ring is drawn in ImGui's navigation colour.
bool ringDrawn() {
    // One vertex in this colour is enough, so the answer holds only while nothing else in the
    // window is drawn in it.
    return !drawnIn(ImGuiCol_NavHighlight).empty();
}

// The strings have the form focus() returns. Other tests count on these positions: 5 presses from
// the name field reach the slider and 8 reach Start, so a control added or moved here means
// changing those counts too.
const std::vector<std::string> readingOrder = {
    "textInput studio",
    "menuButton tcp",
    "textInput localhost",
    "textInput 1704",
    "menuButton Servers on the network",
    "slider ",
    "menuButton pipewire",
    "button Stop",
    "button Start",
    "toggle Start at login",
};

TEST_F(Keyboard, CtrlTabWalksEveryControlInReadingOrderBothWays) {
    ASSERT_EQ(focus(), readingOrder[0]) << "the name field has the focus from the start";
    // Runs one press past the last entry: with ten controls, the tenth press gives 10 % 10 = 0,
    // back on the name field, which the backward walk needs as its start.
    for (size_t i = 1; i <= readingOrder.size(); ++i) {
        ctrlTab();
        EXPECT_EQ(focus(), readingOrder[i % readingOrder.size()]) << "after " << i << " Ctrl+Tab";
    }
    // The index is unsigned, so it is tested before it is lowered: the body sees 9 down to 0. The
    // first step back wraps from the name field to the last control.
    for (size_t i = readingOrder.size(); i-- > 0;) {
        window.press(Key::tab, {Key::leftShift, Key::leftCtrl});
        EXPECT_EQ(focus(), readingOrder[i]) << "Shift+Ctrl+Tab back to " << i;
    }
    EXPECT_EQ(window.state.name, "studio") << "no tab was typed on the way";
}

TEST_F(Keyboard, TabTypesASpaceInATextInputAndMovesFocusElsewhere) {
    // The caret goes to the end first, so that the space made from Tab lands after "studio" and
    // not inside it.
    window.press(Key::end);
    window.press(Key::tab);
    EXPECT_EQ(window.state.name, "studio ");
    EXPECT_EQ(focus(), "textInput studio ");

    ctrlTab(5);  // the slider
    ASSERT_EQ(focus(), "slider ");
    window.press(Key::tab);
    EXPECT_EQ(focus(), "menuButton pipewire");
    window.press(Key::tab, {Key::leftShift});
    EXPECT_EQ(focus(), "slider ");
    window.press(Key::tab, {Key::leftShift});
    EXPECT_EQ(focus(), "menuButton Servers on the network");
    window.press(Key::tab, {Key::leftShift});
    EXPECT_EQ(focus(), "textInput 1704");
    // "1704" has no 5 in it, so finding one proves that the typing arrived, whether it was added
    // to the old port or replaced it.
    window.typeText("5");
    window.settle();
    EXPECT_EQ(window.state.portText.find('5') != std::string::npos, true)
        << "a text input reached by keyboard takes typing: " << window.state.portText;
    // The name still holds just its one added space: neither the plain Tabs pressed on other
    // controls nor the 5 went into it.
    EXPECT_EQ(window.state.name, "studio ");
}

TEST_F(Keyboard, FocusRingShowsOnlyAfterKeyboardUse) {
    EXPECT_FALSE(ringDrawn()) << "focus given at start-up shows no ring";
    ctrlTab();
    EXPECT_TRUE(ringDrawn());
    window.click(window.get(ui::WidgetKind::textInput, "localhost"));
    EXPECT_FALSE(ringDrawn()) << "a click hides it";
    EXPECT_EQ(focus(), "textInput localhost") << "and takes the focus where it pressed";
    ctrlTab();
    EXPECT_EQ(focus(), "textInput 1704") << "Tab goes on from the clicked widget";
}

// The body runs once for each key, so it must leave the window as it found it: stopped, with the
// focus on the name field.
TEST_F(Keyboard, SpaceOrEnterOnAButtonClicksIt) {
    for (Key key : {Key::space, Key::enter}) {
        SCOPED_TRACE(key == Key::space ? "Space" : "Enter");
        ctrlTab(8);
        ASSERT_EQ(focus(), "button Start");
        // Press and release are sent apart, so that the single frame between them shows the client
        // starting on the key going down. The log captured around that frame is printed if it did
        // not start.
        window.key(key, true);
        ::testing::internal::CaptureStderr();
        window.frame();
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(window.state.clientCmd, nullptr) << log;
        EXPECT_TRUE(window.wantsFrame()) << "the click asks for a follow-up frame";
        window.key(key, false);
        window.settle();
        EXPECT_NE(window.find(ui::WidgetKind::label, "Running"), nullptr);

        window.press(Key::tab, {Key::leftShift});
        ASSERT_EQ(focus(), "button Stop");
        window.press(key);
        // Stopping clears the command, which also gives the second round's check for a started
        // client its meaning.
        EXPECT_EQ(window.state.clientCmd, nullptr);
        EXPECT_NE(window.find(ui::WidgetKind::label, "Stopped"), nullptr);
        ctrlTab(3);  // Start, Start at login, then round to the name field
    }
}

TEST_F(Keyboard, ReturnInATextInputDoesNothing) {
    window.press(Key::enter);
    window.typeText("x");
    window.settle();
    // The expected string is built from the current name because the typed x changes the caption
    // as well. Where the x lands is left open; "studio" has none of its own.
    EXPECT_EQ(focus(), "textInput " + window.state.name) << "still editing";
    EXPECT_EQ(window.state.name.find('x') != std::string::npos, true) << window.state.name;
    EXPECT_EQ(window.state.clientCmd, nullptr);
}

TEST_F(Keyboard, MenuOpensMovesChoosesAndCloses) {
    ctrlTab();
    ASSERT_EQ(focus(), "menuButton tcp");
    // Each way to open it; Escape closes with no choice.
    std::vector<std::pair<Key, std::vector<Key>>> openers = {
        {Key::space, {}}, {Key::enter, {}}, {Key::down, {Key::leftAlt}}};
    // Modifiers are held around the press, so Alt is down when Down arrives. Every way in must
    // start from a closed list with "tcp" chosen, which Escape restores at the end of each round.
    for (const auto& [key, modifiers] : openers) {
        for (Key m : modifiers) window.key(m, true);
        window.press(key);
        for (Key m : modifiers) window.key(m, false);
        window.settle();
        ASSERT_NE(window.find(ui::WidgetKind::menuItem, "wss"), nullptr) << "the list is open";
        EXPECT_TRUE(window.get(ui::WidgetKind::menuItem, "tcp").focused) << "at the current choice";
        window.press(Key::escape);
        EXPECT_EQ(window.find(ui::WidgetKind::menuItem, "wss"), nullptr);
        EXPECT_EQ(window.state.serverURI.scheme(), "tcp");
    }

    window.press(Key::space);
    window.press(Key::down);
    window.press(Key::down);
    // No wrapping round: if it went back to the top, the focus would be on "tcp" here.
    window.press(Key::down);  // stays on the last
    EXPECT_TRUE(window.get(ui::WidgetKind::menuItem, "wss").focused);
    window.press(Key::up);
    window.press(Key::down);
    window.press(Key::enter);
    EXPECT_EQ(window.state.serverURI.scheme(), "wss");
    EXPECT_EQ(window.find(ui::WidgetKind::menuItem, "wss"), nullptr)
        << "the list closed after the choice";
    EXPECT_NE(window.find(ui::WidgetKind::menuButton, "wss"), nullptr);
    // The button's caption is the current choice, so the focus has followed the button itself
    // through a change of caption from "tcp" to "wss".
    EXPECT_EQ(focus(), "menuButton wss") << "focus is back on the button";
    EXPECT_EQ(window.state.hostText, "localhost");

    // From the scheme button, second in reading order, five presses lead to the seventh control.
    ctrlTab(5);
    ASSERT_EQ(focus(), "menuButton pipewire");
    window.press(Key::space);
    window.press(Key::up);
    // Space chooses the focused item just as Enter did above.
    window.press(Key::space);
    EXPECT_EQ(window.state.player, "alsa");
}

TEST_F(Keyboard, SliderStepsByKeysThenRoundsAndClamps) {
    ctrlTab(5);
    ASSERT_EQ(focus(), "slider ");
    struct Step {
        Key key;
        float latency;
    };
    // The presses build on each other: from 2, Page Up gives 102 and Page Down 2 again, and the
    // next Page Down would give -98 but stops at 0. Right at 2000 stays there in the same way.
    const Step steps[] = {
        {Key::right, 1},    {Key::right, 2},    {Key::right, 3},    {Key::left, 2},
        {Key::pageUp, 102}, {Key::pageDown, 2}, {Key::pageDown, 0}, {Key::left, 0},
        {Key::end, 2000},   {Key::right, 2000}, {Key::home, 0},
    };
    for (const Step& step : steps) {
        window.press(step.key);
        EXPECT_EQ(window.state.latency, step.latency);
    }
    // Keys alone leave whole milliseconds, so a fraction has to be set directly: 2.6 + 1 = 3.6,
    // which rounds to 4.
    window.state.latency = 2.6f;
    window.press(Key::right);
    EXPECT_EQ(window.state.latency, 4) << "moved by the step, then rounded";
    EXPECT_NE(window.find(ui::WidgetKind::label, "4 ms"), nullptr);
}

// A page is a hundred steps, whatever the step: 100 ms for the latency's 1.
TEST(SliderKeys, APageIsAHundredSteps) {
    struct Case {
        float step;
        std::vector<std::pair<Key, float>> presses;  // and the value after each
    } cases[] = {
        {1, {{Key::pageUp, 100}, {Key::pageUp, 200}, {Key::right, 201}, {Key::pageDown, 101}}},
        {5, {{Key::pageUp, 500}, {Key::right, 505}, {Key::pageDown, 5}, {Key::pageDown, 0}}},
        {0.5f, {{Key::pageUp, 50}, {Key::left, 49.5f}, {Key::pageUp, 99.5f}}},
        {250, {{Key::pageUp, 10000}, {Key::home, 0}, {Key::right, 250}}},
    };
    // For a step of 5, a page is 500, so the second Page Down from 5 stops at 0. A step of 0.5
    // keeps 49.5, which shows that the slider itself does not round. For 250, a page would be
    // 25000 and stops at the upper end of 10000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        float value = 0;
        // The lambda refers to value and c and runs again with each frame, so both have to outlive
        // the window. The slider is its sole widget, and one Ctrl+Tab is enough to focus it.
        testing::HeadlessWindow window([&] { ui::slider(value, 0, 10000, c.step); });
        window.settle();
        window.press(Key::tab, {Key::leftCtrl});
        for (auto [key, after] : c.presses) {
            window.press(key);
            EXPECT_EQ(value, after);
        }
    }
}

// A toggle between two buttons: Tab reaches it in its turn, and each way to
// flip it flips it once, in the frame that handles it; the label declared
// before it shows the new state without more input.
TEST(Toggle, FlipsByAClickOnBoxOrCaptionBySpaceAndByAScreenReader) {
    bool on = false;
    int flips = 0;
    testing::HeadlessWindow window([&] {
        ui::label(on ? "muted" : "sound");
        ui::container({ui::row, ui::gap(8)}, [&] {
            ui::button("Before");
            // The result is true in the frame that flips the toggle, so the counter notices a flip
            // handled twice, which looking at the state alone could miss.
            if (ui::toggle("Mute", on)) ++flips;
            ui::button("After");
        });
    });
    window.settle();
    auto focus = [&] {
        const ui::WidgetRecord* item = window.focused();
        return item ? testing::kindName(item->kind) + " " + item->caption : "nothing";
    };
    // A copy, so that the position and id from this layout can still be used for the clicks and
    // the action below, after more frames have run.
    const ui::WidgetRecord mute = window.get(ui::WidgetKind::toggle, "Mute");
    EXPECT_EQ(mute.height, 24) << "as high as a button";
    EXPECT_GT(mute.width, 24 + 6) << "the box, the spacing and the caption";
    EXPECT_FALSE(mute.checked);
    EXPECT_TRUE(drawnIn(ImGuiCol_CheckMark).empty());

    // Nothing has the focus yet, so the first Tab goes to the first button; the fourth wraps round
    // to it again.
    for (const char* next : {"button Before", "toggle Mute", "button After", "button Before"}) {
        window.press(Key::tab);
        EXPECT_EQ(focus(), next);
    }
    window.press(Key::tab, {Key::leftShift});
    EXPECT_EQ(focus(), "button After") << "Shift+Tab wraps back";
    window.press(Key::tab, {Key::leftShift});
    ASSERT_EQ(focus(), "toggle Mute");

    const float middle = mute.y + mute.height / 2;
    auto clickAt = [&](float x) {
        window.moveTo(x, middle);
        window.mouseButton(true);
        window.mouseButton(false);
    };
    // The ways run in order on one toggle, each starting from the state the one before left, so
    // the expected states alternate. Reordering or adding a row changes them, as well as the total
    // of 4 at the end.
    struct Way {
        const char* what;
        std::function<void()> push;
        bool on, ring;  // after it
    } ways[] = {
        {"a click on the box", [&] { clickAt(mute.x + mute.height / 2); }, true, false},
        {"Space",
         [&] {
             window.key(Key::space, true);
             window.key(Key::space, false);
         },
         false, true},
        {"a click on the caption", [&] { clickAt(mute.x + mute.width - 2); }, true, false},
        {"a screen reader's click",
         [&] {
             ui::InputEvent e;
             e.kind = ui::InputEvent::Kind::action;
             e.action = ui::Action::click;
             e.target = mute.id;
             window.push(e);
         },
         false, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const int before = flips;
        way.push();
        // Stops right after the frame that flips it, so the state and the record are checked
        // before any further frame; the limit of 10 turns a lost event into a failure. The label
        // is declared earlier than the toggle and is checked only after settling.
        for (int frames = 0; flips == before && frames < 10; ++frames) window.frame();
        ASSERT_EQ(flips, before + 1);
        EXPECT_EQ(on, way.on);
        EXPECT_EQ(window.get(ui::WidgetKind::toggle, "Mute").checked, way.on);
        window.settle();
        EXPECT_EQ(flips, before + 1) << "once";
        EXPECT_NE(window.find(ui::WidgetKind::label, way.on ? "muted" : "sound"), nullptr);
        EXPECT_EQ(focus(), "toggle Mute");
        EXPECT_EQ(ringDrawn(), way.ring);
        const std::vector<ImVec2> mark = drawnIn(ImGuiCol_CheckMark);
        EXPECT_EQ(!mark.empty(), way.on) << "a check mark while on";
        // An unchecked toggle leaves this list empty and the loop does nothing. While checked,
        // every point has to lie within the 24 by 24 square at the left end.
        for (ImVec2 p : mark) {
            EXPECT_TRUE(p.x > mute.x && p.x < mute.x + 24 && p.y > mute.y && p.y < mute.y + 24)
                << "inside the box: " << p.x << "," << p.y;
        }
    }

    window.press(Key::tab);
    ASSERT_EQ(focus(), "button After");
    window.press(Key::space);
    EXPECT_EQ(flips, 4) << "Space elsewhere leaves it";
}

// A screen reader's requests arrive as actions, applied in a frame of their own.
// The player's buttons as the window declares them: a press changes what
// the player can do, as the server's answer would. The focus stays on the
// middle button as Pause turns into Play; a button that is disabled or gone
// while it has the focus hands it to its neighbour; a disabled one takes
// no focus from Tab or from a screen reader.
TEST(SymbolButtons, TheFocusStaysWithTheKeyboardAsTheButtonsChange) {
    bool playing = true, atFirst = true, shown = true;
    testing::HeadlessWindow window([&] {
        ui::container({ui::row, ui::gap(8)}, [&] {
            ui::button("Before");
            if (shown) {
                // Pressing Previous makes its own condition for being enabled false, so it is
                // disabled from the next declaration on, while it still has the focus.
                if (ui::symbolButton(ui::Symbol::previous, "Previous", !atFirst)) atFirst = true;
                // Caption and symbol both change here, yet the focus must treat this as the same
                // button before and after.
                if (ui::symbolButton(playing ? ui::Symbol::pause : ui::Symbol::play,
                                     playing ? "Pause" : "Play"))
                    playing = !playing;
                if (ui::symbolButton(ui::Symbol::next, "Next")) atFirst = false;
            }
        });
        // A row of its own, so that handing on the focus is also tried across containers.
        ui::container({ui::row}, [&] { ui::button("After"); });
    });
    window.settle();
    auto focus = [&] {
        const ui::WidgetRecord* item = window.focused();
        return item ? item->caption : "nothing";
    };
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        window.press(Key::tab);
        order.push_back(focus());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Before", "Pause", "Next", "After"}))
        << "Previous is disabled at the first track";

    // Two steps back from "After" pass "Next" and reach "Pause".
    window.press(Key::tab, {Key::leftShift});
    window.press(Key::tab, {Key::leftShift});
    ASSERT_EQ(focus(), "Pause");
    window.press(Key::space);
    EXPECT_FALSE(playing);
    EXPECT_EQ(focus(), "Play");
    window.press(Key::space);
    EXPECT_TRUE(playing) << "a second Space plays again";
    EXPECT_EQ(focus(), "Pause");

    window.press(Key::tab);
    // Enter on "Next" leaves the first track, which enables "Previous" and lets the two steps back
    // below reach it.
    window.press(Key::enter);
    ASSERT_FALSE(atFirst);
    window.press(Key::tab, {Key::leftShift});
    window.press(Key::tab, {Key::leftShift});
    ASSERT_EQ(focus(), "Previous");
    window.press(Key::space);
    EXPECT_TRUE(atFirst);
    EXPECT_EQ(focus(), "Pause") << "disabled, Previous hands the focus on";

    ui::InputEvent grab;
    grab.kind = ui::InputEvent::Kind::action;
    grab.action = ui::Action::focus;
    // A disabled button still has a record with an id, so a request can name it; the refusal has
    // to come from the handling of the action.
    grab.target = window.get(ui::WidgetKind::button, "Previous").id;
    window.push(grab);
    window.settle();
    EXPECT_EQ(focus(), "Pause") << "a screen reader cannot focus a disabled button";

    window.press(Key::tab);
    ASSERT_EQ(focus(), "Next");
    // Removes three buttons at once, the focused one among them. The focus goes forward to the
    // next control still there, not back to "Before".
    shown = false;
    window.settle();
    EXPECT_EQ(focus(), "After") << "the buttons gone with the player";
}

TEST_F(Keyboard, ScreenReaderActionsGoThroughTheWidgets) {
    auto act = [&](ui::Action what, ui::WidgetKind kind, const std::string& caption,
                   std::string text = {}, double value = 0) {
        ui::InputEvent e;
        e.kind = ui::InputEvent::Kind::action;
        e.action = what;
        // The target is looked up by the caption it has at the time of the call, so callers must
        // give the current text, and a menu's item can be found only once its list is open.
        e.target = window.get(kind, caption).id;
        e.text = std::move(text);
        e.value = value;
        window.push(e);
        window.settle();
    };
    // The name field is being edited: the new text replaces what it shows,
    // and typing goes on from there, not from its own old copy.
    act(ui::Action::setText, ui::WidgetKind::textInput, "studio", "kitchen\tone");
    // The tab in the new text becomes a space, as a typed one does.
    EXPECT_EQ(window.state.name, "kitchen one");
    window.press(Key::end);
    // Had the field kept its own copy from before the action, this would bring back "studio" with
    // the mark added.
    window.typeText("!");
    window.settle();
    EXPECT_EQ(window.state.name, "kitchen one!");

    act(ui::Action::setValue, ui::WidgetKind::slider, "", "", 2500.4);
    EXPECT_EQ(window.state.latency, 2000) << "rounded and clamped as always";

    act(ui::Action::focus, ui::WidgetKind::button, "Stop");
    EXPECT_EQ(focus(), "button Stop");
    int focusedNow = 0;
    // Adds up the flags instead of asking for the focused item, which would not reveal a second
    // widget that still thinks it has the focus.
    for (const ui::WidgetRecord& item : window.items()) focusedNow += item.focused;
    EXPECT_EQ(focusedNow, 1);

    // The first action opens the list; without it there would be no "alsa" item to act on.
    act(ui::Action::click, ui::WidgetKind::menuButton, "pipewire");
    act(ui::Action::click, ui::WidgetKind::menuItem, "alsa");
    EXPECT_EQ(window.state.player, "alsa");

    ::testing::internal::CaptureStderr();
    act(ui::Action::click, ui::WidgetKind::button, "Start");
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(window.state.clientCmd, nullptr);
    EXPECT_NE(window.find(ui::WidgetKind::label, "Running"), nullptr);
}

}  // namespace
}  // namespace vantomel
