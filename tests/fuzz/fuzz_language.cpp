// libFuzzer target: the language-file and language-code rules on any bytes. The input is used
// as a language file, as a code table and as the text to translate.
#include "localisation/Catalogue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = brelo::SplitTextLines(input);
    for (const std::string& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }

    // Every line that looks like an entry is found by its own source text, unless an earlier
    // line holds the same key.
    for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
        const std::string& line = lines[i];
        const std::size_t brace = line.find('}');
        if (line.empty() || line[0] != '{' || brace == std::string::npos)
            continue;
        const std::string text = line.substr(1, brace - 1);
        const std::string translated = brelo::LookupTranslation(lines, text);
        if (translated.empty() && !text.empty())
            std::abort();
    }
    (void)brelo::LookupTranslation(lines, input.substr(0, 32));

    const std::vector<std::string> csv =
        brelo::SplitTextLines(brelo::DecodeByteOrderMarkedText(input));
    for (const char* code : {"1031", "", "0"}) {
        const std::string file = brelo::LanguageFileForCode(csv, code);
        if (!file.empty() && (static_cast<unsigned char>(file.front()) <= 0x20 ||
                              static_cast<unsigned char>(file.back()) <= 0x20))
            std::abort();
    }
    return 0;
}
