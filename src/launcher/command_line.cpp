#include "launcher/command_line.h"

namespace vantomel {
namespace {

// Everything but the server address. 0.32 spelled the option "--Latency".
// Every version ends at once on an option given an empty argument, so an
// empty name leaves the client its own default name.
std::vector<std::string> commonArgs(const LaunchSettings& settings, const char* latencyOption) {
    std::vector<std::string> args = {
        "--hostID", settings.name,      latencyOption, std::to_string(settings.latency),
        "-s",       settings.soundcard, "--logsink",   "null"};
    if (settings.name.empty()) args.erase(args.begin(), args.begin() + 2);
    return args;
}

// An empty host asks the client to browse for the server announced on the
// network; with no port either, "tcp://:" would read as an empty port, so
// the URL ends after its scheme.
std::vector<std::string> withUrl(std::vector<std::string> args, const LaunchSettings& settings) {
    const HostPort server = settings.server.hostPort();
    const bool noAddress = server.host.empty() && server.port.empty();
    args.push_back(noAddress ? settings.server.scheme() + "://" : settings.server.text());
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
    // Without --host the client browses for the server announced on the
    // network; "--host" with an empty argument ends it at once.
    if (!server.host.empty()) args.insert(args.end(), {"--host", server.host});
    // Without a port the client's own default applies.
    if (!server.port.empty()) args.insert(args.end(), {"--port", server.port});
    return args;
}

}  // namespace

LaunchSettings launchSettings(const AppState& state, std::string soundcard) {
    return {state.name, wholeMilliseconds(state.latency), state.serverURI, std::move(soundcard)};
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
