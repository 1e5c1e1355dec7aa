/*
 * Deletes files and folder trees without ever following links (reparse points): a link is removed
 * as an entry of its own and its target stays. What cannot be deleted now either goes to the
 * caller's leftovers list or is registered for deletion at restart through g_schedule, which
 * SetScheduleFunction can replace. For an install folder, IUninstallRootDirList and the signature
 * check choose which top-level entries count as the product's; CountFiles gives the total for
 * progress, DeleteAllFiles calls the tick once per removed file and notes each outcome in
 * CRunRecord. MoveToTemp frees a busy file's path by renaming it on the same drive.
 */
#include "engine/FileRemoval.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <cwctype>

#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "engine/RunRecord.h"
#include "app/StringUtils.h"
#include "app/TempNames.h"
#include "engine/InstallFolder.h"
#include "engine/SignatureCheck.h"

namespace {

// SHFileOperationW reads pFrom as a list ended by two zeros, so the path must leave room for both.
constexpr size_t kShellBufferChars = 4096;
// Longest temp folder handed to MakeTempNameIn; a longer one leaves the target name empty and the
// move fails.
constexpr size_t kMaxTempFolderChars = 260;

BOOL WINAPI RealSchedule(LPCWSTR existing, LPCWSTR target, DWORD flags)
{
    return ::MoveFileExW(existing, target, flags);
}

// Every restart deletion goes through this pointer.
ScheduleFunction g_schedule = &RealSchedule;

bool IsValidFolder(const wchar_t* folder)
{
    // Null, empty, or MAX_PATH characters or longer are rejected.
    return folder && folder[0] && wcslen(folder) < MAX_PATH;
}

bool IsDots(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

bool IsFolder(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsLinkPath(const wchar_t* path)
{
    // A missing path gives INVALID_FILE_ATTRIBUTES, which IsLink treats as not a link.
    return IsLink(::GetFileAttributesW(path));
}

// Calls visit(entry, full path) for each entry of folder\pattern but "." and "..". False when the
// folder cannot be listed.
template <class Visit>
bool ForEachEntry(const std::wstring& folder, const wchar_t* pattern, Visit visit)
{
    WIN32_FIND_DATAW entry{};
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, pattern).c_str(), &entry));
    if (!find)
        return false;
    do {
        // Skipping "." and ".." keeps recursion from revisiting the folder or climbing to its
        // parent.
        if (!IsDots(entry.cFileName))
            visit(entry, JoinPath(folder, entry.cFileName));
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

// Removes a link itself; its target stays. Attributes are not touched: that could reach the target.
bool RemoveLink(const std::wstring& path, DWORD attributes)
{
    // A directory link carries the directory attribute; RemoveDirectoryW removes the link without
    // entering it, DeleteFileW a file link.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ::RemoveDirectoryW(path.c_str()) != FALSE;
    return ::DeleteFileW(path.c_str()) != FALSE;
}

// Removes every link below a folder, so a following recursive delete cannot reach a link's
// target. False when a link could not be removed.
bool RemoveLinksBelow(const std::wstring& folder)
{
    bool allGone = true;
    // Ordinary folders are searched recursively, links never entered; a failed removal counts only
    // when the link is still there.
    ForEachEntry(folder, L"*", [&allGone](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        if (IsLink(entry.dwFileAttributes)) {
            if (!RemoveLink(path, entry.dwFileAttributes) && PathExists(path))
                allGone = false;
        } else if (IsFolder(entry) && !RemoveLinksBelow(path)) {
            allGone = false;
        }
    });
    return allGone;
}

// What the shell's delete does, without ever entering a link: for a tree in which a link stays.
void DeleteTreeAroundLinks(const std::wstring& folder)
{
    ForEachEntry(folder, L"*", [](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        // A link left here keeps its folder non-empty, so RemoveDirectoryW on that folder fails
        // and the path stays.
        if (IsLink(entry.dwFileAttributes))
            return;
        if (IsFolder(entry)) {
            DeleteTreeAroundLinks(path);
        } else if (!::DeleteFileW(path.c_str())) {
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(path.c_str());
        }
    });
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

bool DeleteFileClearingAttributes(const wchar_t* path)
{
    if (::DeleteFileW(path))
        return true;
    // Clears read-only and the like, which make DeleteFileW fail.
    return ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(path);
}

bool IsTopLevelEntry(const std::wstring& path, const std::wstring& installFolder)
{
    // PathRemoveFileSpecW edits in place, so a terminated copy is used: "C:\App\bin" gives
    // "C:\App". The comparison is exact and case-sensitive.
    std::vector<wchar_t> parent(path.begin(), path.end());
    parent.push_back(L'\0');
    ::PathRemoveFileSpecW(parent.data());
    return installFolder == parent.data();
}

bool IsProductEntry(const WIN32_FIND_DATAW& entry, const std::wstring& path, const IUninstallRootDirList& list)
{
    // Names are upper-cased before the list lookup; a signed entry counts even when not listed.
    return list.Contains(ToUpper(entry.cFileName).c_str()) || IsSigned(path.c_str());
}

void CountBelow(const std::wstring& folder, const std::wstring& installFolder, int* count,
                const IUninstallRootDirList& list)
{
    ForEachEntry(folder, L"*", [&](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        // Only top-level entries are filtered; one that is not the product's is skipped with
        // everything below it, while deeper entries are counted unconditionally.
        if (IsTopLevelEntry(path, installFolder) && !IsProductEntry(entry, path, list)) {
            Log(L"File NOT exists in xml: %s", ToUpper(entry.cFileName).c_str());
            return;
        }
        // A link is removed as one entry.
        if (IsFolder(entry) && !IsLink(entry.dwFileAttributes)) {
            // Folders of MAX_PATH characters or more are neither entered nor counted.
            if (path.size() < MAX_PATH)
                CountBelow(path, installFolder, count, list);
        } else {
            ++*count;
        }
    });
}

bool IsGuidTempName(const std::wstring& name)
{
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.tmp"
    static const wchar_t kShape[] = L"{########-####-####-####-############}";
    // kShape is 38 characters, so a match is exactly 42 with a ".tmp" ending compared without
    // regard to case.
    const size_t guidChars = wcslen(kShape);
    if (name.size() != guidChars + 4 || _wcsicmp(name.c_str() + guidChars, L".tmp") != 0)
        return false;
    for (size_t i = 0; i < guidChars; ++i) {
        if (kShape[i] == L'#' ? HexDigitValue(name[i]) < 0 : name[i] != kShape[i])
            return false;
    }
    return true;
}

// The full path without trailing backslashes; empty when it cannot be resolved.
std::wstring NormalisedFullPath(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    // Asked with no buffer, the call returns the size including the terminator; the second call
    // returns the length without it, and resize drops the extra zero.
    DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::wstring();
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    full.resize(length);
    // Keeps three characters so a drive root stays "C:\".
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

}  // namespace

ScheduleFunction SetScheduleFunction(ScheduleFunction function)
{
    ScheduleFunction previous = g_schedule;
    // Null restores MoveFileExW.
    g_schedule = function ? function : &RealSchedule;
    return previous;
}

bool ScheduleDeleteAtRestart(const std::wstring& path)
{
    // A null target with MOVEFILE_DELAY_UNTIL_REBOOT registers the path for deletion at the next
    // restart.
    return g_schedule(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

int ShellDelete(const wchar_t* path)
{
    // Returns 1 in every case; callers learn the outcome by testing the path afterwards.
    if (!path || !path[0])
        return 1;
    DWORD attributes = ::GetFileAttributesW(path);
    if (IsLink(attributes)) {
        RemoveLink(path, attributes);
        return 1;
    }
    // Links are removed first so the shell's recursive delete cannot reach a target; when one
    // stays, the tree is deleted by hand around it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !RemoveLinksBelow(path)) {
        Log(L"delete %s: a link below stays, deleted around it", path);
        DeleteTreeAroundLinks(path);
        return 1;
    }

    // A path that does not fit would be cut to another path: leave it.
    size_t length = wcsnlen(path, kShellBufferChars);
    // wcsnlen caps the count at 4096; beyond 4094 the two terminating zeros would not fit.
    if (length > kShellBufferChars - 2)
        return 1;
    std::vector<wchar_t> from(kShellBufferChars, L'\0');  // double-terminated list
    wmemcpy(from.data(), path, length);
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    // Without FOF_ALLOWUNDO the shell deletes for good rather than to the recycle bin.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    ::SHFileOperationW(&operation);
    return 1;
}

int DeleteOne(const wchar_t* path, std::vector<std::wstring>& leftovers)
{
    if (!path || !path[0])
        return 1;
    if (FolderExists(path)) {
        ShellDelete(path);
    } else if (DeleteFileClearingAttributes(path)) {
        Log(L"DeleteFile:%s suceesss", path);
    }
    // Whatever route was taken, a path still present is appended to leftovers and gives 0.
    if (PathExists(path)) {
        leftovers.push_back(path);
        return 0;
    }
    return 1;
}

int DeleteTree(const wchar_t* folder, std::vector<std::wstring>& leftovers, FileTick tick)
{
    // 0 only for an invalid folder; failures below are reported through leftovers, not the result.
    if (!IsValidFolder(folder))
        return 0;
    if (IsLinkPath(folder)) {
        DeleteOne(folder, leftovers);
        // The tick fires once per file or link removed, never for ordinary folders.
        if (tick)
            tick();
        return 1;
    }
    ForEachEntry(folder, L"*", [&](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        if (IsFolder(entry)) {
            DeleteTree(path.c_str(), leftovers, tick);
            return;
        }
        DeleteOne(path.c_str(), leftovers);
        if (tick)
            tick();
    });
    // The folder itself goes last, after its contents, since it can only be removed once empty.
    DeleteOne(folder, leftovers);
    return 1;
}

void RemoveFilesByRegistry(HKEY root, const wchar_t* folder, const wchar_t* subkey,
                           std::vector<std::wstring>& leftovers)
{
    if (!folder || !FolderExists(folder) || !subkey)
        return;
    // Names the log entries after the subkey's last part: "Software\X\Files" gives "Files entry".
    std::wstring what = std::wstring(::PathFindFileNameW(subkey)) + L" entry";
    ForEachListEntry(root, subkey, folder, what.c_str(), [&](HKEY, const wchar_t*, const std::wstring& path) {
        if (!PathExists(path))
            return;
        if (FolderExists(path))
            DeleteTree(path.c_str(), leftovers, FileTick());
        else
            DeleteOne(path.c_str(), leftovers);
    });
}

int CountFiles(const wchar_t* folder, int* count, const IUninstallRootDirList& list)
{
    // The count is added to, not reset, so the caller starts it.
    if (!IsValidFolder(folder) || !count)
        return 0;
    CountBelow(folder, folder, count, list);
    return 1;
}

void DeleteAllFiles(const wchar_t* folder, const IUninstallRootDirList& list, std::vector<std::wstring>& leftovers,
                    int* total, FileTick tick)
{
    if (!IsValidFolder(folder) || !total)
        return;
    if (!CountFiles(folder, total, list))
        *total = 200;

    // Only top-level entries pass the product test; a passing folder is then removed whole by
    // DeleteTree without further filtering.
    ForEachEntry(folder, L"*", [&](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        if (!IsProductEntry(entry, path, list)) {
            Log(L"File NOT exists in xml: %s", entry.cFileName);
            CRunRecord::Global().Note(CRunRecord::Kind::Kept, path);
            return;
        }
        if (IsFolder(entry)) {
            DeleteTree(path.c_str(), leftovers, tick);
            if (!PathExists(path))
                CRunRecord::Global().Note(CRunRecord::Kind::Removed, path);
            return;
        }
        if (DeleteOne(path.c_str(), leftovers)) {
            Log(L"Delete File: %s", path.c_str());
            CRunRecord::Global().Note(CRunRecord::Kind::Removed, path);
            if (tick)
                tick();
        }
    });

    // Succeeds only when the folder is empty, so any kept entry or leftover keeps it.
    BOOL removed = ::RemoveDirectoryW(folder);
    Log(L"remove directory %s %s", folder, removed ? L"suceess" : L"failed.");
    if (removed)
        CRunRecord::Global().Note(CRunRecord::Kind::Removed, folder);
}

// 1 when the path is gone, 0 when it had to be registered for deletion at restart.
int DeleteOrSchedule(const wchar_t* path)
{
    if (!path || !path[0])
        return 1;
    DWORD attributes = ::GetFileAttributesW(path);
    if (IsLink(attributes) && RemoveLink(path, attributes))
        return 1;
    if (::DeleteFileW(path) || !PathExists(path))
        return 1;
    // Attributes read through a link could belong to its target, so they are cleared only on a
    // plain file.
    if (!IsLink(attributes))
        ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (::DeleteFileW(path))
        return 1;
    Log(L"delete %s failed, error=%d", path, static_cast<int>(::GetLastError()));
    ScheduleDeleteAtRestart(path);
    return 0;
}

int RemoveDirectoryTree(const wchar_t* folder)
{
    if (!IsValidFolder(folder))
        return 0;
    DWORD attributes = ::GetFileAttributesW(folder);
    if (IsLink(attributes)) {
        DeleteOrSchedule(folder);
        return 1;
    }
    // A read-only folder is made writable before its contents are removed.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(folder, attributes & ~FILE_ATTRIBUTE_READONLY);
    ForEachEntry(folder, L"*", [](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        if (IsFolder(entry))
            RemoveDirectoryTree(path.c_str());
        else
            DeleteOrSchedule(path.c_str());
    });
    // Children are handled depth first; the shell delete then removes whatever of the tree is left
    // and the folder itself.
    ShellDelete(folder);
    // Still there because something in it is in use: the folder follows its files at the restart.
    if (PathExists(folder))
        ScheduleDeleteAtRestart(folder);
    return 1;
}

// 1 when the path is gone: a link removed, a file deleted (with attributes cleared on a second
// try), or an empty folder removed.
int TryDelete(const wchar_t* path)
{
    if (!path || !path[0])
        return 1;
    DWORD attributes = ::GetFileAttributesW(path);
    if (IsLink(attributes))
        return RemoveLink(path, attributes) || !PathExists(path) ? 1 : 0;
    if (::DeleteFileW(path) || !PathExists(path))
        return 1;
    if (::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(path))
        return 1;
    return FolderExists(path) && ::RemoveDirectoryW(path) ? 1 : 0;
}

std::wstring TempFolderOf(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    // Drives are compared by first letter: on the Windows drive the user's temp folder is used,
    // elsewhere a hidden ".temp" folder on the same drive, so the rename stays on one volume.
    if (towupper(path[0]) == towupper(windows[0])) {
        wchar_t temp[MAX_PATH + 1] = {};
        DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        return length > 0 && length <= MAX_PATH ? std::wstring(temp) : std::wstring();
    }
    wchar_t folder[16] = {};
    _snwprintf(folder, 15, L"%c:\\.temp", path[0]);
    if (!FolderExists(folder)) {
        ::SHCreateDirectory(nullptr, folder);
        ::SetFileAttributesW(folder, FILE_ATTRIBUTE_HIDDEN);
    }
    return folder;
}

int MoveToTemp(const wchar_t* path, std::wstring& newPath)
{
    if (!path || !path[0] || !PathExists(path))
        return 0;
    // A link is not moved: some file systems would move its target instead.
    if (IsLinkPath(path)) {
        Log(L"move %s to temp skipped: a link", path);
        return 0;
    }
    std::wstring folder = TempFolderOf(path);
    std::wstring cut;
    // When no folder is usable, cut stays empty and MoveFileW below fails, giving 0.
    if (!folder.empty() && folder.size() <= kMaxTempFolderChars)
        MakeTempNameIn(folder, cut);
    if (!::MoveFileW(path, cut.c_str())) {
        Log(L"move %s to %s, failed, error=%d", path, cut.c_str(), static_cast<int>(::GetLastError()));
        return 0;
    }
    // If the old path still exists after the move, the moved copy is removed or scheduled and the
    // call reports failure.
    if (PathExists(path)) {
        DeleteOrSchedule(cut.c_str());
        return 0;
    }
    newPath = cut;
    return 1;
}

int DeleteFilesByExtension(const wchar_t* folder, const wchar_t* extension)
{
    if (!extension || !extension[0] || !IsValidFolder(folder))
        return 0;
    // extension includes the dot, as PathFindExtensionW returns it: ".dll" matches "a.DLL".
    ForEachEntry(folder, L"*.*", [extension](const WIN32_FIND_DATAW& entry, const std::wstring& path) {
        if (IsFolder(entry)) {
            if (!IsLink(entry.dwFileAttributes))
                DeleteFilesByExtension(path.c_str(), extension);
            return;
        }
        if (_wcsicmp(::PathFindExtensionW(entry.cFileName), extension) != 0)
            return;
        if (::DeleteFileW(path.c_str()) || !PathExists(path))
            return;
        if (::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(path.c_str()))
            return;
        // A busy file is first moved aside so its path is free now; the restart deletion then
        // targets the temp name, or the original when the move failed.
        std::wstring pending;
        if (!MoveToTemp(path.c_str(), pending))
            pending = path;
        ScheduleDeleteAtRestart(pending);
        Log(L"delete file:%s by pending:%s", path.c_str(), pending.c_str());
        CRunRecord::Global().Note(CRunRecord::Kind::Scheduled, path);
    });
    return 1;
}

bool IsRelocationFolder(const std::wstring& folder)
{
    // True only for a "{GUID}.tmp" entry lying directly in this user's temp folder, e.g.
    // "C:\Users\a\AppData\Local\Temp\{...}.tmp".
    std::wstring full = NormalisedFullPath(folder);
    size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos || !IsGuidTempName(full.substr(slash + 1)))
        return false;
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return false;
    std::wstring tempFolder = NormalisedFullPath(temp);
    std::wstring parent = full.substr(0, slash);
    // The parent of "C:\{...}.tmp" is "C:", while NormalisedFullPath keeps a root as "C:\", so the
    // backslash is put back before comparing.
    if (parent.size() == 2)
        parent += L'\\';  // a drive's root: "C:\"
    return !tempFolder.empty() && _wcsicmp(parent.c_str(), tempFolder.c_str()) == 0;
}
