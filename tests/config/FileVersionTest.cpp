/*
 * Tests FileVersionText, which reads a file's version as text, against the built uninstaller and
 * fixture DLLs, and checks IsWindows10OrLater against the kernel version. Which text the
 * string-table fixture should give depends on the running system, as UsesStringTable decides. On
 * failure the output string must stay unchanged.
 */
#include "config/FileVersion.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "config/SystemInfo.h"

namespace {

// Only 32-bit Windows 10 and later take the string table's text.
bool UsesStringTable()
{
    return !IsWindows64Bit() && IsWindows10OrLater();
}

TEST(FileVersionTest, ReadsTheUninstallersVersion)
{
    std::wstring text;
    ASSERT_TRUE(FileVersionText(BuildPath(L"bin\\Uninstall.exe"), text));
    EXPECT_EQ(text, L"1.0.0.1");
}

TEST(FileVersionTest, TakesTheStringTableOnlyOn32BitWindows10)
{
    std::wstring text;
    ASSERT_TRUE(FileVersionText(BuildPath(L"fixtures\\VersionFixture.dll"), text));
    // The string "2, 3, 4, 5 beta" of the second translation; the fixed version is 9.8.7.6.
    EXPECT_EQ(text, UsesStringTable() ? L"2.3.4.5beta" : L"9.8.7.6");
    ::testing::Test::RecordProperty("branch", UsesStringTable() ? "string table" : "fixed version");
}

TEST(FileVersionTest, FallsBackToTheFixedVersionWhenTheStringIsBlank)
{
    std::wstring text;
    ASSERT_TRUE(FileVersionText(BuildPath(L"fixtures\\VersionFixtureBlank.dll"), text));
    EXPECT_EQ(text, L"9.8.7.6");
}

TEST(FileVersionTest, FailsWithoutAVersionResource)
{
    CTempFolder temp;
    ASSERT_TRUE(WriteFileBytes(temp.File(L"plain.dll"), "not a program"));
    // A file without a version resource, a missing file and an empty path must each fail.
    const std::wstring kPaths[] = {temp.File(L"plain.dll"), temp.File(L"missing.dll"), L""};
    for (const std::wstring& path : kPaths) {
        std::wstring text = L"unchanged";
        EXPECT_FALSE(FileVersionText(path, text)) << path;
        EXPECT_EQ(text, L"unchanged");
    }
}

TEST(SystemInfoTest, Windows10AnswerMatchesTheKernelVersion)
{
    OSVERSIONINFOW version{};
    ASSERT_TRUE(KernelVersion(version));
    EXPECT_EQ(IsWindows10OrLater(), version.dwMajorVersion >= 10) << version.dwMajorVersion << "." << version.dwMinorVersion;
    // Two calls must agree, so the answer is the same however often it is asked.
    EXPECT_EQ(IsWindows10OrLater(), IsWindows10OrLater());
}

}  // namespace
