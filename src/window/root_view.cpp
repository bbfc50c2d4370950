#include "window/root_view.h"

#include <string>

#include "autostart/autostart_switch.h"
#include "core/translation.h"
#include "discovery/network_servers.h"
#include "launcher/client_command.h"
#include "launcher/client_control.h"
#include "status/server_watch.h"
#include "window/toolkit/toolkit.h"

namespace vantomel {
namespace {

using namespace ui;

const TextStyle runningStyle{700, {120, 25, 25, 1}};  // dark green
const TextStyle stoppedStyle{700, {0, 100, 27, 1}};   // dark red
constexpr float coverSide = 64;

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
            if (menuItem(tr("any server"))) state.hostText.clear();
            for (const FoundServer& server : foundServers()) {
                if (menuItem(server.caption))
                    state.hostText = server.host, state.portText = server.port;
            }
        },
        tr("Servers on the network"));
}

void settingsRows(AppState& state) {
    settingsRow([&] {
        label(tr("My name"));
        textInput(state.name);
    });
    settingsRow([&] {
        label(tr("Server URI"));
        choiceMenu(state.serverURI.scheme(), {"tcp", "ws", "wss"},
                   [&](const char* scheme) { state.serverURI.setScheme(scheme); });
        label("://");
        textInput(state.hostText, 120, tr("any server"));
        label(":");
        textInput(state.portText, 50);
        serverMenu(state);
    });
    settingsRow([&] {
        label(tr("Latency"));
        slider(state.latency, 0, 2000, 1);
        label(trFormat("%d ms", wholeMilliseconds(state.latency)));
    });
    settingsRow([&] {
        label(tr("Player"));
        choiceMenu(state.player, {"alsa", "pipewire"},
                   [&](const char* player) { state.player = player; });
    });
}

void statusLine(const std::string& text) {
    container({row, expand, padding(10)}, [&] { label(text); });
}

// The client's volume and mute on the server; the user's change is sent as
// it is made, and the server's own changes show while the slider is let go.
void volumeRow() {
    settingsRow([&] {
        label(tr("Volume"));
        const Volume shown = shownVolume();
        auto percent = static_cast<float>(shown.percent);
        bool held = false;
        slider(percent, 0, 100, 1, 200, &held);
        label(trFormat("%d %%", static_cast<int>(percent)));
        bool muted = shown.muted;
        toggle(tr("Mute"), muted);
        setClientVolume({static_cast<int>(percent), muted}, held);
    });
}

// The group's stream, and the server's others to choose from, in its order.
void streamMenu(const ClientStatus& status) {
    menuButton(status.stream, [&] {
        for (const StreamChoice& offered : status.streams) {
            if (menuItem(offered.name)) chooseServerStream(offered.id);
        }
    });
}

// Previous, Play or Pause (what a click will do), and Next, each enabled
// by what the player says it can do. They keep that order right to left
// too, as a media player's buttons do.
void playerButtons(const PlayerState& player) {
    auto previous = [&] {
        if (symbolButton(Symbol::previous, tr("Previous"), player.canGoPrevious))
            controlPlayer(PlayerCommand::previous);
    };
    auto playOrPause = [&] {
        if (player.playing) {
            if (symbolButton(Symbol::pause, tr("Pause"), player.canPause))
                controlPlayer(PlayerCommand::pause);
        } else if (symbolButton(Symbol::play, tr("Play"), player.canPlay)) {
            controlPlayer(PlayerCommand::play);
        }
    };
    auto next = [&] {
        if (symbolButton(Symbol::next, tr("Next"), player.canGoNext))
            controlPlayer(PlayerCommand::next);
    };
    if (rightToLeft()) {
        next(), playOrPause(), previous();
    } else {
        previous(), playOrPause(), next();
    }
    spacer(10);
}

// What the server says of the running client, where it plays, and how it
// ended, if it did.
void serverStatusRows(const ClientCommand& client) {
    // A cover comes decoded for the square's pixels at this scale.
    setCoverSide(pixelsAcross(coverSide));
    const ClientStatus status = serverStatus();
    statusLine(connectionLine(status));
    if (std::optional<ClientEnd> end = client.ended()) {
        statusLine(clientEndText(*end));
        if (const std::string advice = endAdvice(*end, client.playback()); !advice.empty())
            statusLine(advice);
    } else if (!client.adopted()) {
        statusLine(playbackText(client.playback()));
    }
    if (status.state != ConnectionState::connected) return;
    if (!status.stream.empty()) {
        settingsRow([&] {
            label(tr("Stream"));
            streamMenu(status);
            if (const std::string state = streamStatusLine(status); !state.empty()) label(state);
        });
    }
    const std::shared_ptr<const CoverPixels> cover = serverCover();
    const std::string playing = playingLine(status);
    if (!playing.empty() || status.player.canControl || cover) {
        settingsRow([&] {
            label(tr("Playing"));
            // TRANSLATORS: the picture of the album (or the show) that plays.
            if (cover) picture(cover->pixels, cover->side, coverSide, tr("Cover"));
            if (status.player.canControl) playerButtons(status.player);
            if (!playing.empty()) label(playing);
        });
    }
    volumeRow();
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
            label(state.clientCmd ? tr("Running") : tr("Stopped"),
                  state.clientCmd ? runningStyle : stoppedStyle);
            filler(1);
            if (button(tr("Stop"))) stopClient(state);
            spacer(10);
            if (button(tr("Start"))) startClient(state);
        });
        container({row, expand, padding(10)}, [&] {
            bool atLogin = startAtLoginShown();
            if (toggle(tr("Start at login"), atLogin)) setStartAtLoginSoon(atLogin);
        });
        if (state.clientCmd) container({expand}, [&] { serverStatusRows(*state.clientCmd); });
    });
}

}  // namespace vantomel
