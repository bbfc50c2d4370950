#include "launcher/client_control.h"

#include <mutex>

#include "core/log.h"
#include "core/text_format.h"
#include "launcher/client_command.h"
#include "launcher/client_mark.h"
#include "launcher/command_line.h"
#include "launcher/launcher_worker.h"
#include "launcher/path_lookup.h"
#include "launcher/sound_scan.h"
#include "launcher/version_cache.h"
#include "settings/config_dir.h"
#include "settings/settings_file.h"

namespace vantomel {
namespace {

// Set at start-up, read by the worker, cleared at the end before the window's
// loop is gone.
std::mutex changeWakeMutex;
std::function<void()> changeWake;

void wakeWindow() {
    std::lock_guard lock(changeWakeMutex);
    if (changeWake) changeWake();
}

// The UI thread's own: who is told which client is held.
std::function<void(const Uri*, const std::string&)> heldClientTold;

void tellHeldClient(const AppState& state) {
    if (heldClientTold) heldClientTold(state.clientCmd ? &state.serverURI : nullptr, state.name);
}

// The environment entry that lets a later window find the client again.
std::vector<std::string> markForClient() {
    auto file = configFilePath();
    if (!file) return {};
    return {clientMark(file.value())};
}

}  // namespace

// A host text such as "studio/x" or "user@studio" would pass a path or user
// information and lose the port.
Expected<Uri> serverFromFields(const AppState& state) {
    const std::string text = rebuiltServerText(state);
    auto server = Uri::parse(text);
    if (!server) return Error{"error parsing uri " + quote(text) + ": " + server.error().message};
    const HostPort fields = splitHostPort(state.hostText + ":" + state.portText);
    const HostPort read = server->hostPort();
    if (read.host != fields.host || read.port != state.portText) {
        return Error{"error parsing uri " + quote(text) + ": the host " + quote(state.hostText) +
                     " and port " + quote(state.portText) + " read back as host " +
                     quote(read.host) + " and port " + quote(read.port)};
    }
    return server;
}

namespace {

// The arguments that the client's version understands; a version that
// could not be read is said once.
ClientArgs decideArgs(const std::string& path, const VersionAnswer& version,
                      const LaunchSettings& settings) {
    FoundVersion found = version.wait();
    if (!found) {
        logLine("could not read the version of " + path + "; passing the server address as a URL");
    }
    return clientArgsFor(found, settings);
}

}  // namespace

std::string rebuiltServerText(const AppState& state) {
    std::string host = state.hostText;
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (host.find(':') != std::string::npos && !bracketed) host = "[" + host + "]";
    return state.serverURI.scheme() + "://" + host + ":" + state.portText;
}

std::vector<std::string> clientArgs(const AppState& state) {
    return clientArgs(launchSettings(state));
}

void findClientVersion() {
    Lookup client = lookPath("snapclient");
    if (!client.error) clientVersions().answerFor(client.path);
}

void findClientDevices() {
    Lookup client = lookPath("snapclient");
    if (!client.error) soundScans().scan(client.path);
}

void findRunningClient(AppState& state) {
    std::vector<std::string> mark = markForClient();
    if (mark.empty()) return;
    if (auto running = findMarkedClient(mark.front())) {
        // Its own executable cannot be told (a script's is its interpreter):
        // the snapclient a Start would run is asked about its end instead.
        state.clientCmd =
            ClientCommand::adopt(std::move(*running), lookPath("snapclient").path, wakeWindow);
    }
}

void watchFoundClient(const AppState& state) {
    if (!state.clientCmd || !state.clientCmd->adopted()) return;
    tellHeldClient(state);
    // Without a worker its end goes unseen: the label reads "Running" until
    // Stop, as it always did.
    static_cast<void>(launcherWorker().post(WatchJob{state.clientCmd}));
}

void wakeOnClientChange(std::function<void()> wake) {
    std::lock_guard lock(changeWakeMutex);
    changeWake = std::move(wake);
}

void onHeldClientChange(std::function<void(const Uri* server, const std::string& name)> told) {
    heldClientTold = std::move(told);
}

void forgetRefusedClient(AppState& state) {
    if (!state.clientCmd || !state.clientCmd->refused()) return;
    state.clientCmd.reset();
    tellHeldClient(state);
}

void stopClient(AppState& state) {
    if (!state.clientCmd) return;
    logLine("Stopping " + state.name);
    if (Status failed = state.clientCmd->kill(); !failed.ok()) {
        logLine("failed to stop snapclient: " + failed.error().message);
    }
    state.clientCmd.reset();
    tellHeldClient(state);
}

void startClient(AppState& state) {
    if (state.clientCmd) return;

    auto server = serverFromFields(state);
    if (!server) {
        // Nothing is started or saved with an address the client could not use.
        logLine(server.error().message);
        return;
    }
    state.serverURI = std::move(server.value());

    std::vector<std::string> args = clientArgs(state);
    for (size_t i = 0; i < args.size(); ++i) {
        // A C argument ends at its first NUL: the client would get another
        // command than the one logged.
        if (args[i].find('\0') != std::string::npos) {
            logLine("refusing to start snapclient: argument " + std::to_string(i + 1) + " " +
                    quote(args[i]) + " holds a NUL byte");
            return;
        }
    }

    logLine("Starting");
    Lookup client = lookPath("snapclient");
    if (client.error) {
        logLine(client.path + " " + listForm(args));
        fatalStop(client.error->message);
    }

    // Decide, save, spawn, in that order. When the client's version is
    // known the arguments are decided now, and a refusal starts and saves
    // nothing and holds nothing. Else the worker decides once the answer is
    // in (little more than a second at most), so the UI thread never waits
    // on a child; the label reads "Running" meanwhile. The save and the
    // spawn are the worker's either way: the window never waits on the disk.
    // The device is chosen from the list in hand at the click, "pipe" while
    // none is: a Start never waits for one.
    const Playback playback = soundScans().playbackFor(client.path);
    const LaunchSettings settings = launchSettings(state, playback.device.soundcard);
    const VersionAnswer version = clientVersions().answerFor(client.path);
    auto command = std::make_shared<ClientCommand>(ClientStart{
        client.path,
        [path = client.path, version, settings] { return decideArgs(path, version, settings); },
        markForClient(), wakeWindow, playback});
    const bool decided = version.ready();
    if (decided && !command->decide()) return;

    if (Status failed =
            launcherWorker().post(StartJob{command, decided, version, settingsSave(state)});
        !failed.ok()) {
        logStartFailure(failed.error().message);
        return;
    }
    state.clientCmd = std::move(command);
    tellHeldClient(state);
    // Read again, after the client has been spawned, for the next Start.
    soundScans().scan(client.path);
}

void endLauncher() {
    wakeOnClientChange(nullptr);
    launcherWorker().end();
}

}  // namespace vantomel
