#pragma once
#include <filesystem>
#include <string>

namespace brelo::platform {

// How this system writes a small file so that no crash or power cut leaves it half written.

// Replaces the content of file with bytes: they are written to a temporary file beside it
// (file's name with ".tmp-" and the process id), flushed to the disk, and renamed over file, so
// that file holds either its old or its new content at every moment. A file the user narrowed
// or widened keeps its permissions. Returns empty text, or the system's reason for the failure
// (the temporary file is then gone again).
std::string ReplaceFileDurably(const std::filesystem::path& file, const std::string& bytes);

// Creates file only if nothing exists there yet, and removes it again: true when that worked,
// which tells whether new files can be made in its folder.
bool CreateAndRemoveNewFile(const std::filesystem::path& file);

} // namespace brelo::platform
