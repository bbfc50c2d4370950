#pragma once
// Turns queued input into frames. Dear ImGui 1.86 samples its input state once
// per frame, so a press and a release that arrive together would cancel out:
// each button or key transition gets a frame of its own, the motion and text
// between them share one, and frames keep running until the queue is drained.

#include <deque>
#include <functional>
#include <string>

#include "window/toolkit/input_event.h"

namespace vantomel::ui {

class FrameRunner {
  public:
    using Declare = std::function<void()>;

    // Needs a current ImGui context whose fonts are loaded.
    explicit FrameRunner(Declare declare);

    void push(InputEvent event);

    // Whether a frame should run now rather than waiting for input.
    bool wantsFrame() const;

    // The window was resized or exposed: the next frame must run.
    void invalidate();

    // Runs one frame at `now` (seconds, any monotonic origin): applies input,
    // declares the frame (again, unshown, while its layout was stale) and
    // leaves ImGui's draw data ready for rendering.
    void runFrame(float width, float height, double now);

    // How many times the last frame ran the declaration: three in the first
    // frame, whose first runs lay out what the last draws, then one.
    int lastRuns() const { return lastRuns_; }

    // Where ImGui reads and writes the clipboard; a field flattens what it pastes.
    std::function<std::string()> clipboardGet;
    std::function<void(const std::string&)> clipboardSet;

  private:
    bool applyInput();

    Declare declare_;
    std::deque<InputEvent> queue_;
    double lastTime_ = -1;
    bool followUp_ = true;  // the first frame always runs
    int lastRuns_ = 0;
    std::string clipboardBuffer_;
};

// Sets up the style and behaviour of the current ImGui context for this window.
void configureContext();

}  // namespace vantomel::ui
