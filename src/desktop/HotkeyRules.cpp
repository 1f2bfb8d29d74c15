#include "desktop/HotkeyRules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace brelo {

namespace {

constexpr std::string_view Prefix = "Ctrl+Alt+";

// Blanks and control characters, as trimming removes them from both ends.
bool trimmable(unsigned char c) {
    return c <= ' ' || c == 0x7F;
}

std::string trimmed(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && trimmable(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && trimmable(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Removes every occurrence of the prefix, whatever its case.
std::string withoutPrefix(const std::string& text) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= Prefix.size() &&
            equalIgnoringCase(std::string_view(text).substr(i, Prefix.size()), Prefix)) {
            i += Prefix.size();
            continue;
        }
        result += text[i++];
    }
    return result;
}

// The one character text holds, or nothing when it holds none or several. A character beyond
// ASCII is never a key here, so its bytes only need to be told from a single ASCII character.
bool singleAscii(const std::string& text, char& c) {
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80)
        return false;
    c = text[0];
    return true;
}

} // namespace

char HotkeyKeyFor(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return static_cast<char>(c);
    if (c >= U'a' && c <= U'z')
        return static_cast<char>(c - U'a' + U'A');
    if (c >= U'0' && c <= U'9')
        return static_cast<char>(c);
    return 0;
}

char StoredHotkeyCharacter(const std::string& stored, char current) {
    char c = 0;
    if (!singleAscii(trimmed(stored), c))
        return current;
    const char key = HotkeyKeyFor(static_cast<unsigned char>(c));
    return key ? key : current;
}

std::string HotkeyLabelText(char character) {
    return std::string("(Ctrl + Alt + ") + character + ")";
}

HotkeyChoice HotkeyFromKeyText(const std::string& keyText) {
    HotkeyChoice choice;
    choice.shown = keyText.empty() ? std::string("None") : keyText;
    if (!keyText.starts_with(Prefix))
        return choice;
    char c = 0;
    if (singleAscii(trimmed(withoutPrefix(keyText)), c))
        choice.character = HotkeyKeyFor(static_cast<unsigned char>(c));
    return choice;
}

} // namespace brelo
