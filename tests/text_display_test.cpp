// Text in every script through the real program on a bare Xvfb: drawn from
// the settings file, typed and pasted, and passed to the client and saved
// byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripts.h"
#include "support/x11_app.h"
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
    server->run("xdotool type --delay 50 '🎵𠀀'");
    writeFile(program->dir / "clipboard", "🎶");
    server->run("xclip -selection clipboard -i " + program->dir / "clipboard" + " >/dev/null 2>&1");
    server->pressKeys(window, "ctrl+v");
    const std::string name = "Kitchen 🎵𠀀🎶";
    ASSERT_GT(clickStart(window, *program), 0) << program->log();
    EXPECT_EQ(program->clientRecord()->at(2), name) << program->log();
    EXPECT_EQ(readFile(program->settingsFile()).substr(0, name.size() + 6), "name:" + name + "\n");
}

}  // namespace
}  // namespace vantomel
