// The host field's hint and the menu of the servers announced on the
// network, in the real rootView and toolkit without a display.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless_app.h"
#include "support/process.h"
#include "window/toolkit/frame.h"

namespace vantomel {
namespace {

using Window = testing::HeadlessApp;
using ui::WidgetKind;

// The host field is the second text input, whatever it holds.
const ui::WidgetRecord& hostField(const testing::HeadlessWindow& window) {
    return window.get(WidgetKind::textInput, "", 1);
}

TEST_F(Window, AnEmptyHostFieldIsDescribedAsAnyServerAndStartSavesItEmpty) {
    window.state.hostText = "";
    window.settle();
    EXPECT_EQ(hostField(window).caption, "") << "the hint is not the text";
    EXPECT_EQ(hostField(window).description, "any server");
    EXPECT_EQ(window.get(WidgetKind::textInput, "", 0).description, "") << "the name has none";

    window.click(hostField(window));
    EXPECT_EQ(window.focused()->id, hostField(window).id);
    EXPECT_EQ(window.state.hostText, "") << "focus brings no text";
    window.click(window.get(WidgetKind::button, "Start"));
    ASSERT_NE(window.state.clientCmd, nullptr);
    EXPECT_EQ(window.state.serverURI.text(), "tcp://:1704");
    // The launcher's worker saves it, after the click.
    EXPECT_TRUE(testing::waitFor(
        [&] {
            return testing::readFile(temp / "config").find("\nuri:tcp://:1704\n") !=
                   std::string::npos;
        },
        10))
        << testing::readFile(temp / "config");
}

// The menu is the one addition to the row: 24 units square, 12 after the
// port field, inside the row's right padding at 600 units.
TEST_F(Window, TheServersMenuEndsTheServerRowWithinTheWindow) {
    window.settle();
    const auto& port = window.get(WidgetKind::textInput, "1704");
    const auto& menu = window.get(WidgetKind::menuButton, "Servers on the network");
    EXPECT_EQ(hostField(window).width, 120);
    EXPECT_EQ(port.width, 50);
    EXPECT_EQ(menu.x, port.x + port.width + 12);
    EXPECT_EQ(menu.y, port.y);
    EXPECT_EQ(menu.width, 24);
    EXPECT_EQ(menu.height, 24);
    EXPECT_LE(menu.x + menu.width, 590);
    std::printf("the servers menu ends at %.1f of 590 units\n", menu.x + menu.width);
}

}  // namespace
}  // namespace vantomel
