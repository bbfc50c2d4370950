#pragma once
// The one hand-over between the window and the network thread, for as long
// as the program runs: which client to watch, what the server last said of
// it, and the volume the user asked for. Each side calls only its own half;
// every call is short and never waits on the network.
//
// Each new client to watch is a new generation: what the network thread
// still says of an earlier one is dropped here, so that a watch it has yet
// to wind down (a lookup no one can interrupt) never shows.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "cover/cover_image.h"
#include "status/client_status.h"

namespace vantomel {

class StatusChannel {
  public:
    // `wake` makes the window run a frame; `announced` lists the servers
    // found on the network, for their control ports and for an empty host
    // field. Both are called from the network thread.
    StatusChannel(std::function<void()> wake,
                  std::function<std::vector<AnnouncedServer>()> announced);

    // The window's half.
    // The client to watch from now on, or none; after an end, the network
    // thread's loop runs again.
    void watch(std::optional<StatusTarget> target);
    ClientStatus status() const;
    // The volume to show: the user's own while the slider is held, or while
    // a change of it is still on its way to the server; the server's otherwise.
    Volume shownVolume() const;
    // The slider's value each frame: a value that differs from the one shown
    // is asked of the server.
    void setVolume(Volume wanted, bool held);
    // The user chose a stream for the client's group.
    void chooseStream(std::string streamId);
    // The user pressed one of the player's buttons.
    void control(PlayerCommand command);
    // The cover of what plays, fitted into the square the window shows it
    // in; null while there is none.
    std::shared_ptr<const CoverPixels> cover() const;
    // That square's side in pixels, each frame: another side has the
    // cover decoded again for it.
    void setCoverSide(int pixels);
    // The program ends: the network thread's loop ends soon after, until
    // the next watch.
    void end();

    // The network thread's half.
    struct Watched {
        unsigned generation = 0;
        std::optional<StatusTarget> target;
    };
    Watched watched() const;
    bool ended() const;
    std::vector<AnnouncedServer> announced() const;
    // Shows `now` for `generation`, waking the window when it differs from
    // what it showed.
    void publish(unsigned generation, const ClientStatus& now);
    // The change the user asked for since the last take, if any, and its number.
    std::optional<std::pair<Volume, unsigned>> takeVolume(unsigned generation);
    // The stream the user chose since the last take, if any: only the last
    // choice is sent.
    std::optional<std::string> takeStreamWish(unsigned generation);
    // The player's buttons pressed since the last take, in order.
    std::vector<PlayerCommand> takeCommands(unsigned generation);
    int coverSide() const;
    // Shows `cover` (null: none) for `generation`, waking the window.
    void publishCover(unsigned generation, std::shared_ptr<const CoverPixels> cover);
    // The server has answered, or will never answer, change `number` and
    // those before it: once it is the last asked, the server's volume shows.
    void volumeSettled(unsigned generation, unsigned number);
    // Sets the waker of the network thread's loop, which the window's half
    // calls under the lock after each call that asks something of it; it
    // must not wait. Cleared before the loop goes.
    void setWaker(std::function<void()> waker);

  private:
    void poke();  // under the lock

    const std::function<void()> wake_;
    const std::function<std::vector<AnnouncedServer>()> announced_;
    mutable std::mutex mutex_;  // guards the fields below
    Watched watched_;
    ClientStatus status_;
    // The user's volume: the value last asked, its number, how many the
    // network thread has taken and the server settled, and the value the
    // slider is held at.
    Volume wanted_;
    unsigned asked_ = 0, taken_ = 0, settled_ = 0;
    std::optional<Volume> heldAt_;
    std::optional<std::string> streamWish_;  // the id of the stream chosen
    std::vector<PlayerCommand> commands_;
    std::shared_ptr<const CoverPixels> cover_;
    int coverSide_ = 64;
    bool ended_ = false;
    std::function<void()> waker_;
};

}  // namespace vantomel
