/*
 * Maps POSIX locale names and the gettext locale environment to Windows language identifiers.
 * parseLocale splits a name into a lower-case language, an optional script and an upper-case
 * territory. lookup then scans kLocaleLanguageIds for an exact language-and-territory match,
 * falling back to the language's entry with an empty territory. WindowsLanguageIdForLocale turns a
 * failed lookup into English (United States). WindowsLanguageIdForEnvironment first picks the
 * message locale, then walks the LANGUAGE list through the same lookup.
 */
#include "platform/linux/LanguageIds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace brelo {
namespace {

struct LocaleLanguageId {
    std::string_view language;  // ISO 639, lower case
    std::string_view territory; // ISO 3166 or UN M.49, upper case; empty: the language's main id
    // The identifier that lookup returns; a territory may share it with its language's default
    // entry, as en and en_US do.
    int id;
};

// The shipped languages and English. Territories that matter for the choice of file are listed
// even where their language is not shipped as its own file (Chinese Traditional must not fall back
// to Chinese Simplified). "no" is what Linux has long called Norwegian Bokmål, "iw" the code
// Hebrew had before 1989 and some locales still carry; Abkhazian, which Windows lacks, has
// kAbkhazianLanguageId.
constexpr std::array kLocaleLanguageIds{
    LocaleLanguageId{"en", "", 1033},    LocaleLanguageId{"en", "US", 1033},
    LocaleLanguageId{"en", "GB", 2057},  LocaleLanguageId{"en", "AU", 3081},
    LocaleLanguageId{"en", "CA", 4105},  LocaleLanguageId{"en", "NZ", 5129},
    LocaleLanguageId{"en", "IE", 6153},  LocaleLanguageId{"en", "ZA", 7177},
    LocaleLanguageId{"en", "PH", 13321}, LocaleLanguageId{"en", "IN", 16393},
    LocaleLanguageId{"en", "MY", 17417}, LocaleLanguageId{"en", "SG", 18441},

    LocaleLanguageId{"de", "", 1031},    LocaleLanguageId{"de", "DE", 1031},
    LocaleLanguageId{"de", "CH", 2055},  LocaleLanguageId{"de", "AT", 3079},
    LocaleLanguageId{"de", "LU", 4103},  LocaleLanguageId{"de", "LI", 5127},

    LocaleLanguageId{"fr", "", 1036},    LocaleLanguageId{"fr", "FR", 1036},
    LocaleLanguageId{"fr", "BE", 2060},  LocaleLanguageId{"fr", "CA", 3084},
    LocaleLanguageId{"fr", "CH", 4108},  LocaleLanguageId{"fr", "LU", 5132},
    LocaleLanguageId{"fr", "MC", 6156},  LocaleLanguageId{"fr", "RE", 8204},
    LocaleLanguageId{"fr", "CD", 9228},  LocaleLanguageId{"fr", "SN", 10252},
    LocaleLanguageId{"fr", "CM", 11276}, LocaleLanguageId{"fr", "CI", 12300},
    LocaleLanguageId{"fr", "ML", 13324}, LocaleLanguageId{"fr", "MA", 14348},
    LocaleLanguageId{"fr", "HT", 15372},

    LocaleLanguageId{"es", "", 3082},    LocaleLanguageId{"es", "ES", 3082},
    LocaleLanguageId{"es", "MX", 2058},  LocaleLanguageId{"es", "GT", 4106},
    LocaleLanguageId{"es", "CR", 5130},  LocaleLanguageId{"es", "PA", 6154},
    LocaleLanguageId{"es", "DO", 7178},  LocaleLanguageId{"es", "VE", 8202},
    LocaleLanguageId{"es", "CO", 9226},  LocaleLanguageId{"es", "PE", 10250},
    LocaleLanguageId{"es", "AR", 11274}, LocaleLanguageId{"es", "EC", 12298},
    LocaleLanguageId{"es", "CL", 13322}, LocaleLanguageId{"es", "UY", 14346},
    LocaleLanguageId{"es", "PY", 15370}, LocaleLanguageId{"es", "BO", 16394},
    LocaleLanguageId{"es", "SV", 17418}, LocaleLanguageId{"es", "HN", 18442},
    LocaleLanguageId{"es", "NI", 19466}, LocaleLanguageId{"es", "PR", 20490},
    LocaleLanguageId{"es", "US", 21514}, LocaleLanguageId{"es", "419", 22538},
    LocaleLanguageId{"es", "CU", 23562},

    LocaleLanguageId{"it", "", 1040},    LocaleLanguageId{"it", "IT", 1040},
    LocaleLanguageId{"it", "CH", 2064},

    LocaleLanguageId{"tr", "", 1055},

    LocaleLanguageId{"pt", "", 1046},    LocaleLanguageId{"pt", "BR", 1046},
    LocaleLanguageId{"pt", "PT", 2070},

    LocaleLanguageId{"pl", "", 1045},

    LocaleLanguageId{"ru", "", 1049},    LocaleLanguageId{"ru", "RU", 1049},
    LocaleLanguageId{"ru", "MD", 2073},

    LocaleLanguageId{"ja", "", 1041},

    LocaleLanguageId{"zh", "", 2052},    LocaleLanguageId{"zh", "CN", 2052},
    LocaleLanguageId{"zh", "SG", 4100},  LocaleLanguageId{"zh", "TW", 1028},
    LocaleLanguageId{"zh", "HK", 3076},  LocaleLanguageId{"zh", "MO", 5124},

    LocaleLanguageId{"nl", "", 1043},    LocaleLanguageId{"nl", "NL", 1043},
    LocaleLanguageId{"nl", "BE", 2067},

    LocaleLanguageId{"sv", "", 1053},    LocaleLanguageId{"sv", "SE", 1053},
    LocaleLanguageId{"sv", "FI", 2077},

    LocaleLanguageId{"nb", "", 1044},    LocaleLanguageId{"no", "", 1044},
    LocaleLanguageId{"nn", "", 2068},

    LocaleLanguageId{"ro", "", 1048},    LocaleLanguageId{"ro", "RO", 1048},
    LocaleLanguageId{"ro", "MD", 2072},

    LocaleLanguageId{"fi", "", 1035},    LocaleLanguageId{"cs", "", 1029},
    LocaleLanguageId{"sk", "", 1051},    LocaleLanguageId{"hu", "", 1038},
    LocaleLanguageId{"ca", "", 1027},    LocaleLanguageId{"sl", "", 1060},
    LocaleLanguageId{"sq", "", 1052},    LocaleLanguageId{"el", "", 1032},
    LocaleLanguageId{"bg", "", 1026},    LocaleLanguageId{"uk", "", 1058},
    LocaleLanguageId{"ko", "", 1042},    LocaleLanguageId{"vi", "", 1066},
    LocaleLanguageId{"hi", "", 1081},

    LocaleLanguageId{"ar", "", 1025},    LocaleLanguageId{"ar", "SA", 1025},
    LocaleLanguageId{"ar", "IQ", 2049},  LocaleLanguageId{"ar", "EG", 3073},
    LocaleLanguageId{"ar", "LY", 4097},  LocaleLanguageId{"ar", "DZ", 5121},
    LocaleLanguageId{"ar", "MA", 6145},  LocaleLanguageId{"ar", "TN", 7169},
    LocaleLanguageId{"ar", "OM", 8193},  LocaleLanguageId{"ar", "YE", 9217},
    LocaleLanguageId{"ar", "SY", 10241}, LocaleLanguageId{"ar", "JO", 11265},
    LocaleLanguageId{"ar", "LB", 12289}, LocaleLanguageId{"ar", "KW", 13313},
    LocaleLanguageId{"ar", "AE", 14337}, LocaleLanguageId{"ar", "BH", 15361},
    LocaleLanguageId{"ar", "QA", 16385},

    LocaleLanguageId{"he", "", 1037},    LocaleLanguageId{"iw", "", 1037},

    LocaleLanguageId{"fa", "", 1065},    LocaleLanguageId{"fa", "IR", 1065},
    LocaleLanguageId{"fa", "AF", 1164},

    LocaleLanguageId{"ab", "", 1536},
};

bool isCLocale(std::string_view name) {
    // Only the part before any codeset or modifier counts, so "C.UTF-8" and "POSIX@x" are C
    // locales, and so is an empty name.
    const std::string_view base = name.substr(0, name.find_first_of(".@"));
    return base.empty() || base == "C" || base == "POSIX";
}

std::string lowered(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char so that bytes above 127 reach tolower as non-negative values,
    // which it requires.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string uppered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

bool allLetters(std::string_view text) {
    // True for an empty view, as all_of is; parseLocale calls it only with parts of size 2 or 4.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Language and territory of "ll_CC.codeset@modifier"; BCP 47 forms ("zh-Hant-TW", "es-419")
// are read too, since LANGUAGE lists are often written that way.
struct ParsedLocale {
    // Lower case; whatever precedes the first '_' or '-', even when that is empty.
    std::string language;
    // Upper case, two letters or three digits; empty when the name has none.
    std::string territory;
    // Lower-case four-letter subtag, read only before a territory; lookup uses it only for
    // Chinese.
    std::string script;
};

ParsedLocale parseLocale(std::string_view name) {
    // Codeset and modifier are dropped first, so "tr_TR@euro" parses as "tr_TR".
    name = name.substr(0, name.find_first_of(".@"));
    ParsedLocale parsed;
    std::size_t start = 0;
    bool first = true;
    // The <= lets a part that ends at the name's end be read, and an empty name still yields one
    // empty language part. For "de_CH": part "de" ends at 2, start becomes 3; find gives npos,
    // clamped to 5, so part "CH" is read; start becomes 6 and the loop stops.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (first) {
            parsed.language = lowered(part);
            first = false;
        } else if (parsed.territory.empty() && part.size() == 4 && allLetters(part)) {
            parsed.script = lowered(part);
        } else if (parsed.territory.empty() && ((part.size() == 2 && allLetters(part)) ||
                                                (part.size() == 3 && allDigits(part)))) {
            parsed.territory = uppered(part);
        }
        start = end + 1;
    }
    return parsed;
}

std::optional<int> lookup(std::string_view localeName) {
    // A C locale yields no identifier, which WindowsLanguageIdForLocale turns into English (United
    // States).
    if (isCLocale(localeName))
        return std::nullopt;
    ParsedLocale parsed = parseLocale(localeName);
    // Chinese Traditional written without a territory ("zh-Hant") is treated as zh_TW, giving 1028
    // rather than the default 2052.
    if (parsed.language == "zh" && parsed.territory.empty() && parsed.script == "hant")
        parsed.territory = "TW";
    std::optional<int> languageDefault;
    // The scan does not stop at the language's default entry. An exact territory match returns at
    // once; otherwise the remembered default is returned after the whole table. So "pt_AO" gives
    // 1046 and "xx_YY" gives nullopt.
    for (const LocaleLanguageId& entry : kLocaleLanguageIds) {
        if (entry.language != parsed.language)
            continue;
        if (entry.territory.empty())
            languageDefault = entry.id;
        else if (!parsed.territory.empty() && entry.territory == parsed.territory)
            return entry.id;
    }
    return languageDefault;
}

} // namespace

