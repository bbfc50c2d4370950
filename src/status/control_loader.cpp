#include "status/control_loader.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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
        // Loaded at the first Start, beside the client's own start, which
        // the 3 ms of relocations must not hold back on a busy processor:
        // the network thread runs at the lowest priority from here on (it
        // waits on the server all but a few microseconds, and a user may not
        // raise a priority back anyway).
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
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
