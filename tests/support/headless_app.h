#pragma once
// A headless window over a fresh settings directory, with the fake client
// first on PATH; a client started by a test is stopped after it.

#include <gtest/gtest.h>

#include "launcher/client_control.h"
#include "launcher/sound_scan.h"
#include "status/server_watch.h"
#include "support/headless_window.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class HeadlessApp : public ::testing::Test {
  protected:
    TempDir temp;
    ScopedEnv settingsDir{"XDG_DATA_DIR", temp.path().c_str()};
    ScopedEnv path{"PATH", FAKE_CLIENT_DIR ":/usr/bin:/bin"};
    ScopedEnv record{"FAKE_SNAPCLIENT_RECORD", (temp / "record").c_str()};
    HeadlessWindow window;

    HeadlessApp() {
        // The server's watch follows the client held, as the program wires it.
        onHeldClientChange(followHeldClient);
    }

    void TearDown() override {
        ::testing::internal::CaptureStderr();
        stopClient(window.state);
        ::testing::internal::GetCapturedStderr();
        // The read of the devices after a Start spawns its child from the
        // environment: it is over before the test's own is put back.
        soundScans().waitForNewest();
    }
};

}  // namespace vantomel::testing
