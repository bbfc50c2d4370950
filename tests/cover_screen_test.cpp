// The cover on a real screen: Debian's snapserver with the tests' own
// player, whose stream sends a cover of four coloured quarters, Debian's
// snapclient, and the program on Xvfb at 100 % and 150 %. Each quarter must
// be a square of pure colour, half the cover's side: the pixels the server
// sent, at the window's scale, neither blurred nor a pixel off. In a network
// of its own (tests/support/own_network.sh), for the server's default ports.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/snap_server.h"
#include "support/x11_app.h"

namespace vantomel {
namespace {

using namespace testing;

class CoverOnX11 : public X11App {
  protected:
    static void SetUpTestSuite() { server = new XServer(1400, 1800); }
    void SetUp() override {
        if (!std::getenv("OWN_NETWORK_AVAHI_PID")) GTEST_SKIP() << "not in a network of its own";
        X11App::SetUp();
    }
};

TEST_F(CoverOnX11, TheCoversQuartersArePureSquaresOfHalfItsSideAtOneAndOneAndAHalf) {
    ScopedEnv cover("PLAYER_COVER", COVER_DIR "/quadrants.png");
    SnapServer snapserver(false, true, 1705, {"jazz&controlscript=" PLAYER_SCRIPT});
    ASSERT_TRUE(snapserver.ok()) << snapserver.log();
    const Rect start = layoutOf(ui::WidgetKind::button, "Start");
    const Rect stop = layoutOf(ui::WidgetKind::button, "Stop");
    for (auto [dpi, quarter] : {std::pair{96, 32}, std::pair{144, 48}}) {
        SCOPED_TRACE(dpi);
        server->run("sh -c \"echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -nocpp -merge\"");
        const float scale = static_cast<float>(dpi) / 96;
        TempDir home;
        writeClientHome(home.path());
        Program::Options options;
        options.clientDir = "/usr/bin";
        options.settings = "name:kitchen\nuri:tcp://127.0.0.1:1704\n";
        options.env["HOME"] = home.path().string();
        auto program = launch(options);
        const unsigned long window = openWindow(*program);
        ASSERT_NE(window, 0u) << program->log();
        auto press = [&](const Rect& button) {
            server->click(window, static_cast<int>(std::lround(centreX(button) * scale)),
                          static_cast<int>(std::lround(centreY(button) * scale)));
        };
        press(start);
        // The group moved as the server's web page would move it. snapserver
        // 0.26 handles a client's hello and a control request on threads of
        // their own: a move made while the hello is under way can be undone
        // by the hello's own word of the new group, sent after it. So the
        // move is made again every 2 s until the window shows the cover, as
        // a user would choose the stream again.
        std::string reply;
        auto moveToJazz = [&] {
            const std::string group = snapserver.groupOf("kitchen").first;
            if (group.empty()) return false;
            reply = snapserver.request(R"({"id":1,"jsonrpc":"2.0","method":"Group.SetStream",)"
                                       R"("params":{"id":")" +
                                       group + R"(","stream_id":"jazz"}})");
            return reply.find("\"result\"") != std::string::npos;
        };
        ASSERT_TRUE(waitFor(moveToJazz, 30)) << reply << program->log() << snapserver.log();

        const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
        Image image;
        std::optional<Rect> reds;
        auto moved = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitFor(
            [&] {
                image = server->capture(window);
                if ((reds = image.solidArea(red, quarter / 2))) return true;
                if (std::chrono::steady_clock::now() - moved > std::chrono::seconds(2)) {
                    moveToJazz();
                    moved = std::chrono::steady_clock::now();
                }
                return false;
            },
            30))
            << reply << program->log() << snapserver.log();
        EXPECT_EQ(reds->width, quarter);
        EXPECT_EQ(reds->height, quarter);
        const struct {
            Rgb colour;
            int x, y;
        } others[] = {{green, reds->x + quarter, reds->y},
                      {blue, reds->x, reds->y + quarter},
                      {yellow, reds->x + quarter, reds->y + quarter}};
        for (const auto& other : others) {
            const std::optional<Rect> area = image.solidArea(other.colour, quarter / 2);
            ASSERT_TRUE(area.has_value());
            EXPECT_EQ(area->x, other.x);
            EXPECT_EQ(area->y, other.y);
            EXPECT_EQ(area->width, quarter);
            EXPECT_EQ(area->height, quarter);
        }
        // The next scale's client takes the same name.
        press(stop);
        EXPECT_TRUE(waitFor([&] { return snapserver.clientConnected("kitchen") == false; }, 30));
        server->closeWindow(window);
        EXPECT_TRUE(program->process->waitExit(10).has_value());
    }
}

}  // namespace
}  // namespace vantomel
