#include "platform/Console.h"

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace brelo::platform {

namespace {

int signalPipe[2] = {-1, -1};

// Only what is async-signal-safe: one byte into the pipe, read by the watching thread.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

} // namespace

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool catchStopRequests(std::function<void()> onStop) {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC) != 0)
        return false;
    std::thread([onStop = std::move(onStop)] {
        char c;
        while (::read(signalPipe[0], &c, 1) == 1)
            onStop();
    }).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace brelo::platform
