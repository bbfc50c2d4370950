/*
 * Sets up the sound side of a desktop and measures what comes out of it. AlsaConfig covers ALSA's
 * drop-in directory, a PulseAudio or PipeWire process supplies the sink "snaptest", and feedTone()
 * sends a sine into the snapserver's pipe. The server's record() writes what reaches the sink to a
 * file, and Recording reads the tail of that file while it grows, skipping the bytes
 * recordingHeader() gives. XDG_RUNTIME_DIR must be set before a server is started, and for
 * PipeWire HOME too, since sockets and configuration are placed under them.
 */
#include "support/sound_desktop.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace vantomel::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* confDir = "/etc/alsa/conf.d";
constexpr const char* sharedConf = "/usr/share/alsa/alsa.conf.d";
// The rate and the tone are also written out as text in the servers' sink settings, the recorders'
// arguments and feedTone(); all of them must change together, or toneLevel() listens at the wrong
// frequency.
constexpr int sampleRate = 48000;
constexpr double toneHz = 440;

// An unset variable reads as an empty string.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Connects rather than looking for the file, since a socket's file can exist with nobody listening
// behind it.
bool accepts(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path, so a path of exactly its size is
    // already too long for the strcpy() below.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// pipewire-alsa's files: the system's where it is installed, else the copy
// that `scripts/install-deps test` unpacked.
struct PipewireAlsa {
    fs::path confs;           // 50-pipewire.conf and 99-pipewire-default.conf
    std::string pluginsConf;  // pcm_type/ctl_type naming the copy's plug-ins
};

// The installed package wins and needs no plug-in lines, as ALSA finds its own plug-ins. The
// unpacked copy counts only if its configuration and both libraries are there; otherwise the
// result is nullopt and AlsaConfig reports it.
std::optional<PipewireAlsa> pipewireAlsa() {
    if (fs::exists(fs::path(sharedConf) / "50-pipewire.conf")) return PipewireAlsa{sharedConf, ""};
    const fs::path copy = PIPEWIRE_ALSA_COPY;
    const fs::path confs = copy / "usr/share/alsa/alsa.conf.d";
    if (!fs::exists(confs / "50-pipewire.conf")) return std::nullopt;
    std::string plugins;
    for (const char* kind : {"pcm", "ctl"}) {
        const fs::path lib = copy / "usr/lib/x86_64-linux-gnu/alsa-lib" /
                             (std::string("libasound_module_") + kind + "_pipewire.so");
        if (!fs::exists(lib)) return std::nullopt;
        // For "pcm" this is a line pcm_type.pipewire { lib "..." } with the full path of
        // libasound_module_pcm_pipewire.so, because the copy lies outside the directory ALSA
        // searches.
        plugins += std::string(kind) + "_type.pipewire { lib \"" + lib.string() + "\" }\n";
    }
    return PipewireAlsa{confs, plugins};
}

// The constructor waits until the server is usable, and running_ keeps the outcome for error().
class PulseAudio : public SoundServerProcess {
  public:
    explicit PulseAudio(const fs::path& dir) : log_(dir / "pulseaudio.log") {
        Process::Options options;
        options.stderrPath = log_;
        // With -n no default script is loaded, so the two -L modules are the whole setup. Staying
        // in the foreground keeps the server the process that is owned here, and an idle time of
        // -1 stops it from exiting while no client is connected.
        process_ = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "--daemonize=no",
                                     "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--log-target=stderr", "-L", "module-native-protocol-unix",
                                     "-L", "module-null-sink sink_name=snaptest rate=48000"},
            options);
        const std::string socket = variable("XDG_RUNTIME_DIR") + "/pulse/native";
        running_ = waitFor(
            [&] {
                // Cheapest check first: the process lives, its socket accepts, and only then is
                // pactl run to see that the sink has been loaded.
                return process_->running() && accepts(socket) &&
                       runCommand("pactl list short sinks 2>/dev/null").out.find("snaptest") !=
                           std::string::npos;
            },
            30);
    }
    std::string error() const override {
        return running_ ? "" : "PulseAudio did not start:\n" + readFile(log_);
    }
    std::unique_ptr<Process> record(const std::string& path) const override {
        Process::Options options;
        options.stdoutPath = path;
        // PulseAudio gives each sink a monitor source named after it, and recording that yields
        // what was played. Raw samples go to standard output, so the file starts with the first
        // sample and the header is 0 bytes.
        return std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/parec", "-d", "snaptest.monitor", "--raw",
                                     "--format=s16le", "--rate=48000", "--channels=1"},
            options);
    }
    std::size_t recordingHeader() const override { return 0; }

  private:
    std::string log_;
    std::unique_ptr<Process> process_;
    bool running_ = false;
};

