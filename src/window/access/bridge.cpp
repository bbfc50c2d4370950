#include "window/access/bridge.h"

#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/log.h"
#include "core/thread_start.h"
#include "window/access/bridge_atk_util.h"
#include "window/access/bridge_connection.h"
#include "window/access/session_bus.h"
#include "window/access/tree.h"

namespace vantomel::ui {

// What both threads reach. Never freed: the thread may be inside the bridge
// while the process ends.
struct AccessBridge::Shared {
    std::mutex mutex;
    SendAction send;             // empty once the window is gone
    AccessSnapshot latest;       // the last one handed over
    bool pending = false;        // an update is scheduled on the loop
    bool ready = false;          // the bridge is connected and the loop runs
    AccessTree* tree = nullptr;  // the bridge thread's alone

    // Keys, one hand-over each way: in order, numbered from 1. Keys go over
    // only while a screen reader listens for them and the bridge is there
    // to ask it; both change on the bridge's thread alone.
    std::atomic<bool> keysWanted{false};
    bool bridgeSnoops = false;                             // the bridge registered its key snooper
    bool readersListen = false;                            // the registry has keystroke listeners
    std::deque<std::pair<unsigned long, KeyStroke>> keys;  // handed over, not yet asked
    bool keysScheduled = false;                            // the bridge's loop will ask about them
    unsigned long keysHanded = 0;
    unsigned long keysAnswered = 0;
    bool lastConsumed = false;  // the answer for keysAnswered
    std::condition_variable keyAnswered;
    // After a wait that gave up, keys go to the window at once and none is
    // handed over, until the key being asked about has its answer and the
    // registry answers again: a stalled registry costs one wait, not one per
    // key, and no key reaches a screen reader after the window had it.
    bool keysStalled = false;
    bool askingKey = false;        // the bridge's thread waits for a key's answer
    bool registryAnswered = true;  // since the wait gave up
};

namespace {

bool bridgeWanted() {
    const char* off = std::getenv("NO_AT_BRIDGE");
    if (off && std::strcmp(off, "1") == 0) return false;
    const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
    return (direct && *direct) || sessionBusExists();
}

// The bridge reports a missing accessibility bus on stderr, which is this
// program's log; without a screen reader there is nothing to tell.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

gboolean applyLatest(gpointer data) {
    auto* shared = static_cast<AccessBridge::Shared*>(data);
    AccessSnapshot snapshot;
    {
        std::lock_guard lock(shared->mutex);
        snapshot = shared->latest;
        shared->pending = false;
    }
    shared->tree->update(snapshot);
    return G_SOURCE_REMOVE;
}

gboolean pingRegistry(gpointer data);

void schedule(GSourceFunc what, AccessBridge::Shared* shared) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, what, shared, nullptr);
    g_source_attach(source, nullptr);  // wakes the loop
    g_source_unref(source);
}

// Called with the mutex held, on either side of a wait that gave up.
void stall(AccessBridge::Shared* shared) {
    if (shared->keysStalled) return;
    // Nobody waits for the keys not yet asked about any more.
    shared->keys.clear();
    shared->keysStalled = true;
    shared->registryAnswered = false;
    schedule(pingRegistry, shared);
}

// Called with the mutex held.
void endStallIfCaughtUp(AccessBridge::Shared* shared) {
    if (shared->keysStalled && shared->registryAnswered && !shared->askingKey &&
        shared->keys.empty()) {
        shared->keysStalled = false;
    }
}

// The bridge's key snooper asks the registry, which asks the screen readers,
// and waits for them; the UI thread may have given up waiting meanwhile.
gboolean askAboutKeys(gpointer data) {
    auto* shared = static_cast<AccessBridge::Shared*>(data);
    std::unique_lock lock(shared->mutex);
    while (!shared->keys.empty()) {
        auto [number, key] = std::move(shared->keys.front());
        shared->keys.pop_front();
        shared->askingKey = true;
        lock.unlock();
        const auto asked = std::chrono::steady_clock::now();
        const bool consumed = keyConsumedBySnoopers(key);
        // The bridge gives up after as long as the window waits: an answer
        // that took as long is one that did not come.
        const bool gaveUp = std::chrono::steady_clock::now() - asked >= AccessBridge::keyWait;
        lock.lock();
        shared->askingKey = false;
        shared->keysAnswered = number;
        shared->lastConsumed = consumed;
        if (gaveUp) stall(shared);
        shared->keyAnswered.notify_all();
    }
    shared->keysScheduled = false;
    endStallIfCaughtUp(shared);
    return G_SOURCE_REMOVE;
}

// Sends `method` to the registry; `answered` gets whatever comes back, an
// error too. False when the call could not be sent: then nothing answers.
bool callRegistry(const char* interface, const char* method, int timeout,
                  DBusPendingCallNotifyFunction answered, void* data) {
    DBusConnection* bus = atspi_get_a11y_bus();
    DBusMessage* call =
        bus ? dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                           interface, method)
            : nullptr;
    DBusPendingCall* pending = nullptr;
    const bool sent =
        call && dbus_connection_send_with_reply(bus, call, &pending, timeout) && pending;
    if (sent) {
        dbus_pending_call_set_notify(pending, answered, data, nullptr);
    } else if (pending) {
        dbus_pending_call_unref(pending);
    }
    if (call) dbus_message_unref(call);
    return sent;
}

