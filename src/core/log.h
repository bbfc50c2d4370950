#pragma once
// Diagnostic lines on standard error.

#include <string_view>

namespace vantomel {

// Writes "YYYY/MM/DD HH:MM:SS message\n" (local time) to standard error in
// one write, so lines from the UI thread and the launcher's worker never interleave.
void logLine(std::string_view message);

// Logs the message, then ends the process at once with exit status 1.
[[noreturn]] void fatalStop(std::string_view message);

}  // namespace vantomel
