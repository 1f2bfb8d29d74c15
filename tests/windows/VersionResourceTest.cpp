#include "platform/windows/VersionResource.h"
#include "platform/windows/ShellFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <system_error>

namespace brelo::platform {
namespace {

// This program carries the resource that the recorder carries, made by windres from the same
// CMake values.
TEST(VersionResource, ReadsBackTheNamesAndTheVersion) {
    const ExeVersionResource v = ReadExeVersionResource(ProgramFile().wstring());
    EXPECT_EQ(v.CompanyName, L"CORVANE");
    EXPECT_EQ(v.ProductName, L"Brelo Screen Recorder");
    EXPECT_EQ(v.FileVersion, L"5.2.0.0");
    EXPECT_EQ(v.translation, L"040904e4");
    EXPECT_EQ(v.InternalName, L"brelo-windows-tests");
    EXPECT_EQ(v.LegalTrademarks, L"") << "a field the resource lacks is empty";
    EXPECT_EQ((std::array{v.major, v.minor, v.patch, v.build}), (std::array{5u, 2u, 0u, 0u}));
}

TEST(VersionResource, AProgramWithoutOneIsAnError) {
    EXPECT_THROW(ReadExeVersionResource((ProgramFolder() / L"brelo-windows-helper.exe").wstring()),
                 std::system_error);
}

} // namespace
} // namespace brelo::platform
