#include "platform/ChildProcesses.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace brelo::platform {

namespace {

// One job for all our children: when the last handle to it closes, which the system does when
// we end in any way, every process in it is ended too.
HANDLE childJob() {
    static HANDLE job = [] {
        HANDLE h = CreateJobObjectW(nullptr, nullptr);
        if (h) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return h;
    }();
    return job;
}

} // namespace

std::function<void()> childSetup(std::int64_t, int) {
    return {};
}

void adoptChild(std::int64_t pid) {
    HANDLE job = childJob();
    if (!job || pid <= 0)
        return;
    HANDLE process =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return;
    AssignProcessToJobObject(job, process);
    CloseHandle(process);
}

bool terminateChild(std::int64_t) {
    // A hidden console child has no gentler request than its quit line, which was sent first.
    return false;
}

void killChild(std::int64_t pid) {
    if (pid <= 0)
        return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return;
    TerminateProcess(process, 1);
    CloseHandle(process);
}

} // namespace brelo::platform
