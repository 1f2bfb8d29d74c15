#include "platform/ScreenCast.h"

namespace brelo::platform {

// Windows grabs its desktop directly; there is nothing to share.
std::unique_ptr<ScreenCast> createScreenCast() {
    return nullptr;
}

ScreenCastSources screenCastSources() {
    return {};
}

} // namespace brelo::platform
