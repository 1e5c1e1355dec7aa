#include "engine/UninstallTask.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "config/SevenZipLibrary.h"

namespace {

TEST(UninstallTaskTest, InstallDirIsCopiedOnlyWhenItFits)
{
    CUninstallTask task;
    wchar_t buffer[260] = L"untouched";

    task.SetInstallDir(std::wstring(260, L'a').c_str());
    task.GetInstallDir(buffer, 260);
    EXPECT_STREQ(buffer, L"untouched");

    std::wstring fits(259, L'b');
    task.SetInstallDir(fits.c_str());
    task.GetInstallDir(buffer, 260);
    EXPECT_EQ(std::wstring(buffer), fits);

    task.SetInstallDir(nullptr);
    wchar_t empty[8] = L"kept";
    task.GetInstallDir(empty, 8);
    EXPECT_STREQ(empty, L"kept");
    EXPECT_EQ(task.GetStyleFlag(), 1);
}

TEST(UninstallTaskTest, PreInitCheckCodes)
{
    // An unsigned copy fails before anything is loaded.
    EXPECT_EQ(CUninstallTask::PreInitCheckFor(BuildPath(L"fixtures\\UninstallUnsigned.exe").c_str()), 2);
    EXPECT_FALSE(CSevenZipLibrary::Instance().IsLoaded());

    // Signed, but no 7z.dll beside it.
    CTempFolder folder;
    std::wstring copy = folder.File(L"Uninstall.exe");
    ASSERT_TRUE(::CopyFileW(BuildPath(L"bin\\Uninstall.exe").c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(CUninstallTask::PreInitCheckFor(copy.c_str()), 3);

    EXPECT_EQ(CUninstallTask::PreInitCheckFor(BuildPath(L"bin\\Uninstall.exe").c_str()), 0);
    EXPECT_TRUE(CSevenZipLibrary::Instance().IsLoaded());
}

}  // namespace
