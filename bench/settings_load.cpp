// Load times of the settings file and of a language file for large and hostile inputs. Both are
// read once at start-up; the figures show that a damaged or huge file delays the start by a
// time proportional to its size, not more.
#include "localisation/Catalogue.h"
#include "store/IniFile.h"
#include "store/SettingsIni.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the work once and returns the elapsed steady-clock time in seconds.
double secondsOf(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes a "[Settings]" header, then numbered "kN=value of line N" lines ending in CRLF until the
// size reaches at least `bytes`. The last line may pass the limit, hence the 64 spare bytes
// reserved.
std::string keyLines(std::size_t bytes) {
    std::string s = "[Settings]\r\n";
    s.reserve(bytes + 64);
    for (int i = 0; s.size() < bytes; ++i)
        s += "k" + std::to_string(i) + "=value of line " + std::to_string(i) + "\r\n";
    return s;
}

// Builds "{Source text N}Translated text N" lines in the same way, with no section header.
std::string entryLines(std::size_t bytes) {
    std::string s;
    s.reserve(bytes + 64);
    for (int i = 0; s.size() < bytes; ++i)
        s += "{Source text " + std::to_string(i) + "}Translated text " + std::to_string(i) + "\r\n";
    return s;
}

// The fixed seed 7 gives the same bytes on every run; NULs and line breaks can fall anywhere.
std::string garbage(std::size_t bytes) {
    std::mt19937 random(7);
    std::string s(bytes, '\0');
    for (char& c : s)
        c = static_cast<char>(random() & 0xFF);
    return s;
}

// Binary mode writes CRLF and random bytes unchanged.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

int main() {
    // The process id keeps concurrent runs in separate folders; the folder is removed at the end.
    const fs::path dir = fs::temp_directory_path() / ("brelo-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Languages");
    constexpr std::size_t Mb = 1u << 20;

    // Each input is written as both the settings file and the language file, so the same bytes go
    // through all three loaders.
    const struct {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"50 MB of key lines", keyLines(50 * Mb)},
        {"50 MB of random bytes", garbage(50 * Mb)},
        {"one 1 MB line", "[Settings]\r\nLong=" + std::string(Mb, 'x') + "\r\n"},
        {"50 MB of language entries", entryLines(50 * Mb)},
    };

    std::printf("%-28s %12s %12s %14s\n", "input", "parse s", "open s", "load+lookup s");
    for (const auto& input : inputs) {
        const fs::path ini = dir / "settings.ini";
        // Each input overwrites the previous one's files.
        write(ini, input.bytes);
        write(dir / "Languages" / "Big.lang.txt", input.bytes);
        // The first timing parses the bytes in memory, the second constructs SettingsIni from the
        // file's path, and the third loads the language file and makes one lookup.
        const double parse = secondsOf([&] { (void)brelo::IniFile::parse(input.bytes); });
        const double open = secondsOf([&] { brelo::SettingsIni settings(ini); });
        const double language = secondsOf([&] {
            brelo::Catalogue catalogue;
            catalogue.LoadLanguage("Big.lang.txt", dir, 0);
            (void)catalogue.Translate("not in the file"); // scans every line
        });
        std::printf("%-28s %12.3f %12.3f %14.3f\n", input.name, parse, open, language);
    }
    fs::remove_all(dir);
    return 0;
}
