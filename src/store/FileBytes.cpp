/*
 * Reads a whole file into a string in 64 KiB chunks.
 */
#include "store/FileBytes.h"

#include <fstream>
#include <system_error>

namespace brelo {

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is only a reserve hint, skipped when unknown or at least 2^31.
    if (!ec && size < (std::uintmax_t{1} << 31))
        bytes.reserve(bytes.size() + static_cast<std::size_t>(size));
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer), in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets failbit, so only badbit counts as a failure.
    return !in.bad();
}

} // namespace brelo
