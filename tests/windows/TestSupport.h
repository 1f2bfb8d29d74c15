#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>

namespace brelo::wintest {

// brelo-windows-helper.exe, run with the given arguments; its standard output is read here line
// by line. Whatever still runs at the end is ended.
class HelperProcess {
public:
    explicit HelperProcess(const std::wstring& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool started() const { return m_process != nullptr; }
    // The next line, without its break; empty at the end of the output.
    std::string readLine();
    // Ends the process at once, as a crash or the task manager would, and waits until it is gone.
    void kill();

private:
    HANDLE m_process = nullptr;
    HANDLE m_output = nullptr;
};

// A new empty folder that is removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The whole content of a file; empty when it can't be read.
std::string FileBytes(const std::filesystem::path& file);

} // namespace brelo::wintest
