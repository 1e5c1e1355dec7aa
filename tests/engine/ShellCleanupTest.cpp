/*
 * Tests the shell cleanup routines: deleting the product's desktop link, deleting its Start menu
 * folder, deleting its uninstall registry entry, and removing an old edition's uninstaller. Most
 * tests call the "In" variants with folders under the test's temporary root, so nothing outside
 * the test's own folders is touched. One test uses the real all-users desktop through the
 * no-argument RemoveDesktopShortcuts. The shortcuts are genuine shell links saved through
 * IShellLinkW and IPersistFile, so the cleanup deals with real .lnk files. Registry work runs
 * inside a CRegistrySandbox.
 */
#include "engine/ShellCleanup.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "RemovalTestSupport.h"
#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "config/ProductIdentity.h"

namespace {

// Saves a real shell link to target at path.
bool MakeShortcut(const std::wstring& path, const std::wstring& target)
{
    CComPtrT<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
        return false;
    link->SetPath(target.c_str());
    CComPtrT<IPersistFile> file;
    if (FAILED(link.As(IID_IPersistFile, file)))
        return false;
    // Success also requires the file to exist on disk, so a Save that reports success without
    // writing anything still fails the helper.
    return SUCCEEDED(file->Save(path.c_str(), TRUE)) && PathExists(path);
}

std::wstring ProductLink()
{
    // The link name the cleanup must match: the display name plus ".lnk".
    return std::wstring(product::kDisplayName) + L".lnk";
}

class ShellCleanupTest : public RemovalTest
{
};

TEST_F(ShellCleanupTest, DeletesTheProductLinkOnBothDesktopsOnly)
{
    std::wstring common = m_root.File(L"common");
    std::wstring user = m_root.File(L"user");
    ::CreateDirectoryW(common.c_str(), nullptr);
    ::CreateDirectoryW(user.c_str(), nullptr);
    std::wstring target = m_root.File(L"zazado.exe");
    MakeFile(target);
    // Each folder also gets Other.lnk with the same target, so deletion must be decided by the
    // link's name, not by where it points.
    for (const auto& folder : {common, user}) {
        ASSERT_TRUE(MakeShortcut(JoinPath(folder, ProductLink()), target));
        ASSERT_TRUE(MakeShortcut(JoinPath(folder, L"Other.lnk"), target));
    }

    RemoveDesktopShortcutsIn(common, user, product::kDisplayName);

    EXPECT_FALSE(PathExists(JoinPath(common, ProductLink())));
    EXPECT_FALSE(PathExists(JoinPath(user, ProductLink())));
    EXPECT_TRUE(PathExists(JoinPath(common, L"Other.lnk")));
    EXPECT_TRUE(PathExists(JoinPath(user, L"Other.lnk")));
    // The target remains, so only the link is deleted, never what it points to.
    EXPECT_TRUE(PathExists(target));
}

TEST_F(ShellCleanupTest, MissingLinksAndFoldersAreNotErrors)
{
    // The common folder is missing and the user folder is empty; neither may fail or leave a
    // deletion pending for a restart.
    RemoveDesktopShortcutsIn(m_root.File(L"none"), L"", product::kDisplayName);
    RemoveStartMenuFolderIn(m_root.Path(), product::kDisplayName);
    EXPECT_TRUE(FolderExists(m_root.Path()));
    EXPECT_FALSE(ScheduledForDeletion(JoinPath(m_root.File(L"none"), ProductLink())));
}

TEST_F(ShellCleanupTest, RemovesTheLinkFromTheRealAllUsersDesktop)
{
    wchar_t desktop[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE creates the common desktop folder if it is absent, so the link can be
    // saved there.
    ASSERT_HRESULT_SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr,
                                                SHGFP_TYPE_CURRENT, desktop));
    std::wstring link = JoinPath(desktop, ProductLink());
    std::wstring target = m_root.File(L"zazado.exe");
    MakeFile(target);
    ASSERT_TRUE(MakeShortcut(link, target));

    RemoveDesktopShortcuts();

    EXPECT_FALSE(PathExists(link));
}

