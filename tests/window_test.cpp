#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "launcher/sound_scan.h"
#include "support/headless_app.h"
#include "support/listening_socket.h"
#include "support/process.h"
#include "window/platform/sdl_window.h"
#include "window/platform/wayland_without_gl.h"
#include "window/text/utf8.h"
#include "window/toolkit/frame.h"
#include "window/toolkit/hsla.h"
#include "window/toolkit/toolkit.h"

namespace vantomel {
namespace {

using testing::HeadlessWindow;
using Window = testing::HeadlessApp;

TEST_F(Window, FirstShownFrameHoldsTheRowsLaidOut) {
    window.frame();
    const auto& name = window.get(ui::WidgetKind::label, "My name");
    EXPECT_EQ(name.x, 10);
    EXPECT_GT(name.y, 10);
    EXPECT_LT(name.y, 20) << "rows sit at the top";

    const auto& nameInput = window.get(ui::WidgetKind::textInput, "", 0);
    EXPECT_EQ(nameInput.height, 24);
    EXPECT_EQ(nameInput.x, name.x + name.width + 12) << "gap 12";
    EXPECT_EQ(nameInput.x + nameInput.width, 590) << "the name input fills its row";

    const auto& host = window.get(ui::WidgetKind::textInput, "localhost");
    const auto& port = window.get(ui::WidgetKind::textInput, "1704");
    EXPECT_EQ(host.width, 120);
    EXPECT_EQ(port.width, 50);
    EXPECT_EQ(host.height, 24);
    EXPECT_EQ(window.get(ui::WidgetKind::slider, "").width, 200);
    EXPECT_EQ(window.get(ui::WidgetKind::menuButton, "tcp").y, host.y)
        << "cross-centred in the row";

    // Rows: 24 high content plus 10 padding above and below, one under another.
    const auto& latency = window.get(ui::WidgetKind::label, "Latency");
    const auto& player = window.get(ui::WidgetKind::label, "Player");
    EXPECT_FLOAT_EQ(player.y - latency.y, 44);

    const auto& start = window.get(ui::WidgetKind::button, "Start");
    const auto& stop = window.get(ui::WidgetKind::button, "Stop");
    const auto& status = window.get(ui::WidgetKind::label, "Stopped");
    EXPECT_EQ(start.x + start.width, 590) << "Start at the right-hand end";
    EXPECT_EQ(stop.x + stop.width + 10, start.x) << "10-unit spacer";
    EXPECT_EQ(status.x, 10);
    EXPECT_GT(status.y, player.y + 24) << "status row below the settings";
    EXPECT_FALSE(window.wantsFrame() && window.settle() > 2) << "the layout settles at once";
}

TEST_F(Window, StatusColoursAreTheExactDarkRedAndGreen) {
    ui::Rgba8 red = ui::toRgba8({0, 100, 27, 1});
    ui::Rgba8 green = ui::toRgba8({120, 25, 25, 1});
    EXPECT_EQ((std::array<int, 4>{red.r, red.g, red.b, red.a}),
              (std::array<int, 4>{137, 0, 0, 255}));
    EXPECT_EQ((std::array<int, 4>{green.r, green.g, green.b, green.a}),
              (std::array<int, 4>{47, 79, 47, 255}));
}

TEST_F(Window, SliderClampsLoadedLatencyInTheFirstFrame) {
    const std::pair<float, const char*> cases[] = {
        {-20, "0 ms"}, {5000, "2000 ms"}, {250.5f, "251 ms"}, {-0.5f, "0 ms"}, {NAN, "0 ms"}};
    for (auto [loaded, shown] : cases) {
        HeadlessWindow fresh;
        fresh.state.latency = loaded;
        fresh.frame();
        EXPECT_NE(fresh.find(ui::WidgetKind::label, shown), nullptr) << loaded;
    }
}

TEST_F(Window, DraggingTheSliderMovesTheLabelWithIt) {
    window.settle();
    const auto slider = window.get(ui::WidgetKind::slider, "");
    window.moveTo(slider.x + 1, slider.y + slider.height / 2);
    window.mouseButton(true);
    window.settle();
    window.moveTo(slider.x + slider.width / 2, slider.y + slider.height / 2);
    window.frame();
    float middle = window.state.latency;
    EXPECT_GT(middle, 800);
    EXPECT_LT(middle, 1200);
    EXPECT_EQ(middle, std::round(middle));
    EXPECT_NE(window.find(ui::WidgetKind::label, std::to_string(static_cast<int>(middle)) + " ms"),
              nullptr)
        << "the label declared after the slider shows the value of the same frame";
    window.moveTo(slider.x + slider.width + 50, slider.y);
    window.mouseButton(false);
    window.settle();
    EXPECT_EQ(window.state.latency, 2000);
}

// The slider tells its caller, frame by frame, while the pointer holds it
// (from the press through a drag that goes past its end, until the
// release) and when it changed the value.
TEST(Slider, IsHeldFromThePressUntilTheReleaseAndSaysWhenItChanged) {
    float value = 0;
    bool held = false, changed = false;
    // Changed in any frame of a step: a key press runs frames of its own.
    HeadlessWindow window([&] {
        if (ui::slider(value, 0, 100, 1, 200, &held)) changed = true;
    });
    window.settle();
    const ui::WidgetRecord slider = window.get(ui::WidgetKind::slider, "");
    const float middle = slider.y + slider.height / 2;
    struct Step {
        const char* what;
        std::function<void()> input;
        bool held;
        float value;  // after it
        bool changed;
    } steps[] = {
        {"hovered", [&] { window.moveTo(slider.x + 1, middle); }, false, 0, false},
        {"pressed", [&] { window.mouseButton(true); }, true, 0, false},
        {"dragged to its end", [&] { window.moveTo(slider.x + slider.width, middle); }, true, 100,
         true},
        {"dragged past it", [&] { window.moveTo(slider.x + slider.width + 50, 0); }, true, 100,
         false},
        {"released", [&] { window.mouseButton(false); }, false, 100, false},
        {"moved on", [&] { window.moveTo(slider.x + 1, middle); }, false, 100, false},
        {"by a key", [&] { window.press(ui::Key::left); }, false, 99, true},
    };
    window.press(ui::Key::tab);
    for (const Step& step : steps) {
        changed = false;
        step.input();
        window.frame();
        EXPECT_EQ(held, step.held) << step.what;
        EXPECT_EQ(value, step.value) << step.what;
        EXPECT_EQ(changed, step.changed) << step.what;
    }
}

TEST_F(Window, TheFirstFrameRunsTheDeclarationThriceAndEveryOtherOnce) {
    // The first run declares no rows (the column has no width yet). The
    // second declares them for the first time: each row centres its label
    // against the 24-high input declared after it, unknown then, so the
    // label stands 6 units too high and a third run places it.
    window.frame();
    EXPECT_EQ(window.runs(), 3);
    EXPECT_EQ(window.get(ui::WidgetKind::label, "My name").y,
              window.get(ui::WidgetKind::textInput, "", 0).y + 6);
    window.settle();
    window.frame();
    EXPECT_EQ(window.runs(), 1) << "idle";
    // A drag along the slider: the label after it changes width at each step.
    const auto slider = window.get(ui::WidgetKind::slider, "");
    window.moveTo(slider.x + 1, slider.y + slider.height / 2);
    window.mouseButton(true);
    window.settle();
    std::vector<int> runs;
    for (float x : {5.0f, 60.0f, 130.0f, 199.0f}) {
        window.moveTo(slider.x + x, slider.y + slider.height / 2);
        window.frame();
        runs.push_back(window.runs());
    }
    EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 1}));
    window.mouseButton(false);
    window.settle();
}

