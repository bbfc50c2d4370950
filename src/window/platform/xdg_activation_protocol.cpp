// The xdg-activation protocol's interfaces, from the code wayland-scanner
// made at build time. Compiled as C++ after the header, whose extern
// declarations give the interfaces the external linkage they have in C.
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-activation-v1-protocol.c"  // NOLINT(bugprone-suspicious-include)
