#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "config/IUninstallRootDirList.h"

// Removal of files and folders in three layers: immediate deletion, the leftover list, and
// deferred deletion (cut into a temporary folder, then deleted at the next restart or by a batch
// file run once at the next logon). Links (reparse points) are removed as links, never entered.

// The progress tick called once per file; may be empty.
using FileTick = std::function<void()>;

// SHFileOperationW delete without UI or recycle bin. A link is removed as a link, and links below
// a folder are removed first so that the shell never follows one. Always 1.
int ShellDelete(const wchar_t* path);

// Deletes a file (clearing its attributes if needed) or a folder; a path that is still there is
// appended to the leftovers. 1 when the path is gone.
int DeleteOne(const wchar_t* path, std::vector<std::wstring>& leftovers);

// Deletes everything below the folder, then the folder; tick runs after every file. 0 for an
// invalid folder.
int DeleteTree(const wchar_t* folder, std::vector<std::wstring>& leftovers, FileTick tick);

// Deletes the entries of the folder named by the value names of root\subkey; a name that leads
// outside the folder is skipped with a log line.
void RemoveFilesByRegistry(HKEY root, const wchar_t* folder, const wchar_t* subkey,
                           std::vector<std::wstring>& leftovers);

// Adds to *count the files DeleteAllFiles would tick for: top-level entries only when the list
// names them or they are validly signed, everything below them. 0 for an invalid folder or a
// null count.
int CountFiles(const wchar_t* folder, int* count, const IUninstallRootDirList& list);

// Removes the listed or signed top-level entries of the install folder, then the folder if it is
// empty. The file count is added to *total (200 when counting fails).
void DeleteAllFiles(const wchar_t* folder, const IUninstallRootDirList& list, std::vector<std::wstring>& leftovers,
                    int* total, FileTick tick);

// Deletes a file; when that fails it is scheduled for deletion at restart. 1 when gone, 0 when
// scheduled.
int DeleteOrSchedule(const wchar_t* path);

// Deletes a folder tree, scheduling files in use for deletion at restart. 0 for an invalid folder.
int RemoveDirectoryTree(const wchar_t* folder);

// 1 when the file or empty folder is gone.
int TryDelete(const wchar_t* path);

// The folder cut paths go to: the user's temporary folder on the Windows drive, else the hidden
// "X:\.temp" of the path's drive, created on first use.
std::wstring TempFolderOf(const std::wstring& path);

// Moves the path into its temporary folder under a fresh "{GUID}.tmp" name. 1 with newPath set
// when it was cut.
int MoveToTemp(const wchar_t* path, std::wstring& newPath);

// Deletes every file below the folder whose extension (with dot) matches, without regard to case;
// files in use are scheduled for restart. 0 for invalid arguments.
int DeleteFilesByExtension(const wchar_t* folder, const wchar_t* extension);

// True only for a "{GUID}.tmp" folder directly in the user's temporary folder.
bool IsRelocationFolder(const std::wstring& folder);

// Seam for tests: the restart scheduler (MoveFileExW's shape), called with a null target and
// MOVEFILE_DELAY_UNTIL_REBOOT. A null argument restores the real one; the previous is returned.
using ScheduleFunction = BOOL(WINAPI*)(LPCWSTR existing, LPCWSTR target, DWORD flags);
ScheduleFunction SetScheduleFunction(ScheduleFunction function);

// Schedules the path for deletion at the next restart through the current scheduler.
bool ScheduleDeleteAtRestart(const std::wstring& path);
