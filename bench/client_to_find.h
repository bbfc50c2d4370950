#pragma once
// What an earlier window of the same settings leaves running: a process
// named snapclient that carries the mark of the settings file in `dir`.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "launcher/client_mark.h"

inline pid_t startClientToFind(const std::string& dir) {
    std::filesystem::create_directories(dir + "/found");
    std::filesystem::copy_file("/bin/sleep", dir + "/found/snapclient",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string mark = vantomel::clientMark(dir + "/config");
    pid_t pid = fork();
    if (pid == 0) {
        putenv(const_cast<char*>(mark.c_str()));
        execl((dir + "/found/snapclient").c_str(), "snapclient", "600", nullptr);
        _exit(127);
    }
    while (!vantomel::findMarkedClient(mark)) usleep(1000);
    return pid;
}
