/*
 * Tests CUninstallTask in two areas. The first is how SetInstallDir and GetInstallDir treat a path
 * that does or does not fit the caller's buffer. The second is which code PreInitCheckFor returns
 * for each layout of a program folder and an install folder. Each layout is built in fresh
 * temporary folders by copying the program and any 7z.dll into place. The test then checks the
 * returned code, whether the shared CSevenZipLibrary instance reports itself loaded, and any
 * expected log line.
 */
#include "engine/UninstallTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "config/SevenZipLibrary.h"

namespace {

TEST(UninstallTaskTest, InstallDirIsCopiedOnlyWhenItFits)
{
    CUninstallTask task;
    wchar_t buffer[260] = L"untouched";

    // 260 characters plus the terminator do not fit a 260-wide buffer, so the buffer still reads
    // "untouched"; the 259-character path below fits exactly.
    task.SetInstallDir(std::wstring(260, L'a').c_str());
    task.GetInstallDir(buffer, 260);
    EXPECT_STREQ(buffer, L"untouched");

    std::wstring fits(259, L'b');
    task.SetInstallDir(fits.c_str());
    task.GetInstallDir(buffer, 260);
    EXPECT_EQ(std::wstring(buffer), fits);

    // After a null path, an 8-wide buffer is left as it was.
    task.SetInstallDir(nullptr);
    wchar_t empty[8] = L"kept";
    task.GetInstallDir(empty, 8);
    EXPECT_STREQ(empty, L"kept");
    EXPECT_EQ(task.GetStyleFlag(), 1);
}

// Which check stops the second stage, for a program folder and an install folder laid out here.
TEST(UninstallTaskTest, PreInitCheckCodes)
{
    const std::wstring sevenZip = BuildPath(L"bin\\7z.dll");
    const std::wstring other = BuildPath(L"fixtures\\ZulnetFixture.dll");
    // Expected codes: 2 for an unsigned program, 3 when the 7z.dll beside it is missing, differs
    // from the installed copy or has no installed copy to compare with, and 0 only when the two
    // are the same file.
    const struct
    {
        const char* name;
        const wchar_t* exe;
        const std::wstring beside;     // copied as 7z.dll beside the program, or empty
        const std::wstring installed;  // copied as Utils\7z.dll in the install folder, or empty
        int code;
        const char* line;  // logged, or null
    } cases[] = {
        {"unsigned program", L"fixtures\\UninstallUnsigned.exe", sevenZip, sevenZip, 2, nullptr},
        {"no 7z.dll beside it", L"bin\\Uninstall.exe", L"", sevenZip, 3, nullptr},
        {"a 7z.dll other than the installed one", L"bin\\Uninstall.exe", other, sevenZip, 3, "is not the one in the install folder"},
        {"none installed to compare with", L"bin\\Uninstall.exe", sevenZip, L"", 3, "is not the one in the install folder"},
        {"the installed 7z.dll", L"bin\\Uninstall.exe", sevenZip, sevenZip, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case, so a line logged by an earlier case cannot satisfy a later one.
        CLogCapture log;
        CTempFolder program;
        CTempFolder install;
        std::wstring exe = program.File(L"Uninstall.exe");
        ASSERT_TRUE(CopyInto(BuildPath(c.exe), exe));
        if (!c.beside.empty()) {
            ASSERT_TRUE(CopyInto(c.beside, program.File(L"7z.dll")));
        }
        if (!c.installed.empty()) {
            // Utils must exist before the copy into it can succeed.
            ASSERT_TRUE(::CreateDirectoryW(install.File(L"Utils").c_str(), nullptr));
            ASSERT_TRUE(CopyInto(c.installed, install.File(L"Utils\\7z.dll")));
        }
        EXPECT_EQ(CUninstallTask::PreInitCheckFor(exe.c_str(), install.Path()), c.code);
        // The library is a shared instance, so this also checks that a failing case leaves it
        // unloaded.
        EXPECT_EQ(CSevenZipLibrary::Instance().IsLoaded(), c.code == 0) << "loaded only when all checks pass";
        if (c.line) {
            std::vector<std::string> lines = log.Lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(c.line) != std::string::npos; }));
        }
    }
}

}  // namespace
