#include "status/control_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "core/log.h"
#include "core/private_library.h"

namespace vantomel {
namespace {

constexpr const char* libraryName = "libvantomel-control.so";

std::atomic<ControlRunner> chosen{nullptr};
std::once_flag loaded;

}  // namespace

ControlRunner loadControlRunner() {
    std::call_once(loaded, [] {
        if (chosen.load()) return;
        const std::string path = privateLibraryPath(libraryName);
        if (path.empty()) {
            logLine(std::string("no ") + libraryName +
                    " beside the program; the server's status is not shown");
            return;
        }
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* entry = library ? ::dlsym(library, "vantomel_control_run") : nullptr;
        if (!entry) {
            logLine("unable to load " + path + ": " + ::dlerror() +
                    "; the server's status is not shown");
            return;
        }
        chosen = reinterpret_cast<ControlRunner>(entry);
    });
    return chosen.load();
}

void useControlRunner(ControlRunner runner) {
    chosen = runner;
}

}  // namespace vantomel
