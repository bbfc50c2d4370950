#include "launcher/command_line.h"

namespace vantomel {
namespace {

// Everything but the server address. 0.32 spelled the option "--Latency".
std::vector<std::string> commonArgs(const LaunchSettings& settings, const char* latencyOption) {
    return {"--hostID", settings.name, latencyOption, std::to_string(settings.latency),
            "-s",       "pipe",        "--logsink",   "null"};
}

std::vector<std::string> withUrl(std::vector<std::string> args, const LaunchSettings& settings) {
    args.push_back(settings.server.text());
    return args;
}

// Before 0.32 the client takes no URL, and drops one without a word: the
// address goes as a host and a port, and the client speaks tcp only.
ClientArgs withHostAndPort(std::vector<std::string> args, const ClientVersion& version,
                           const LaunchSettings& settings) {
    const std::string scheme = settings.server.scheme();
    if (scheme != "tcp") {
        std::string reason = scheme == "ws" || scheme == "wss"
                                 ? "ws and wss need snapclient 0.33 or newer"
                                 : "it speaks tcp only";
        return Error{"snapclient " + versionText(version) + " cannot connect over " + scheme +
                     "; " + reason};
    }
    HostPort server = settings.server.hostPort();
    args.insert(args.end(), {"--host", server.host});
    // Without a port the client's own default applies.
    if (!server.port.empty()) args.insert(args.end(), {"--port", server.port});
    return args;
}

}  // namespace

LaunchSettings launchSettings(const AppState& state) {
    return {state.name, wholeMilliseconds(state.latency), state.serverURI};
}

std::vector<std::string> clientArgs(const LaunchSettings& settings) {
    return withUrl(commonArgs(settings, "--latency"), settings);
}

ClientArgs clientArgsFor(const FoundVersion& version, const LaunchSettings& settings) {
    if (!version || *version >= ClientVersion{0, 33, 0}) return clientArgs(settings);
    if (*version >= ClientVersion{0, 32, 0})
        return withUrl(commonArgs(settings, "--Latency"), settings);
    return withHostAndPort(commonArgs(settings, "--latency"), *version, settings);
}

}  // namespace vantomel
