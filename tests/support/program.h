#pragma once
// The built program, run for real in a directory of its own, with the fake
// snapclient first on its PATH.

#include <filesystem>
#include <memory>
#include <sstream>
#include <optional>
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
        std::string clientDir = FAKE_CLIENT_DIR;
    };
    explicit Program(const Options& options) {
        std::string settingsDir = dir / "settings";
        std::filesystem::create_directory(settingsDir);
        if (options.settings) writeFile(settingsFile(), *options.settings);
        Process::Options run;
        run.env = options.env;
        run.env["XDG_DATA_DIR"] = settingsDir;
        run.env["PATH"] = options.clientDir + ":/usr/bin:/bin";
        run.env["FAKE_SNAPCLIENT_RECORD"] = recordFile();
        run.stderrPath = dir / "stderr";
        process = std::make_unique<Process>(std::vector<std::string>{VANTOMEL_BINARY}, run);
    }

    TempDir dir;
    std::unique_ptr<Process> process;

    std::string log() const { return readFile(dir / "stderr"); }
    std::string settingsFile() const { return dir / "settings/config"; }
    std::string recordFile() const { return dir / "record"; }

    // How the fake client was last started: its pid, then its arguments.
    std::optional<std::vector<std::string>> clientRecord() const {
        if (!std::filesystem::exists(recordFile())) return std::nullopt;
        std::vector<std::string> lines;
        std::istringstream in(readFile(recordFile()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

}  // namespace vantomel::testing
