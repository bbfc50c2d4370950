#include "launcher/client_control.h"

#include "core/log.h"
#include "core/text_format.h"
#include "launcher/client_command.h"
#include "launcher/command_line.h"
#include "launcher/path_lookup.h"
#include "launcher/version_cache.h"
#include "settings/settings_file.h"

namespace vantomel {

std::string rebuiltServerText(const AppState& state) {
    std::string host = state.hostText;
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (host.find(':') != std::string::npos && !bracketed) host = "[" + host + "]";
    return state.serverURI.scheme() + "://" + host + ":" + state.portText;
}

namespace {

// The command for one Start. When the client's version is known its
// arguments are decided and logged now; else the background task waits for
// the probe's answer (little more than a second at most) and decides then,
// so the UI thread never waits on a child.
std::shared_ptr<ClientCommand> commandFor(const std::string& path, const LaunchSettings& settings) {
    VersionAnswer version = clientVersions().answerFor(path);
    if (!version.ready()) {
        return std::make_shared<ClientCommand>(
            path, [version, settings] { return clientArgsFor(version.wait(), settings); });
    }
    ClientArgs args = clientArgsFor(version.wait(), settings);
    // A refusal is a start failure: the background task logs it.
    if (!args) return std::make_shared<ClientCommand>(path, [args] { return args; });
    logLine(path + " " + listForm(args.value()));
    return std::make_shared<ClientCommand>(path, std::move(args.value()));
}

}  // namespace

std::vector<std::string> clientArgs(const AppState& state) {
    return clientArgs(launchSettings(state));
}

void findClientVersion() {
    Lookup client = lookPath("snapclient");
    if (!client.error) clientVersions().answerFor(client.path);
}

void stopClient(AppState& state) {
    if (!state.clientCmd) return;
    logLine("Stopping " + state.name);
    if (Status failed = state.clientCmd->kill()) {
        logLine("failed to stop snapclient: " + failed->message);
    }
    state.clientCmd.reset();
}

void startClient(AppState& state) {
    if (state.clientCmd) return;

    std::string serverText = rebuiltServerText(state);
    auto server = Uri::parse(serverText);
    if (!server) {
        // Nothing is started or saved with an address the client could not use.
        logLine("error parsing uri " + quote(serverText) + ": " + server.error().message);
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
    std::shared_ptr<ClientCommand> command = commandFor(client.path, launchSettings(state));

    if (Status failed = persistSettings(state)) {
        logLine("error saving settings: " + failed->message);
    }
    state.clientCmd = std::move(command);
    runInBackground(state.clientCmd);
}

}  // namespace vantomel
