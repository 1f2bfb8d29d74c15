/*
 * Turns SIGTERM, SIGHUP and SIGINT into one byte each on a socket pair, so an event loop can wait
 * on the read end and then take the signal numbers one at a time.
 */
#include "platform/TerminationRequests.h"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sys/socket.h>
#include <unistd.h>

namespace brelo::platform {

namespace {

// Read end at 0 and write end at 1; -1 until the first call sets them up, so later calls return
// the same read end.
int requestPipe[2] = {-1, -1};

void onSignal(int signalNumber) {
    const unsigned char c = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto n = ::write(requestPipe[1], &c, 1);
}

} // namespace

int terminationRequestDescriptor() {
    if (requestPipe[0] >= 0)
        return requestPipe[0];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requestPipe) != 0)
        return -1;
    // A burst of signals must never block the handler.
    ::fcntl(requestPipe[1], F_SETFL, ::fcntl(requestPipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(s, &action, nullptr);
    return requestPipe[0];
}

int takeTerminationRequest() {
    unsigned char c = 0;
    // The oldest signal number not yet taken, or 0 when nothing was set up or read fails; the read
    // end blocks, so call it only once it polls readable.
    return requestPipe[0] >= 0 && ::read(requestPipe[0], &c, 1) == 1 ? c : 0;
}

} // namespace brelo::platform
