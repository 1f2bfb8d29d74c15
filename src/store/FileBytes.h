#pragma once
#include <filesystem>
#include <string>

namespace brelo {

// Appends the whole content of file to bytes; false when it can't be opened or read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

} // namespace brelo
