#pragma once
// The installed client's version, found once per file by the launcher's
// worker and kept while the file stays the same.

#include <sys/types.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "launcher/client_version.h"
#include "launcher/version_probe.h"

namespace vantomel {

// What tells one file from another, or from its own earlier contents.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file that `path` names, following symbolic links.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// One probe's answer, in or still to come.
class VersionAnswer {
  public:
    // An answer that is in already.
    explicit VersionAnswer(FoundVersion version);
    // An answer still to come, due by `due` at the latest.
    VersionAnswer(std::shared_future<ProbeResult> answer,
                  std::chrono::steady_clock::time_point due);

    // Whether the probe is over; never waits.
    bool ready() const;
    // Whether it is over without an answer (a timeout, a failure to start),
    // which is worth asking again; never waits.
    bool unanswered() const;
    // The answer, waiting for it until it is due; nullopt if it has not come
    // by then. Not for the UI thread unless ready().
    FoundVersion wait() const;
    // When it is due: past that a Start decides without it.
    std::chrono::steady_clock::time_point due() const { return due_; }

  private:
    std::shared_future<ProbeResult> answer_;
    std::chrono::steady_clock::time_point due_;
};

class VersionCache {
  public:
    // The answer for the file at `path`: the one kept for the file as it is
    // now, or else a probe handed to the launcher's worker; a probe that gave
    // no answer is run again. Never waits for a child. Called from one thread
    // only (the UI thread).
    VersionAnswer answerFor(const std::string& path);

  private:
    std::optional<FileIdentity> identity_;
    std::optional<VersionAnswer> answer_;
};

// The program's one cache of the installed client's version.
VersionCache& clientVersions();

}  // namespace vantomel
