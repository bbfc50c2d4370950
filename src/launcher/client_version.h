#pragma once
// Which snapclient is installed, as its --version output tells.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vantomel {

struct ClientVersion {
    int major = 0, minor = 0, patch = 0;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
    auto operator<=>(const ClientVersion&) const = default;
};

// A version that could not be told is nullopt: no answer, a failure, or
// text that does not parse.
using FoundVersion = std::optional<ClientVersion>;

// "v0.26.0", as snapclient writes it.
std::string versionText(const ClientVersion& version);

// The version on the first line of `snapclient --version`, which reads
// "snapclient vX.Y.Z", possibly followed by a suffix such as "-beta".
FoundVersion parseVersionOutput(std::string_view output);

}  // namespace vantomel
