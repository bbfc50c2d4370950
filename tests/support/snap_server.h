#pragma once
// Debian's snapserver on loopback, on ports of its own so that a server the
// machine runs cannot stand in for it, and its JSON-RPC control port asked
// which clients are connected. Killed with the test, whatever happens.

#include <memory>
#include <optional>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class SnapServer {
  public:
    // Starts the server and waits until its control port answers. On every
    // address, its stream port is reachable where it announces itself.
    explicit SnapServer(bool everyAddress = false);
    bool ok() const { return ok_; }

    int streamPort() const { return streamPort_; }
    // Server.GetStatus: whether the client of this hostID is connected;
    // nullopt while the server does not list it (or does not answer).
    std::optional<bool> clientConnected(const std::string& hostID) const;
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
