#pragma once
// Which sound server the user's session runs, told from the sockets it
// listens on, without linking either server's library.

#include <string>

namespace vantomel {

enum class SoundServer {
    none,        // ALSA alone: its default device is the card itself
    pulseAudio,  // PulseAudio's own daemon
    pipeWire,    // PipeWire, with or without pipewire-pulse beside it
};

// PipeWire where its pipewire-0 socket in XDG_RUNTIME_DIR takes a
// connection (pipewire-pulse's pulse/native beside it is PipeWire's too);
// else PulseAudio where pulse/native there does, or PULSE_SERVER names a
// server; else none. A socket file that refuses is a server that has gone.
SoundServer runningSoundServer();

// "PipeWire", "PulseAudio", or "" for none: names, never translated.
std::string soundServerName(SoundServer server);

}  // namespace vantomel
