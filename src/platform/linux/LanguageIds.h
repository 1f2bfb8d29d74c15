#pragma once
#include <string>
#include <string_view>

namespace brelo {

// English (United States): the language of every text that has no translation.
inline constexpr int kEnglishUnitedStatesLanguageId = 1033;
// Abkhazian, which Windows has no identifier for: MAKELANGID(0x200, SUBLANG_DEFAULT), the first
// primary language Windows leaves to applications.
inline constexpr int kAbkhazianLanguageId = 0x0600;

// The Windows language identifier (LANGID, as "LanguageCodes.csv" writes it) of a POSIX locale
// name such as "de_CH.UTF-8", "pt_BR", "zh" or "tr_TR@euro". A territory the table does not know
// falls back to the language's main identifier; "C", "POSIX", "" and unknown languages give
// English (United States).
int WindowsLanguageIdForLocale(const std::string& localeName);

// The display language from the locale environment, chosen the way gettext chooses the language
// of messages: the colon list `language` (LANGUAGE) wins unless the message locale is "C" or
// "POSIX"; its first entry that names a known language decides. Otherwise the first non-empty of
// LC_ALL, LC_MESSAGES and LANG.
int WindowsLanguageIdForEnvironment(std::string_view language, std::string_view lcAll,
                                    std::string_view lcMessages, std::string_view lang);

} // namespace brelo
