#include "autostart/autostart_switch.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "autostart/autostart_entry.h"
#include "core/log.h"
#include "core/thread_start.h"
#include "settings/config_dir.h"

namespace vantomel {
namespace {

struct Switch {
    std::mutex mutex;  // guards the fields below
    std::condition_variable done;
    std::string file;            // the settings file, found at the first call
    std::optional<bool> shown;   // what the toggle shows
    std::optional<bool> wanted;  // asked for, not yet taken by the writer
    bool writing = false;
};

// Never freed: the writer may still run as the process exits.
Switch& theSwitch() {
    static auto* s = new Switch;
    return *s;
}

void writeWanted() {
    Switch& s = theSwitch();
    std::unique_lock lock(s.mutex);
    while (s.wanted) {
        const bool on = *s.wanted;
        const std::string file = s.file;
        s.wanted.reset();
        lock.unlock();
        const Status written = setStartAtLogin(file, on);
        if (!written.ok()) logLine("error saving the autostart entry: " + written.error().message);
        const bool found = written.ok() ? on : startsAtLogin(file);
        lock.lock();
        if (!s.wanted) s.shown = found;
    }
    s.writing = false;
    s.done.notify_all();
}

// The settings file and its entry, read at the first call; under the lock.
void readOnce(Switch& s) {
    if (s.shown) return;
    Expected<std::string> file = configFilePath();
    s.file = file ? file.value() : "";
    s.shown = !s.file.empty() && startsAtLogin(s.file);
}

}  // namespace

bool startAtLoginShown() {
    Switch& s = theSwitch();
    std::lock_guard lock(s.mutex);
    readOnce(s);
    return *s.shown;
}

void setStartAtLoginSoon(bool on) {
    Switch& s = theSwitch();
    std::lock_guard lock(s.mutex);
    readOnce(s);
    if (s.file.empty()) {
        logLine("error saving the autostart entry: no settings file to start at login with");
        s.shown = false;
        return;
    }
    s.shown = on;
    s.wanted = on;
    if (s.writing) return;
    s.writing = true;
    if (Status started = startDetachedThread(writeWanted); !started.ok()) {
        s.writing = false;
        s.wanted.reset();
        logLine("error saving the autostart entry: " + started.error().message);
    }
}

void finishStartAtLogin() {
    Switch& s = theSwitch();
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return !s.writing; });
}

}  // namespace vantomel
