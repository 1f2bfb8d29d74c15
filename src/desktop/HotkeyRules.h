#pragma once
#include <string>

namespace brelo {

// The rules of the Ctrl+Alt hotkey that every platform shares. Texts are UTF-8.

// The character a hotkey starts with when nothing valid is stored.
inline constexpr char DefaultHotkeyCharacter = 'V';
// The second key's, which pauses and resumes.
inline constexpr char DefaultPauseHotkeyCharacter = 'P';

// The key that types character c, as the key is named on its cap: an upper-case letter for a
// letter of either case, the digit for a digit; 0 for every other character. Only these keys are
// offered, because for them the character, the key's name and the key code agree on every
// keyboard; a punctuation character would name a different key from one layout to the next.
char HotkeyKeyFor(char32_t c);

// The hotkey character a stored "HotkeyChar" value gives: the value without leading and trailing
// blanks and control characters, when exactly one character remains and it names a key
// (HotkeyKeyFor), as that key; otherwise current, unchanged.
char StoredHotkeyCharacter(const std::string& stored, char current);

// "(Ctrl + Alt + X)", shown behind the RECORD or STOP caption.
std::string HotkeyLabelText(char character);

// The hotkey dialog's verdict on the text of the combination it shows ("Ctrl+Alt+R",
// "Ctrl+Alt+F5", or empty when no key is chosen).
struct HotkeyChoice {
    char character = 0; // the key to store; 0 when the combination is not valid
    std::string shown;  // the text to name in the warning: the combination, or "None"
};
HotkeyChoice HotkeyFromKeyText(const std::string& keyText);

} // namespace brelo