TEST_F(Window, SchemeMenuOffersItsItemsAndKeepsHostAndPort) {
    window.settle();
    window.click(window.get(ui::WidgetKind::menuButton, "tcp"));
    std::vector<std::string> offered;
    for (const auto& item : window.items()) {
        if (item.kind == ui::WidgetKind::menuItem) offered.push_back(item.caption);
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"tcp", "ws", "wss"}));
    const auto& button = window.get(ui::WidgetKind::menuButton, "tcp");
    EXPECT_GE(window.get(ui::WidgetKind::menuItem, "tcp").y, button.y + button.height)
        << "opens below";

    window.click(window.get(ui::WidgetKind::menuItem, "wss"));
    EXPECT_EQ(window.state.serverURI.scheme(), "wss");
    EXPECT_EQ(window.state.hostText, "localhost");
    EXPECT_EQ(window.state.portText, "1704");
    EXPECT_NE(window.find(ui::WidgetKind::menuButton, "wss"), nullptr);
    EXPECT_EQ(window.find(ui::WidgetKind::menuItem, ""), nullptr)
        << "the list closes after the choice";
}

TEST_F(Window, MenuButtonTogglesAndAPressElsewhereCloses) {
    window.settle();
    window.click(window.get(ui::WidgetKind::menuButton, "pipewire"));
    ASSERT_NE(window.find(ui::WidgetKind::menuItem, "alsa"), nullptr);
    window.click(window.get(ui::WidgetKind::menuButton, "pipewire"));
    EXPECT_EQ(window.find(ui::WidgetKind::menuItem, ""), nullptr)
        << "a second click closes the list";

    window.click(window.get(ui::WidgetKind::menuButton, "pipewire"));
    ASSERT_NE(window.find(ui::WidgetKind::menuItem, "alsa"), nullptr);
    window.click({ui::WidgetKind::label, "", 300, 600, 1, 1});
    EXPECT_EQ(window.find(ui::WidgetKind::menuItem, ""), nullptr);
    EXPECT_EQ(window.state.player, "pipewire");

    window.click(window.get(ui::WidgetKind::menuButton, "pipewire"));
    window.click(window.get(ui::WidgetKind::menuItem, "alsa"));
    EXPECT_EQ(window.state.player, "alsa");
}

