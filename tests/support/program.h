#pragma once
// The built program, run for real in a directory of its own, with the fake
// snapclient first on its PATH.

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace vantomel::testing {

class Program {
  public:
    struct Options {
        EnvChanges env;                       // display variables and the like
        std::optional<std::string> settings;  // the config file to start with
        std::string settingsDir;              // empty: a fresh one in dir
        std::string clientDir = FAKE_CLIENT_DIR;
        std::vector<std::string> runUnder;  // a tracer, say, that runs the program
    };
    explicit Program(const Options& options)
        : settingsDir_(options.settingsDir.empty() ? dir / "settings" : options.settingsDir) {
        const std::string& settingsDir = settingsDir_;
        std::filesystem::create_directories(settingsDir);
        if (options.settings) writeFile(settingsFile(), *options.settings);
        Process::Options run;
        run.env = options.env;
        run.env["XDG_DATA_DIR"] = settingsDir;
        run.env["PATH"] = options.clientDir + ":/usr/bin:/bin";
        run.env["FAKE_SNAPCLIENT_RECORD"] = recordFile();
        run.stderrPath = dir / "stderr";
        std::vector<std::string> argv = options.runUnder;
        argv.push_back(VANTOMEL_BINARY);
        process = std::make_unique<Process>(argv, run);
    }

    TempDir dir;
    std::unique_ptr<Process> process;

    std::string log() const { return readFile(dir / "stderr"); }
    std::string settingsFile() const { return settingsDir_ + "/config"; }
    std::string recordFile() const { return dir / "record"; }

    // How the fake client was last started: its pid, then its arguments.
    std::optional<std::vector<std::string>> clientRecord() const {
        if (!std::filesystem::exists(recordFile())) return std::nullopt;
        return lines(readFile(recordFile()));
    }
    // The pid of every fake client started so far.
    std::vector<pid_t> clientsStarted() const {
        std::vector<pid_t> pids;
        for (const std::string& line : lines(readFile(recordFile() + ".starts"))) {
            pids.push_back(std::stoi(line));
        }
        return pids;
    }
    // How many log lines end with this message.
    int logged(const std::string& message) const {
        int n = 0;
        for (const std::string& line : lines(log())) {
            n += line.size() >= message.size() &&
                 line.compare(line.size() - message.size(), message.size(), message) == 0;
        }
        return n;
    }

  private:
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string settingsDir_;
};

}  // namespace vantomel::testing
