#include "platform/ChildProcesses.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace brelo::platform {

std::function<void()> childSetup(std::int64_t parentPid, int passedDescriptor) {
    return [parentPid, passedDescriptor] {
        // Own session and process group: a terminal's Ctrl+C reaches only us, and the runner
        // can end the child together with anything it started.
        ::setsid();
        // The child must not outlive us, even when we are killed. The signal follows the
        // death of the thread that started the child, so runners live on the main thread.
        // SIGTERM lets an encoder close its file properly.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != static_cast<pid_t>(parentPid))
            ::_exit(127); // we died before the death signal was armed
        ::signal(SIGPIPE, SIG_DFL);
        // dup2 leaves the copy open across exec, whatever the original's flags.
        if (passedDescriptor >= 0 && ::dup2(passedDescriptor, 3) < 0)
            ::_exit(127);
    };
}

void adoptChild(std::int64_t) {}

bool terminateChild(std::int64_t pid) {
    if (pid <= 0)
        return false;
    // The child leads its own process group.
    return ::kill(static_cast<pid_t>(-pid), SIGTERM) == 0 ||
           ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

void killChild(std::int64_t pid) {
    if (pid <= 0)
        return;
    ::kill(static_cast<pid_t>(-pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace brelo::platform
