/*
 * Reads the process's resident memory from Linux's /proc and elapsed time from the steady clock.
 */
#pragma once
// What the in-process benchmarks read of themselves.

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace bench {

inline double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    // statm counts pages: 2560 pages of 4096 bytes give 10 MiB.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

inline double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench
