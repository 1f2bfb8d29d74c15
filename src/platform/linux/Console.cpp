#include "platform/Console.h"

#include "platform/TerminationRequests.h"

#include <thread>
#include <unistd.h>

namespace brelo::platform {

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

} // namespace brelo::platform
