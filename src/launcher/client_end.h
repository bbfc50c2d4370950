#pragma once
// How a client ended by itself, and what the window says of it.

#include <optional>
#include <string>

namespace vantomel {

struct ClientEnd {
    enum class How {
        exited,
        signalled,
        unknown
    } how;           // unknown: an adopted client, whose status is not ours to read
    int number = 0;  // exit status, or signal number
    // Whether this machine's ALSA has a device named like "pipe" (the client
    // is always started with -s pipe); nullopt while that is still being
    // found out, or when not asked.
    std::optional<bool> pipeDeviceFound;
};

// The end that a wait status tells.
ClientEnd clientEndOf(int waitStatus);

// Whether the end may have been a failure, which a missing device explains:
// anything but exit status 0.
bool mayHaveFailed(const ClientEnd& end);

// "The client ended with exit status 1", "The client ended by signal 9
// (Killed)", or "The client ended" where how is unknown.
std::string clientEndText(const ClientEnd& end);

// For an end with pipeDeviceFound == false.
std::string pipeDeviceText();

}  // namespace vantomel
