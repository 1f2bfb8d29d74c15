#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brelo {

// The rules of the language dialog, standard library only.

// A language file's list entry: its name up to the first ".lang.txt" (case-sensitive); empty
// when the name lacks it.
std::string LanguageNameOfFile(std::string_view fileName);

// The dialog's entries: "English" and one per file name, sorted without regard to ASCII case as
// the list shows them; duplicates stay.
std::vector<std::string> LanguageEntries(const std::vector<std::string>& fileNames);

// The text after the first "}" of the first line that begins with "{" + key + "}", which may be
// empty; key itself when no line does.
std::string LookupKey(std::string_view key, const std::vector<std::string>& lines);

// The translators' entry as lines: split at every ",", each piece trimmed of blanks; empty text
// gives no line.
std::vector<std::string> TranslatorLines(std::string_view names);

// How the list shows a language: its own name with the English one beside it, as the first line
// of its file has them ("Brelo Screen Recorder - Deutsch (German). Each entry: ..."): the text
// after the first " - " up to the first ". " or the line's end, a byte-order mark left out.
// Empty when the line has no " - " or nothing after it.
std::string LanguageTitle(std::string_view firstLine);

// The image of an entry's flag: "english", "de", ... for the languages the program offers, "xx"
// for any other text (compared exactly).
std::string FlagImageName(std::string_view entry);

} // namespace brelo
