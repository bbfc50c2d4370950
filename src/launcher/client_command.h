#pragma once
// One run of the client: its program, its arguments and, once the background
// task has started it, the child process.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"

namespace vantomel {

class ClientCommand {
  public:
    ClientCommand(std::string path, std::vector<std::string> args);
    ~ClientCommand();
    ClientCommand(const ClientCommand&) = delete;
    ClientCommand& operator=(const ClientCommand&) = delete;

    const std::string& path() const { return path_; }
    const std::vector<std::string>& args() const { return args_; }

    // The background task's body: starts the child, drains its output and
    // waits for it to end. Does nothing if kill() came first.
    void run();

    // Sends SIGKILL to the child. Before the child exists this makes sure it
    // never starts; after it has ended and been reaped it is an error.
    Status kill();

    // The child's process id while it runs, else -1.
    pid_t pid() const;

  private:
    enum class State { notStarted, running, finished, neverStarted, cancelled };

    const std::string path_;
    const std::vector<std::string> args_;
    mutable std::mutex mutex_;  // guards the fields below; the UI thread and the task share them
    State state_ = State::notStarted;
    pid_t pid_ = -1;
    int pidfd_ = -1;  // -1 where the kernel has no pidfd
};

// Starts one detached background task that runs the command to its end.
void runInBackground(std::shared_ptr<ClientCommand> command);

}  // namespace vantomel