// Menu items take their ids from their places in the list, as every widget
// does from its place in the tree: two items of one caption stay apart, for
// the pointer and for a screen reader alike.
TEST(MenuItems, TwoOfOneCaptionAreTwoItems) {
    int chosen = -1;
    HeadlessWindow window([&] {
        ui::menuButton("pick", [&] {
            for (int i = 0; i < 3; ++i) {
                if (ui::menuItem(i == 1 ? "other" : "same")) chosen = i;
            }
        });
    });
    window.settle();
    window.click(window.get(ui::WidgetKind::menuButton, "pick"));
    const ui::WidgetRecord first = window.get(ui::WidgetKind::menuItem, "same", 0);
    const ui::WidgetRecord second = window.get(ui::WidgetKind::menuItem, "same", 1);
    EXPECT_NE(first.id, second.id);
    window.click(second);
    EXPECT_EQ(chosen, 2) << "the item clicked, not the first of its caption";

    window.click(window.get(ui::WidgetKind::menuButton, "pick"));
    ui::InputEvent action;
    action.kind = ui::InputEvent::Kind::action;
    action.action = ui::Action::click;
    action.target = window.get(ui::WidgetKind::menuItem, "same", 0).id;
    window.push(action);
    window.settle();
    EXPECT_EQ(chosen, 0);
}

// A screen reader is told the version of the ImGui the window runs on.
TEST(ToolkitVersion, IsTheImGuiItIsBuiltWith) {
    EXPECT_STREQ(ui::imguiVersion(), ImGui::GetVersion());
    EXPECT_STREQ(ui::imguiVersion(), "1.86") << "Debian 12's";
}

TEST_F(Window, UnknownPlayerShowsAsTheCaption) {
    window.state.player = "pulse";
    window.settle();
    EXPECT_NE(window.find(ui::WidgetKind::menuButton, "pulse"), nullptr);
}

