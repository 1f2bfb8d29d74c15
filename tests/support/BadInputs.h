#pragma once
// Hostile file contents for the loaders of text files: each case is followed by a well-formed
// tail (given by the test), so a loader that survives it can be checked for still working.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace brelo::test {

struct BadInput {
    const char* name;
    std::string bytes;
};

inline std::vector<BadInput> badInputs() {
    std::mt19937 random(20240613u); // fixed: the same bytes on every run
    auto garbage = [&](std::size_t size) {
        std::string s(size, '\0');
        for (char& c : s)
            c = static_cast<char>(random() & 0xFF);
        // Never a byte-order mark at the start: that is a case of its own.
        s[0] = 'x';
        return s;
    };
    std::string invalidUtf8;
    for (int i = 0; i < 4096; ++i)
        invalidUtf8 += "\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC\xF8\xA1\xA1\xA1\xA1\xFF\xFE";
    std::string manyLines;
    manyLines.reserve(50u << 20);
    for (int i = 0; manyLines.size() < (50u << 20); ++i)
        manyLines += "k" + std::to_string(i) + "=value of line " + std::to_string(i) + "\r\n";
    return {
        {"binary garbage", garbage(256 * 1024)},
        {"NUL bytes", std::string(64 * 1024, '\0') + "a\0b=c\0\n\0\r\0"},
        {"invalid UTF-8", invalidUtf8},
        {"1 MB line", "Long=" + std::string(1 << 20, 'x') + "\r\n"},
        {"1 MB line without line end", std::string(1 << 20, '{') + "\r"},
        {"50 MB file", std::move(manyLines)},
        {"50 MB of garbage", garbage(50u << 20)},
    };
}

} // namespace brelo::test
