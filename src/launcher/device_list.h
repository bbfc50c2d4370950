#pragma once
// Asking a snapclient which ALSA devices it can play to (`-l`), to tell
// whether its `-s pipe` can find one. The launcher's worker runs it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/child_process.h"

namespace vantomel {

// The soundcard the client is always started with; it takes the first
// device whose name holds this.
inline constexpr std::string_view pipeDeviceName = "pipe";

// How long a client gets to list its devices: ALSA may look at every card.
inline constexpr std::chrono::milliseconds deviceListTimeLimit{3000};

// Room for a machine's every card and plug-in; the rest is read and dropped.
inline constexpr size_t deviceListOutputKept = size_t{64} * 1024;

// `path -l`, its output into a pipe for the worker to read.
ChildLaunch deviceListLaunch(const std::string& path);

// The device names in `-l` output, which lists each as "N: NAME", N counting
// from 0, followed by its description (of one or more lines) and an empty
// line. Nullopt for output that is no such list.
std::optional<std::vector<std::string>> parseDeviceList(std::string_view output);

// Whether a `-l` that exited in time with this wait status and output lists
// a device named like "pipe"; nullopt when it did not tell.
std::optional<bool> pipeDeviceIn(int status, const std::string& output);

}  // namespace vantomel
