#pragma once
// One run of the client: its program, its arguments and, once the launcher's
// worker has started it, the child process.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "launcher/child_process.h"
#include "launcher/client_end.h"
#include "launcher/playback.h"

namespace vantomel {

// The arguments to start the client with, or why none will do.
using ClientArgs = Expected<std::vector<std::string>>;

struct ClientStart {
    std::string path;
    // The arguments; asked for once the client's version is in (or due).
    std::function<ClientArgs()> decide;
    // "NAME=value" entries over our environment: the client's mark.
    std::vector<std::string> env;
    // Called on the worker once `decide` has refused there, once the client
    // has ended by itself, and once more is known of that end.
    std::function<void()> onChange;
    // Where it plays, as the arguments say and as was known at Start.
    Playback playback;
};

class ClientCommand {
  public:
    explicit ClientCommand(ClientStart start);
    ClientCommand(const ClientCommand&) = delete;
    ClientCommand& operator=(const ClientCommand&) = delete;

    // A client already running that another window started; `path` is the
    // snapclient to ask about its end.
    static std::shared_ptr<ClientCommand> adopt(ChildProcess running, std::string path,
                                                std::function<void()> onChange);

    // Decides the arguments and logs the command line, or the refusal; false
    // if refused or stopped first. Done once: at Start when the version is
    // known, else on the worker once it is.
    bool decide();

    // Tells the window of a refusal, or of an end, found on the worker.
    void reportChange() const;

    // Starts the decided client; false if it is not to run (stopped first)
    // or failed to start, which is logged. On the worker.
    bool launch();

    // For the worker, which alone starts and reaps the child: the pidfd to
    // wait on (-1 where there is none), whether it has exited, and its
    // reaping, which keeps how it ended; true if it ended by itself, not by Stop.
    int pidfd() const;
    bool exited();
    bool reap();

    // The snapclient it runs.
    const std::string& path() const { return start_.path; }

    // Whether another window started it.
    bool adopted() const { return adopted_; }

    // How it ended, once the worker has reaped it; nullopt while it runs, and
    // for one that never ran. For any thread.
    std::optional<ClientEnd> ended() const;

    // What the worker found out about the "pipe" device after the end.
    void setPipeDeviceFound(bool found);

    // Where it plays; after its end, with the sound server that runs then.
    // For any thread.
    Playback playback() const;

    // Sends SIGKILL to the client. Before the child exists this makes sure it
    // never starts; after it has ended it is an error.
    Status kill();

    // The client's process id while it runs, else -1.
    pid_t pid() const;

    // Whether its arguments were refused: it never ran and never will.
    bool refused() const;

  private:
    enum class State { notStarted, decided, running, finished, neverStarted, refused, cancelled };

    const ClientStart start_;
    bool adopted_ = false;      // set before it is shared, and never again
    mutable std::mutex mutex_;  // guards the fields below; the UI thread and the worker share them
    State state_ = State::notStarted;
    std::vector<std::string> args_;  // once decided
    std::optional<ChildProcess> child_;
    bool stopped_ = false;  // killed by Stop
    std::optional<ClientEnd> end_;
    Playback playback_;
};

// "error starting snapclient: %s", the one line a failed start gets.
void logStartFailure(const std::string& reason);

}  // namespace vantomel
