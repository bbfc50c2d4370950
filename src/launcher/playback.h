#pragma once
// Where a client plays, and what the window says of it: the device it was
// given and the sound server behind ALSA.

#include <string>

#include "launcher/client_end.h"
#include "launcher/device_list.h"
#include "sound/sound_server.h"

namespace vantomel {

struct Playback {
    DeviceChoice device;
    SoundServer server = SoundServer::none;
    bool operator==(const Playback&) const = default;
};

// The status line while the client runs: "Plays on pipewire (PipeWire)",
// "Plays on ALSA's default device (PulseAudio)", and so on.
std::string playbackText(const Playback& playback);

// For a client that ended and may have failed, what is known to be wrong
// with where it played, as one line; empty where nothing is:
// - no device is named like "pipe" while PipeWire runs: pipewire-alsa would
//   give one;
// - "pipe" was given and names a device, but PipeWire does not run;
// - no sound server runs: the client could not open its device.
std::string endAdvice(const ClientEnd& end, const Playback& playback);

}  // namespace vantomel
