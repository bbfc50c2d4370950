// The real program on Xvfb with a real input method (ibus through SDL):
// what is being composed shows in the name field at the caret, the input
// method is told where that caret is, and only the commit reaches the client.

#include "support/input_method.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;

// The pixels of one area of a window's image.
std::string pixelsOf(const Image& image, const Rect& area) {
    std::string out;
    for (int y = area.y; y < area.y + area.height && y < image.height; ++y) {
        for (int x = area.x; x < area.x + area.width && x < image.width; ++x) {
            const Rgb c = image.at(x, y);
            out += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    }
    return out;
}

class Ibus : public X11App {
  protected:
    void SetUp() override {
        X11App::SetUp();
        if (auto why = InputMethod::missing()) GTEST_SKIP() << "no input method to test: " << *why;
        im = std::make_unique<InputMethod>(*server);
        ASSERT_EQ(im->failure(), "");
    }

    // The program with "caf" for a name, its window, and its caret after it.
    void open() {
        Program::Options options;
        options.settings = "name:caf\n";
        options.env = im->env();
        program = launch(options);
        window = openWindow(*program);
        ASSERT_NE(window, 0u);
        origin = *server->geometry(window);
        field = layoutOf(ui::WidgetKind::textInput, "");
        server->pressKeys(window, "End");
        ASSERT_TRUE(receives(caretAfter(""))) << "the input method learns where the caret is";
        before = fieldPixels();
    }

    // Where the layout puts the caret after "caf" with this being composed,
    // on the screen, in whole pixels that cover it.
    Rect caretAfter(const std::string& composing) {
        HeadlessWindow w;
        w.state.name = "caf";
        w.settle();
        w.press(ui::Key::end);
        if (!composing.empty()) {
            ui::InputEvent e;
            e.kind = ui::InputEvent::Kind::composition;
            e.text = composing;
            e.value = 1;
            w.push(e);
            w.settle();
        }
        const ui::CaretRect c = ui::editingCaret();
        return {origin.x + static_cast<int>(c.x), origin.y + static_cast<int>(c.y),
                static_cast<int>(std::ceil(c.width)), static_cast<int>(std::ceil(c.height))};
    }
    // Whether the input method is told of this caret, sooner or later.
    bool receives(const Rect& caret) {
        return waitFor(
            [&] {
                auto got = im->lastCaret();
                return got && got->x == caret.x && got->y == caret.y && got->width == caret.width &&
                       got->height == caret.height;
            },
            10);
    }
    std::string fieldPixels() { return pixelsOf(server->capture(window), field); }
    bool fieldChangesFrom(const std::string& pixels) {
        return waitFor([&] { return fieldPixels() != pixels; }, 10);
    }
    std::string startedName() {
        click(window, layoutOf(ui::WidgetKind::button, "Start"));
        if (!waitFor([&] { return program->clientRecord().has_value(); }, 10)) return "(no start)";
        return program->clientRecord()->at(2);
    }

    std::unique_ptr<InputMethod> im;
    std::unique_ptr<Program> program;
    unsigned long window = 0;
    Rect origin, field;
    std::string before;  // the field's pixels with the caret after "caf"
};

TEST_F(Ibus, TheCompositionShowsAtTheCaretAndItsCommitReachesTheClient) {
    open();
    if (HasFatalFailure()) return;
    const Rect typed = caretAfter("");
    EXPECT_GT(typed.x, origin.x + field.x);
    EXPECT_EQ(typed.y, origin.y + field.y);
    EXPECT_GE(typed.height, field.height) << "the input method's window opens below the field";

    server->pressKeys(window, "e");
    ASSERT_TRUE(fieldChangesFrom(before)) << "the composition is drawn in the field";
    const Rect composed = caretAfter("e");
    EXPECT_GT(composed.x, typed.x);
    EXPECT_TRUE(receives(composed))
        << "the input method's window follows the caret past the composition; it got x "
        << im->lastCaret()->x << ", not " << composed.x;

    const std::string e = fieldPixels();
    server->pressKeys(window, "apostrophe");
    EXPECT_TRUE(fieldChangesFrom(e)) << "e and ' compose é";
    // latn-post holds é until a key ends it: e'' would make e' instead.
    server->pressKeys(window, "Return");
    EXPECT_EQ(startedName(), "café") << program->log();
    EXPECT_EQ(readFile(program->settingsFile()).substr(0, 11), "name:café\n");
}

TEST_F(Ibus, AStartWhileComposingGetsNothingOfTheComposition) {
    open();
    if (HasFatalFailure()) return;
    server->pressKeys(window, "e");
    ASSERT_TRUE(fieldChangesFrom(before)) << "the composition is drawn in the field";
    EXPECT_EQ(startedName(), "caf") << program->log();
    EXPECT_EQ(readFile(program->settingsFile()).substr(0, 9), "name:caf\n");
}

TEST_F(Ibus, KeysOnAFocusedButtonComposeNothing) {
    // Text input is off away from the fields: an "e" on the scheme's menu
    // button leaves the input method nothing that a later Return would commit.
    open();
    if (HasFatalFailure()) return;
    server->pressKeys(window, "ctrl+Tab e");
    click(window, field);
    server->pressKeys(window, "End Return");
    EXPECT_EQ(startedName(), "caf") << program->log();
}

TEST_F(Ibus, AClickIntoAnotherFieldEndsTheCompositionInTheFieldItLeft) {
    // The input method is reset as the focus leaves the name field; latn-post
    // commits what it held then, and that goes to the name field, not to the
    // host field that has the focus by the time the commit arrives.
    open();
    if (HasFatalFailure()) return;
    server->pressKeys(window, "e");
    ASSERT_TRUE(fieldChangesFrom(before)) << "the composition is drawn in the field";
    click(window, layoutOf(ui::WidgetKind::textInput, "localhost"));
    server->pressKeys(window, "End Return");
    EXPECT_EQ(startedName(), "cafe") << program->log();
    EXPECT_EQ(program->clientRecord()->back(), "tcp://localhost:1704");
    EXPECT_EQ(readFile(program->settingsFile()).substr(0, 35),
              "name:cafe\nuri:tcp://localhost:1704\n");
}

}  // namespace
}  // namespace vantomel
