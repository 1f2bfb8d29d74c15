/*
 * Returns the user's default interface language identifier as an int.
 */
#include "platform/DisplayLanguage.h"

#include <windows.h>

namespace brelo::platform {

int userDefaultUILanguage() {
    return static_cast<int>(GetUserDefaultUILanguage());
}

} // namespace brelo::platform
