/*
 * Builds and runs the batch script that restarts the program. WriteRestartScript gets the text
 * from RestartScriptBytes, using the running program's path and WindowsMajorVersion, and writes it
 * over any earlier start.bat. RunRestartScript then hands that file to the shell to run hidden.
 * Write failures become std::system_error carrying the system's error code.
 */
#include "platform/windows/RestartScript.h"

#include "platform/windows/AnsiText.h"
#include "platform/windows/ShellFolders.h"
#include "platform/windows/Win32Helpers.h"

#include <shellapi.h>

#include <system_error>

namespace brelo::platform {

namespace fs = std::filesystem;

namespace {

// ntdll's version query; mingw's headers declare it only for drivers.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

[[noreturn]] void throwLastError(const char* what) {
    // Reads GetLastError at the moment of throwing, so callers must set the error just before
    // calling.
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

} // namespace

std::string RestartScriptBytes(const std::wstring& executable, unsigned windowsMajorVersion) {
    std::wstring text = L"@ECHO OFF\r\n"
                        L"ECHO This file was created automatically to restart the program.\r\n"
                        L"ECHO It is safe to delete this file.\r\n";
    if (windowsMajorVersion >= 6)
        text += L"timeout 1\r\n";
    // Quoted so that a program path containing spaces stays one command.
    text += L"\"" + executable + L"\"\r\n";
    return AnsiBytes(text);
}

unsigned WindowsMajorVersion() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // RtlGetVersion is looked up at run time; when ntdll or the entry can't be found, GetVersion's
    // low byte serves as the major version.
    const auto query = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion reports success as status 0.
    if (query && query(&info) == 0)
        return info.dwMajorVersion;
    return LOBYTE(LOWORD(GetVersion()));
}

fs::path WriteRestartScript(const fs::path& dataFolder) {
    const fs::path script = dataFolder / L"start.bat";
    const std::string bytes = RestartScriptBytes(ProgramFile().wstring(), WindowsMajorVersion());
    // CREATE_ALWAYS empties an existing start.bat; share mode 0 keeps other openers out while it
    // is written.
    const HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throwLastError("cannot create the restart script");
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Taken before CloseHandle, which could overwrite the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || written != bytes.size()) {
        // A write that succeeds but falls short leaves no error code, so ERROR_WRITE_FAULT is
        // reported for it.
        SetLastError(ok ? ERROR_WRITE_FAULT : error);
        throwLastError("cannot write the restart script");
    }
    return script;
}

void RunRestartScript(const fs::path& script, const fs::path& dataFolder,
                      std::uintptr_t ownerWindow) {
    ShellExecuteW(reinterpret_cast<HWND>(ownerWindow), L"open", script.c_str(), nullptr,
                  dataFolder.c_str(), SW_HIDE);
}

} // namespace brelo::platform
