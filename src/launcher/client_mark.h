#pragma once
// How a client this program started is known again by a later window: a
// variable in its environment names the settings file it was started with.

#include <optional>
#include <string>
#include <string_view>

#include "launcher/child_process.h"

namespace vantomel {

// The environment entry that marks a client of this settings file.
std::string clientMark(std::string_view settingsFile);

// A running snapclient of this user whose environment holds `mark`, held by
// its pidfd; nullopt when there is none (or no pidfd to hold one by).
std::optional<ChildProcess> findMarkedClient(std::string_view mark);

}  // namespace vantomel