TEST_F(Window, TextInputsEditInPlaceAndFlattenTabsAndLineBreaks) {
    window.settle();
    // The name input has focus from the start, its text selected.
    window.typeText("studio\tone\n");
    window.frame();
    EXPECT_EQ(window.state.name, "studio one ");
    EXPECT_NE(window.find(ui::WidgetKind::textInput, "studio one "), nullptr)
        << "applied during the declaring call";

    ImGui::SetClipboardText("a\r\nb\nc\td");
    window.key(ui::Key::leftCtrl, true);
    window.key(ui::Key::v, true);
    window.key(ui::Key::v, false);
    window.key(ui::Key::leftCtrl, false);
    window.settle();
    EXPECT_EQ(window.state.name, "studio one a b c d");

    window.key(ui::Key::backspace, true);
    window.key(ui::Key::backspace, false);
    window.key(ui::Key::backspace, true);
    window.key(ui::Key::backspace, false);
    window.settle();
    EXPECT_EQ(window.state.name, "studio one a b c") << "two fast presses are two presses";
}

TEST_F(Window, TextBeyondTheBasicPlaneSurvivesFocusTypingPasteAndStart) {
    // The name field has the focus from the first frame, so whatever it
    // does to the text on taking the focus happens at once.
    const std::string kitchen = "Kitchen \U0001F3B5";
    window.state.name = kitchen;
    window.settle();
    EXPECT_EQ(window.state.name, kitchen);

    window.press(ui::Key::end);
    window.typeText(" \U00020000");
    window.settle();
    ImGui::SetClipboardText("\U0001F3B6");
    window.press(ui::Key::v, {ui::Key::leftCtrl});
    const std::string edited = kitchen + " \U00020000\U0001F3B6";
    EXPECT_EQ(window.state.name, edited);
    EXPECT_EQ(window.get(ui::WidgetKind::textInput, edited).caret, 12)
        << "the caret counts characters";

    window.press(ui::Key::backspace);
    EXPECT_EQ(window.state.name, kitchen + " \U00020000") << "one backspace, one emoji";

    ::testing::internal::CaptureStderr();
    window.click(window.get(ui::WidgetKind::button, "Start"));
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(window.state.clientCmd, nullptr) << log;
    const std::string record = temp / "record";
    ASSERT_TRUE(testing::waitFor([&] { return std::filesystem::exists(record); }, 10));
    // The fake client's record: its pid, then its arguments one per line.
    std::istringstream lines(testing::readFile(record));
    std::string pid, option, name;
    std::getline(lines, pid), std::getline(lines, option), std::getline(lines, name);
    EXPECT_EQ(option, "--hostID");
    EXPECT_EQ(name, kitchen + " \U00020000") << "byte for byte";
}

TEST_F(Window, TheCaretStepsInReadingOrderAndStandsWhereEachClusterIs) {
    // Latin, a space, then Arabic: read left to right, then right to left.
    window.state.name = "ab \u0645\u0637\u0628";
    window.settle();
    window.press(ui::Key::home);
    std::vector<float> x;
    for (int step = 0; step < 6; ++step) {
        x.push_back(ui::editingCaret().x);
        window.press(ui::Key::right);
    }
    EXPECT_LT(x[0], x[1]);
    EXPECT_LT(x[1], x[2]) << "a, b";
    EXPECT_LT(x[2], x[3]) << "the space: Latin typed here follows it";
    EXPECT_LT(x[3], x[5]) << "the Arabic word stands to its right";
    EXPECT_GT(x[4], x[5]) << "and its letters run leftwards";

    // At the end, Backspace takes the word's last letter, the leftmost.
    window.press(ui::Key::right);
    window.press(ui::Key::backspace);
    EXPECT_EQ(window.state.name, "ab \u0645\u0637");
    window.press(ui::Key::left, {ui::Key::leftShift});
    window.press(ui::Key::del);
    EXPECT_EQ(window.state.name, "ab \u0645") << "the selected letter";
}

