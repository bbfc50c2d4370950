#include "window/root_view.h"

#include <string>

#include "discovery/network_servers.h"
#include "launcher/client_control.h"
#include "window/toolkit/toolkit.h"

namespace vantomel {
namespace {

using namespace ui;

const TextStyle runningStyle{700, {120, 25, 25, 1}};  // dark green
const TextStyle stoppedStyle{700, {0, 100, 27, 1}};   // dark red

void settingsRow(const std::function<void()>& children) {
    container({row, expand, padding(10), crossCenter, gap(12)}, children);
}

void choiceMenu(std::string_view caption, std::initializer_list<const char*> choices,
                const std::function<void(const char*)>& choose) {
    menuButton(caption, [&] {
        for (const char* choice : choices) {
            if (menuItem(choice)) choose(choice);
        }
    });
}

// The servers announced on the network; choosing one fills the host and
// port fields and leaves the scheme.
void serverMenu(AppState& state) {
    menuButton(
        "",
        [&] {
            if (menuItem("any server")) state.hostText.clear();
            for (const FoundServer& server : foundServers()) {
                if (menuItem(server.caption))
                    state.hostText = server.host, state.portText = server.port;
            }
        },
        "Servers on the network");
}

void settingsRows(AppState& state) {
    settingsRow([&] {
        label("My name");
        textInput(state.name);
    });
    settingsRow([&] {
        label("Server URI");
        choiceMenu(state.serverURI.scheme(), {"tcp", "ws", "wss"},
                   [&](const char* scheme) { state.serverURI.setScheme(scheme); });
        label("://");
        textInput(state.hostText, 120, "any server");
        label(":");
        textInput(state.portText, 50);
        serverMenu(state);
    });
    settingsRow([&] {
        label("Latency");
        slider(state.latency, 0, 2000, 1);
        label(std::to_string(wholeMilliseconds(state.latency)) + " ms");
    });
    settingsRow([&] {
        label("Player");
        choiceMenu(state.player, {"alsa", "pipewire"},
                   [&](const char* player) { state.player = player; });
    });
}

}  // namespace

void rootView(AppState& state) {
    container({center, expand}, [&] {
        container({expand}, [&] {
            // The rows need the column's width, known from its first layout.
            if (previousWidth() <= 0) {
                requestFrame();
                return;
            }
            settingsRows(state);
        });
        container({row, expand, padding(10)}, [&] {
            forgetRefusedClient(state);
            label(state.clientCmd ? "Running" : "Stopped",
                  state.clientCmd ? runningStyle : stoppedStyle);
            filler(1);
            if (button("Stop")) stopClient(state);
            spacer(10);
            if (button("Start")) startClient(state);
        });
    });
}

}  // namespace vantomel