// A registry that answered, or that went and so has no listeners to wait for.
void registryAlive(AccessBridge::Shared* shared) {
    std::lock_guard lock(shared->mutex);
    shared->registryAnswered = true;
    endStallIfCaughtUp(shared);
}

// Any answer will do, an error too.
void registryPinged(DBusPendingCall* pending, void* data) {
    dbus_pending_call_unref(pending);
    registryAlive(static_cast<AccessBridge::Shared*>(data));
}

// Asks the registry for a sign of life, with no time limit: the stall
// lasts until it gives one.
gboolean pingRegistry(gpointer data) {
    if (!callRegistry(DBUS_INTERFACE_PEER, "Ping", DBUS_TIMEOUT_INFINITE, registryPinged, data))
        registryAlive(static_cast<AccessBridge::Shared*>(data));
    return G_SOURCE_REMOVE;
}

// The bridge sends no events until it has asked the registry which events
// its screen readers listen to, and it asks only once the registry has
// answered its registration: two calls, each sent when the answer to the
// one before arrives. The registry answers in order, and the answers are
// handled in order, so a call of ours sent after the bridge's first one is
// answered after it, and one sent on that answer after the second.
struct Probe {
    AccessBridge::Shared* shared;
    int round;
};

void askRegistry(Probe* probe);

void registryAnswered(DBusPendingCall* pending, void* data) {
    dbus_pending_call_unref(pending);
    auto* probe = static_cast<Probe*>(data);
    if (++probe->round < 2) return askRegistry(probe);
    applyLatest(probe->shared);
    delete probe;
}

void askRegistry(Probe* probe) {
    if (callRegistry("org.a11y.atspi.Registry", "GetRegisteredEvents", 5000, registryAnswered,
                     probe))
        return;
    applyLatest(probe->shared);
    delete probe;
}

// Runs after the bridge's registration, which it schedules at high priority.
gboolean afterRegistration(gpointer data) {
    askRegistry(new Probe{static_cast<AccessBridge::Shared*>(data), 0});
    return G_SOURCE_REMOVE;
}

void keysWantedChanged(AccessBridge::Shared* shared) {
    shared->keysWanted.store(shared->bridgeSnoops && shared->readersListen);
}

void run(AccessBridge::Shared* shared) {
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR);
    for (const char* domain : {"dbind", "atk-bridge", "Atk"}) {
        g_log_set_handler(domain, levels, quiet, nullptr);
    }
    shared->tree = new AccessTree([shared](InputEvent action) {
        std::lock_guard lock(shared->mutex);
        if (shared->send) shared->send(std::move(action));
    });
    installAtkUtil(shared->tree->root(), [shared](bool any) {
        shared->bridgeSnoops = any;
        keysWantedChanged(shared);
    });
    const bool connected = connectToAccessBus([shared](bool any) {
        shared->readersListen = any;
        keysWantedChanged(shared);
    });
    if (!connected) return;

    // The bridge's D-Bus connection is served by the global default context,
    // which only this thread runs.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        std::lock_guard lock(shared->mutex);
        shared->ready = true;
        shared->pending = true;
    }
    // The first tree and its events (the active window, the focus) wait
    // until the bridge sends events at all.
    g_idle_add(afterRegistration, shared);
    g_main_loop_run(loop);
}

}  // namespace

AccessBridge::AccessBridge(SendAction send)
    : send_(std::move(send)), wanted_(send_ && bridgeWanted()) {}

AccessBridge::~AccessBridge() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->send = nullptr;
}

void AccessBridge::start() {
    if (shared_ || !wanted_) return;
    shared_ = new Shared;
    shared_->send = send_;
    shared_->latest = published_;
    // Without its thread the bridge stays silent, as without a bus.
    if (Status started = startDetachedThread([shared = shared_] { run(shared); }); !started.ok())
        logLine("no thread for the screen reader's bridge: " + started.error().message);
}

void AccessBridge::publish(const AccessSnapshot& snapshot) {
    if (!wanted_ || snapshot == published_) return;
    published_ = snapshot;
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->latest = snapshot;
    if (!shared_->ready || shared_->pending) return;
    shared_->pending = true;
    schedule(applyLatest, shared_);
}

bool AccessBridge::keysWanted() const {
    return shared_ && shared_->keysWanted.load();
}

bool AccessBridge::keyConsumed(const KeyStroke& key) {
    if (!keysWanted()) return false;
    std::unique_lock lock(shared_->mutex);
    if (shared_->keysStalled) return false;
    const unsigned long number = ++shared_->keysHanded;
    shared_->keys.emplace_back(number, key);
    if (!shared_->keysScheduled) {
        shared_->keysScheduled = true;
        schedule(askAboutKeys, shared_);
    }
    // A screen reader that hangs, or a bridge thread that is busy, delays
    // the key by keyWait at most; then the window has it.
    const bool answered = shared_->keyAnswered.wait_for(
        lock, keyWait, [&] { return shared_->keysAnswered >= number; });
    if (!answered) stall(shared_);
    return answered && shared_->keysAnswered == number && shared_->lastConsumed;
}

}  // namespace vantomel::ui
