#pragma once
// The Wayland compositors of the desktops people run, each nested in an
// Xvfb of its own: weston, GNOME's mutter, KDE's kwin_wayland and sway.

#include <memory>
#include <string>

#include "support/display.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

enum class Desktop { weston, mutter, kwin, sway };

const char* nameOf(Desktop desktop);

class Compositor {
  public:
    // One output of this size in pixels and, for weston (whole numbers) and
    // kwin (KDE's 1.25, 1.5...), this scale. Sway's X11 back end makes its
    // output 1024x768 whatever is asked.
    Compositor(const XServer& x, Desktop desktop, int width, int height, double scale = 1);
    // KWin with fcitx5 as its input method (KWin starts it and speaks
    // input-method-v1 to it), composing with m17n's latn-post ("e" then
    // "'" is "é"), on from the start.
    static std::unique_ptr<Compositor> kwinWithInputMethod(const XServer& x, int width, int height);
    bool ok() const { return window_ != 0; }
    const std::string& socket() const { return socket_; }
    std::string runtimeDir() const { return runtime_.path().string(); }
    // The X window that shows the output.
    unsigned long window() const { return window_; }
    // Ends the compositor process itself at once, as a crash would.
    void kill();
    std::string log() const { return readFile(runtime_ / "compositor.err"); }

  private:
    Compositor(const XServer& x, Desktop desktop, int width, int height, double scale,
               bool inputMethod);
    TempDir runtime_;
    std::string socket_;
    std::unique_ptr<Process> process_;
    std::string pidFile_;  // where a wrapper (dbus-run-session) leaves the compositor's pid
    unsigned long window_ = 0;
};

}  // namespace vantomel::testing
