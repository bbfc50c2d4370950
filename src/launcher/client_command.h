#pragma once
// One run of the client: its program, its arguments and, once the background
// task has started it, the child process.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "launcher/child_spawn.h"

namespace vantomel {

// The arguments to start the client with, or why none will do.
using ClientArgs = Expected<std::vector<std::string>>;

class ClientCommand {
  public:
    // A command whose arguments are known at Start.
    ClientCommand(std::string path, std::vector<std::string> args);
    // A command whose arguments the background task asks `decide` for, and
    // logs, before it starts the child; `decide` may wait.
    ClientCommand(std::string path, std::function<ClientArgs()> decide);
    ~ClientCommand();
    ClientCommand(const ClientCommand&) = delete;
    ClientCommand& operator=(const ClientCommand&) = delete;

    const std::string& path() const { return path_; }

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

    // Starts the child under the lock; false if it is not to run or failed to.
    bool start(const ClientArgs& args, SpawnedChild& started);

    const std::string path_;
    const std::function<ClientArgs()> decide_;
    const bool logsArgs_;       // arguments known at Start were logged there
    mutable std::mutex mutex_;  // guards the fields below; the UI thread and the task share them
    State state_ = State::notStarted;
    SpawnedChild child_;
};

// Starts one detached background task that runs the command to its end.
void runInBackground(std::shared_ptr<ClientCommand> command);

}  // namespace vantomel
