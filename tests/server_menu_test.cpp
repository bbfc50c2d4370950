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
    EXPECT_NE(testing::readFile(temp / "config").find("\nuri:tcp://:1704\n"), std::string::npos)
        << testing::readFile(temp / "config");
}

}  // namespace
}  // namespace vantomel
