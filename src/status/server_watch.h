#pragma once
// The window's side of watching the server: told which client runs, it
// hands what the server says of it to the view. One network thread does
// the watching for as long as the program runs.

#include <functional>
#include <memory>
#include <string>

#include "core/uri.h"
#include "cover/cover_image.h"
#include "status/client_status.h"

namespace vantomel {

// `wake` is called from the network thread when what it shows changes.
void wakeOnServerStatus(std::function<void()> wake);

// On the UI thread, where a client starts (the server it was started with
// and its --hostID, its id on the server) or stops (null): the server of
// that client alone is watched from now on, told apart from the last by a
// generation of its own. The network thread is started at the first.
// Never waits on the network.
void followHeldClient(const Uri* server, const std::string& clientId);

// What the server last said of the client watched.
ClientStatus serverStatus();

// The volume and mute to show, and the user's change of them: sent to the
// server, at most one request every 50 ms and always the last. While
// `held` (the slider is being dragged) the user's own value shows, whatever
// the server says meanwhile.
Volume shownVolume();
void setClientVolume(Volume wanted, bool held);

// The user chose another of the server's streams for the client's group:
// asked of the server, and shown once the server has it.
void chooseServerStream(const std::string& streamId);

// One of the player's buttons, for the group's stream.
void controlPlayer(PlayerCommand command);

// The cover of what plays, decoded for a square of `coverSide` pixels
// (the window's last word on it, 64 at first); null while there is none.
std::shared_ptr<const CoverPixels> serverCover();
void setCoverSide(int pixels);

// At the end: the network thread lets go of what it does (a name being
// looked up among it) and is joined. A later watch starts it anew.
void endServerWatch();

}  // namespace vantomel
