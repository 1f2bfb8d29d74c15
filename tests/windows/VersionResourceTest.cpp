#include "platform/windows/VersionResource.h"
#include "platform/ProgramInfo.h"
#include "platform/windows/ShellFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <system_error>

namespace brelo::platform {
namespace {

// This program carries the resource that the recorder carries, made by windres from the same
// CMake values; start-up reads it through exeVersion.
TEST(VersionResource, ReadsBackTheNamesAndTheVersion) {
    std::wstring translation;
    const ExeVersion v = ReadExeVersionResource(ProgramFile().wstring(), &translation);
    EXPECT_EQ(translation, L"040904e4");
    EXPECT_EQ(v.CompanyName, "CORVANE");
    EXPECT_EQ(v.ProductName, "Brelo Screen Recorder");
    EXPECT_EQ(v.FileVersion, "5.2.0.0");
    EXPECT_EQ(v.InternalName, "brelo-windows-tests");
    EXPECT_EQ(v.LegalTrademarks, "") << "a field the resource lacks is empty";
    EXPECT_EQ((std::array{v.major, v.minor, v.patch, v.build}), (std::array{5, 2, 0, 0}));

    const ExeVersion read = exeVersion(ProgramFile());
    EXPECT_EQ(read.CompanyName, v.CompanyName);
    EXPECT_EQ(read.ProductName, v.ProductName);
}

// The program's icon is the first icon of the file, the one Explorer and the taskbar show, in
// the sizes they ask for.
TEST(VersionResource, TheProgramCarriesItsIcon) {
    for (const int size : {16, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP picture{};
        GetObjectW(info.hbmColor, sizeof picture, &picture);
        EXPECT_EQ(picture.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST(VersionResource, AProgramWithoutOneIsAnError) {
    const auto helper = ProgramFolder() / L"brelo-windows-helper.exe";
    EXPECT_THROW(exeVersion(helper), std::system_error);
}

} // namespace
} // namespace brelo::platform
