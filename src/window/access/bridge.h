#pragma once
// access/: the screen-reader bridge, AT-SPI through ATK, fed from the toolkit.
//
// The window's side of the screen-reader bridge (AT-SPI, through ATK). The
// bridge runs on a thread of its own, with its own GLib loop: it connects to
// the accessibility bus, which blocks, and answers a screen reader's
// questions from the last snapshot it was handed. The UI thread hands
// snapshots over and receives actions, and neither side waits for the
// other; only a key, while a screen reader listens for keys, waits a
// bounded time for the listeners' answer.

#include <chrono>
#include <functional>

#include "window/access/key_stroke.h"
#include "window/access/snapshot.h"
#include "window/toolkit/input_event.h"

namespace vantomel::ui {

class AccessBridge {
  public:
    // Called on the bridge's thread with an action for the UI thread.
    using SendAction = std::function<void(InputEvent)>;

    // Wanted unless there is no session bus to find the accessibility bus
    // on, NO_AT_BRIDGE=1 asks for none, or there is nowhere to send actions.
    explicit AccessBridge(SendAction send);
    ~AccessBridge();  // stops passing actions on; the thread ends with the process
    AccessBridge(const AccessBridge&) = delete;
    AccessBridge& operator=(const AccessBridge&) = delete;

    // Whether snapshots are worth making at all.
    bool wanted() const { return wanted_; }

    // Starts the bridge's thread, once, if it is wanted.
    void start();

    // What the window shows now; passed on only when it changed.
    void publish(const AccessSnapshot& snapshot);

    // Before the window sees a key: whether a key listener consumed it. While
    // no screen reader listens for keys it costs a flag's read. Otherwise the
    // key goes to the bridge's thread, and the answer is awaited for
    // `keyWait` at most: as long as GTK's bridge waits for the screen
    // readers' answer. After a wait that gave up, keys go to the window
    // unasked until the listeners have caught up.
    bool keyConsumed(const KeyStroke& key);
    // Whether a screen reader listens for keys, through the registry and the
    // bridge's own key listener: keys are worth describing at all.
    bool keysWanted() const;
    static constexpr std::chrono::milliseconds keyWait{500};

    struct Shared;

  private:
    SendAction send_;
    bool wanted_;
    Shared* shared_ = nullptr;  // outlives this object: the thread may still use it
    AccessSnapshot published_;
};

}  // namespace vantomel::ui