TEST_F(Window, ACompositionShowsAtTheCaretAndOnlyTheCommitReachesTheText) {
    window.state.name = "caf";
    window.settle();
    window.press(ui::Key::end);
    const ui::CaretRect before = ui::editingCaret();
    const ui::WidgetRecord& field = window.get(ui::WidgetKind::textInput, "caf");
    EXPECT_GT(before.x, field.x);
    EXPECT_EQ(before.y, field.y);
    EXPECT_EQ(before.height, field.height) << "the input method's window opens below the field";

    auto compose = [&](const std::string& text, int caret) {
        ui::InputEvent e;
        e.kind = ui::InputEvent::Kind::composition;
        e.text = text;
        e.value = caret;
        window.push(e);
        window.settle();
    };
    compose("e'", 2);
    EXPECT_EQ(window.state.name, "caf") << "nothing composed reaches the settings";
    EXPECT_GT(ui::editingCaret().x, before.x) << "the composition stands at the caret";

    window.typeText("é");
    compose("", 0);
    EXPECT_EQ(window.state.name, "café");
    EXPECT_GT(ui::editingCaret().x, before.x);

    window.press(ui::Key::tab, {ui::Key::leftCtrl});
    EXPECT_EQ(ui::editingCaret(), ui::CaretRect{}) << "no field is edited";
}

TEST_F(Window, ClickingAnInputMovesTheFocusThere) {
    window.settle();
    window.click(window.get(ui::WidgetKind::textInput, "1704"));
    window.typeText("9");
    window.settle();
    EXPECT_EQ(window.state.portText.find('9') != std::string::npos, true) << window.state.portText;
    EXPECT_EQ(window.state.name, machineHostName());
}

TEST_F(Window, StartShowsRunningInTheFollowingFrame) {
    window.settle();
    const auto start = window.get(ui::WidgetKind::button, "Start");
    window.moveTo(start.x + 5, start.y + 5);
    window.mouseButton(true);
    window.mouseButton(false);
    ::testing::internal::CaptureStderr();
    window.frame();  // the motion
    window.frame();  // the press
    window.frame();  // the release: the click, handled after the label was declared
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(window.state.clientCmd, nullptr) << log;
    EXPECT_NE(window.find(ui::WidgetKind::label, "Stopped"), nullptr);
    EXPECT_TRUE(window.wantsFrame()) << "the click asks for a follow-up frame";
    window.frame();
    EXPECT_NE(window.find(ui::WidgetKind::label, "Running"), nullptr);

    window.settle();
    window.click(window.get(ui::WidgetKind::button, "Start"));
    EXPECT_NE(window.find(ui::WidgetKind::label, "Running"), nullptr);
    window.click(window.get(ui::WidgetKind::button, "Stop"));
    EXPECT_EQ(window.state.clientCmd, nullptr);
    EXPECT_NE(window.find(ui::WidgetKind::label, "Stopped"), nullptr);
}

TEST_F(Window, APressThatLeavesTheButtonIsNoClick) {
    window.settle();
    const auto start = window.get(ui::WidgetKind::button, "Start");
    window.moveTo(start.x + 5, start.y + 5);
    window.mouseButton(true);
    window.moveTo(300, 600);
    window.mouseButton(false);
    window.settle();
    EXPECT_EQ(window.state.clientCmd, nullptr);
}

