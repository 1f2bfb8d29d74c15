// libFuzzer target: the settings reader on any bytes, and the writer's round trip. What the
// writer produces from a parsed file must read back to the same store, byte for byte.
#include "store/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const brelo::IniFile first = brelo::IniFile::parse(input);
    const std::string written = first.serialize();
    const std::string rewritten = brelo::IniFile::parse(written).serialize();
    if (rewritten != written) {
        std::fprintf(stderr, "round trip changed the store:\n%s\n---\n%s\n", written.c_str(),
                     rewritten.c_str());
        std::abort();
    }
    // Reading and writing through the store must keep working on whatever was loaded.
    brelo::IniFile store = brelo::IniFile::parse(input);
    const std::string value = store.ReadString("Settings", "Theme", "Auto");
    (void)store.ReadInteger("Settings", "Monitor", 0);
    store.WriteString("Settings", "Theme",
                      value.find_first_of("\r\n") == std::string::npos ? value + "x"
                                                                       : std::string("x"));
    if (brelo::IniFile::parse(store.serialize()).serialize() != store.serialize())
        std::abort();
    return 0;
}
