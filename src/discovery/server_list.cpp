/*
 * Keeps announced streams and control ports in two maps under the same rules. An announcement
 * takes a place with reserve, is filled in by resolved once its name passes checkedServer, and
 * gives the place back through forget or clear. An entry with an empty host holds a place but is
 * not listed. Nothing here locks, so calls that change the list must not overlap with others.
 */
#include "discovery/server_list.h"

#include <algorithm>
#include <tuple>

#include "core/host_name.h"
#include "core/log.h"
#include "core/text_format.h"
#include "launcher/client_control.h"

namespace vantomel {
namespace {

// A DNS name: at most 253 characters, labels of 1 to 63.
bool fitsAHostName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing dot is refused: for "a." start reaches 2, the
    // size, and the empty label there fails. "a.b" ends with start at 4, past its size of 3.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        if (dot == start || dot - start > 63) return false;
        start = dot + 1;
    }
    return true;
}

bool hasControlCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xc3 would be negative and pass for one below
        // 0x20.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace

CheckedServer checkedServer(const std::string& resolvedHost, std::uint16_t port) {
    CheckedServer out;
    if (hasControlCharacter(resolvedHost)) {
        out.reason = "it holds a control character";
        return out;
    }
    const std::string host = withoutLocal(resolvedHost);
    if (!fitsAHostName(host)) {
        out.reason = "it is not a host name";
        return out;
    }
    // The name is put through serverFromFields as if typed, so both ways in share one check.
    AppState probe;
    probe.hostText = host;
    probe.portText = std::to_string(port);
    if (auto server = serverFromFields(probe); !server) {
        out.reason = server.error().message;
        return out;
    }
    out.ok = true;
    out.server = {host, probe.portText, host + ":" + probe.portText, ""};
    return out;
}

ServerList::Kind& ServerList::kindOf(const ServiceKey& key) {
    return key.type == jsonRpcType || key.type == controlType ? controls_ : streams_;
}

bool ServerList::reserve(const ServiceKey& key) {
    Kind& kind = kindOf(key);
    if (kind.entries.count(key)) return false;
    // Entries still resolving or refused count too: with 32 held, a 33rd key is turned away until
    // one is forgotten.
    if (kind.entries.size() >= maxEntries) {
        if (!kind.floodLogged) {
            logLine("more than " + std::to_string(maxEntries) +
                    (&kind == &streams_
                         ? " snapservers announced; the servers menu lists the first ones"
                         : " control ports of snapservers announced; the first ones are kept"));
            kind.floodLogged = true;
        }
        return false;
    }
    kind.entries[key] = {};
    return true;
}

bool ServerList::resolved(const ServiceKey& key, const std::string& host,
                          const std::string& address, std::uint16_t port) {
    Kind& kind = kindOf(key);
    auto entry = kind.entries.find(key);
    if (entry == kind.entries.end()) return false;
    CheckedServer checked = checkedServer(host, port);
    if (!checked.ok) {
        // Kept, empty, so that announcing it again is not resolved again.
        if (kind.refusedLogged.size() < maxEntries && kind.refusedLogged.insert(host).second) {
            logLine(&kind == &streams_ ? "a snapserver announced as " + quote(host) +
                                             " is left out of the servers menu: " + checked.reason
                                       : "the control port of a snapserver announced as " +
                                             quote(host) + " is left out: " + checked.reason);
        }
        return false;
    }
    checked.server.address = address;
    if (entry->second == checked.server) return false;
    entry->second = std::move(checked.server);
    return true;
}

bool ServerList::forget(const ServiceKey& key) {
    Kind& kind = kindOf(key);
    auto entry = kind.entries.find(key);
    if (entry == kind.entries.end()) return false;
    // Read before the erase destroys the entry. One without a host was not listed, so its going
    // changes nothing visible.
    const bool listed = !entry->second.host.empty();
    kind.entries.erase(entry);
    return listed;
}

bool ServerList::clear() {
    // Entries without a host are dropped too but are no change. The records of what was logged
    // stay, so a refused name is not logged again.
    const bool listed = !servers().empty() || !controlServices().empty();
    streams_.entries.clear();
    controls_.entries.clear();
    return listed;
}

std::vector<FoundServer> ServerList::listed(const Kind& kind) {
    std::vector<FoundServer> out;
    for (const auto& [key, server] : kind.entries) {
        if (!server.host.empty()) out.push_back(server);
    }
    // Stable, so that of one host and port the first announcement stays.
    auto hostPort = [](const FoundServer& s) { return std::tie(s.host, s.port); };
    // The map hands entries over by interface first: one host and port seen on interfaces 2 and 3
    // stays in that order here, and unique then drops the one from 3.
    std::stable_sort(out.begin(), out.end(), [&](const FoundServer& a, const FoundServer& b) {
        return hostPort(a) < hostPort(b);
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [&](const FoundServer& a, const FoundServer& b) {
                              return hostPort(a) == hostPort(b);
                          }),
              out.end());
    return out;
}

std::vector<FoundServer> ServerList::servers() const {
    return listed(streams_);
}

std::vector<ControlService> ServerList::controlServices() const {
    std::vector<ControlService> out;
    for (FoundServer& server : listed(controls_)) {
        // ControlService takes the address before the port, unlike FoundServer; all are strings,
        // so a swap would still compile.
        out.push_back({std::move(server.host), std::move(server.address), std::move(server.port)});
    }
    return out;
}

}  // namespace vantomel