int WindowsLanguageIdForLocale(const std::string& localeName) {
    // Every name that lookup rejects, C locales and unknown languages alike, becomes English
    // (United States).
    return lookup(localeName).value_or(kEnglishUnitedStatesLanguageId);
}

int WindowsLanguageIdForEnvironment(std::string_view language, std::string_view lcAll,
                                    std::string_view lcMessages, std::string_view lang) {
    // LC_ALL overrides LC_MESSAGES, which overrides LANG; when all three are empty the locale is
    // "", which counts as C below.
    std::string_view locale = lang;
    if (!lcAll.empty())
        locale = lcAll;
    else if (!lcMessages.empty())
        locale = lcMessages;

    // gettext ignores LANGUAGE while messages are in the C locale.
    if (language.empty() || isCLocale(locale))
        return WindowsLanguageIdForLocale(std::string(locale));

    // Walks the colon-separated list. With a non-C locale, LANGUAGE "xx::fr_CA" skips the unknown
    // xx and the empty entry, then returns 3084.
    std::size_t start = 0;
    while (start <= language.size()) {
        const std::size_t end = std::min(language.find(':', start), language.size());
        const std::string_view entry = language.substr(start, end - start);
        // start moves past the colon before any continue, so skipped entries cannot loop forever;
        // after the last entry it exceeds the size and ends the loop.
        start = end + 1;
        if (entry.empty())
            continue;
        // A C or POSIX entry ends the scan with English, even if later entries name known
        // languages.
        if (isCLocale(entry))
            return kEnglishUnitedStatesLanguageId;
        if (const std::optional<int> id = lookup(entry))
            return *id;
    }
    // When no entry named a known language, the locale picked above is not consulted again; the
    // result is English.
    return kEnglishUnitedStatesLanguageId;
}

} // namespace brelo
