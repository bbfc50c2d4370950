#pragma once
// The one hand-over between the window and the network thread that watches
// the server: the status it last heard, and the volume the user last asked
// for. Each side calls only its own half; every call is short and never waits
// on the network.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "status/client_status.h"

namespace vantomel {

struct Volume {
    int percent = 0;
    bool muted = false;
    bool operator==(const Volume&) const = default;
};

class StatusChannel {
  public:
    // `wake` makes the window run a frame; `announced` lists the servers
    // found on the network, for their control ports and for an empty host
    // field. Both are called from the network thread.
    StatusChannel(StatusTarget target, std::function<void()> wake,
                  std::function<std::vector<AnnouncedServer>()> announced);

    // The window's half.
    ClientStatus status() const;
    // The volume to show: the user's own while a change of it is still on
    // its way to the server, the server's otherwise.
    Volume shownVolume() const;
    void setVolume(Volume wanted);
    // The window stops watching: the network thread ends soon after.
    void stop();

    // The network thread's half.
    const StatusTarget& target() const { return target_; }
    std::vector<AnnouncedServer> announced() const;
    // Shows `now`, waking the window when it differs from what it showed.
    void publish(const ClientStatus& now);
    // The change the user asked for since the last take, if any, and its number.
    std::optional<std::pair<Volume, unsigned>> takeVolume();
    // The server has answered the request that carried change `number`.
    void volumeSettled(unsigned number);
    bool stopping() const;
    // Called, on the window's side and under the lock, after setVolume and
    // stop, to poke the network thread's loop; it must not wait. Set before
    // the loop runs, and cleared before it goes.
    void onRequest(std::function<void()> poke);

  private:
    const StatusTarget target_;
    const std::function<void()> wake_;
    const std::function<std::vector<AnnouncedServer>()> announced_;
    mutable std::mutex mutex_;  // guards the fields below
    ClientStatus status_;
    Volume wanted_;
    unsigned asked_ = 0, taken_ = 0, settled_ = 0;
    bool stopping_ = false;
    std::function<void()> poke_;
};

}  // namespace vantomel
