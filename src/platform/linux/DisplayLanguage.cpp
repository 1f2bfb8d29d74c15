/*
 * Derives the user's interface language as a Windows language identifier from the usual locale
 * environment variables.
 */
#include "platform/DisplayLanguage.h"

#include "platform/linux/LanguageIds.h"

#include <cstdlib>
#include <string_view>

namespace brelo::platform {
namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to nothing.
    return value ? std::string_view(value) : std::string_view();
}

} // namespace

int userDefaultUILanguage() {
    return WindowsLanguageIdForEnvironment(environment("LANGUAGE"), environment("LC_ALL"),
                                           environment("LC_MESSAGES"), environment("LANG"));
}

} // namespace brelo::platform
