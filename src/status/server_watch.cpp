#include "status/server_watch.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/detached_thread.h"
#include "core/log.h"
#include "discovery/network_servers.h"
#include "status/control_loader.h"

namespace vantomel {
namespace {

// What the network threads call, never freed: a thread let go may still
// call it as the process exits.
struct Wake {
    std::mutex mutex;
    std::function<void()> call;
};
Wake& wakeOf() {
    static auto* wake = new Wake;
    return *wake;
}

void wake() {
    Wake& w = wakeOf();
    std::lock_guard lock(w.mutex);
    if (w.call) w.call();
}

// The UI thread's own: the watch under way, for which command, and the
// value the user holds the slider at.
std::shared_ptr<StatusChannel> watching;
const void* watchedCommand = nullptr;
std::optional<Volume> heldAt;

StatusTarget targetOf(const AppState& state) {
    const HostPort server = state.serverURI.hostPort();
    return {state.serverURI.scheme(), server.host, server.port, state.name};
}

// Each server found once: its control port where it announces one, else
// its stream's host, whose control port is the default.
std::vector<AnnouncedServer> announcedServers() {
    std::vector<AnnouncedServer> servers;
    for (const ControlService& control : foundControlServices())
        servers.push_back({control.host, control.address, control.port});
    for (const FoundServer& stream : foundServers()) {
        const bool listed = std::any_of(servers.begin(), servers.end(), [&](const auto& s) {
            return s.host == stream.host || s.address == stream.address;
        });
        if (!listed) servers.push_back({stream.host, stream.address, ""});
    }
    return servers;
}

// The network thread: loads the library, then runs the watch. It is let
// go, never joined: a Stop or a close never waits for a server, or for a
// name being looked up. It keeps its channel for as long as it runs.
void startNetworkThread(std::shared_ptr<StatusChannel> channel) {
    Status started = startDetachedThread([channel = std::move(channel)] {
        if (ControlRunner run = loadControlRunner()) run(channel.get());
    });
    if (!started.ok())
        logLine("server status: no thread to watch the server with: " + started.error().message);
}

}  // namespace

void wakeOnServerStatus(std::function<void()> wakeUp) {
    Wake& w = wakeOf();
    std::lock_guard lock(w.mutex);
    w.call = std::move(wakeUp);
}

void followClient(const AppState& state) {
    if (state.clientCmd.get() == watchedCommand) return;
    if (watching) watching->stop();
    watching.reset();
    heldAt.reset();
    watchedCommand = state.clientCmd.get();
    if (!state.clientCmd) return;
    watching = std::make_shared<StatusChannel>(targetOf(state), wake, announcedServers);
    startNetworkThread(watching);
}

ClientStatus serverStatus() {
    return watching ? watching->status() : ClientStatus{};
}

Volume shownVolume() {
    if (heldAt) return *heldAt;
    return watching ? watching->shownVolume() : Volume{};
}

void setClientVolume(Volume wanted, bool held) {
    heldAt = held ? std::optional(wanted) : std::nullopt;
    if (watching && !(wanted == watching->shownVolume())) watching->setVolume(wanted);
}

}  // namespace vantomel
