#pragma once
// One window for each settings file. The first launch for a settings file
// takes a lock and listens on a socket beside it, both named by the file;
// a later launch finds the lock held and asks the window, over the socket,
// to come to the front instead of opening a second one. No session bus is
// needed, and another settings file (another XDG_DATA_DIR or HOME) is another
// window.

#include <functional>
#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace vantomel {

// Passes a later launch's request that the window come to the front, from
// the claim's thread: `token` is the launcher's (empty if none), `done`
// says it has been asked. False if the window has closed: `done` never runs.
using RaiseWindow = std::function<bool(std::string token, std::function<void()> done)>;

class WindowClaim {
  public:
    // Claims the window of `settingsFile`, or, when a window of it is open,
    // hands `token` over to that window. A window that does not answer
    // within about a second (stopped, hung) is given up on, as is a check
    // that cannot be made (no private directory for the socket): the
    // launch then opens its own window, unclaimed, and logs why.
    static WindowClaim claim(const std::string& settingsFile, std::string_view token);

    // The window already open took the request: this launch opens none.
    bool handedOver() const { return handedOver_; }

    // Answers later launches on a thread of its own until the process ends,
    // passing each request to `raise`. Nothing unless this launch holds the
    // claim.
    void serve(RaiseWindow raise);

  private:
    UniqueFd lock_;
    UniqueFd listener_;
    bool handedOver_ = false;
};

}  // namespace vantomel
