// What looking for a client left running by an earlier window costs at
// start-up: findMarkedClient over this machine's processes, with no client
// to find and with one, timed in process.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client_to_find.h"
#include "launcher/client_mark.h"

namespace fs = std::filesystem;

namespace {

double nowUs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Median of `rounds` searches, in microseconds; whether the last one found it.
std::pair<double, bool> timeSearch(const std::string& mark, int rounds) {
    std::vector<double> times;
    bool found = false;
    for (int i = 0; i < rounds; ++i) {
        double t0 = nowUs();
        found = vantomel::findMarkedClient(mark).has_value();
        times.push_back(nowUs() - t0);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], found};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) * 40 : 200;
    const std::string dir =
        fs::temp_directory_path() / ("vantomel-find-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string mark = vantomel::clientMark(dir + "/config");

    int processes = 0;
    for (const auto& e : fs::directory_iterator("/proc"))
        processes +=
            e.path().filename().string().find_first_not_of("0123456789") == std::string::npos;
    auto [none, foundNone] = timeSearch(mark, rounds);

    pid_t client = startClientToFind(dir);
    auto [one, foundOne] = timeSearch(mark, rounds);
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    fs::remove_all(dir);

    std::printf("Looking for a client left running, %d processes on the machine, median of %d:\n\n",
                processes, rounds);
    std::printf("| client to find | search (µs) | found |\n|---|---|---|\n");
    std::printf("| none | %.1f | %s |\n", none, foundNone ? "yes" : "no");
    std::printf("| one | %.1f | %s |\n", one, foundOne ? "yes" : "no");
    return foundNone || !foundOne;
}
