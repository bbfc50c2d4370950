/*
 * Turns the wait status of an ended client into a ClientEnd, and that into the text the window
 * shows.
 */
#include "launcher/client_end.h"

#include <sys/wait.h>

#include <cstring>

#include "core/translation.h"

namespace vantomel {

ClientEnd clientEndOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        // No word on the pipe device yet: the worker takes nullopt as the cue to list the devices
        // after a possible failure.
        return {ClientEnd::How::exited, WEXITSTATUS(waitStatus), std::nullopt};
    }
    if (WIFSIGNALED(waitStatus)) {
        return {ClientEnd::How::signalled, WTERMSIG(waitStatus), std::nullopt};
    }
    return {ClientEnd::How::unknown, 0, std::nullopt};
}

bool mayHaveFailed(const ClientEnd& end) {
    // An unknown end counts too, since its status cannot rule a failure out.
    return end.how != ClientEnd::How::exited || end.number != 0;
}

std::string clientEndText(const ClientEnd& end) {
    switch (end.how) {
        case ClientEnd::How::exited:
            return trFormat("The client ended with exit status %d", end.number);
        case ClientEnd::How::signalled: {
            // Where sigdescr_np knows no such signal it returns null, and the number stands
            // without brackets.
            std::string text = trFormat("The client ended by signal %d", end.number);
            // strsignal's text (in English), from the one call that is safe
            // on any thread.
            if (const char* name = ::sigdescr_np(end.number))
                text += std::string(" (") + name + ")";
            return text;
        }
        case ClientEnd::How::unknown: break;
    }
    return tr("The client ended");
}

std::string pipeDeviceText() {
    return tr("No ALSA device is named like \"pipe\"; the package pipewire-alsa provides one");
}

}  // namespace vantomel
