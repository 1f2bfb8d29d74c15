#pragma once
#include <functional>

namespace brelo::platform {

// How a command-line program meets its console.

// True when standard error is shown on a terminal or console window, false when it goes to a
// file or a pipe.
bool standardErrorIsTerminal();

// From now on the requests to end the program that come through its console (Ctrl+C, and on
// Linux SIGTERM and a closed terminal's SIGHUP, on Windows Ctrl+Break, a closed console window,
// logging off and shutting down) call onStop instead of ending it at once, so that it can finish
// its work in order. onStop runs on a thread of its own, never inside a signal handler: it only
// hands the request to the main thread. Call once; false when the requests can't be caught.
bool catchStopRequests(std::function<void()> onStop);

// From now on the requests to pause and to resume the program's work call onRequest (true:
// pause), on a thread of its own as onStop does. On Linux these are SIGUSR1 and SIGUSR2; a
// Windows console has no such requests: false there, and when they can't be caught.
bool catchPauseRequests(std::function<void(bool pause)> onRequest);

} // namespace brelo::platform
