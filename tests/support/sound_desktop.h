#pragma once
// A desktop's sound, for the tests that listen to what the client plays:
// ALSA configured as a desktop of each kind ships it, a real sound server
// (PulseAudio, or PipeWire with WirePlumber) with a null sink, a recording of
// what reaches that sink, and a 440 Hz tone fed into a snapserver's pipe.
// Everything runs in the test's own runtime directory; ALSA's configuration
// is swapped only inside the test's own mount namespace.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/process.h"

namespace vantomel::testing {

// What /etc/alsa/conf.d holds on each kind of desktop.
enum class AlsaSetup {
    plain,       // ALSA alone: no sound server's device or default
    pulseAudio,  // libasound2-plugins: "pulse", and "default" to PulseAudio while it runs
    pipeWire,    // pipewire-alsa: "pipewire", and "default" to PipeWire
};

// The system's /etc/alsa/conf.d covered, in this mount namespace, by a
// directory that holds what a desktop of that kind ships. pipewire-alsa's
// files come from the tests' unpacked copy where the package is not
// installed (it conflicts with pulseaudio). Uncovered at the end.
class AlsaConfig {
  public:
    explicit AlsaConfig(AlsaSetup setup);
    ~AlsaConfig();
    AlsaConfig(const AlsaConfig&) = delete;
    AlsaConfig& operator=(const AlsaConfig&) = delete;
    // Empty once in place, else why not.
    const std::string& error() const { return error_; }

  private:
    bool mounted_ = false;
    std::string error_;
};

// A sound server of the user's session with one null sink, "snaptest", the
// default. Its sockets are in XDG_RUNTIME_DIR, which the test has set.
class SoundServerProcess {
  public:
    virtual ~SoundServerProcess() = default;
    // Empty once it runs with its sink, else why not.
    virtual std::string error() const = 0;
    // Records what reaches the sink, mono, 16-bit, 48 kHz, into `path`.
    virtual std::unique_ptr<Process> record(const std::string& path) const = 0;
    // The bytes before the first sample in what record() writes.
    virtual std::size_t recordingHeader() const = 0;
};

// `pulseaudio -n` with the native protocol and the null sink; `dir` holds
// its log.
std::unique_ptr<SoundServerProcess> startPulseAudio(const std::filesystem::path& dir);
// A session bus, PipeWire with the null sink and WirePlumber on it; `dir`
// holds their configuration and logs. Sets DBUS_SESSION_BUS_ADDRESS.
std::unique_ptr<SoundServerProcess> startPipeWire(const std::filesystem::path& dir);

// What a recording holds: the level of the 440 Hz tone in its newest
// samples, full scale 1, told apart from noise by a Goertzel filter at that
// frequency, in the loudest 50 ms of them.
class Recording {
  public:
    Recording(std::string path, std::size_t header) : path_(std::move(path)), header_(header) {}
    // The tone's amplitude over the newest `seconds` of what has been
    // recorded since mark(); nullopt while less than that has come.
    std::optional<double> toneLevel(double seconds = 0.5) const;
    // From now on: what came before is not looked at.
    void mark();

  private:
    std::string path_;
    std::size_t header_;
    std::size_t from_ = 0;  // bytes of samples before the mark
};

// A 440 Hz sine at half of full scale, 48 kHz, 16-bit stereo, into the pipe
// at `fifo` (a snapserver's source), for an hour.
std::unique_ptr<Process> feedTone(const std::string& fifo);

}  // namespace vantomel::testing
