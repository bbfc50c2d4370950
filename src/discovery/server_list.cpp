#include "discovery/server_list.h"

#include <algorithm>
#include <tuple>

#include "core/log.h"
#include "core/text_format.h"
#include "launcher/client_control.h"

namespace vantomel {
namespace {

// A DNS name: at most 253 characters, labels of 1 to 63.
bool fitsAHostName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t start = 0;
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
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string withoutLocal(std::string host) {
    if (!host.empty() && host.back() == '.') host.pop_back();
    const std::string local = ".local";
    if (host.size() > local.size() && host.ends_with(local))
        host.resize(host.size() - local.size());
    return host;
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
    AppState probe;
    probe.hostText = host;
    probe.portText = std::to_string(port);
    if (auto server = serverFromFields(probe); !server) {
        out.reason = server.error().message;
        return out;
    }
    out.ok = true;
    out.server = {host, probe.portText, host + ":" + probe.portText};
    return out;
}

bool ServerList::reserve(const ServiceKey& key) {
    if (entries_.count(key)) return false;
    if (entries_.size() >= maxEntries) {
        if (!floodLogged_) {
            logLine("more than " + std::to_string(maxEntries) +
                    " snapservers announced; the servers menu lists the first ones");
            floodLogged_ = true;
        }
        return false;
    }
    entries_[key] = {};
    return true;
}

bool ServerList::resolved(const ServiceKey& key, const std::string& host, std::uint16_t port) {
    auto entry = entries_.find(key);
    if (entry == entries_.end()) return false;
    CheckedServer checked = checkedServer(host, port);
    if (!checked.ok) {
        // Kept, empty, so that announcing it again is not resolved again.
        if (refusedLogged_.size() < maxEntries && refusedLogged_.insert(host).second) {
            logLine("a snapserver announced as " + quote(host) +
                    " is left out of the servers menu: " + checked.reason);
        }
        return false;
    }
    if (entry->second == checked.server) return false;
    entry->second = std::move(checked.server);
    return true;
}

bool ServerList::forget(const ServiceKey& key) {
    auto entry = entries_.find(key);
    if (entry == entries_.end()) return false;
    const bool listed = !entry->second.host.empty();
    entries_.erase(entry);
    return listed;
}

bool ServerList::clear() {
    const bool listed = !servers().empty();
    entries_.clear();
    return listed;
}

std::vector<FoundServer> ServerList::servers() const {
    std::vector<FoundServer> out;
    for (const auto& [key, server] : entries_) {
        if (!server.host.empty()) out.push_back(server);
    }
    std::sort(out.begin(), out.end(), [](const FoundServer& a, const FoundServer& b) {
        return std::tie(a.host, a.port) < std::tie(b.host, b.port);
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace vantomel
