#pragma once
// Standard error into a file while it lives, so that the lines a test's
// background work logs can be read as they come.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class LogFile {
  public:
    explicit LogFile(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~LogFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    std::string text() const { return readFile(path_); }
    bool shows(const std::string& line) const {
        return text().find(" " + line + "\n") != std::string::npos;
    }
    bool waitFor(const std::string& line) const {
        return testing::waitFor([&] { return shows(line); }, 10);
    }

  private:
    std::string path_;
    int saved_;
};

}  // namespace vantomel::testing
