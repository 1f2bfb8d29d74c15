#include "platform/Console.h"

#include "platform/TerminationRequests.h"

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace brelo::platform {

namespace {

int pausePipe[2] = {-1, -1};

// Only what is async-signal-safe: one byte into the pipe, read by the watching thread.
void onPauseSignal(int signal) {
    const char c = signal == SIGUSR1 ? 'p' : 'r';
    [[maybe_unused]] const auto n = ::write(pausePipe[1], &c, 1);
}

} // namespace

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

// The same signals and descriptor as the window program's: a thread of its own waits on it and
// hands each request on, so that onStop never runs inside a signal handler.
bool catchStopRequests(std::function<void()> onStop) {
    static bool caught = false;
    if (caught)
        return false;
    const int requests = terminationRequestDescriptor();
    if (requests < 0)
        return false;
    caught = true;
    std::thread([requests, onStop = std::move(onStop)] {
        unsigned char c;
        while (::read(requests, &c, 1) == 1)
            onStop();
    }).detach();
    return true;
}

bool catchPauseRequests(std::function<void(bool pause)> onRequest) {
    if (pausePipe[0] >= 0 || ::pipe2(pausePipe, O_CLOEXEC) != 0)
        return false;
    std::thread([onRequest = std::move(onRequest)] {
        char c;
        while (::read(pausePipe[0], &c, 1) == 1)
            onRequest(c == 'p');
    }).detach();
    struct sigaction action {};
    action.sa_handler = onPauseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace brelo::platform
