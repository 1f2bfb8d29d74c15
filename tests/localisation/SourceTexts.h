#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brelo::test {

struct TranslatedLiteral {
    std::string text; // escapes resolved, adjacent literals joined
    int line = 0;     // 1-based line of the call
};

// The string literals handed straight to Translate(...) or TranslateQ(...) in C++ source text.
// Comments, other literals (raw strings included) and longer names ending in "Translate" are
// skipped; a call whose argument is not a literal yields nothing.
std::vector<TranslatedLiteral> FindTranslatedLiterals(std::string_view source);

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

} // namespace brelo::test
