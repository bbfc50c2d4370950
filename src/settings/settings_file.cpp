/*
 * Loads, applies and saves the settings as lines of text. Loading runs from loadSettings through
 * readSettings to applySettingsLine, which writes straight into the AppState, and the first error
 * is returned up that chain. Saving goes the other way: settingsSave copies the path and the text
 * out of the state, and persistSettings checks the line lengths before replaceFileContents touches
 * the file. The directory must exist before a save, which is what ensureConfig is for.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "core/log.h"
#include "core/text_format.h"
#include "core/unique_fd.h"
#include "settings/config_dir.h"
#include "settings/directories.h"
#include "settings/line_reader.h"
#include "settings/safe_write.h"

namespace vantomel {
namespace {

// A decimal integer with an optional sign, within the 64-bit signed range.
Expected<std::int64_t> parseInteger(std::string_view text) {
    // from_chars takes a minus but not a plus, so the plus is removed here. "+-5" then has to be
    // refused by hand, or it would parse as -5.
    std::string_view digits = text;
    bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    std::int64_t value = 0;
    if (digits.empty() || (plus && digits.front() == '-')) return Error{"invalid syntax"};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) return Error{"value out of range"};
    // A partial parse counts as a failure: "12ms" stops after 12 and leaves end short of the text.
    if (ec != std::errc() || end != digits.data() + digits.size()) return Error{"invalid syntax"};
    return value;
}

}  // namespace

Status ensureConfig() {
    auto dir = configDir();
    if (!dir) return {};
    struct stat st;
    if (::stat(dir->c_str(), &st) == 0) return {};
    // Only a missing directory is worth creating; other stat failures, such as a parent without
    // search permission, are reported.
    if (errno != ENOENT) {
        return Error{"unhandled error locating config directory: " +
                     sysError("stat", dir.value(), errno)};
    }
    return makeDirectories(dir.value(), 0700);
}

Status applySettingsLine(AppState& state, std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Error{"config file parse error: " + quote(line)};
    std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    if (key == "uri") {
        auto uri = Uri::parse(value);
        if (!uri) return Error{"error parsing uri " + quote(value) + ": " + uri.error().message};
        setServerUri(state, std::move(uri.value()));
    } else if (key == "name") {
        state.name = value;
    } else if (key == "player") {
        state.player = value;
    } else if (key == "latency") {
        auto ms = parseInteger(value);
        if (!ms) {
            return Error{"error parsing latency, " + quote(value) +
                         " should be an int: " + ms.error().message};
        }
        state.latency = static_cast<float>(ms.value());
    }
    // A key not handled above is ignored and counts as success.
    return {};
}

Status loadSettings(AppState& state) {
    auto path = configFilePath();
    if (!path) return path.error();

    struct stat st;
    if (::stat(path->c_str(), &st) != 0) {
        if (errno == ENOENT) {
            logLine("config file does not exist; not loading");
            return {};
        }
        return Error{"error accessing config file: " + sysError("stat", path.value(), errno)};
    }

    UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return Error{"error opening config file: " + sysError("open", path.value(), errno)};
    }
    return readSettings(file.get(), path.value(), state);
}

Status readSettings(int fd, const std::string& path, AppState& state) {
    LineReader reader(fd, path);
    std::string_view line;
    for (;;) {
        switch (reader.next(line)) {
            case LineReader::Next::end: return {};
            case LineReader::Next::error: return reader.error();
            case LineReader::Next::line:
                if (Status s = applySettingsLine(state, line); !s.ok()) return s;
        }
    }
}

std::string settingsText(const AppState& state) {
    return "name:" + state.name + "\n" + "uri:" + state.serverURI.text() + "\n" +
           "latency:" + std::to_string(wholeMilliseconds(state.latency)) + "\n" +
           "player:" + state.player + "\n";
}

namespace {

// The writer keeps to the reader's limit: one longer line would stop every
// later start-up with "line longer than …" until the file was mended by hand.
Status checkLineLengths(std::string_view text) {
    // maxLine counts the newline, so the text of a line may take 65535 bytes.
    constexpr size_t longest = LineReader::maxLine - 1;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.size() > longest) {
            // The key names the line in the message; the cap of 32 bytes keeps a line without a
            // colon from flooding it.
            return Error{"error writing config file: the " +
                         std::string(line.substr(0, std::min(line.find(':'), size_t{32}))) +
                         " line is " + std::to_string(line.size()) + " bytes, longer than the " +
                         std::to_string(longest) + " bytes a line may hold"};
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return {};
}

}  // namespace

SettingsSave settingsSave(const AppState& state) {
    // The path is worked out here, so a failure to find it travels inside the copy and surfaces
    // only when persistSettings runs.
    return {configFilePath(), settingsText(state)};
}

Status persistSettings(const SettingsSave& save) {
    if (!save.file) return save.file.error();
    // Checked before anything is written, so an overlong line leaves the existing file as it was.
    if (Status tooLong = checkLineLengths(save.text); !tooLong.ok()) return tooLong;
    return replaceFileContents(save.file.value(), save.text);
}

Status persistSettings(const AppState& state) {
    return persistSettings(settingsSave(state));
}

}  // namespace vantomel
