// Stands in for snapclient in benchmarks: writes the moment it was exec'd
// (CLOCK_MONOTONIC, nanoseconds) to $EXEC_STAMP, then waits to be killed.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* path = std::getenv("EXEC_STAMP")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%lld\n",
                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(f);
        }
    }
    for (;;) pause();
}
