#pragma once

#include <windows.h>

#include <string>

// The restore run: puts the product's shortcuts, uninstall entry and autorun back.

// The largest version resource whose fixed version is read, in bytes.
constexpr unsigned long kMaxVersionInfoBytes = 16383;

// Saves a shell link to target at linkPath: working directory the target's folder, show command 5,
// icon the target's short path with iconIndex. False, nothing written, when target is missing.
bool CreateShellLink(const std::wstring& linkPath, const std::wstring& target, int iconIndex);

// The fixed file version "a.b.c.d"; empty when the file has no version resource or one larger
// than kMaxVersionInfoBytes.
std::wstring FixedVersionText(const std::wstring& path);

// Deletes the old and current desktop links on both desktops, the old and current start-menu
// folders under commonPrograms and the old one under userPrograms. Empty folders are skipped.
void RemoveOldShortcutsIn(const std::wstring& commonDesktop, const std::wstring& userDesktop,
                          const std::wstring& commonPrograms, const std::wstring& userPrograms);

// Makes the desktop link, the start-menu folder's program link and its uninstall link, stopping
// at the first that cannot be made; then tells the shell. True when all three were made.
bool RestoreShortcutsIn(const std::wstring& installFolder, const std::wstring& commonDesktop,
                        const std::wstring& commonPrograms);

// Writes the seven REG_SZ values of the uninstall entry under machineRoot, then what the list of
// installed programs and deployment tools read besides: "QuietUninstallString", "NoModify",
// "NoRepair", "EstimatedSize" (KB) and "InstallDate" (yyyymmdd, the day the folder was made).
void WriteUninstallEntry(HKEY machineRoot, const std::wstring& installFolder);
// The size of the files below the folder in KB, rounded up, links not followed.
DWORD EstimatedSizeKb(const std::wstring& installFolder);

// Writes auto_run/open = 1 in the folder's config.set and registers autorun for its main
// program (machine Run value under machineRoot as the fallback).
void RestoreAutorun(HKEY machineRoot, const std::wstring& installFolder);

// The whole restore for the install folder recorded under machineRoot, with the real special
// folders.
void RestoreProduct(HKEY machineRoot = HKEY_LOCAL_MACHINE);

// The same with explicit folders.
void RestoreProductIn(HKEY machineRoot, const std::wstring& commonDesktop, const std::wstring& userDesktop,
                      const std::wstring& commonPrograms, const std::wstring& userPrograms);
