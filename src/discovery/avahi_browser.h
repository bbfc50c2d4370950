#pragma once
// Browses for snapservers' streams (_snapcast._tcp) and control ports
// (_snapcast-jsonrpc._tcp, _snapcast-ctrl._tcp) through avahi-daemon, on
// Avahi's threaded poll, and resolves each announcement into the lists
// found. A daemon that is not running yet, or restarts, is waited for.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/thread-watch.h>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/server_list.h"

namespace vantomel {

class AvahiBrowser {
  public:
    // Connects on a thread of its own, since reaching the system bus and the
    // daemon may take a while; `changed` is called on Avahi's thread after
    // each change of either list.
    explicit AvahiBrowser(std::function<void()> changed);
    ~AvahiBrowser();
    AvahiBrowser(const AvahiBrowser&) = delete;
    AvahiBrowser& operator=(const AvahiBrowser&) = delete;

    // A copy of the list as it stands, for any thread.
    std::vector<FoundServer> servers() const;
    std::vector<ControlService> controlServices() const;

  private:
    void connect();
    void newClient();
    // Avahi's callbacks, on its thread, under its lock.
    static void onClient(AvahiClient* client, AvahiClientState state, void* self);
    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type,
                         const char* domain, AvahiLookupResultFlags, void* self);
    static void onResolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                          AvahiResolverEvent event, const char* name, const char* type,
                          const char* domain, const char* hostName, const AvahiAddress*,
                          uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* self);
    static void onReconnect(AvahiTimeout*, void* self);
    // Says once why nothing is listed (once per outage), and lists nothing.
    void failed(const char* reason);
    // The browsers and resolvers of a client that lost the daemon.
    void dropBrowsers();
    void reconnectSoon();
    void forget(const ServiceKey& key);
    void publish();

    const std::function<void()> changed_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    std::array<AvahiServiceBrowser*, 3> browsers_{};  // one a type, all or none
    AvahiTimeout* reconnect_ = nullptr;
    // The fields below and list_ belong to Avahi's thread.
    std::map<ServiceKey, AvahiServiceResolver*> resolvers_;
    ServerList list_;
    bool failureLogged_ = false;
    mutable std::mutex mutex_;  // guards servers_ and controls_, the one hand-over
    std::vector<FoundServer> servers_;
    std::vector<ControlService> controls_;
    std::thread connecting_;
};

}  // namespace vantomel
