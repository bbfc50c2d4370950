#include "launcher/device_list.h"

#include <sys/wait.h>

namespace vantomel {
namespace {

// What a client whose backend lists nothing prints instead.
constexpr std::string_view noDevices = "No PCM device available";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ChildLaunch deviceListLaunch(const std::string& path) {
    return {path, {"-l"}, ChildOutput::pipe, {}};
}

std::optional<std::vector<std::string>> parseDeviceList(std::string_view output) {
    std::vector<std::string> names;
    bool none = false;
    while (!output.empty()) {
        const size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        // Counting the devices tells their lines from the descriptions, which
        // may run over several lines, and from what ALSA writes on the error
        // output before them.
        const std::string number = std::to_string(names.size()) + ": ";
        if (startsWith(line, number)) {
            names.emplace_back(line.substr(number.size()));
        } else if (names.empty() && startsWith(line, noDevices)) {
            none = true;
        }
    }
    if (names.empty() && !none) return std::nullopt;
    return names;
}

std::optional<DeviceList> listedDevices(int status, const std::string& output) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    auto names = parseDeviceList(output);
    if (!names) return std::nullopt;
    return DeviceList{std::move(*names), output.size() < deviceListOutputKept};
}

DeviceChoice chooseDevice(const std::optional<DeviceList>& list) {
    if (!list) return {};
    for (const std::string& name : list->names) {
        if (name.find(pipeDeviceName) != std::string::npos)
            return {std::string(pipeDeviceName), name, true};
    }
    // The rest of a list cut short might have held one.
    if (!list->complete) return {};
    return {std::string(defaultDeviceName), "", false};
}

std::optional<bool> pipeDeviceIn(int status, const std::string& output) {
    return chooseDevice(listedDevices(status, output)).pipeListed;
}

}  // namespace vantomel
