/*
 * Finds the session's sound server by trying to connect to its Unix sockets, not by looking for
 * their files. runningSoundServer asks in a fixed order and the first match wins.
 */
#include "sound/sound_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantomel {
namespace {

// Whether something listens on the Unix socket at `path`. Never blocks: a
// server whose backlog is full is still there.
bool listening(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // errno is consulted only when connect fails, and before close can change it.
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answered;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

SoundServer runningSoundServer() {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && listening(runtime + "/pipewire-0")) return SoundServer::pipeWire;
    if (!runtime.empty() && listening(runtime + "/pulse/native")) return SoundServer::pulseAudio;
    // Only tested for being set, without a connection attempt, and reached even when
    // XDG_RUNTIME_DIR is empty.
    if (!variable("PULSE_SERVER").empty()) return SoundServer::pulseAudio;
    return SoundServer::none;
}

std::string soundServerName(SoundServer server) {
    switch (server) {
        case SoundServer::pulseAudio: return "PulseAudio";
        case SoundServer::pipeWire: return "PipeWire";
        case SoundServer::none: break;
    }
    return "";
}

}  // namespace vantomel
