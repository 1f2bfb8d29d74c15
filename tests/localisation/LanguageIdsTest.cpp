/*
 * Checks how locale names and the gettext locale variables become Windows language identifiers on
 * Linux, and that those identifiers reach the shipped language files. The first two tests call the
 * pure mapping functions with literal strings, where an empty string stands for an unset variable.
 * The DisplayLanguage test changes the real process environment through LocaleEnvironment, which
 * puts the old values back when each block ends, so every case needs its own scope. The last test
 * chains WindowsLanguageIdForLocale with languageFileForCode over the shipped LanguageCodes.csv,
 * so a change to either the mapping or the table can break it.
 */
#include "platform/linux/LanguageIds.h"
#include "LanguageFiles.h"
#include "platform/DisplayLanguage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

using brelo::WindowsLanguageIdForEnvironment;
using brelo::WindowsLanguageIdForLocale;

// Each pair is a locale name and its expected identifier. Anything not understood, including the
// empty string, a locale with no language part such as "_DE" and languages without a translation,
// gets 1033, the same value as "en_US".
TEST(LanguageIds, MapsLocaleNamesToWindowsLanguageIds) {
    const std::vector<std::pair<std::string, int>> cases = {
        // codeset and modifier are ignored, territory picks the variant
        {"de_DE.UTF-8", 1031},
        {"de_CH", 2055},
        {"de_AT.utf8", 3079},
        {"de", 1031},
        {"de_BE.UTF-8",
         1031}, // territory without an identifier of its own: the language's main one
        {"fr_FR.UTF-8", 1036},
        {"fr_CA", 3084},
        {"fr_BE@euro", 2060},
        {"es_ES.UTF-8", 3082},
        {"es_MX", 2058},
        {"es_AR.UTF-8", 11274},
        {"es-419", 22538},
        {"es", 3082},
        {"it_IT.UTF-8", 1040},
        {"it_CH", 2064},
        {"tr_TR@euro", 1055},
        {"tr_TR.UTF-8", 1055},
        {"pt_BR.UTF-8", 1046},
        {"pt_PT", 2070},
        {"pt", 1046},
        {"pl_PL.UTF-8", 1045},
        {"ru_RU.UTF-8", 1049},
        {"ru_UA", 1049},
        {"ja_JP.UTF-8", 1041},
        {"ja", 1041},
        {"zh_CN.UTF-8", 2052},
        {"zh_SG", 4100},
        {"zh", 2052},
        {"zh_TW.UTF-8", 1028}, // Traditional Chinese must not fall back to Simplified
        {"zh_HK", 3076},
        {"zh-Hant", 1028},
        {"zh-Hans-CN", 2052},
        {"en_GB.UTF-8", 2057},
        {"en_US", 1033},
        {"en", 1033},
        {"nl_NL.UTF-8", 1043},
        {"nl_BE", 2067},
        {"sv_SE.UTF-8", 1053},
        {"sv_FI", 2077},
        {"nb_NO.UTF-8", 1044},
        {"no_NO", 1044},
        {"nn_NO.UTF-8", 2068},
        {"ro_RO.UTF-8", 1048},
        {"ro_MD", 2072},
        {"ca_ES@valencia", 1027},
        {"ar_SA.UTF-8", 1025},
        {"ar_EG.UTF-8", 3073},
        {"ar_AE", 14337},
        {"ar_SD.UTF-8", 1025}, // no identifier of its own
        {"he_IL.UTF-8", 1037},
        {"iw_IL", 1037},
        {"fa_IR.UTF-8", 1065},
        {"fa_AF", 1164},
        {"ab_GE.UTF-8", brelo::kAbkhazianLanguageId},
        // case of the parts does not matter
        {"DE_ch", 2055},
        // English (United States) for the C locale and anything unknown
        {"C", 1033},
        {"C.UTF-8", 1033},
        {"POSIX", 1033},
        {"", 1033},
        {"hr_HR.UTF-8", 1033},
        {"eo", 1033},
        {"sr_RS@latin", 1033},
        {"_DE", 1033},
        {"garbage", 1033},
    };
    // The locale is streamed with each failure so a broken row can be found in the long table.
    for (const auto& [locale, id] : cases)
        EXPECT_EQ(WindowsLanguageIdForLocale(locale), id) << "locale \"" << locale << "\"";
}

