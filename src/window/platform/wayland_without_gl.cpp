#include "window/platform/wayland_without_gl.h"

#include <SDL_vulkan.h>
#include <unistd.h>

#include <climits>
#include <tuple>

#include "core/log.h"
#include "core/private_library.h"

namespace vantomel::ui {
namespace {

constexpr const char* standInName = "libvantomel-vulkan-standin.so";

}  // namespace

// The patch level plays no part: 2.26.5 gives true, 2.30.0 false.
bool sdlLoadsGlForEveryWaylandWindow(const SDL_version& linked) {
    // Not SDL_VERSIONNUM, whose minor digit overflows into the major's.
    return std::tuple(linked.major, linked.minor) < std::tuple(2, 30);
}

std::string vulkanStandInPath() {
    return privateLibraryPath(standInName);
}

Uint32 windowFlagAvoidingGl(bool wayland) {
    SDL_version linked;
    // The SDL linked at run time, which may be newer than the headers compiled against.
    SDL_GetVersion(&linked);
    if (!wayland || !sdlLoadsGlForEveryWaylandWindow(linked)) return 0;
    const std::string path = vulkanStandInPath();
    if (path.empty()) {
        logLine(std::string("no ") + standInName +
                " beside the program; SDL loads OpenGL for its window");
        return 0;
    }
    if (SDL_Vulkan_LoadLibrary(path.c_str()) != 0) {
        logLine("unable to load " + path + ": " + SDL_GetError() +
                "; SDL loads OpenGL for its window");
        return 0;
    }
    // Without the library loaded first, this flag would send SDL looking for the system's Vulkan
    // loader.
    return SDL_WINDOW_VULKAN;
}

}  // namespace vantomel::ui