// Brings up three processes in turn, each needing the one before: the bus, PipeWire, then
// WirePlumber. If a wait runs out, the constructor returns with running_ false and error() gives
// the logs.
class PipeWire : public SoundServerProcess {
  public:
    explicit PipeWire(const fs::path& dir) : dir_(dir) {
        const std::string runtime = variable("XDG_RUNTIME_DIR");
        // WirePlumber needs a session bus; this one is the test's alone.
        const std::string bus = "unix:path=" + runtime + "/bus";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        bus_ = start(
            {"/usr/bin/dbus-daemon", "--session", "--address=" + bus, "--nofork", "--nopidfile"},
            "dbus.log");
        // The bus has to accept connections before WirePlumber starts, as it connects to it on the
        // way up.
        if (!waitFor([&] { return accepts(runtime + "/bus"); }, 30)) return;

        // The null sink, driven by PipeWire's own dummy driver.
        const fs::path conf = variable("HOME") + "/.config/pipewire/pipewire.conf.d";
        fs::create_directories(conf);
        // PipeWire reads its configuration when it starts, so this file must be there before the
        // process is.
        writeFile(conf / "null-sink.conf",
                  "context.objects = [\n"
                  "  { factory = adapter\n"
                  "    args = {\n"
                  "      factory.name = support.null-audio-sink\n"
                  "      node.name = snaptest\n"
                  "      media.class = Audio/Sink\n"
                  "      audio.position = [ FL FR ]\n"
                  "      audio.rate = 48000\n"
                  "      object.linger = true\n"
                  "    }\n"
                  "  }\n"
                  "]\n");
        // No Bluetooth here: its monitor's logind watch would end WirePlumber
        // in a namespace whose /run has no systemd.
        const fs::path bluetooth = variable("HOME") + "/.config/wireplumber/bluetooth.lua.d";
        fs::create_directories(bluetooth);
        // Likewise written before WirePlumber starts, since it loads its scripts then.
        writeFile(bluetooth / "51-no-bluetooth.lua", "bluez_monitor.enabled = false\n");
        pipewire_ = start({"/usr/bin/pipewire"}, "pipewire.log");
        if (!waitFor([&] { return accepts(runtime + "/pipewire-0"); }, 30)) return;
        wireplumber_ = start({"/usr/bin/wireplumber"}, "wireplumber.log");
        // Ready once WirePlumber has made the sink the default, which it
        // links new streams to.
        running_ = waitFor(
            [&] {
                return wireplumber_->running() &&
                       runCommand("wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null")
                               .out.find("node.name = \"snaptest\"") != std::string::npos;
            },
            30);
    }
    std::string error() const override {
        if (running_) return "";
        std::string logs;
        // A process that was never reached has no log file, and readFile() gives an empty string
        // for it.
        for (const char* log : {"dbus.log", "pipewire.log", "wireplumber.log"})
            logs += std::string("--- ") + log + ":\n" + readFile(dir_ / log);
        return "PipeWire did not start:\n" + logs;
    }
    std::unique_ptr<Process> record(const std::string& path) const override {
        // stream.capture.sink=true makes the target a sink, whose output is captured; without it
        // pw-record would look for a source such as a microphone.
        return std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/pw-record", "--target", "snaptest", "-P",
                                     "stream.capture.sink=true", "--rate", "48000", "--channels",
                                     "1", "--format", "s16", path},
            Process::Options{});
    }
    // pw-record writes a plain WAV header.
    std::size_t recordingHeader() const override { return 44; }

  private:
    // Both output streams go into one log under `dir_`, which error() reads back by the same name.
    std::unique_ptr<Process> start(std::vector<std::string> argv, const std::string& log) {
        Process::Options options;
        options.stderrPath = dir_ / log;
        options.stdoutPath = dir_ / log;
        return std::make_unique<Process>(std::move(argv), options);
    }

    fs::path dir_;
    std::unique_ptr<Process> bus_, pipewire_, wireplumber_;  // stopped in reverse
    bool running_ = false;
};

}  // namespace

// Mounts an empty tmpfs over the directory and links in the files of the chosen desktop. The real
// files are hidden, not changed, and programs see the new set only if they share this mount
// namespace.
AlsaConfig::AlsaConfig(AlsaSetup setup) {
    if (::mount("tmpfs", confDir, "tmpfs", 0, "mode=0755") != 0) {
        // mounted_ stays false here, so the destructor does not unmount something this object
        // never mounted.
        error_ = std::string("cannot cover ") + confDir + ": " + std::strerror(errno);
        return;
    }
    mounted_ = true;
    auto link = [&](const fs::path& target, const std::string& name) {
        std::error_code ec;
        fs::create_symlink(target, fs::path(confDir) / name, ec);
        // A symlink can be made to a target that does not exist, so the target is checked as well
        // as the error code.
        if (!fs::exists(target) || ec) error_ = "missing " + target.string();
    };
    switch (setup) {
        case AlsaSetup::plain: break;
        case AlsaSetup::pulseAudio:
            link(fs::path(sharedConf) / "50-pulseaudio.conf", "50-pulseaudio.conf");
            // ALSA reads the directory in order of name, so the prefix 99 puts this file after the
            // device definitions in the 50 one.
            link(fs::path(sharedConf) / "pulse.conf", "99-pulse.conf");
            break;
        case AlsaSetup::pipeWire: {
            std::optional<PipewireAlsa> files = pipewireAlsa();
            if (!files) {
                error_ =
                    "pipewire-alsa is neither installed nor unpacked (scripts/install-deps test)";
                break;
            }
            // Empty when the package is installed. For the copy, 49 sorts before 50, so the
            // plug-in types are known before the files that use them.
            if (!files->pluginsConf.empty())
                writeFile(std::string(confDir) + "/49-pipewire-plugins.conf", files->pluginsConf);
            link(files->confs / "50-pipewire.conf", "50-pipewire.conf");
            link(files->confs / "99-pipewire-default.conf", "99-pipewire-default.conf");
            break;
        }
    }
}

