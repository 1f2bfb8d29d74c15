#pragma once

namespace brelo::platform {

// The system's requests that the program end (on Linux SIGTERM, SIGHUP and SIGINT: a kill, the
// terminal closing, Ctrl+C), turned into something the event loop can wait on, so that a
// recording is ended and saved as STOP would before the program goes.

// Starts listening; returns a descriptor that becomes readable with each request (-1 where the
// system has no such thing). Calling it again returns the same descriptor.
int terminationRequestDescriptor();

// Takes one request off the descriptor once it is readable; returns what was asked (the signal
// number on Linux), 0 when there was none.
int takeTerminationRequest();

} // namespace brelo::platform
