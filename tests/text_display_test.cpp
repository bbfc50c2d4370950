// Text in every script through the real program on a bare Xvfb: drawn from
// the settings file, typed and pasted, and passed to the client and saved
// byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/scripts.h"
#include "support/x11_app.h"
#include "window/text/font_set.h"
#include "window/text/shaped_line.h"
#include "window/text/utf8.h"

namespace vantomel {
namespace {

using namespace testing;
using TextOnX11 = X11App;

// As many characters as `text` has, of a code point that no font has.
std::string boxesLike(const std::string& text) {
    std::string boxes;
    for (int i = text::charCount(text, text.size()); i > 0; --i) boxes += "\u0378";
    return boxes;
}

int differingPixels(const Image& a, const Image& b, const Rect& area) {
    int differing = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) differing += !(a.at(x, y) == b.at(x, y));
    }
    return differing;
}

TEST_F(TextOnX11, EveryScriptFromTheSettingsIsDrawnAndReachesTheClientByteForByte) {
    const Rect field = layoutOf(ui::WidgetKind::textInput, "");
    // The field as it shows a name, before anything else happens to it.
    auto shown = [&](const std::string& name, bool start) {
        auto program = launch("name:" + name + "\n");
        unsigned long window = openWindow(*program);
        EXPECT_NE(window, 0u) << program->log();
        Image image = window ? server->capture(window) : Image{};
        if (window && start) {
            EXPECT_GT(clickStart(window, *program), 0) << program->log();
            EXPECT_EQ(program->clientRecord().value_or(std::vector<std::string>(3)).at(2), name);
            EXPECT_EQ(readFile(program->settingsFile()).substr(0, name.size() + 6),
                      "name:" + name + "\n");
        }
        return image;
    };
    for (const Script& s : scriptSamples()) {
        SCOPED_TRACE(s.name);
        const Image drawn = shown(s.text, true), boxes = shown(boxesLike(s.text), false);
        ASSERT_GT(drawn.width, 0);
        ASSERT_GT(boxes.width, 0);
        EXPECT_GT(differingPixels(drawn, boxes, field), 20) << "drawn as boxes";
    }
}

TEST_F(TextOnX11, EmojiAndExtensionBTypedAndPastedReachTheClientAndTheFile) {
    auto program = launch("name:Kitchen\n");
    unsigned long window = openWindow(*program);
    ASSERT_NE(window, 0u);
    server->pressKeys(window, "End space");
    // Keys for the two characters, bound before they are typed: xdotool
    // binds a spare key for a character the keymap lacks and unbinds it
    // right after, and a window that reads the keymap a moment late reads
    // the key unbound.
    server->run("xmodmap -e 'keycode 230 = U1F3B5' -e 'keycode 248 = U20000'");
    server->run("xdotool type --delay 50 '🎵𠀀'");
    writeFile(program->dir / "clipboard", "🎶");
    ASSERT_TRUE(server->putOnClipboard(program->dir / "clipboard"));
    server->pressKeys(window, "ctrl+v");
    const std::string name = "Kitchen 🎵𠀀🎶";
    ASSERT_GT(clickStart(window, *program), 0) << program->log();
    EXPECT_EQ(program->clientRecord()->at(2), name) << program->log();
    EXPECT_EQ(readFile(program->settingsFile()).substr(0, name.size() + 6), "name:" + name + "\n");
}

// ImGui's light selection colour (66, 150, 250 at alpha 89) over the
// field's white, as SDL's software renderer blends it.
const Rgb selectionBlue{189, 218, 253};
const Rgb fieldWhite{255, 255, 255};

// The selection's colour, or glyph ink over it: never lighter in any channel.
bool selectionOrInk(Rgb c) {
    return c.r <= selectionBlue.r && c.g <= selectionBlue.g && c.b <= selectionBlue.b;
}

// A server of its own, large enough for the window at 200 %, whose Xft.dpi
// the test changes.
class SelectionOnX11 : public X11App {
  protected:
    static void SetUpTestSuite() { server = new XServer(1400, 1800); }
};

// At 150 % and 200 % a unit is not a whole number of pixels: a selection
// drawn cluster by cluster left seams of the field's white between the
// characters. It is one band, from the text's start to its end, on whole
// pixels: every column of it, on rows through it, is the selection's
// colour or ink over it.
TEST_F(SelectionOnX11, ASelectedNameIsOneBandWithoutSeamsAtOneAndAHalfAndTwo) {
    const std::string name = "Küche abc mmm iii 家";
    const Rect field = layoutOf(ui::WidgetKind::textInput, "");
    for (auto [dpi, scale] : {std::pair{144, 1.5f}, std::pair{192, 2.0f}}) {
        SCOPED_TRACE(dpi);
        server->run("sh -c \"echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -nocpp -merge\"");
        text::FontSet fonts;
        fonts.setPixelSize(12 * scale);
        const float width = text::shapeLine(fonts, name, false).width;
        // The text's start and end in pixels: the field's padding is 6 units.
        const int left = static_cast<int>(std::round((field.x + 6) * scale));
        const int right = left + static_cast<int>(std::round(width));
        const int top = static_cast<int>(std::round((field.y + 6) * scale));
        const int bottom = top + static_cast<int>(std::round(12 * scale));
        const int rows[] = {top + 2, (top + bottom) / 2, bottom - 3};

        auto program = launch("name:" + name + "\n");
        const unsigned long window = openWindow(*program);
        ASSERT_NE(window, 0u) << program->log();
        // Selected from the keyboard, from its end back to its start.
        server->pressKeys(window, "End shift+Home");
        // The first column that is not the band's, on a row through it.
        auto seam = [&](const Image& image, int y) {
            for (int x = left + 1; x < right - 1; ++x) {
                if (!selectionOrInk(image.at(x, y))) return x;
            }
            return -1;
        };
        Image image;
        const bool banded = waitFor(
            [&] {
                image = server->capture(window);
                if (image.width < right || image.height < bottom) return false;
                for (int y : rows) {
                    if (seam(image, y) >= 0) return false;
                }
                return true;
            },
            10);
        ASSERT_GT(image.width, right);
        for (int y : rows) {
            const int x = seam(image, y);
            if (x < 0) continue;
            const Rgb c = image.at(x, y);
            ADD_FAILURE() << "row " << y << ", column " << x << " of " << left << " to " << right
                          << ": " << c.r << " " << c.g << " " << c.b
                          << (c == fieldWhite ? " (the field's white)" : "");
        }
        EXPECT_TRUE(banded);
        // It is the selection, not ink: a third of the middle row at least is its colour,
        // and the field's white lies just outside its ends.
        int blue = 0;
        for (int x = left; x < right; ++x) blue += image.at(x, rows[1]) == selectionBlue;
        EXPECT_GT(blue, (right - left) / 3);
        EXPECT_EQ(image.at(left - static_cast<int>(scale) - 2, rows[0]),
                  fieldWhite);  // past the caret
        EXPECT_EQ(image.at(right + 2, rows[0]), fieldWhite);
    }
}

}  // namespace
}  // namespace vantomel
