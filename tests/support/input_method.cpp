#include "support/input_method.h"

#include <filesystem>
#include <regex>

namespace vantomel::testing {
namespace {

const char* const engine = "m17n:t:latn-post";

// A session bus that activates nothing: the ibus portal and the screen
// reader's bus would otherwise start on demand and outlive the test.
std::string busConfig(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// The address ibus-daemon writes for its clients, or empty.
std::string ibusAddress(const std::string& configHome) {
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(configHome + "/ibus/bus", ec)) {
        std::smatch m;
        const std::string text = readFile(file.path().string());
        if (std::regex_search(text, m, std::regex("(^|\n)IBUS_ADDRESS=([^\n]+)"))) return m[2];
    }
    return "";
}

}  // namespace

std::optional<std::string> InputMethod::missing() {
    for (const char* tool : {"ibus-daemon", "ibus", "dbus-daemon", "dbus-monitor", "dbus-send"}) {
        if (runCommand(std::string("command -v ") + tool + " >/dev/null").status != 0) {
            return std::string(tool) + " is not installed";
        }
    }
    if (!std::filesystem::exists("/usr/share/ibus/component/m17n.xml")) {
        return std::string("ibus-m17n is not installed");
    }
    return std::nullopt;
}

InputMethod::InputMethod(const XServer& x) : display_(x.display()) {
    const std::string socket = dir_ / "bus";
    writeFile(dir_ / "bus.conf", busConfig(socket));
    busAddress_ = "unix:path=" + socket;
    Process::Options quiet;
    quiet.stderrPath = dir_ / "bus.log";
    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + dir_ / "bus.conf", "--nofork"},
        quiet);
    auto busAnswers = [&] {
        return runCommand("dbus-send --bus=" + busAddress_ +
                          " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                          "org.freedesktop.DBus.GetId >/dev/null 2>&1")
                   .status == 0;
    };
    if (!waitFor(busAnswers, 15)) {
        failure_ = "the session bus never answered: " + readFile(dir_ / "bus.log");
        return;
    }

    // No panel, emoji picker or settings store: the daemon and the engine alone.
    Process::Options options;
    options.env = env();
    options.env["GSETTINGS_BACKEND"] = "memory";
    options.env["XDG_CACHE_HOME"] = dir_ / "cache";
    options.stderrPath = dir_ / "ibus.log";
    daemon_ = std::make_unique<Process>(
        std::vector<std::string>{"ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                                 "--config=disable"},
        options);
    std::string address;
    if (!waitFor([&] { return !(address = ibusAddress(dir_ / "config")).empty(); }, 30)) {
        failure_ = "ibus-daemon wrote no address: " + readFile(dir_ / "ibus.log");
        return;
    }
    // `ibus engine NAME` exits 1 even when it switched (it then fails to
    // set an XKB layout), so the engine is asked for until it is the one.
    const std::string ibus =
        "DISPLAY=" + display_ + " XDG_CONFIG_HOME=" + dir_ / "config" + " ibus engine";
    auto engineSet = [&] {
        runCommand(ibus + " " + engine + " >/dev/null 2>&1");
        return runCommand(ibus + " 2>/dev/null").out == std::string(engine) + "\n";
    };
    if (!waitFor(engineSet, 30)) {
        failure_ = std::string("ibus never took the engine ") + engine + ": " +
                   readFile(dir_ / "ibus.log");
        return;
    }

    // ibus has no command that tells where a client's caret is, but its bus
    // lets a listener see the calls that say so.
    Process::Options listen;
    listen.stdoutPath = dir_ / "carets";
    listen.stderrPath = dir_ / "monitor.log";
    monitor_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-monitor", "--address", address,
                                 "type='method_call',interface='org.freedesktop.IBus."
                                 "InputContext',member='SetCursorLocation'"},
        listen);
}

EnvChanges InputMethod::env() const {
    return {
        {"DISPLAY", display_},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
        // Where ibus-daemon writes its address and SDL looks for it.
        {"XDG_CONFIG_HOME", dir_ / "config"},
        {"XMODIFIERS", "@im=ibus"},
        {"SDL_IM_MODULE", std::nullopt},
        // SDL 2.26 would take an address here for the name of a file.
        {"IBUS_ADDRESS", std::nullopt},
    };
}

std::optional<Rect> InputMethod::lastCaret() const {
    const std::string calls = readFile(dir_ / "carets");
    const size_t last = calls.rfind("member=SetCursorLocation");
    if (last == std::string::npos) return std::nullopt;
    std::regex int32("int32 (-?[0-9]+)");
    std::vector<int> values;
    const std::string tail = calls.substr(last);
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), int32);
         it != std::sregex_iterator() && values.size() < 4; ++it) {
        values.push_back(std::stoi((*it)[1]));
    }
    if (values.size() < 4) return std::nullopt;
    return Rect{values[0], values[1], values[2], values[3]};
}

}  // namespace vantomel::testing
