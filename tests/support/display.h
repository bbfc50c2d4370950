#pragma once
// Real display servers for tests: Xvfb, its screens read back as pixels, and
// real pointer input through xdotool. Nested compositors: compositor.h.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Image {
    int width = 0, height = 0;
    std::string pixels;  // RGB, row by row
    Rgb at(int x, int y) const;
    int count(Rgb colour) const;
    // A window's area by its background: from the first run of `minRun`
    // pixels of this colour in a row, as far right and down as the colour
    // goes along that run's top row and left column. Stray pixels of the
    // same colour (anti-aliased text, say) never form such a run.
    std::optional<Rect> solidArea(Rgb colour, int minRun = 50) const;
};

class XServer {
  public:
    // Extra arguments go to Xvfb: "-extension GLX" leaves GLX out, say.
    explicit XServer(int width = 1280, int height = 1024,
                     const std::vector<std::string>& arguments = {});
    const std::string& display() const { return display_; }
    bool ok() const { return !display_.empty(); }
    // A command line run with this display.
    CommandResult run(const std::string& command) const;
    // The first window that `xdotool search <criteria>` finds, or 0.
    unsigned long findWindow(const std::string& criteria, double seconds) const;
    std::optional<Rect> geometry(unsigned long window) const;
    Image capture(unsigned long window) const;
    void click(unsigned long window, int x, int y) const;
    // Moves the pointer onto (x, y) of the window as a person would, waits
    // until the window shows `hover` at `probe` (the widget took the
    // pointer), then clicks. False if the hover never showed.
    bool pointAndClick(unsigned long window, int x, int y, int probeX, int probeY, Rgb hover) const;
    // Gives the window the keyboard focus, then presses the keys, xdotool's
    // names separated by spaces ("ctrl+Tab space"), one after another.
    void pressKeys(unsigned long window, const std::string& keys) const;
    // Makes the file's text the clipboard's, and waits until it is: xclip
    // stays as its owner until the X server goes.
    bool putOnClipboard(const std::string& path) const;
    // Asks the window to close, as a window manager's close button does.
    bool closeWindow(unsigned long window) const;

  private:
    std::unique_ptr<Process> xvfb_;
    std::string display_;
};

// The X window that shows a nested compositor's output, and the pointer on it.
unsigned long topLevelWindow(const XServer& x, double seconds);

}  // namespace vantomel::testing
