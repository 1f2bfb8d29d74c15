#pragma once
#include <cstdint>
#include <functional>

namespace brelo::platform {

// How this system ties an encoder child to us and ends it. The runner's rules (what is sent,
// how long it waits) are the same everywhere; only these bindings differ.

// Runs in the child between fork and exec where the system has such a step (async-signal-safe
// calls only); empty where it has none. parentPid is the process that starts the child.
// passedDescriptor >= 0: the child gets it as its descriptor 3 (frames fed to an encoder).
std::function<void()> childSetup(std::int64_t parentPid, int passedDescriptor = -1);

// Called right after the child has started: where children can't be tied to us before they
// run, this is where they are tied (so that they end with us).
void adoptChild(std::int64_t pid);

// Asks the child, and everything it started, to end now; an encoder still closes its file.
// False where the system has no such request; the caller then goes on to killChild.
bool terminateChild(std::int64_t pid);

// Ends the child and everything it started at once.
void killChild(std::int64_t pid);

} // namespace brelo::platform
