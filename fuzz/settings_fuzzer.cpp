// libFuzzer target: any bytes as a settings file. The reader must neither
// crash nor leak, and every error it returns must be one of its own.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "settings/settings_file.h"

namespace {

bool isReaderMessage(std::string_view m) {
    for (std::string_view prefix : {"config file parse error: \"", "error parsing uri \"",
                                    "error parsing latency, \"", "read fuzz: "}) {
        if (m.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (std::size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    vantomel::AppState state;
    vantomel::Status status = vantomel::readSettings(fd, "fuzz", state);
    close(fd);
    if (!status.ok() && !isReaderMessage(status.error().message)) {
        std::fprintf(stderr, "unexpected error: %s\n", status.error().message.c_str());
        std::abort();
    }
    (void)vantomel::wholeMilliseconds(state.latency);
    (void)vantomel::settingsText(state);
    return 0;
}