// Every vertex of what the last frame draws.
std::vector<ImDrawVert> drawnVertices() {
    std::vector<ImDrawVert> out;
    const ImDrawData& data = *ImGui::GetDrawData();
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImVector<ImDrawVert>& v = data.CmdLists[i]->VtxBuffer;
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

TEST(GlyphImage, AFrameThatGrowsItDrawsWhatTheNextFrameDraws) {
    // At scale 3, three hundred new ideographs at once do not fit the
    // image: it grows in the frame that draws them, after the labels drawn
    // before them in that frame took their glyphs from it.
    HeadlessWindow window(4000, 300);
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(3, 3);
    window.settle();
    const int before = ui::changedGlyphImage().height;
    std::string ideographs;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) text::appendUtf8(ideographs, c);
    window.typeText(ideographs);
    window.frame();
    const std::vector<ImDrawVert> growing = drawnVertices();
    ASSERT_GT(ui::changedGlyphImage().height, before) << "the image grew";
    window.frame();
    const std::vector<ImDrawVert> next = drawnVertices();
    ASSERT_EQ(growing.size(), next.size());
    int differing = 0;
    for (std::size_t i = 0; i < next.size(); ++i) {
        const ImDrawVert &a = growing[i], &b = next[i];
        differing += a.pos.x != b.pos.x || a.pos.y != b.pos.y || a.uv.x != b.uv.x ||
                     a.uv.y != b.uv.y || a.col != b.col;
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(Window, ALongFieldEditedAHundredTimesHoldsOneShapedLine) {
    // Sixty thousand characters shape into about 2.4 MB; a line kept per
    // text typed would hold 240 MB after a hundred keys, and an undo step
    // that copied the text 6 MB. (A sanitizer's allocator reports nothing
    // here.)
    window.state.name = std::string(60000, 'x');
    window.settle();
    window.press(ui::Key::end);
    const std::size_t before = mallinfo2().uordblks;
    for (int key = 0; key < 100; ++key) {
        window.typeText("y");
        window.settle();
    }
    EXPECT_EQ(window.state.name.size(), 60100u);
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + (4u << 20)) << "grew by " << (after - before) / 1024 << " KiB";
}

TEST_F(Window, UndoAndRedoStepThroughTheEditsByteForByte) {
    window.state.name = "caf";
    window.settle();
    window.press(ui::Key::end);
    window.typeText("\u00E9");
    window.settle();
    window.typeText(" \U0001F3B5");
    window.settle();
    window.press(ui::Key::home);
    window.press(ui::Key::del);
    using ui::Key;
    struct Step {
        Key key;
        std::initializer_list<Key> modifiers;
        const char* name;
    } steps[] = {
        {Key::z, {Key::leftCtrl}, "caf\u00E9 \U0001F3B5"},
        {Key::z, {Key::leftCtrl}, "caf\u00E9"},
        {Key::z, {Key::leftCtrl}, "caf"},
        {Key::z, {Key::leftCtrl}, "caf"},  // nothing more to undo
        {Key::y, {Key::leftCtrl}, "caf\u00E9"},
        {Key::z, {Key::leftCtrl, Key::leftShift}, "caf\u00E9 \U0001F3B5"},
        {Key::y, {Key::leftCtrl}, "af\u00E9 \U0001F3B5"},
    };
    for (const Step& s : steps) {
        window.press(s.key, s.modifiers);
        EXPECT_EQ(window.state.name, s.name);
    }
}

TEST(WindowScale, IsXftDpisOrTheCompositorsScaleAtEveryWidth) {
    struct Case {
        int window, pixels;
        float unitsPerLogical, scale;
    } cases[] = {
        // Xft.dpi 168: widths where pixels over units is one ulp off 1.75.
        {114, 114, 1.75f, 1.75f},
        {117, 117, 1.75f, 1.75f},
        {121, 121, 1.75f, 1.75f},
        {601, 601, 1.25f, 1.25f},
        {899, 899, 1.5f, 1.5f},
        // Wayland: logical window units, a buffer scale of 1, 2 or 3 (also
        // what a compositor without viewporter gives at a fractional scale).
        {600, 600, 1, 1},
        {600, 1200, 1, 2},
        {600, 1800, 1, 3},
        {0, 0, 1.5f, 1.5f},
        // KDE's 125 %, 150 % and 175 %, shown through a viewport, with
        // widths whose buffer SDL rounds.
        {600, 750, 1, 1.25f},
        {601, 751, 1, 1.25f},
        {603, 754, 1, 1.25f},
        {600, 900, 1, 1.5f},
        {601, 902, 1, 1.5f},
        {777, 1165, 1, 1.5f},
        {600, 1050, 1, 1.75f},
        {601, 1052, 1, 1.75f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::pixelsPerUnit(c.window, c.pixels, c.unitsPerLogical), c.scale)
            << c.window << " units, " << c.pixels << " pixels";
    }
}

TEST(WaylandWithoutGl, TheWorkaroundIsOnOnlyBeforeSdl230) {
    struct Case {
        SDL_version linked;
        bool workaround;
    } cases[] = {
        {{2, 26, 5}, true},  {{2, 28, 5}, true},  {{2, 29, 9}, true},
        {{2, 30, 0}, false}, {{2, 32, 4}, false}, {{3, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::sdlLoadsGlForEveryWaylandWindow(c.linked), c.workaround)
            << int(c.linked.major) << "." << int(c.linked.minor) << "." << int(c.linked.patch);
    }
}

TEST_F(Window, IdleWindowRunsNoFrames) {
    window.settle();
    EXPECT_FALSE(window.wantsFrame());
    window.moveTo(300, 500);
    EXPECT_TRUE(window.wantsFrame());
    EXPECT_LE(window.settle(), 2);
    EXPECT_FALSE(window.wantsFrame());
}

}  // namespace
}  // namespace vantomel

