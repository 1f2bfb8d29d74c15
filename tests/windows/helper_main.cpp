// The other programs the Windows tests need, one per mode:
//   wait                 runs until it is ended
//   start-child adopt    starts "wait" tied to us by the job object, prints its process id, waits
//   start-child keep     the same without the tie
//   hold-hotkey KEY      registers Ctrl+Alt+KEY, prints registered / in-use / unavailable, and
//                        holds it until it is ended
//   press-hotkey KEY     presses and releases Ctrl+Alt+KEY through SendInput, as the keyboard
//                        would, and prints how many of the six key events the system took
#include "platform/ChildProcesses.h"
#include "platform/GlobalHotkey.h"
#include "platform/windows/ShellFolders.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using namespace brelo::platform;

[[noreturn]] void waitUntilEnded() {
    for (;;)
        Sleep(INFINITE);
}

int startChild(bool adopt) {
    std::wstring commandLine = L"\"" + ProgramFile().wstring() + L"\" wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(ProgramFile().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
        std::printf("cannot start\n");
        return 1;
    }
    if (adopt)
        adoptChild(info.dwProcessId);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    std::printf("%lu\n", static_cast<unsigned long>(info.dwProcessId));
    std::fflush(stdout);
    waitUntilEnded();
}

int holdHotkey(char key) {
    const auto hotkey = createGlobalHotkey([] {});
    switch (hotkey->registerHotkey(key)) {
    case HotkeyStatus::Registered:
        std::printf("registered\n");
        break;
    case HotkeyStatus::InUse:
        std::printf("in-use\n");
        break;
    case HotkeyStatus::Unavailable:
    case HotkeyStatus::WindowOnly:
        std::printf("unavailable\n");
        break;
    }
    std::fflush(stdout);
    waitUntilEnded();
}

int pressHotkey(char key) {
    const WORD keys[] = {VK_CONTROL, VK_MENU, static_cast<WORD>(key)};
    INPUT input[6] = {};
    for (int i = 0; i < 3; ++i) {
        input[i].type = INPUT_KEYBOARD;
        input[i].ki.wVk = keys[i];
        input[5 - i].type = INPUT_KEYBOARD;
        input[5 - i].ki.wVk = keys[i];
        input[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    const UINT taken = SendInput(6, input, sizeof(INPUT));
    std::printf("%u\n", taken);
    return taken == 6 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"wait")
        waitUntilEnded();
    if (mode == L"start-child" && argc > 2)
        return startChild(std::wcscmp(argv[2], L"adopt") == 0);
    if (mode == L"hold-hotkey" && argc > 2)
        return holdHotkey(static_cast<char>(argv[2][0]));
    if (mode == L"press-hotkey" && argc > 2)
        return pressHotkey(static_cast<char>(argv[2][0]));
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
