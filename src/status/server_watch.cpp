#include "status/server_watch.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/host_name.h"
#include "core/log.h"
#include "core/thread_start.h"
#include "discovery/network_servers.h"
#include "status/control_loader.h"
#include "status/status_channel.h"

namespace vantomel {
namespace {

// Each server found once: its control port where it announces one, else
// its stream's host, whose control port is the default.
std::vector<AnnouncedServer> announcedServers() {
    std::vector<AnnouncedServer> servers;
    for (const ControlService& control : foundControlServices())
        servers.push_back({control.host, control.address, control.port});
    for (const FoundServer& stream : foundServers()) {
        const bool listed = std::any_of(servers.begin(), servers.end(), [&](const auto& s) {
            return sameHost(s.host, stream.host) || s.address == stream.address;
        });
        if (!listed) servers.push_back({stream.host, stream.address, ""});
    }
    return servers;
}

// Never freed: the network thread may still call the wake and the channel
// as the process exits without it being joined (a fatal stop, or a test).
struct Watch {
    std::mutex mutex;  // guards the wake
    std::function<void()> wake;
    StatusChannel channel{[this] { callWake(); }, announcedServers};
    std::thread network;  // the UI thread's own

    void callWake() {
        std::lock_guard lock(mutex);
        if (wake) wake();
    }
};
Watch& watch() {
    static auto* shared = new Watch;
    return *shared;
}
StatusChannel& channel() {
    return watch().channel;
}

// Loads the library, then runs the watches until the end.
void startNetworkThread() {
    Expected<std::thread> started = startThread([] {
        if (ControlRunner run = loadControlRunner()) run(&channel());
    });
    if (!started) {
        logLine("server status: no thread to watch the server with: " + started.error().message);
        return;
    }
    watch().network = std::move(started.value());
}

}  // namespace

void wakeOnServerStatus(std::function<void()> wake) {
    std::lock_guard lock(watch().mutex);
    watch().wake = std::move(wake);
}

void followHeldClient(const Uri* server, const std::string& clientId) {
    if (!server) {
        channel().watch(std::nullopt);
        return;
    }
    const HostPort hostPort = server->hostPort();
    channel().watch(StatusTarget{server->scheme(), hostPort.host, hostPort.port, clientId});
    if (!watch().network.joinable()) startNetworkThread();
}

ClientStatus serverStatus() {
    return channel().status();
}

Volume shownVolume() {
    return channel().shownVolume();
}

void setClientVolume(Volume wanted, bool held) {
    channel().setVolume(wanted, held);
}

void chooseServerStream(const std::string& streamId) {
    channel().chooseStream(streamId);
}

void controlPlayer(PlayerCommand command) {
    channel().control(command);
}

std::shared_ptr<const CoverPixels> serverCover() {
    return channel().cover();
}

void setCoverSide(int pixels) {
    channel().setCoverSide(pixels);
}

void endServerWatch() {
    if (!watch().network.joinable()) return;
    channel().end();
    watch().network.join();
}

}  // namespace vantomel
