#pragma once
// The window's side of watching the server: follows the client that the
// window holds, and hands what the server says of it to the view.

#include <functional>

#include "settings/app_state.h"
#include "status/client_status.h"
#include "status/status_channel.h"

namespace vantomel {

// `wake` is called from the network thread when what it shows changes.
void wakeOnServerStatus(std::function<void()> wake);

// Once per frame, on the UI thread: starts watching the server of the client
// held in clientCmd, from the settings it was started with, and stops
// watching when it is no longer held. Never waits on the network.
void followClient(const AppState& state);

// What the server last said of the client held.
ClientStatus serverStatus();

// The volume and mute to show, and the user's change of them: sent to the
// server, at most one request every 50 ms and always the last. While
// `held` (the slider is being dragged) the user's own value shows, whatever
// the server says meanwhile.
Volume shownVolume();
void setClientVolume(Volume wanted, bool held);

}  // namespace vantomel
