#include "autostart/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/file_tag.h"
#include "core/system_error.h"
#include "core/text_format.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "settings/directories.h"
#include "settings/line_reader.h"
#include "settings/safe_write.h"

namespace vantomel {
namespace {

constexpr std::string_view settingsKey = "X-Vantomel-Settings-File";

// A desktop entry's string value: backslash escapes for the characters a
// line cannot hold.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += text[i];
        }
    }
    return out;
}

bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c;
        bool valid = true;
        at = utf8::decodeAt(text, at, c, &valid);
        if (!valid) return false;
    }
    return true;
}

// The keys of the entry's [Desktop Entry] group, as read, through the
// settings file's own line reader: a line over its bound is an error, not
// a line held whole in memory.
Expected<std::vector<std::pair<std::string, std::string>>> readEntry(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Error{sysError("open", path, errno)};
    LineReader reader(fd.get(), path);
    std::vector<std::pair<std::string, std::string>> keys;
    bool inGroup = false;
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        return std::string(s);
    };
    for (std::string_view line;;) {
        switch (reader.next(line)) {
            case LineReader::Next::end: return keys;
            case LineReader::Next::error: return reader.error();
            case LineReader::Next::line: break;
        }
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || line.starts_with('#') || equals == std::string_view::npos) continue;
        keys.emplace_back(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
}

}  // namespace

Expected<std::string> autostartDir() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::filesystem::path(config).lexically_normal().string() + "/autostart";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return Error{"no autostart directory: neither $XDG_CONFIG_HOME nor $HOME is set"};
    return (std::filesystem::path(home) / ".config/autostart").lexically_normal().string();
}

Expected<std::string> autostartEntryPath(std::string_view settingsFile) {
    Expected<std::string> dir = autostartDir();
    if (!dir) return dir;
    return dir.value() + "/" + settingsFileTag(settingsFile) + ".desktop";
}

Expected<std::string> autostartEntryText(std::string_view settingsFile) {
    if (!validUtf8(settingsFile))
        return Error{"the settings file's path " + quote(settingsFile) + " is not UTF-8"};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=vantomel\n"
           "Comment=Starts the Snapcast client with the panel's settings\n"
           "Exec=env " +
           std::string(autostartVariable) + "=" + settingsFileTag(settingsFile) +
           " vantomel\n"
           "Icon=vantomel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n" +
           std::string(settingsKey) + "=" + escaped(settingsFile) + "\n";
}

bool startsAtLogin(std::string_view settingsFile) {
    Expected<std::string> path = autostartEntryPath(settingsFile);
    if (!path) return false;
    auto keys = readEntry(path.value());
    if (!keys) return false;
    for (const auto& [key, value] : keys.value()) {
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

Status setStartAtLogin(std::string_view settingsFile, bool on) {
    Expected<std::string> path = autostartEntryPath(settingsFile);
    if (!path) return path.error();
    if (!on) {
        if (::unlink(path->c_str()) != 0 && errno != ENOENT)
            return Error{sysError("unlink", path.value(), errno)};
        return {};
    }
    Expected<std::string> text = autostartEntryText(settingsFile);
    if (!text) return text.error();
    const std::string dir = std::filesystem::path(path.value()).parent_path();
    if (Status made = makeDirectories(dir, 0777); !made.ok()) return made;
    return replaceFileContents(path.value(), text.value());
}

Expected<std::string> settingsFileOfEntry(std::string_view tag) {
    // The variable's value names a file: only a tag's own form is taken.
    const std::string_view prefix = "vantomel-";
    const bool hex =
        tag.size() == prefix.size() + 16 && tag.starts_with(prefix) &&
        tag.substr(prefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (!hex)
        return Error{std::string(autostartVariable) + " is not an entry's tag: " + quote(tag)};
    Expected<std::string> dir = autostartDir();
    if (!dir) return dir;
    const std::string path = dir.value() + "/" + std::string(tag) + ".desktop";
    auto keys = readEntry(path);
    if (!keys) return Error{"error reading autostart entry: " + keys.error().message};
    for (const auto& [key, value] : keys.value()) {
        if (key == settingsKey) {
            std::string file = unescaped(value);
            // The entry must be the one this settings file's tag names.
            if (settingsFileTag(file) != tag)
                return Error{"autostart entry " + path + " names another settings file"};
            return file;
        }
    }
    return Error{"autostart entry " + path + " names no settings file"};
}

}  // namespace vantomel
