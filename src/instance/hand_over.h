#pragma once
// What a later launch says to the window already open for its settings file,
// and what that window answers: one short line each way, of a fixed form.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantomel {

// The longest token passed on; a launcher's are far shorter (KWin's are 36
// bytes, a startup id with a path in it some 100).
constexpr std::size_t maxTokenLength = 512;
// The longest request line, newline included.
constexpr std::size_t maxRequestLength = sizeof("activate ") - 1 + maxTokenLength + 1;

// Whether a launcher's token can be passed on as it is: printable ASCII with
// no space, quote or backslash, so that it needs no quoting where it goes
// (an X11 startup message, a Wayland string), and not too long.
bool isPassableToken(std::string_view token);

// "activate TOKEN\n", or "activate\n" with no token (or one not passable).
std::string activationRequest(std::string_view token);

// The token of a request line read whole (newline included): empty for none,
// nullopt if the line is not a request.
std::optional<std::string> parseActivationRequest(std::string_view line);

// The window's answer once it has asked the display server to bring it up.
constexpr std::string_view raisedReply = "raised\n";

}  // namespace vantomel
