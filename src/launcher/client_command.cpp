#include "launcher/client_command.h"

#include <csignal>
#include <cstring>

#include "core/log.h"
#include "core/system_error.h"
#include "core/text_format.h"

namespace vantomel {

ClientCommand::ClientCommand(ClientStart start)
    : start_(std::move(start)), playback_(start_.playback) {}

std::shared_ptr<ClientCommand> ClientCommand::adopt(ChildProcess running, std::string path,
                                                    std::function<void()> onChange) {
    auto command = std::make_shared<ClientCommand>(
        ClientStart{std::move(path), {}, {}, std::move(onChange), {}});
    command->adopted_ = true;
    command->state_ = State::running;
    command->child_ = std::move(running);
    return command;
}

pid_t ClientCommand::pid() const {
    std::lock_guard lock(mutex_);
    return state_ == State::running ? child_->pid() : -1;
}

bool ClientCommand::refused() const {
    std::lock_guard lock(mutex_);
    return state_ == State::refused;
}

bool ClientCommand::decide() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::notStarted) return state_ == State::decided;
    }
    // Outside the lock: deciding may wait, and Stop must not wait with it.
    ClientArgs args = start_.decide();
    std::lock_guard lock(mutex_);
    if (state_ != State::notStarted) return false;
    if (!args) {
        logStartFailure(args.error().message);
        state_ = State::refused;
        return false;
    }
    logLine(start_.path + " " + listForm(args.value()));
    args_ = std::move(args.value());
    state_ = State::decided;
    return true;
}

void ClientCommand::reportChange() const {
    if (start_.onChange) start_.onChange();
}

bool ClientCommand::launch() {
    // Spawning under the lock means a Stop either comes first, and the
    // child never starts, or comes after, and finds it to kill.
    std::lock_guard lock(mutex_);
    if (state_ != State::decided) return false;
    auto spawned = ChildProcess::spawn({start_.path, args_, ChildOutput::discard, start_.env});
    if (!spawned) {
        // The label keeps reading "Running" until Stop, as for a client that
        // ended by itself; the log line is the only word of it.
        logStartFailure(spawned.error().message);
        state_ = State::neverStarted;
        return false;
    }
    child_ = std::move(spawned.value());
    state_ = State::running;
    return true;
}

// child_ is set by launch() on the worker, or by adopt() before the worker
// is handed the command, and reset by nothing, so the worker reads it
// without the lock; the process's state changes under it.
int ClientCommand::pidfd() const {
    return child_ ? child_->pidfd() : -1;
}

bool ClientCommand::exited() {
    std::lock_guard lock(mutex_);
    return !child_ || child_->exited();
}

bool ClientCommand::reap() {
    // What the end is told against: the sound server that runs now.
    const SoundServer server = runningSoundServer();
    // Under the lock, so that Stop never signals a process id that has been
    // handed back to the system.
    std::lock_guard lock(mutex_);
    if (!child_) return false;
    const int status = child_->reap();
    if (state_ == State::running) state_ = State::finished;
    end_ =
        child_->ours() ? clientEndOf(status) : ClientEnd{ClientEnd::How::unknown, 0, std::nullopt};
    // Known at Start where its devices had been read.
    end_->pipeDeviceFound = playback_.device.pipeListed;
    playback_.server = server;
    return !stopped_;
}

std::optional<ClientEnd> ClientCommand::ended() const {
    std::lock_guard lock(mutex_);
    return end_;
}

void ClientCommand::setPipeDeviceFound(bool found) {
    std::lock_guard lock(mutex_);
    if (end_) end_->pipeDeviceFound = found;
}

Playback ClientCommand::playback() const {
    std::lock_guard lock(mutex_);
    return playback_;
}

Status ClientCommand::kill() {
    std::lock_guard lock(mutex_);
    switch (state_) {
        case State::notStarted:
        case State::decided: state_ = State::cancelled; return {};
        case State::cancelled: return {};
        case State::neverStarted:
        case State::refused: return Error{"process was never started"};
        case State::finished: return Error{"process already finished"};
        case State::running:
            if (int err = child_->signal(SIGKILL)) {
                return Error{err == ESRCH ? "process already finished" : errorText(err)};
            }
            stopped_ = true;
            return {};
    }
    return {};
}

void logStartFailure(const std::string& reason) {
    logLine("error starting snapclient: " + reason);
}

}  // namespace vantomel
