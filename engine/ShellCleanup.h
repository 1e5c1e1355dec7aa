#pragma once

#include <windows.h>

#include <string>

// Removal of what the product registered with the shell and the uninstall list.

// Deletes "<display name>.lnk" in the all-users desktop folder, then in the user's desktop folder.
void RemoveDesktopShortcuts();
// The same for two given desktop folders; an empty folder is skipped.
void RemoveDesktopShortcutsIn(const std::wstring& commonDesktop, const std::wstring& userDesktop,
                              const std::wstring& displayName);

// Deletes the product's folder (the display name) under the all-users start-menu programs.
void RemoveStartMenuFolder();
// The same under a given programs folder.
void RemoveStartMenuFolderIn(const std::wstring& programsFolder, const std::wstring& displayName);

// Deletes the product's uninstall entry with its subkeys under machineRoot. Always 1.
int DeleteUninstallEntry(HKEY machineRoot = HKEY_LOCAL_MACHINE);

// Deletes the older edition's "<Program Files>\<vendor>\<product>\Uninstall.exe", then the product
// and vendor folders when they are empty.
void RemoveOldEditionUninstaller();
// The same under a given Program Files folder and folder names.
void RemoveOldEditionUninstallerIn(const std::wstring& programFiles, const std::wstring& vendorFolder,
                                   const std::wstring& productFolder);
