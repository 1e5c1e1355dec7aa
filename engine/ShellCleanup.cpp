/*
 * Removes what the product left with the shell and the registry: desktop shortcuts, the start-menu
 * folder, the uninstall entry and an older edition's uninstaller. Each function without arguments
 * looks up the system folders through SHGetFolderPathW and hands them to its "In" form, which does
 * the work. The "In" forms skip an empty folder, which is what a failed lookup gives, so nothing
 * is built from a missing root. Shortcuts go through DeleteOrSchedule and the start-menu folder
 * through RemoveDirectoryTree, while the older edition uses plain DeleteFileW and
 * RemoveDirectoryW.
 */
#include "engine/ShellCleanup.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "engine/FileRemoval.h"

namespace {

// The older edition's folders under Program Files.
constexpr const wchar_t* kOldVendorFolder = L"Velu Wallpaper";
constexpr const wchar_t* kOldProductFolder = L"zazado";

constexpr const wchar_t* kUninstallEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zazado";

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the folder if it is missing; on failure the empty result makes the
    // callers skip.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

void DeleteShortcutIn(const std::wstring& folder, const std::wstring& displayName)
{
    if (folder.empty())
        return;
    // For a display name of "App", this deletes "<folder>\App.lnk".
    DeleteOrSchedule(JoinPath(folder, displayName + L".lnk").c_str());
}

}  // namespace

void RemoveDesktopShortcuts()
{
    RemoveDesktopShortcutsIn(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), SpecialFolder(CSIDL_DESKTOPDIRECTORY),
                             product::kDisplayName);
}

void RemoveDesktopShortcutsIn(const std::wstring& commonDesktop, const std::wstring& userDesktop,
                              const std::wstring& displayName)
{
    DeleteShortcutIn(commonDesktop, displayName);
    DeleteShortcutIn(userDesktop, displayName);
}

void RemoveStartMenuFolder()
{
    RemoveStartMenuFolderIn(SpecialFolder(CSIDL_COMMON_PROGRAMS), product::kDisplayName);
}

void RemoveStartMenuFolderIn(const std::wstring& programsFolder, const std::wstring& displayName)
{
    if (programsFolder.empty() || displayName.empty())
        return;
    // An empty display name is rejected above, since joining it would name the programs folder
    // itself.
    RemoveDirectoryTree(JoinPath(programsFolder, displayName).c_str());
}

int DeleteUninstallEntry(HKEY machineRoot)
{
    ::SHDeleteKeyW(machineRoot, kUninstallEntryKey);
    Log(L"Delete uninstall registry");
    return 1;
}

void RemoveOldEditionUninstaller()
{
    RemoveOldEditionUninstallerIn(SpecialFolder(CSIDL_PROGRAM_FILES), kOldVendorFolder, kOldProductFolder);
}

void RemoveOldEditionUninstallerIn(const std::wstring& programFiles, const std::wstring& vendorFolder,
                                   const std::wstring& productFolder)
{
    if (programFiles.empty())
        return;
    wchar_t path[MAX_PATH] = {};
    // The buffer is zero-filled, so copying at most MAX_PATH-1 characters leaves it terminated.
    if (programFiles.size() >= MAX_PATH)
        return;
    programFiles.copy(path, programFiles.size());
    // PathAppendW fails when the result would not fit in MAX_PATH, and then nothing is touched.
    if (!::PathAppendW(path, vendorFolder.c_str()) || !::PathAppendW(path, productFolder.c_str()) ||
        !::PathAppendW(path, L"Uninstall.exe"))
        return;
    if (::PathFileExistsW(path))
        ::DeleteFileW(path);
    // Product folder, then vendor folder; RemoveDirectoryW leaves a folder that is not empty.
    for (int level = 0; level < 2; ++level) {
        ::PathRemoveFileSpecW(path);
        // The first pass strips "Uninstall.exe" and leaves the product folder, and the second
        // leaves the vendor folder; a folder already gone is skipped.
        if (::PathFileExistsW(path))
            ::RemoveDirectoryW(path);
    }
}
