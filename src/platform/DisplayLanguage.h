#pragma once

namespace brelo::platform {

// The user's display language as a Windows language identifier: the value GetUserDefaultUILanguage
// gives, and the key of "LanguageCodes.csv".
int userDefaultUILanguage();

} // namespace brelo::platform
