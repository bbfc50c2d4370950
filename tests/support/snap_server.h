#pragma once
// Debian's snapserver on loopback, on ports of its own so that a server the
// machine runs cannot stand in for it, and its JSON-RPC control port asked
// which clients are connected. Killed with the test, whatever happens.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class SnapServer {
  public:
    // Starts the server and waits until its control port answers. On every
    // address, its stream port is reachable where it announces itself. On
    // the default ports (1704, 1705, 1780) in a network of the test's own.
    // `controlPort` in place of 1705 with the default ports. `moreStreams`:
    // pipe streams after "default", in that order, each its name and any
    // more of its query ("radio&controlscript=/path").
    explicit SnapServer(bool everyAddress = false, bool defaultPorts = false,
                        int controlPort = 1705, const std::vector<std::string>& moreStreams = {});
    bool ok() const { return ok_; }

    // Kills it, as a crash or a power cut would, and starts it again;
    // start() waits for its control port.
    void stop();
    bool start();

    int streamPort() const { return streamPort_; }
    int controlPort() const { return controlPort_; }
    int httpPort() const { return httpPort_; }
    // The pipe its one stream, "default", reads from.
    std::string pipePath() const { return dir_ / "fifo"; }
    // One JSON-RPC request on a connection of its own: the reply line, or
    // empty when none came within 5 s.
    std::string request(const std::string& json) const;
    // A client's config as Server.GetStatus gives it (its "config" object
    // serialised), or empty while the server does not list it.
    std::string clientConfig(const std::string& hostID) const;
    // Server.GetStatus: whether the client of this hostID is connected;
    // nullopt while the server does not list it (or does not answer).
    std::optional<bool> clientConnected(const std::string& hostID) const;
    // The id of the client's group and its stream, empty while the server
    // does not list it.
    std::pair<std::string, std::string> groupOf(const std::string& hostID) const;
    std::string log() const { return readFile(dir_ / "server.log"); }

  private:
    TempDir dir_;
    int streamPort_ = 0, controlPort_ = 0, httpPort_ = 0;
    std::unique_ptr<Process> process_;
    bool ok_ = false;
};

// A HOME for a real client, whose ~/.asoundrc makes `-s pipe` find a device:
// a null one, which takes the audio and plays nothing.
void writeClientHome(const std::string& home);

}  // namespace vantomel::testing
