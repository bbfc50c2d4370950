/*
 * Starts an Xvfb and works the windows on it from outside: finds them, reads their pixels, and
 * sends them pointer, key, clipboard and close requests. Searches, geometry, captures and input go
 * through run(), which puts the display in front of a command, while closeWindow() and
 * topLevelWindow() open an Xlib connection for each use. capture() needs geometry() to make sense
 * of raw pixels, and pointAndClick() samples its images to learn when a hover has shown. Failures
 * come back as 0, false, nullopt or an image without pixels.
 */
#include "support/display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <sstream>

namespace vantomel::testing {

// Pixels are rows of three bytes, red first: in an image 100 wide, (2, 1) starts at byte (100 + 2)
// * 3 = 306. Nothing checks the range, so x and y must lie inside the image.
Rgb Image::at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
}

int Image::count(Rgb colour) const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) n += at(x, y) == colour;
    }
    return n;
}

// Scans rows from the top for the first run of minRun pixels. With minRun 3 and colour at x 4 to
// 9, the run is complete at x = 6, so the left edge is 6 - 3 + 1 = 4 and the width grows to 6.
// Height is measured down the left column alone: the inside may hold other colours, such as text.
std::optional<Rect> Image::solidArea(Rgb colour, int minRun) const {
    for (int y = 0; y < height; ++y) {
        int run = 0;
        for (int x = 0; x < width; ++x) {
            run = at(x, y) == colour ? run + 1 : 0;
            if (run < minRun) continue;
            Rect r{x - minRun + 1, y, 0, 0};
            while (r.x + r.width < width && at(r.x + r.width, y) == colour) ++r.width;
            while (r.y + r.height < height && at(r.x, r.y + r.height) == colour) ++r.height;
            return r;
        }
    }
    return std::nullopt;
}

XServer::XServer(int width, int height, const std::vector<std::string>& arguments) {
    // -displayfd: Xvfb picks a free display itself and writes its number
    // once it accepts connections, so parallel tests never collide.
    int ready[2];
    if (::pipe(ready) != 0) return;
    Process::Options options;
    options.keepFd = ready[1];
    // Commands here connect and leave one after another; -noreset keeps the server from resetting
    // when the last client goes.
    std::vector<std::string> command{
        "Xvfb",      "-displayfd", std::to_string(ready[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    xvfb_ = std::make_unique<Process>(command, options);
    ::close(ready[1]);
    // The parent's write end had to be closed first: if Xvfb dies before it writes, read() then
    // meets end of file instead of blocking. In that case display_ gets no number.
    std::string number;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
}

CommandResult XServer::run(const std::string& command) const {
    return runCommand("DISPLAY=" + display_ + " " + command);
}

// Takes the first id xdotool prints, even if several windows match; 0 if none appears in time.
unsigned long XServer::findWindow(const std::string& criteria, double seconds) const {
    unsigned long found = 0;
    waitFor(
        [&] {
            CommandResult r = run("xdotool search " + criteria + " 2>/dev/null");
            std::istringstream in(r.out);
            return static_cast<bool>(in >> found);
        },
        seconds);
    return found;
}

std::optional<Rect> XServer::geometry(unsigned long window) const {
    CommandResult r = run("xdotool getwindowgeometry --shell " + std::to_string(window));
    std::smatch m;
    Rect rect;
    auto field = [&](const char* name, int& out) {
        // The sign is optional because a window may start left of or above the screen.
        std::regex re(std::string(name) + "=(-?[0-9]+)");
        if (!std::regex_search(r.out, m, re)) return false;
        out = std::stoi(m[1]);
        return true;
    };
    if (!field("X", rect.x) || !field("Y", rect.y) || !field("WIDTH", rect.width) ||
        !field("HEIGHT", rect.height)) {
        return std::nullopt;
    }
    return rect;
}

Image XServer::capture(unsigned long window) const {
    Image image;
    auto rect = geometry(window);
    if (!rect) return image;
    // import can wait for ever on a window destroyed while it reads it: an
    // image it never gives is an empty one, which callers wait past.
    CommandResult r = run("timeout -s KILL 10 import -silent -window " + std::to_string(window) +
                          " -depth 8 rgb:-");
    // A window resized between the two commands, or an import cut short, gives the wrong number of
    // bytes: 200x100 needs exactly 60000.
    if (r.out.size() != static_cast<size_t>(rect->width) * rect->height * 3) return image;
    image.width = rect->width;
    image.height = rect->height;
    image.pixels = std::move(r.out);
    return image;
}

void XServer::click(unsigned long window, int x, int y) const {
    run("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
        std::to_string(y) + " click 1");
}

bool XServer::pointAndClick(unsigned long window, int x, int y, int probeX, int probeY,
                            Rgb hover) const {
    auto hovered = [&] {
        Image image = capture(window);
        // The range check comes before at(), since a capture can be smaller than the probe point
        // asks.
        return probeX < image.width && probeY < image.height && image.at(probeX, probeY) == hover;
    };
    // A compositor may drop a warp that lands right after another one: the
    // pointer then comes again, a pixel off, as a hand would.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Attempts alternate between x and x + 1, so each one really moves the pointer.
        run("xdotool mousemove --window " + std::to_string(window) + " " +
            std::to_string(x + attempt % 2) + " " + std::to_string(y));
        if (waitFor(hovered, 3)) {
            // Clicks where the pointer already rests; without the hover colour, no click is sent
            // at all.
            run("xdotool click 1");
            return true;
        }
    }
    return false;
}

// The keys go to whichever window has the focus, hence the --sync wait before the first. Several
// keys may be given, separated by spaces.
void XServer::pressKeys(unsigned long window, const std::string& keys) const {
    run("xdotool windowfocus --sync " + std::to_string(window) + " key --delay 40 " + keys);
}

bool XServer::putOnClipboard(const std::string& path) const {
    // xclip leaves for the background before it takes the clipboard: a
    // paste at once could find the old text, or none.
    run("xclip -selection clipboard -i '" + path + "' >/dev/null 2>&1");
    // Only an exact match of the clipboard with the file's bytes counts as done.
    const std::string text = readFile(path);
    return waitFor([&] { return run("xclip -selection clipboard -o").out == text; }, 10);
}

// Sends the message a window manager sends for its close button, so the program may still ask or
// refuse. True means the event was sent, not that the window is gone.
bool XServer::closeWindow(unsigned long window) const {
    Display* dpy = XOpenDisplay(display_.c_str());
    if (!dpy) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(dpy, window, False, NoEventMask, &event);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return sent != 0;
}

// Looks at the root's direct children, so no name or class is needed. Unmapped windows and those
// 100 pixels wide or less are passed over; 0 if none qualifies in time.
unsigned long topLevelWindow(const XServer& x, double seconds) {
    unsigned long found = 0;
    waitFor(
        [&] {
            Display* dpy = XOpenDisplay(x.display().c_str());
            if (!dpy) return false;
            ::Window root, parent, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count && !found; ++i) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                        a.width > 100) {
                        found = children[i];
                    }
                }
                XFree(children);
            }
            XCloseDisplay(dpy);
            return found != 0;
        },
        seconds);
    return found;
}

}  // namespace vantomel::testing
