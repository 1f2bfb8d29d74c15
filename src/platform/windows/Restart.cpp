#include "platform/Restart.h"

#include "platform/windows/Win32Helpers.h"

#include <shellapi.h>

#include <filesystem>
#include <fstream>

namespace brelo::platform {

namespace {

// The system's ANSI code page, which the command interpreter reads a script in.
std::string ansiText(const std::string& utf8) {
    const std::wstring wide = wideText(utf8);
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(),
                            size, nullptr, nullptr);
    return ansi;
}

} // namespace

// A hidden script waits a second, so that this instance has ended, and starts the program. The
// program reads no arguments, so the script passes none.
std::string startProgramAgain(const std::string& executable, const std::vector<std::string>&,
                              const std::string& dataFolder) {
    std::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    const std::string script = folder + "start.bat";
    {
        std::ofstream out(std::filesystem::path(wideText(script)),
                          std::ios::binary | std::ios::trunc);
        out << "@ECHO OFF\r\n"
            << "ECHO This file was created automatically to restart the program.\r\n"
            << "ECHO It is safe to delete this file.\r\n";
        if (LOBYTE(LOWORD(GetVersion())) >= 6)
            out << "timeout 1\r\n";
        out << "\"" << ansiText(executable) << "\"\r\n";
        if (!out.flush())
            return "The file could not be written: " + script;
    }
    // The result of the shell call is not examined.
    ShellExecuteW(nullptr, L"open", wideText(script).c_str(), nullptr, wideText(folder).c_str(),
                  SW_HIDE);
    return {};
}

} // namespace brelo::platform