// The expectations give gettext's order: LC_ALL over LC_MESSAGES over LANG picks the locale; when
// that locale is C, POSIX or missing, LANGUAGE is ignored and the result is 1033. Otherwise the
// colon-separated LANGUAGE list is read in order, skipping empty and unknown entries; a "C" entry
// stops the scan with 1033, and when no entry is known the result is 1033 even though LANG alone
// would give German.
TEST(LanguageIds, EnvironmentChoosesAsGettextDoes) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int expected;
    };
    const std::vector<Case> cases = {
        {"", "", "", "de_CH.UTF-8", 2055},
        {"", "", "fr_FR.UTF-8", "de_DE.UTF-8", 1036},            // LC_MESSAGES over LANG
        {"", "ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", 1041}, // LC_ALL over both
        {"pl", "", "", "de_DE.UTF-8", 1045},                     // LANGUAGE over the locale
        {"pt_BR:pt:en", "", "", "en_US.UTF-8", 1046},            // its first entry
        {"eo:it", "", "", "en_US.UTF-8", 1040},                  // unknown entries are skipped
        {":ru", "", "", "en_US.UTF-8", 1049},                    // empty entries are skipped
        {"eo", "", "", "de_DE.UTF-8", 1033},                     // no known entry: untranslated
        {"C:de", "", "", "de_DE.UTF-8", 1033},                   // a C entry ends the list
        {"de", "", "", "C.UTF-8", 1033},                         // LANGUAGE ignored in C locale
        {"de", "POSIX", "", "fr_FR.UTF-8", 1033},
        {"de", "", "", "", 1033}, // nothing set at all
        {"", "", "", "", 1033},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsLanguageIdForEnvironment(c.language, c.lcAll, c.lcMessages, c.lang),
                  c.expected)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages
            << " LANG=" << c.lang;
}

namespace {

// Sets the locale variables for one scope and puts the old values back.
class LocaleEnvironment {
public:
    // The old values are read before anything is set, so the destructor can restore them; a null
    // argument unsets the variable, which differs from the empty string used in the third block
    // below.
    LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                      const char* lang) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            const char* old = std::getenv(kNames[i]);
            m_saved[i] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        set("LANGUAGE", language);
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    // A variable that did not exist before is unset again instead of being left empty.
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < kNames.size(); ++i)
            set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
    }
    // Copying is removed so that two objects never restore the same saved values.
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    // The last argument 1 lets setenv replace a value already present.
    static void set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    static constexpr std::array<const char*, 4> kNames{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // Indexed like kNames; nullopt records that the variable was absent.
    std::array<std::optional<std::string>, 4> m_saved;
};

} // namespace

