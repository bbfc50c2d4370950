#pragma once
// Asking a snapclient which ALSA devices it can play to (`-l`), to choose
// the one it is started with. The launcher's worker runs it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/child_process.h"

namespace vantomel {

// The soundcard the client is started with wherever its list names one like
// it: the client takes the first device whose name holds this.
inline constexpr std::string_view pipeDeviceName = "pipe";
// ALSA's default device, given where no device is named like "pipe": the
// desktop's sound server where it has one, else the card itself.
inline constexpr std::string_view defaultDeviceName = "default";

// How long a client gets to list its devices: ALSA may look at every card.
inline constexpr std::chrono::milliseconds deviceListTimeLimit{3000};

// Room for a machine's every card and plug-in; the rest is read and dropped.
inline constexpr size_t deviceListOutputKept = size_t{64} * 1024;

// The devices that one `-l` named, in its order.
struct DeviceList {
    std::vector<std::string> names;
    // False where the output ran past deviceListOutputKept: more may follow.
    bool complete = true;
    bool operator==(const DeviceList&) const = default;
};

// `path -l`, its output into a pipe for the worker to read.
ChildLaunch deviceListLaunch(const std::string& path);

// The device names in `-l` output, which lists each as "N: NAME", N counting
// from 0, followed by its description (of one or more lines) and an empty
// line. Nullopt for output that is no such list.
std::optional<std::vector<std::string>> parseDeviceList(std::string_view output);

// The list that a `-l` which exited in time with this wait status and output
// gave; nullopt when it told nothing (a failure, output that is no list).
std::optional<DeviceList> listedDevices(int status, const std::string& output);

// Where the client plays: the soundcard it is given and what the list says
// of it.
struct DeviceChoice {
    std::string soundcard{pipeDeviceName};  // -s's argument
    // The listed device that "pipe" picks; empty where the list is not
    // known, or where ALSA's default device is given.
    std::string device;
    // Whether the list names a device like "pipe"; nullopt where no list
    // could be had.
    std::optional<bool> pipeListed;
    bool operator==(const DeviceChoice&) const = default;
};

// "pipe" where the list names a device like it, and wherever the list is not
// known (not yet read, failed, or cut short before one); ALSA's default
// device where the whole list names none.
DeviceChoice chooseDevice(const std::optional<DeviceList>& list);

// Whether a `-l` that exited in time with this wait status and output lists
// a device named like "pipe"; nullopt when it did not tell.
std::optional<bool> pipeDeviceIn(int status, const std::string& output);

}  // namespace vantomel