namespace vantomel {
namespace {

// Where the client plays, read ahead from its own device list and the
// sound server's socket in the runtime directory, as the program reads them
// once its window is open; the Start chooses from what is in.
class Playback : public testing::HeadlessApp {
  protected:
    testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (temp / "runtime").c_str()};
    testing::ScopedEnv pulseServer{"PULSE_SERVER", nullptr};
    std::unique_ptr<testing::ListeningSocket> soundServer;

    void SetUp() override { window.settle(); }
    // A sound server "runs" where its socket listens: "pipewire-0" or
    // "pulse/native"; none for "".
    void runs(const std::string& socket) {
        soundServer.reset();
        std::filesystem::create_directories(temp / "runtime");
        if (socket.empty()) return;
        soundServer = std::make_unique<testing::ListeningSocket>(temp / ("runtime/" + socket));
        ASSERT_TRUE(soundServer->ok());
    }
    void readAhead() {
        findClientDevices();
        soundScans().waitForNewest();
    }
    void start() { window.click(window.get(ui::WidgetKind::button, "Start")); }
    void stop() {
        ::testing::internal::CaptureStderr();
        window.click(window.get(ui::WidgetKind::button, "Stop"));
        ::testing::internal::GetCapturedStderr();
    }
    // The client's -s, once the fake client has recorded its arguments.
    std::string soundcard() {
        if (!testing::waitFor([&] { return std::filesystem::exists(temp / "record"); }, 10))
            return "";
        std::istringstream in(testing::readFile(temp / "record"));
        for (std::string line; std::getline(in, line);) {
            if (line == "-s" && std::getline(in, line)) return line;
        }
        return "";
    }
    bool showsLabel(const std::string& caption) {
        return testing::waitFor(
            [&] {
                window.settle();
                return window.find(ui::WidgetKind::label, caption) != nullptr;
            },
            10);
    }
};

TEST_F(Playback, WhileTheClientRunsTheWindowSaysWhereItPlays) {
    struct Case {
        const char* devices;  // what `snapclient -l` lists; nullptr: it fails
        const char* socket;   // the sound server's, if any
        const char* soundcard;
        const char* line;
    };
    const Case cases[] = {
        {"null pipewire default", "pipewire-0", "pipe", "Plays on pipewire (PipeWire)"},
        {"null default pulse", "pulse/native", "default",
         "Plays on ALSA's default device (PulseAudio)"},
        // pipewire-pulse: PipeWire, whose PulseAudio socket is beside its own.
        {"null default", "pipewire-0", "default", "Plays on ALSA's default device (PipeWire)"},
        {"null", "", "default", "Plays on ALSA's default device (no sound server)"},
        {"null my-pipe", "", "pipe", "Plays on my-pipe (no sound server)"},
        {nullptr, "pulse/native", "pipe", "Plays on a device named like \"pipe\" (PulseAudio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices ? c.devices : "-l fails");
        std::filesystem::remove(temp / "record");
        testing::ScopedEnv devices{"FAKE_SNAPCLIENT_DEVICES", c.devices};
        runs(c.socket);
        readAhead();
        start();
        EXPECT_EQ(soundcard(), c.soundcard);
        EXPECT_TRUE(showsLabel(c.line));
        stop();
        EXPECT_FALSE(window.find(ui::WidgetKind::label, c.line));
    }
}

// The list is outside input: a name of control characters, bidi overrides
// and ten thousand characters, in a megabyte of output, is shown bounded and
// safe; it still chose "pipe".
TEST_F(Playback, AHostileDeviceListIsShownBoundedAndSafe) {
    testing::ScopedEnv devices{"FAKE_SNAPCLIENT_DEVICES", "hostile"};
    runs("pipewire-0");
    readAhead();
    start();
    EXPECT_EQ(soundcard(), "pipe");
    const std::string shown =
        "Plays on \uFFFD[31mpipe\uFFFD" + std::string(110, 'x') + "\u2026 (PipeWire)";
    EXPECT_TRUE(showsLabel(shown));
}

// A Start before the list is in keeps "pipe"; so does one whose list never
// came, its reader killed at its time limit.
TEST_F(Playback, AStartBeforeTheListIsInKeepsPipe) {
    testing::ScopedEnv devices{"FAKE_SNAPCLIENT_DEVICES", "hang"};
    runs("");
    findClientDevices();
    start();
    EXPECT_EQ(soundcard(), "pipe");
    EXPECT_TRUE(showsLabel("Plays on a device named like \"pipe\" (no sound server)"));
    stop();
    soundScans().waitForNewest();
    std::filesystem::remove(temp / "record");
    start();
    EXPECT_EQ(soundcard(), "pipe");
}

// A client that ended by itself is said under the status, which keeps
// reading "Running", with what is known to be wrong with where it played.
TEST_F(Playback, AClientThatEndsByItselfIsSaidUnderRunningWithWhatWentWrong) {
    struct Case {
        const char* devices;
        const char* socket;
        const char* advice;  // nullptr: none
    };
    const Case cases[] = {
        {"", "pipewire-0",
         "No ALSA device is named like \"pipe\"; the package pipewire-alsa provides one"},
        {"null default", "pulse/native", nullptr},
        {"null pipewire", "", "A device is named like \"pipe\", but PipeWire is not running"},
        {"null pipewire", "pulse/native",
         "A device is named like \"pipe\", but PipeWire is not running"},
        {"null pipewire", "pipewire-0", nullptr},
        {"null", "", "The client could not open its device; no sound server is running"},
    };
    const char* advices[] = {
        "No ALSA device is named like \"pipe\"; the package pipewire-alsa provides one",
        "A device is named like \"pipe\", but PipeWire is not running",
        "The client could not open its device; no sound server is running"};
    window.settle();
    testing::ScopedEnv mode{"FAKE_SNAPCLIENT_MODE", "fail"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devices) + " beside " + c.socket);
        testing::ScopedEnv devices{"FAKE_SNAPCLIENT_DEVICES", c.devices};
        runs(c.socket);
        readAhead();
        start();
        const std::string ended = "The client ended with exit status 3";
        ASSERT_TRUE(showsLabel(ended));
        if (c.advice) {
            EXPECT_TRUE(showsLabel(c.advice));
        }
        EXPECT_TRUE(window.find(ui::WidgetKind::label, "Running"));
        for (const char* advice : advices) {
            if (!c.advice || std::string(advice) != c.advice) {
                EXPECT_FALSE(window.find(ui::WidgetKind::label, advice)) << advice;
            }
        }
        EXPECT_FALSE(window.find(ui::WidgetKind::label, "Plays on pipewire (PipeWire)"));
        stop();
        EXPECT_FALSE(window.find(ui::WidgetKind::label, ended));
    }
}

}  // namespace
}  // namespace vantomel
