// The private library the program loads once it first watches a server:
// Asio, Beast, Boost.JSON and OpenSSL, kept out of the program's start-up.

#include "status/control_session.h"

extern "C" __attribute__((visibility("default"))) void vantomel_control_run(
    vantomel::StatusChannel* channel) {
    vantomel::runControlSession(*channel);
}
