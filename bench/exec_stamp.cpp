// Stands in for snapclient in benchmarks: writes the moment it was exec'd
// (CLOCK_MONOTONIC, nanoseconds) to $EXEC_STAMP, then waits to be killed.
// Asked its version or its devices at start-up, it answers as the newest
// client would on a desktop with pipewire-alsa.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("snapclient v0.34.0");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "-l") == 0) {
        std::puts("0: null\nDiscard all samples\n\n1: pipewire\nPipeWire Sound Server\n");
        return 0;
    }
    if (const char* path = std::getenv("EXEC_STAMP")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%lld\n",
                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(f);
        }
    }
    for (;;) pause();
}
