#pragma once
// A D-Bus session bus of the test's own, for as long as it lives.

#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class PrivateSessionBus {
  public:
    PrivateSessionBus()
        : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, options(dir_)) {
        if (waitFor([&] { return readFile(dir_ / "address").find('\n') != std::string::npos; },
                    10)) {
            address_ = readFile(dir_ / "address");
            address_.pop_back();
        }
    }
    // DBUS_SESSION_BUS_ADDRESS for it; empty if the daemon never said.
    const std::string& address() const { return address_; }

  private:
    static Process::Options options(const TempDir& dir) {
        Process::Options o;
        o.stdoutPath = dir / "address";
        return o;
    }
    TempDir dir_;
    Process daemon_;
    std::string address_;
};

}  // namespace vantomel::testing
