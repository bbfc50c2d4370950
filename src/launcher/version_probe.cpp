/*
 * Builds the version probe's launch and judges its exit: even death by a signal counts as
 * answered, with no version.
 */
#include "launcher/version_probe.h"

#include <sys/wait.h>

namespace vantomel {

ChildLaunch versionProbeLaunch(const std::string& path) {
    return {path, {"--version"}, ChildOutput::pipe, {}};
}

ProbeResult probeAnswer(int status, const std::string& output) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {true, std::nullopt};
    return {true, parseVersionOutput(output)};
}

}  // namespace vantomel
