/*
 * Replaces a file's contents by writing them to a temporary sibling, flushing that to disk, then
 * moving it over the target with write-through, so the target is swapped by one rename instead of
 * being rewritten in place. A separate probe tells whether a new file can be created at a given
 * path.
 */
#include "platform/DurableFiles.h"

#include <algorithm>
#include <system_error>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace brelo::platform {

namespace fs = std::filesystem;

namespace {

// Writes bytes to tmp and flushes them to the disk; returns 0 or the system error.
DWORD writeDurably(const fs::path& tmp, const std::string& bytes) {
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = 0;
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
        // WriteFile takes a DWORD count, so the bytes go in chunks of at most 1 GiB; 3 GiB takes
        // three calls.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr))
            error = GetLastError();
        done += written;
    }
    if (error == 0 && !FlushFileBuffers(h))
        error = GetLastError();
    if (!CloseHandle(h) && error == 0)
        error = GetLastError();
    return error;
}

} // namespace

std::string ReplaceFileDurably(const fs::path& file, const std::string& bytes) {
    fs::path tmp = file;
    // For example notes.txt.tmp-1234: the process id keeps two processes from sharing a temporary.
    tmp += ".tmp-" + std::to_string(GetCurrentProcessId());
    DWORD error = writeDurably(tmp, bytes);
    if (error == 0 &&
        !MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error == 0)
        return {};
    // Any failure removes the temporary; an empty string means success.
    DeleteFileW(tmp.c_str());
    return std::error_code(static_cast<int>(error), std::system_category()).message();
}

bool CreateAndRemoveNewFile(const fs::path& file) {
    // CREATE_NEW fails if the file already exists, and delete-on-close removes the new file at
    // CloseHandle.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

} // namespace brelo::platform
