#pragma once
// The one record of settings that the window edits, the settings file stores
// and the launcher reads, with its defaults beside its fields.

#include <cstdint>
#include <memory>
#include <string>

#include "core/uri.h"

namespace vantomel {

class ClientCommand;

// The machine's host name, or empty if it cannot be read.
std::string machineHostName();

// The default server address, tcp://localhost:1704.
Uri defaultServerUri();

struct AppState {
    std::string name = machineHostName();
    Uri serverURI = defaultServerUri();
    std::string hostText = "localhost";  // as edited; Start rebuilds serverURI from it
    std::string portText = "1704";
    float latency = 0;  // milliseconds; the slider keeps it whole, 0 to 2000
    std::string player = "pipewire";
    // The client started last and not yet stopped; only the launcher sets it.
    std::shared_ptr<ClientCommand> clientCmd;
};

// Sets serverURI and, from its host component, hostText and portText.
void setServerUri(AppState& state, Uri uri);

// The latency as whole milliseconds: truncated toward zero, saturated at the
// 64-bit range, and 0 for NaN, so every float has a defined integer.
std::int64_t wholeMilliseconds(float latency);

}  // namespace vantomel
