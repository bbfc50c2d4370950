#include "launcher/client_control.h"

#include "core/log.h"
#include "core/text_format.h"
#include "launcher/client_command.h"
#include "launcher/path_lookup.h"
#include "settings/settings_file.h"

namespace vantomel {

std::string rebuiltServerText(const AppState& state) {
    std::string host = state.hostText;
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (host.find(':') != std::string::npos && !bracketed) host = "[" + host + "]";
    return state.serverURI.scheme() + "://" + host + ":" + state.portText;
}

std::vector<std::string> clientArgs(const AppState& state) {
    return {"--hostID",
            state.name,
            "--latency",
            std::to_string(wholeMilliseconds(state.latency)),
            "-s",
            "pipe",
            "--logsink",
            "null",
            state.serverURI.text()};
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
    logLine(client.path + " " + listForm(args));
    if (client.error) fatalStop(client.error->message);

    if (Status failed = persistSettings(state)) {
        logLine("error saving settings: " + failed->message);
    }
    state.clientCmd = std::make_shared<ClientCommand>(client.path, std::move(args));
    runInBackground(state.clientCmd);
}

}  // namespace vantomel
