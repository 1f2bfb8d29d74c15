#include "platform/TerminationRequests.h"

namespace brelo::platform {

// A window program on Windows is asked to end through its window messages (the close request
// and the end of the session), which Qt turns into events; nothing else is listened to.
int terminationRequestDescriptor() {
    return -1;
}

int takeTerminationRequest() {
    return 0;
}

} // namespace brelo::platform
