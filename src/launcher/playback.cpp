#include "launcher/playback.h"

#include "core/shown_text.h"
#include "core/translation.h"

namespace vantomel {

std::string playbackText(const Playback& playback) {
    const std::string server = soundServerName(playback.server);
    const bool alone = playback.server == SoundServer::none;
    if (playback.device.soundcard == defaultDeviceName) {
        if (alone) return tr("Plays on ALSA's default device (no sound server)");
        // TRANSLATORS: %s is a sound server's name: PipeWire or PulseAudio.
        return trFormat("Plays on ALSA's default device (%s)", server);
    }
    if (playback.device.device.empty()) {
        if (alone) return tr("Plays on a device named like \"pipe\" (no sound server)");
        // TRANSLATORS: %s is a sound server's name: PipeWire or PulseAudio.
        return trFormat("Plays on a device named like \"pipe\" (%s)", server);
    }
    // A device's name is the client's output, and ALSA's configuration's:
    // outside input like any other.
    const std::string device = shownText(playback.device.device);
    // TRANSLATORS: %s is an ALSA device's name, such as pipewire.
    if (alone) return trFormat("Plays on %s (no sound server)", device);
    // TRANSLATORS: an ALSA device's name, such as pipewire, then a sound
    // server's name: PipeWire or PulseAudio.
    return trFormat("Plays on %s (%s)", device, server);
}

std::string endAdvice(const ClientEnd& end, const Playback& playback) {
    if (!mayHaveFailed(end)) return "";
    const bool pipeWire = playback.server == SoundServer::pipeWire;
    if (end.pipeDeviceFound == false && pipeWire) return pipeDeviceText();
    if (end.pipeDeviceFound == true && !pipeWire && playback.device.soundcard == pipeDeviceName)
        return tr("A device is named like \"pipe\", but PipeWire is not running");
    if (playback.server == SoundServer::none)
        return tr("The client could not open its device; no sound server is running");
    return "";
}

}  // namespace vantomel
