#include "platform/Console.h"

#include <cstdio>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace brelo::platform {

namespace {

std::function<void()>& stopHandler() {
    static std::function<void()> handler;
    return handler;
}

// Runs on a thread the system starts for each request.
BOOL WINAPI onConsoleRequest(DWORD request) {
    stopHandler()();
    // After these three the system ends the process as soon as the handler returns (or after
    // five seconds): waiting here gives the main thread that time to close the recording and
    // exit by itself.
    if (request == CTRL_CLOSE_EVENT || request == CTRL_LOGOFF_EVENT ||
        request == CTRL_SHUTDOWN_EVENT)
        Sleep(4500);
    return TRUE;
}

} // namespace

bool standardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool catchStopRequests(std::function<void()> onStop) {
    if (stopHandler())
        return false;
    stopHandler() = std::move(onStop);
    return SetConsoleCtrlHandler(onConsoleRequest, TRUE) != 0;
}

bool catchPauseRequests(std::function<void(bool)>) {
    // A console sends only the requests to end; pausing is the window's.
    return false;
}

} // namespace brelo::platform