TEST_F(ShellCleanupTest, RemovesTheStartMenuFolderWithContentsAndKeepsSiblings)
{
    std::wstring programs = m_root.File(L"Programs");
    std::wstring folder = JoinPath(programs, product::kDisplayName);
    // A read-only file in a nested folder checks that the folder removal copes with both nesting
    // and the read-only attribute.
    MakeFile(JoinPath(folder, L"sub\\readme.txt"), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(MakeShortcut(JoinPath(folder, ProductLink()), m_root.File(L"zazado.exe")));
    MakeFile(JoinPath(programs, L"Other\\keep.txt"));

    RemoveStartMenuFolderIn(programs, product::kDisplayName);

    EXPECT_FALSE(PathExists(folder));
    EXPECT_TRUE(PathExists(JoinPath(programs, L"Other\\keep.txt")));
}

TEST_F(ShellCleanupTest, DeletesTheUninstallEntryWithSubkeysAndLogs)
{
    CRegistrySandbox sandbox;
    const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // The size is 4 bytes: L"x" plus its terminator, at two bytes each in UTF-16.
    ASSERT_EQ(ERROR_SUCCESS, ::SHSetValueW(HKEY_LOCAL_MACHINE, (uninstall + L"\\zazado\\sub").c_str(), L"v", REG_SZ,
                                           L"x", 4));
    // A sibling key whose name starts with the same text must survive, so the entry is matched by
    // its exact name, not by prefix.
    ASSERT_EQ(ERROR_SUCCESS, ::SHSetValueW(HKEY_LOCAL_MACHINE, (uninstall + L"\\zazado2").c_str(), L"v", REG_SZ,
                                           L"x", 4));

    EXPECT_EQ(1, DeleteUninstallEntry(HKEY_LOCAL_MACHINE));

    CUniqueKey key;
    EXPECT_NE(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (uninstall + L"\\zazado").c_str(), 0, KEY_READ,
                                             key.put()));
    EXPECT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (uninstall + L"\\zazado2").c_str(), 0, KEY_READ,
                                             key.put()));
    // The log line shows that the deletion took place.
    EXPECT_TRUE(Logged(L"Delete uninstall registry"));
    // A second run finds nothing and still succeeds.
    EXPECT_EQ(1, DeleteUninstallEntry(HKEY_LOCAL_MACHINE));
}

TEST_F(ShellCleanupTest, OldEditionUninstallerGoesWithEmptyFoldersOnly)
{
    // Three vendor folders cover the three cases: shared with another program, product folder
    // holding a leftover, and nothing else present.
    std::wstring programFiles = m_root.File(L"Program Files");
    // Vendor folder shared with another program: kept.
    MakeFile(JoinPath(programFiles, L"Vendor\\Old\\Uninstall.exe"));
    MakeFile(JoinPath(programFiles, L"Vendor\\Other\\other.exe"));
    // Product folder with a leftover file: kept, only the uninstaller goes.
    MakeFile(JoinPath(programFiles, L"Vendor2\\Old\\Uninstall.exe"));
    MakeFile(JoinPath(programFiles, L"Vendor2\\Old\\data.bin"));
    // Nothing else: both folders go.
    MakeFile(JoinPath(programFiles, L"Vendor3\\Old\\Uninstall.exe"));

    RemoveOldEditionUninstallerIn(programFiles, L"Vendor", L"Old");
    RemoveOldEditionUninstallerIn(programFiles, L"Vendor2", L"Old");
    RemoveOldEditionUninstallerIn(programFiles, L"Vendor3", L"Old");
    // A vendor folder that does not exist must be handled without error.
    RemoveOldEditionUninstallerIn(programFiles, L"Missing", L"Old");

    // Vendor\Old goes because the uninstaller was its only content, but Vendor stays because Other
    // still uses it.
    EXPECT_FALSE(PathExists(JoinPath(programFiles, L"Vendor\\Old")));
    EXPECT_TRUE(PathExists(JoinPath(programFiles, L"Vendor\\Other\\other.exe")));
    EXPECT_FALSE(PathExists(JoinPath(programFiles, L"Vendor2\\Old\\Uninstall.exe")));
    EXPECT_TRUE(PathExists(JoinPath(programFiles, L"Vendor2\\Old\\data.bin")));
    // With nothing else inside, both the product folder and the vendor folder are removed.
    EXPECT_FALSE(PathExists(JoinPath(programFiles, L"Vendor3")));
    EXPECT_TRUE(FolderExists(programFiles));
}

}  // namespace
