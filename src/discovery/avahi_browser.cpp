#include "discovery/avahi_browser.h"

#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <strings.h>

#include "core/log.h"
#include "core/thread_start.h"

namespace vantomel {
namespace {

// Snapcast's audio stream and its control port by either name; its HTTP
// and other services are not browsed.
constexpr std::array<const char*, 3> serviceTypes = {streamType, jsonRpcType, controlType};

// Avahi passes the type as the announcement spells it, and DNS names ignore
// case: spelt as browsed, each lands in its own list.
std::string browsedType(const char* type) {
    for (const char* browsed : serviceTypes) {
        if (type && ::strcasecmp(type, browsed) == 0) return browsed;
    }
    return type ? type : "";
}

ServiceKey keyOf(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
                 const char* domain) {
    return {interface, protocol, name ? name : "", domain ? domain : "", browsedType(type)};
}

std::string numeric(const AvahiAddress* address) {
    if (!address) return "";
    char text[AVAHI_ADDRESS_STR_MAX] = "";
    return avahi_address_snprint(text, sizeof text, address) ? text : "";
}

AvahiBrowser* of(void* self) {
    return static_cast<AvahiBrowser*>(self);
}

}  // namespace

AvahiBrowser::AvahiBrowser(std::function<void()> changed) : changed_(std::move(changed)) {
    // Avahi's own thread is started from this one, and so starts with its
    // signals blocked too.
    Expected<std::thread> started = startThread([this] { connect(); });
    if (started)
        connecting_ = std::move(started.value());
    else
        failed(("no thread: " + started.error().message).c_str());
}

AvahiBrowser::~AvahiBrowser() {
    if (connecting_.joinable()) connecting_.join();
    // Stopping waits for Avahi's thread to end, so nothing below runs under it.
    if (poll_) avahi_threaded_poll_stop(poll_);
    dropBrowsers();
    if (client_) avahi_client_free(client_);
    if (reconnect_) avahi_threaded_poll_get(poll_)->timeout_free(reconnect_);
    if (poll_) avahi_threaded_poll_free(poll_);
}

std::vector<FoundServer> AvahiBrowser::servers() const {
    std::lock_guard lock(mutex_);
    return servers_;
}

std::vector<ControlService> AvahiBrowser::controlServices() const {
    std::lock_guard lock(mutex_);
    return controls_;
}

void AvahiBrowser::connect() {
    poll_ = avahi_threaded_poll_new();
    if (!poll_) return failed("out of memory");
    // Avahi's thread is not running yet: what the callbacks set here needs no lock.
    newClient();
    if (avahi_threaded_poll_start(poll_) < 0) failed("the poll thread did not start");
}

void AvahiBrowser::newClient() {
    // With NO_FAIL a daemon that is not running yet is waited for: the
    // client reports S_RUNNING once it is there.
    int error = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, onClient, this,
                               &error);
    if (!client_) failed(avahi_strerror(error));
}

void AvahiBrowser::onClient(AvahiClient* client, AvahiClientState state, void* self) {
    AvahiBrowser* b = of(self);
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            b->failureLogged_ = false;  // the next outage is said again
            if (b->browsers_.front()) return;
            for (std::size_t i = 0; i < serviceTypes.size(); ++i) {
                b->browsers_[i] = avahi_service_browser_new(
                    client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceTypes[i], nullptr,
                    AvahiLookupFlags(0), onBrowse, self);
                if (!b->browsers_[i]) {
                    const int error = avahi_client_errno(client);
                    b->dropBrowsers();
                    return b->failed(avahi_strerror(error));
                }
            }
            return;
        case AVAHI_CLIENT_CONNECTING:
            b->dropBrowsers();
            b->failed(avahi_strerror(AVAHI_ERR_NO_DAEMON));
            return;
        case AVAHI_CLIENT_FAILURE:
            b->dropBrowsers();
            b->failed(avahi_strerror(avahi_client_errno(client)));
            // The daemon went away (a restart, an upgrade): this client is
            // done for, and a new one waits for the daemon to come back.
            if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) b->reconnectSoon();
            return;
        default: return;
    }
}

void AvahiBrowser::dropBrowsers() {
    for (auto& [key, resolver] : resolvers_) avahi_service_resolver_free(resolver);
    resolvers_.clear();
    for (AvahiServiceBrowser*& browser : browsers_) {
        if (browser) avahi_service_browser_free(browser);
        browser = nullptr;
    }
}

void AvahiBrowser::reconnectSoon() {
    // The failed client is freed outside its own callback, on the next turn
    // of Avahi's loop: a time of zero is already due.
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    const timeval due{};
    if (reconnect_) {
        api->timeout_update(reconnect_, &due);
    } else {
        reconnect_ = api->timeout_new(api, &due, onReconnect, this);
    }
}

void AvahiBrowser::onReconnect(AvahiTimeout*, void* self) {
    AvahiBrowser* b = of(self);
    if (b->client_) avahi_client_free(b->client_);
    b->client_ = nullptr;
    b->newClient();
}

void AvahiBrowser::onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                            AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                            const char* type, const char* domain, AvahiLookupResultFlags,
                            void* self) {
    AvahiBrowser* b = of(self);
    const ServiceKey key = keyOf(interface, protocol, name, type, domain);
    switch (event) {
        case AVAHI_BROWSER_NEW: {
            if (!b->list_.reserve(key)) return;
            // Kept open, the resolver tells of a new host or port as well.
            AvahiServiceResolver* resolver = avahi_service_resolver_new(
                avahi_service_browser_get_client(browser), interface, protocol, name, type, domain,
                AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), onResolve, self);
            if (resolver) {
                b->resolvers_[key] = resolver;
            } else {
                b->list_.forget(key);
            }
            return;
        }
        case AVAHI_BROWSER_REMOVE: b->forget(key); return;
        case AVAHI_BROWSER_FAILURE:
            b->failed(
                avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
            return;
        default: return;
    }
}

void AvahiBrowser::onResolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiResolverEvent event, const char* name, const char* type,
                             const char* domain, const char* hostName, const AvahiAddress* address,
                             uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* self) {
    AvahiBrowser* b = of(self);
    const ServiceKey key = keyOf(interface, protocol, name, type, domain);
    if (event != AVAHI_RESOLVER_FOUND) return b->forget(key);
    if (b->list_.resolved(key, hostName ? hostName : "", numeric(address), port)) b->publish();
}

void AvahiBrowser::forget(const ServiceKey& key) {
    if (auto resolver = resolvers_.find(key); resolver != resolvers_.end()) {
        avahi_service_resolver_free(resolver->second);
        resolvers_.erase(resolver);
    }
    if (list_.forget(key)) publish();
}

void AvahiBrowser::failed(const char* reason) {
    if (!failureLogged_) {
        logLine(std::string("no servers from the network in the servers menu: ") + reason);
        failureLogged_ = true;
    }
    for (auto& [key, resolver] : resolvers_) avahi_service_resolver_free(resolver);
    resolvers_.clear();
    if (list_.clear()) publish();
}

void AvahiBrowser::publish() {
    {
        std::lock_guard lock(mutex_);
        servers_ = list_.servers();
        controls_ = list_.controlServices();
    }
    if (changed_) changed_();
}

}  // namespace vantomel
