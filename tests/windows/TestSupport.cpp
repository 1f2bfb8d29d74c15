/*
 * Support code for the Windows tests. HelperProcess starts the helper program found beside the
 * running program, sends its standard output into a pipe and reads that output line by line. It
 * can end the helper early with kill, and its destructor also kills it. TempFolder makes a new
 * folder under the temp directory and removes it on destruction. FileBytes reads a whole file as
 * raw bytes.
 */
#include "TestSupport.h"

#include "platform/windows/ShellFolders.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

namespace brelo::wintest {

namespace fs = std::filesystem;

HelperProcess::HelperProcess(const std::wstring& arguments) {
    // The pipe handles are created inheritable so that the child can receive the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return;
    // Only the write end goes to the child, and the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const fs::path helper = platform::ProgramFolder() / L"brelo-windows-helper.exe";
    std::wstring commandLine = L"\"" + helper.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    // The helper shares this process's standard error and standard input, so only its standard
    // output is captured.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        m_process = info.hProcess;
        m_output = readEnd;
    } else {
        CloseHandle(readEnd);
    }
    // Only the child writes now: its end closes the pipe.
    CloseHandle(writeEnd);
}

HelperProcess::~HelperProcess() {
    kill();
    if (m_output)
        CloseHandle(m_output);
}

std::string HelperProcess::readLine() {
    std::string line;
    char c = 0;
    DWORD n = 0;
    // The output is read one byte at a time so nothing past the newline is consumed. Reading stops
    // when the helper exits and closes the pipe, and CRs are dropped, so "in-use\r\n" yields
    // "in-use".
    while (m_output && ReadFile(m_output, &c, 1, &n, nullptr) && n == 1) {
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

void HelperProcess::kill() {
    if (!m_process)
        return;
    // kill waits for the helper to exit and then nulls the handle, so a later kill or the
    // destructor does nothing.
    TerminateProcess(m_process, 9);
    WaitForSingleObject(m_process, INFINITE);
    CloseHandle(m_process);
    m_process = nullptr;
}

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    // The process id keeps different test runs apart, and the atomic counter keeps folders within
    // one run apart, for example brelo-test-1234-0 and brelo-test-1234-1.
    m_path = fs::temp_directory_path() / (L"brelo-test-" + std::to_wstring(GetCurrentProcessId()) +
                                          L"-" + std::to_wstring(counter++));
    fs::create_directories(m_path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload is used so that a failed removal never throws from the destructor.
    fs::remove_all(m_path, ignored);
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace brelo::wintest
