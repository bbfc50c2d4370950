#pragma once
// Children of this program, all started the same way, and the threads that
// wait for them.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"

namespace vantomel {

struct SpawnedChild {
    pid_t pid = -1;
    int output = -1;  // read end of the pipe holding its standard output and error
    int pidfd = -1;   // -1 where the kernel has no pidfd
};

// Starts `path` with `args` (the program's own name is added first): input
// from /dev/null, output and errors into one pipe, default signal handling,
// no other descriptor. The error is the system's reason, as strerror gives it.
Expected<SpawnedChild> spawnChild(const std::string& path, const std::vector<std::string>& args);

// Signals the child through its pidfd when there is one, else by pid.
int signalChild(const SpawnedChild& child, int signal);

// Runs `body` on a detached thread that leaves every signal to the UI thread.
void runDetached(std::function<void()> body);

}  // namespace vantomel
