/*
 * Keeps one desktop entry per settings file in the user's autostart directory, and writes,
 * removes, queries and reads it back. The settings file's tag names the entry and is also what its
 * Exec line passes in an environment variable; from that tag the last function finds the entry
 * again and recovers the settings file's path. Writing and reading therefore have to agree on the
 * tag, the settings key and the escaping. The one piece of shared state is the program path under
 * its mutex, which has to be set before an entry is written for that entry to name it.
 */
#include "autostart/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "core/file_tag.h"
#include "core/system_error.h"
#include "core/text_format.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "launcher/path_lookup.h"
#include "settings/config_dir.h"
#include "settings/directories.h"
#include "settings/line_reader.h"
#include "settings/safe_write.h"

namespace vantomel {
namespace {

namespace fs = std::filesystem;

// Written by autostartEntryText and looked up by settingsFileOfEntry; entries already on disk stop
// resolving if it changes.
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

// Undoes escaped, and also takes \s for a space. The index steps over both characters of a pair,
// so two backslashes followed by n give one backslash and an n, not a newline. An unknown escape
// yields its second character, and a lone backslash at the end is kept.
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

// Walks by the position decodeAt returns and stops at the first malformed sequence; empty text is
// valid.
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
    // Strips spaces only, not tabs, and returns a copy, so the stored keys do not depend on the
    // reader's view of the line.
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
            // A header of another group switches collection off again, so keys of the same name
            // there are not mixed in.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // The first equals sign splits the line, so "Exec=env A=b" gives the key Exec and the
        // value "env A=b". Duplicate keys are all kept, in file order.
        const std::size_t equals = line.find('=');
        if (!inGroup || line.starts_with('#') || equals == std::string_view::npos) continue;
        keys.emplace_back(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
}

// Guards programPath, which setAutostartProgram may replace while another thread builds an entry.
std::mutex programMutex;
std::string programPath;  // empty: this process's own executable

// An argument of Exec as freedesktop.org's desktop entries quote one: in double
// quotes, with ", `, $ and \ escaped by a backslash, then escaped as every
// string value is (a backslash doubled), and % doubled.
std::string quotedExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    // The second pass must follow the first, as it doubles the backslashes that one added: a$b%
    // becomes "a\$b%" and then "a\\$b%%". A literal backslash in the argument ends up as four.
    for (char c : quoted) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

// How Exec names the program: `vantomel` where PATH finds this very file,
// else its absolute path, quoted.
Expected<std::string> execProgram() {
    std::string program;
    {
        // Copies the path out so that the file system lookups below run without the lock.
        std::lock_guard lock(programMutex);
        program = programPath;
    }
    std::error_code ec;
    // Resolves symbolic links, so the comparison below is between real files; it fails when the
    // file does not exist.
    const fs::path self = fs::canonical(program.empty() ? "/proc/self/exe" : program, ec);
    if (ec) return Error{"cannot tell where this program is: " + errorText(ec)};
    if (Lookup found = lookPath("vantomel"); !found.error) {
        // A link on PATH that leads to this executable matches too. A failure here is no error:
        // the absolute path is used instead.
        const fs::path onPath = fs::canonical(found.path, ec);
        if (!ec && onPath == self) return std::string("vantomel");
    }
    const std::string path = self.string();
    // A newline in the path would end the Exec line early, so control characters, DEL and
    // malformed UTF-8 are refused rather than escaped.
    const bool plain = validUtf8(path) && std::none_of(path.begin(), path.end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                       });
    if (!plain) return Error{"the program's path " + quote(path) + " cannot be kept in an entry"};
    return quotedExecArgument(path);
}

}  // namespace

Expected<std::string> autostartDir() {
    // A relative or empty value is passed over, as if unset, and the home configuration directory
    // is used.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::filesystem::path(config).lexically_normal().string() + "/autostart";
    Expected<std::string> home = homeConfigDir();
    if (!home) return Error{"no autostart directory: neither $XDG_CONFIG_HOME nor $HOME is set"};
    return home.value() + "/autostart";
}

Expected<std::string> autostartEntryPath(std::string_view settingsFile) {
    Expected<std::string> dir = autostartDir();
    if (!dir) return dir;
    return dir.value() + "/" + settingsFileTag(settingsFile) + ".desktop";
}

// Affects only entries written afterwards; an empty path goes back to this process's own
// executable.
void setAutostartProgram(std::string path) {
    std::lock_guard lock(programMutex);
    programPath = std::move(path);
}

// Exec carries just the tag, while the full path stands under its own key, where escaped keeps a
// newline or tab in it from breaking the line.
Expected<std::string> autostartEntryText(std::string_view settingsFile) {
    if (!validUtf8(settingsFile))
        return Error{"the settings file's path " + quote(settingsFile) + " is not UTF-8"};
    Expected<std::string> program = execProgram();
    if (!program) return program.error();
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=vantomel\n"
           "Comment=Starts the Snapcast client with the panel's settings\n"
           "Exec=env " +
           std::string(autostartVariable) + "=" + settingsFileTag(settingsFile) + " " +
           program.value() +
           "\n"
           "Icon=vantomel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n" +
           std::string(settingsKey) + "=" + escaped(settingsFile) + "\n";
}

// A missing or unreadable entry counts as off. Otherwise the entry is on unless one of two keys
// says no, so an entry with neither key is on, and with duplicates a single disabling value is
// enough.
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
        // An entry that is already gone is success, so switching off twice works.
        if (::unlink(path->c_str()) != 0 && errno != ENOENT)
            return Error{sysError("unlink", path.value(), errno)};
        return {};
    }
    // The text is built before anything on disk is touched: a path that cannot be written leaves
    // no new directory and the old entry as it was.
    Expected<std::string> text = autostartEntryText(settingsFile);
    if (!text) return text.error();
    const std::string dir = std::filesystem::path(path.value()).parent_path();
    if (Status made = makeDirectories(dir, 0777); !made.ok()) return made;
    return replaceFileContents(path.value(), text.value());
}

Expected<std::string> settingsFileOfEntry(std::string_view tag) {
    // The variable's value names a file: only a tag's own form is taken.
    const std::string_view prefix = "vantomel-";
    // The length must be 9 + 16 = 25, with lowercase hex digits after the prefix. No slash or dot
    // can pass, so the path built below stays directly inside the autostart directory. The length
    // test comes first because substr throws when its start lies past the end.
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
            // Unescaped before the tag is computed, since the writer took the tag from the raw
            // path. The first such key decides; later duplicates are not looked at.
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
