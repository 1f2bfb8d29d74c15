/*
 * Test helpers that read the shipped language files and the identifier table straight from the
 * source tree. shippedLanguageFiles lists the Languages folder, keeps regular files ending in
 * ".lang.txt", reads each as raw bytes, drops a leading byte-order mark, splits the text at CR LF
 * and turns each line that starts with '{' and holds a '}' into a key, a translation and a 1-based
 * line number. languageFileForCode scans the CSV table for the first line whose trimmed identifier
 * equals a decimal code and returns its trimmed file name.
 */
#include "LanguageFiles.h"

#include "support/TestEnv.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace brelo::test {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only the CR LF pair ends a line; a lone LF or CR stays inside the line. The loop stops once
// start reaches the end, so "a\r\nb\r\n" gives {"a", "b"} with no empty last line, and empty text
// gives no lines.
std::vector<std::string> splitCrLf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Text made only of blanks gives an empty string instead of a reversed range.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

bool LanguageFile::hasKey(const std::string& key) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const LanguageEntry& e) { return e.key == key; });
}

std::filesystem::path shippedLanguagesFolder() {
    return sourceDir() / "resources" / "Languages";
}

// Binary mode keeps the CR LF pairs that the well-formedness test checks; a file that cannot be
// opened reads as an empty string, which the callers test for.
std::string readFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<LanguageFile> shippedLanguageFiles() {
    std::vector<LanguageFile> files;
    // The directory order is unspecified, which is why the result is sorted by file name before it
    // is returned.
    for (const auto& item : std::filesystem::directory_iterator(shippedLanguagesFolder())) {
        const std::string name = item.path().filename().string();
        if (!item.is_regular_file() || !name.ends_with(".lang.txt"))
            continue;
        LanguageFile file;
        file.fileName = name;
        file.bytes = readFileBytes(item.path());
        std::string_view text = file.bytes;
        if (text.starts_with(kByteOrderMark))
            text.remove_prefix(kByteOrderMark.size());
        file.lines = splitCrLf(text);
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            const std::string& line = file.lines[i];
            // The key runs from after the '{' to the line's first '}', so a key never holds '}'
            // while the translation may. Lines without '{' in the first column, such as the
            // description line, are kept in lines but give no entry.
            const std::size_t close = line.find('}');
            if (!line.starts_with('{') || close == std::string::npos)
                continue;
            file.entries.push_back(
                {line.substr(1, close - 1), line.substr(close + 1), static_cast<int>(i) + 1});
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const LanguageFile& a, const LanguageFile& b) { return a.fileName < b.fileName; });
    return files;
}

// Lines are split at CR or LF separately, so a CR LF pair leaves an empty line between them; it
// has no comma and is skipped. The identifier is compared as trimmed text, so code 1031 matches "
// 1031 ,German.lang.txt" but not "01031". The first matching line wins and nothing found gives "".
std::string languageFileForCode(const std::string& csvBytes, int code) {
    const std::string wanted = std::to_string(code);
    std::size_t start = 0;
    while (start < csvBytes.size()) {
        std::size_t end = csvBytes.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = csvBytes.size();
        const std::string_view line = std::string_view(csvBytes).substr(start, end - start);
        const std::size_t comma = line.find(',');
        if (comma != std::string_view::npos && trimmed(line.substr(0, comma)) == wanted)
            return trimmed(line.substr(comma + 1));
        start = end + 1;
    }
    return {};
}

} // namespace brelo::test