// userDefaultUILanguage reads the live environment, so each block's LocaleEnvironment must be
// destroyed, restoring the variables, before the next block sets its own.
TEST(DisplayLanguage, ReadsTheLocaleVariablesOfTheProcess) {
    {
        LocaleEnvironment env(nullptr, nullptr, nullptr, "de_AT.UTF-8");
        EXPECT_EQ(brelo::platform::userDefaultUILanguage(), 3079);
    }
    {
        LocaleEnvironment env(nullptr, "fr_CA.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8");
        EXPECT_EQ(brelo::platform::userDefaultUILanguage(), 3084);
    }
    {
        LocaleEnvironment env(nullptr, "", "it_IT.UTF-8", "de_DE.UTF-8"); // empty counts as unset
        EXPECT_EQ(brelo::platform::userDefaultUILanguage(), 1040);
    }
    {
        LocaleEnvironment env("ja:de", nullptr, nullptr, "en_US.UTF-8");
        EXPECT_EQ(brelo::platform::userDefaultUILanguage(), 1041);
    }
    {
        // All four variables unset leaves nothing to read, so the result is the untranslated 1033.
        LocaleEnvironment env(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(brelo::platform::userDefaultUILanguage(), 1033);
    }
}

// The whole automatic choice on this platform: locale, identifier, the shipped table, the file.
TEST(LanguageIds, LocalesReachTheShippedLanguageFiles) {
    // The table is read from the source tree, not from the copy beside the executables.
    const std::string csv =
        brelo::test::readFileBytes(brelo::test::shippedLanguagesFolder() / "LanguageCodes.csv");
    // An empty string also means the file could not be read, since readFileBytes gives "" then.
    ASSERT_FALSE(csv.empty());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de_DE.UTF-8", "German.lang.txt"},
        {"de_CH.UTF-8", "German.lang.txt"},
        {"de_AT.UTF-8", "German.lang.txt"},
        {"de_LU.UTF-8", "German.lang.txt"},
        {"fr_FR.UTF-8", "French.lang.txt"},
        {"fr_BE.UTF-8", "French.lang.txt"},
        {"fr_CA.UTF-8", "French.lang.txt"},
        {"fr_CH.UTF-8", "French.lang.txt"},
        {"es_ES.UTF-8", "Spanish.lang.txt"},
        {"es_MX.UTF-8", "Spanish.lang.txt"},
        {"es_AR.UTF-8", "Spanish.lang.txt"},
        {"es_CO.UTF-8", "Spanish.lang.txt"},
        {"es_CL.UTF-8", "Spanish.lang.txt"},
        {"es_US.UTF-8", "Spanish.lang.txt"},
        {"it_IT.UTF-8", "Italian.lang.txt"},
        {"it_CH.UTF-8", "Italian.lang.txt"},
        {"tr_TR.UTF-8", "Turkish.lang.txt"},
        {"pt_BR.UTF-8", "PortugueseBrazil.lang.txt"},
        {"pt_PT.UTF-8", "PortuguesePortugal.lang.txt"},
        {"pl_PL.UTF-8", "Polish.lang.txt"},
        {"ru_RU.UTF-8", "Russian.lang.txt"},
        {"ja_JP.UTF-8", "Japanese.lang.txt"},
        {"zh_CN.UTF-8", "ChineseSimplified.lang.txt"},
        {"zh_SG.UTF-8", "ChineseSimplified.lang.txt"},
        {"zh_TW.UTF-8", "ChineseTraditional.lang.txt"},
        {"zh_HK.UTF-8", "ChineseTraditional.lang.txt"},
        {"zh-Hant", "ChineseTraditional.lang.txt"},
        {"sq_AL.UTF-8", "Albanian.lang.txt"},
        {"ar_SA.UTF-8", "Arabic.lang.txt"},
        {"ar_EG.UTF-8", "Arabic.lang.txt"},
        {"ar_MA.UTF-8", "Arabic.lang.txt"},
        {"ar_AE.UTF-8", "Arabic.lang.txt"},
        {"bg_BG.UTF-8", "Bulgarian.lang.txt"},
        {"cs_CZ.UTF-8", "Czech.lang.txt"},
        {"nl_NL.UTF-8", "Dutch.lang.txt"},
        {"nl_BE.UTF-8", "Dutch.lang.txt"},
        {"fi_FI.UTF-8", "Finnish.lang.txt"},
        {"el_GR.UTF-8", "Greek.lang.txt"},
        {"he_IL.UTF-8", "Hebrew.lang.txt"},
        {"hu_HU.UTF-8", "Hungarian.lang.txt"},
        {"ko_KR.UTF-8", "Korean.lang.txt"},
        {"fa_IR.UTF-8", "Persian.lang.txt"},
        {"fa_AF.UTF-8", "Persian.lang.txt"},
        {"ro_RO.UTF-8", "Romanian.lang.txt"},
        {"ro_MD.UTF-8", "Romanian.lang.txt"},
        {"sl_SI.UTF-8", "Slovenian.lang.txt"},
        {"sv_SE.UTF-8", "Swedish.lang.txt"},
        {"sv_FI.UTF-8", "Swedish.lang.txt"},
        {"uk_UA.UTF-8", "Ukrainian.lang.txt"},
        {"vi_VN.UTF-8", "Vietnamese.lang.txt"},
        {"sk_SK.UTF-8", "Slovak.lang.txt"},
        {"nb_NO.UTF-8", "Norwegian.lang.txt"},
        {"nn_NO.UTF-8", "Norwegian.lang.txt"},
        {"ca_ES.UTF-8", "Catalan.lang.txt"},
        {"ca_ES@valencia", "Catalan.lang.txt"},
        {"hi_IN.UTF-8", "Hindi.lang.txt"},
        {"ab_GE.UTF-8", "Abkhazian.lang.txt"},
        // no line: English
        {"en_US.UTF-8", ""},
        {"en_GB.UTF-8", ""},
        {"C.UTF-8", ""},
        {"hr_HR.UTF-8", ""},
    };
    // An expected file of "" means the identifier has no line in the table, which
    // languageFileForCode reports as an empty string and the program takes as English.
    for (const auto& [locale, file] : cases)
        EXPECT_EQ(brelo::test::languageFileForCode(csv, WindowsLanguageIdForLocale(locale)), file)
            << locale;
}
