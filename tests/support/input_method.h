#pragma once
// A real input method for the program under test: ibus-daemon on a session
// bus of the test's own, typing through ibus-m17n's latn-post engine, which
// composes without a dictionary ("e" then "'" is "é").

#include <memory>
#include <optional>
#include <string>

#include "support/display.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class InputMethod {
  public:
    // Why ibus cannot run on this machine at all, or nullopt.
    static std::optional<std::string> missing();

    explicit InputMethod(const XServer& x);
    // Empty once the daemon serves the engine; else what went wrong.
    const std::string& failure() const { return failure_; }
    // What a program needs in its environment to use this input method.
    EnvChanges env() const;
    // The caret rectangle, in screen coordinates, that the program last
    // gave the input method: where its candidate window would open.
    std::optional<Rect> lastCaret() const;

  private:
    TempDir dir_;
    std::string display_, busAddress_;
    std::unique_ptr<Process> bus_, daemon_, monitor_;
    std::string failure_;
};

}  // namespace vantomel::testing