AlsaConfig::~AlsaConfig() {
    // MNT_DETACH takes the mount out of view at once, even if a process still has a file in it
    // open.
    if (mounted_) ::umount2(confDir, MNT_DETACH);
}

// Returns when the server is ready or the wait has run out; the object comes back in both cases,
// so ask error() before using it.
std::unique_ptr<SoundServerProcess> startPulseAudio(const fs::path& dir) {
    return std::make_unique<PulseAudio>(dir);
}

std::unique_ptr<SoundServerProcess> startPipeWire(const fs::path& dir) {
    return std::make_unique<PipeWire>(dir);
}

// Works on a file that is still being written: it takes the size once and reads only samples that
// lie within it.
std::optional<double> Recording::toneLevel(double seconds) const {
    std::error_code ec;
    const auto size = static_cast<std::size_t>(fs::file_size(path_, ec));
    if (ec || size < header_ + from_) return std::nullopt;
    // The division drops the odd byte of a sample only half written.
    const std::size_t samples = (size - header_ - from_) / 2;
    const auto wanted = static_cast<std::size_t>(seconds * sampleRate);
    if (samples < wanted) return std::nullopt;

    std::ifstream in(path_, std::ios::binary);
    // With a 44-byte header, no mark and 96044 bytes there are 48000 samples; half a second wants
    // 24000, so reading starts at byte 44 + 24000 * 2 = 48044.
    in.seekg(static_cast<std::streamoff>(header_ + from_ + (samples - wanted) * 2));
    std::vector<std::int16_t> pcm(wanted);
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(wanted * 2));
    if (!in) return std::nullopt;

    // Goertzel over each 50 ms (22 whole periods of the tone): a sine of
    // amplitude A gives A, silence 0, and noise far less than its own level.
    // The loudest block counts, so that a gap the server left under load
    // (an underrun) does not read as a lower level.
    constexpr std::size_t block = sampleRate / 20;
    // A block is 2400 samples, so the bracket is 440 * 2400 / 48000 = 22 periods and omega about
    // 0.0576 radians a sample. A whole number of periods is what keeps the reading independent of
    // the phase at which a block starts.
    const double omega = 2 * M_PI * (toneHz * block / sampleRate) / static_cast<double>(block);
    const double coefficient = 2 * std::cos(omega);
    double loudest = 0;
    // Half a second gives ten blocks. A remainder shorter than a block is left out, so `seconds`
    // under 0.05 gives 0.
    for (std::size_t from = 0; from + block <= pcm.size(); from += block) {
        double previous = 0, beforePrevious = 0;
        for (std::size_t i = from; i < from + block; ++i) {
            // Dividing by 32768 brings 16-bit samples to full scale 1. Both filter values start
            // from zero in each block, so blocks do not influence one another.
            const double s = pcm[i] / 32768.0 + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = s;
        }
        const double power = previous * previous + beforePrevious * beforePrevious -
                             coefficient * previous * beforePrevious;
        // A sine of amplitude A gives a root of A * block / 2: for 0.5 that is 600, and 2 * 600 /
        // 2400 is 0.5 again. Rounding can push the power of near silence just below zero, where
        // sqrt() would give NaN, hence the inner max().
        loudest = std::max(loudest, 2 * std::sqrt(std::max(power, 0.0)) / block);
    }
    return loudest;
}

void Recording::mark() {
    std::error_code ec;
    const auto size = static_cast<std::size_t>(fs::file_size(path_, ec));
    // Rounded down to whole samples, so later reads stay aligned: 1047 bytes with a 44-byte header
    // give 1002, not 1003. Without a file or a full header the mark is 0, and all samples count.
    from_ = ec || size < header_ ? 0 : (size - header_) / 2 * 2;
}

// The pipe blocks sox when it is full, so the reading server sets the pace. A volume of 0.5 is the
// level toneLevel() should find if nothing on the way changes it.
std::unique_ptr<Process> feedTone(const std::string& fifo) {
    return std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/sox", "-V1",    "-n",   "-t",  "raw", "-r", "48000",
                                 "-e",           "signed", "-b",   "16",  "-c",  "2",  fifo,
                                 "synth",        "3600",   "sine", "440", "vol", "0.5"},
        Process::Options{});
}

}  // namespace vantomel::testing
