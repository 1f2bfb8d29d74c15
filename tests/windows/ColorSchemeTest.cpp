// The desktop's light or dark choice, as Windows keeps it for applications in the registry,
// written there by Windows' own reg tool.
#include "platform/ColorScheme.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const wchar_t* const Personalize =
    L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Runs reg.exe with the arguments and waits for it; true when it succeeded.
bool Reg(const std::wstring& arguments) {
    std::wstring line = L"reg.exe " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == 0;
}

bool Set(const std::wstring& type, const std::wstring& data) {
    return Reg(L"add \"" + std::wstring(Personalize) + L"\" /v AppsUseLightTheme /t " + type +
               L" /d " + data + L" /f");
}

class ColorScheme : public ::testing::Test {
protected:
    // Each case starts without the key; whatever a case wrote goes with it.
    void SetUp() override { Reg(L"delete \"" + std::wstring(Personalize) + L"\" /f"); }
    void TearDown() override { Reg(L"delete \"" + std::wstring(Personalize) + L"\" /f"); }
};

TEST_F(ColorScheme, TheRegistryValueChoosesDarkOnlyWhenItIsTheNumberZero) {
    EXPECT_FALSE(brelo::platform::AppsUseDarkTheme()) << "no key at all";
    const struct {
        const wchar_t* type;
        const wchar_t* data;
        bool dark;
    } cases[] = {
        {L"REG_DWORD", L"0", true},
        {L"REG_DWORD", L"1", false},
        {L"REG_SZ", L"0", false}, // text is not the number the desktop writes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type, c.type + wcslen(c.type)) + " " +
                     std::string(c.data, c.data + wcslen(c.data)));
        ASSERT_TRUE(Set(c.type, c.data));
        EXPECT_EQ(brelo::platform::AppsUseDarkTheme(), c.dark);
    }
}

} // namespace
