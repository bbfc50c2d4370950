#include "status/control_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/log.h"

namespace vantomel {
namespace {

constexpr const char* libraryName = "libvantomel-control.so";

std::atomic<ControlRunner> chosen{nullptr};
std::once_flag loaded;

std::string libraryPath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "../lib/vantomel" / libraryName, dir / libraryName}) {
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return "";
}

}  // namespace

ControlRunner loadControlRunner() {
    std::call_once(loaded, [] {
        if (chosen.load()) return;
        const std::string path = libraryPath();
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
