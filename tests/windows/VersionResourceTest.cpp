#include "platform/windows/VersionResource.h"
#include "platform/ProgramInfo.h"
#include "platform/windows/ShellFolders.h"

#include <gtest/gtest.h>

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

TEST(VersionResource, AProgramWithoutOneIsAnError) {
    const auto helper = ProgramFolder() / L"brelo-windows-helper.exe";
    EXPECT_THROW(exeVersion(helper), std::system_error);
}

} // namespace
} // namespace brelo::platform
