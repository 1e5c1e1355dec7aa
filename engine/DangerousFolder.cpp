/*
 * Decides whether a folder may be used as an install folder whose contents are removed, by
 * normalising it and testing it against drive and share roots, links, the Windows folder, the
 * profiles and a gathered list of protected folders. NormaliseFolder gives every path the same
 * shape, so SamePath and IsAtOrBelow can compare them by case-insensitive ordinal.
 * ProtectedFolders combines the known-folder manager's list, fixed shell and environment folders,
 * the profiles roots, each profile found in the registry or on disk, and this user's per-profile
 * folders mapped into the other profiles. IsDangerousInstallFolder returns true on the first
 * match.
 */
#include "engine/DangerousFolder.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cwchar>
#include <iterator>
#include <vector>

#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "app/StringUtils.h"

namespace {

// Buffer size, in characters, for full paths and environment values; a result of this length or
// more is treated as unresolved.
constexpr DWORD kPathChars = 32768;

// An empty side never matches, so a folder that could not be resolved is equal to nothing and lies
// below nothing.
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && !b.empty() &&
           ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// The separator test keeps "C:\Data2" from counting as below "C:\Data": only a backslash right
// after the base's length qualifies.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& base)
{
    if (SamePath(path, base))
        return true;
    return !base.empty() && path.size() > base.size() && path[base.size()] == L'\\' &&
           SamePath(path.substr(0, base.size()), base);
}

// CSIDL_FLAG_DONT_VERIFY returns the path even when the folder does not exist; a failure gives an
// empty string.
std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return NormaliseFolder(path);
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    // The buffer is freed whether or not the call succeeded; CoTaskMemFree accepts null.
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        result = NormaliseFolder(path);
    ::CoTaskMemFree(path);
    return result;
}

std::wstring EnvironmentFolder(const wchar_t* name)
{
    std::vector<wchar_t> value(kPathChars);
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), kPathChars);
    // A return of kPathChars or more is the size needed for a value that did not fit, so it is
    // dropped rather than read cut; an unset variable gives 0.
    if (length == 0 || length >= kPathChars)
        return std::wstring();
    return NormaliseFolder(value.data());
}

std::wstring WindowsFolder()
{
    wchar_t path[MAX_PATH] = {};
    UINT length = ::GetWindowsDirectoryW(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? NormaliseFolder(path) : std::wstring();
}

std::wstring TempFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
    // GetTempPathW ends its path with a backslash, which NormaliseFolder removes.
    return length > 0 && length <= MAX_PATH ? NormaliseFolder(path) : std::wstring();
}

bool IsRoot(const std::wstring& path)
{
    // Only normalised paths reach here, so "C:\" arrives as "C:"; server and server\share paths
    // are recognised by shlwapi.
    if (path.size() == 2 && path[1] == L':')
        return true;  // "C:" after the backslash was removed
    return ::PathIsUNCServerW(path.c_str()) || ::PathIsUNCServerShareW(path.c_str());
}

// The folders holding the user profiles.
std::vector<std::wstring> ProfileRoots()
{
    // Any of these can be empty; FolderOf of this user's profile and of Public gives their parent
    // folder, often the same root, and duplicates do no harm since one match suffices.
    return {KnownFolder(FOLDERID_UserProfiles), FolderOf(ShellFolder(CSIDL_PROFILE)),
            FolderOf(KnownFolder(FOLDERID_Public))};
}

// The folders of every user: the profiles the system lists, and every folder directly in the
// profiles roots (a profile that was never loaded still holds someone's files).
std::vector<std::wstring> ProfileFolders(const std::vector<std::wstring>& profileRoots)
{
    std::vector<std::wstring> profiles;
    CUniqueKey list;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                        KEY_READ, list.put()) == ERROR_SUCCESS) {
        wchar_t sid[256] = {};
        for (DWORD index = 0;; ++index) {
            // Reset on each pass because RegEnumKeyExW overwrites it with the length of the name
            // it returned.
            DWORD sidChars = 256;
            if (::RegEnumKeyExW(list.get(), index, sid, &sidChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            wchar_t raw[MAX_PATH] = {};
            // One character is held back so the buffer, cleared to zeros, always ends in a
            // terminator even when the stored value has none.
            DWORD bytes = sizeof(raw) - sizeof(wchar_t);
            if (::SHGetValueW(list.get(), sid, L"ProfileImagePath", nullptr, raw, &bytes) == ERROR_SUCCESS)
                profiles.push_back(NormaliseFolder(raw));  // SHGetValue expands REG_EXPAND_SZ
        }
    }
    for (const std::wstring& root : profileRoots) {
        // An empty root would make the pattern a relative "\*" on the current drive.
        if (root.empty())
            continue;
        WIN32_FIND_DATAW entry{};
        CUniqueFind find(::FindFirstFileW(JoinPath(root, L"*").c_str(), &entry));
        if (!find)
            continue;
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(entry.cFileName, L".") != 0 &&
                wcscmp(entry.cFileName, L"..") != 0)
                profiles.push_back(JoinPath(root, entry.cFileName));
        } while (::FindNextFileW(find.get(), &entry));
    }
    return profiles;
}

// Every folder the known-folder manager knows a path for, as this user sees them.
std::vector<std::wstring> AllKnownFolders()
{
    std::vector<std::wstring> folders;
    // S_FALSE also counts as success and must be paired with CoUninitialize, which is why
    // SUCCEEDED rather than S_OK decides below.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner scope releases the manager before CoUninitialize runs.
        CComPtrT<IKnownFolderManager> manager;
        KNOWNFOLDERID* ids = nullptr;
        UINT count = 0;
        if (SUCCEEDED(::CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IKnownFolderManager, reinterpret_cast<void**>(manager.put()))) &&
            SUCCEEDED(manager->GetFolderIds(&ids, &count)) && ids) {
            for (UINT i = 0; i < count; ++i) {
                std::wstring path = KnownFolder(ids[i]);
                if (!path.empty())
                    folders.push_back(path);
            }
        } else {
            // The list then stays empty; ProtectedFolders still adds its fixed folders.
            Log(L"known folder manager unavailable, checking the common folders only");
        }
        ::CoTaskMemFree(ids);
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return folders;
}

// The folders that must not be, nor lie inside, an install folder.
std::vector<std::wstring> ProtectedFolders()
{
    std::vector<std::wstring> folders = AllKnownFolders();
    const std::wstring fixed[] = {
        ShellFolder(CSIDL_PROGRAM_FILES),
        ShellFolder(CSIDL_PROGRAM_FILESX86),
        ShellFolder(CSIDL_PROGRAM_FILES_COMMON),
        ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
        KnownFolder(FOLDERID_ProgramFiles),
        KnownFolder(FOLDERID_ProgramFilesX86),
        EnvironmentFolder(L"ProgramW6432"),
        EnvironmentFolder(L"ProgramFiles"),
        EnvironmentFolder(L"ProgramFiles(x86)"),
        EnvironmentFolder(L"CommonProgramFiles"),
        EnvironmentFolder(L"CommonProgramW6432"),
        EnvironmentFolder(L"CommonProgramFiles(x86)"),
        ShellFolder(CSIDL_PROFILE),
        ShellFolder(CSIDL_DESKTOPDIRECTORY),
        ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY),
        ShellFolder(CSIDL_PERSONAL),
        ShellFolder(CSIDL_COMMON_DOCUMENTS),
        ShellFolder(CSIDL_APPDATA),
        ShellFolder(CSIDL_LOCAL_APPDATA),
        ShellFolder(CSIDL_COMMON_APPDATA),
        TempFolder(),
    };
    folders.insert(folders.end(), std::begin(fixed), std::end(fixed));

    // The profiles, and this user's per-profile folders as they lie in every other profile.
    std::wstring ownProfile = ShellFolder(CSIDL_PROFILE);
    std::vector<std::wstring> roots = ProfileRoots();
    std::vector<std::wstring> profiles = ProfileFolders(roots);
    folders.insert(folders.end(), roots.begin(), roots.end());
    // Marks the end of the system and own-user folders; only these are mapped into other profiles,
    // so mapped copies are never mapped again. Example: own profile "C:\Users\a", entry
    // "C:\Users\a\Documents", profile "C:\Users\b" gives "C:\Users\b\Documents".
    const size_t known = folders.size();
    for (const std::wstring& profile : profiles) {
        folders.push_back(profile);
        // This user's own profile is skipped because its folders are already in the list unmapped.
        if (ownProfile.empty() || SamePath(profile, ownProfile))
            continue;
        for (size_t i = 0; i < known; ++i) {
            // The size test leaves out the own profile itself, which would map to the other
            // profile already pushed.
            if (folders[i].size() > ownProfile.size() && IsAtOrBelow(folders[i], ownProfile))
                folders.push_back(profile + folders[i].substr(ownProfile.size()));
        }
    }
    return folders;
}

}  // namespace

// GetFullPathNameW resolves a relative path against the current folder and folds "." and "..";
// GetLongPathNameW, which fails for a missing path, replaces 8.3 short names only when the path
// exists. Both slash kinds are stripped at the end, so "C:\" becomes "C:".
std::wstring NormaliseFolder(const std::wstring& folder)
{
    std::wstring trimmed = Trim(folder);
    if (trimmed.empty())
        return std::wstring();
    std::vector<wchar_t> full(kPathChars);
    DWORD length = ::GetFullPathNameW(trimmed.c_str(), kPathChars, full.data(), nullptr);
    if (length == 0 || length >= kPathChars)
        return std::wstring();
    std::wstring path(full.data(), length);
    if (PathExists(path)) {
        std::vector<wchar_t> longPath(kPathChars);
        DWORD longLength = ::GetLongPathNameW(path.c_str(), longPath.data(), kPathChars);
        if (longLength > 0 && longLength < kPathChars)
            path.assign(longPath.data(), longLength);
    }
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Tests run from cheapest to dearest: empty or root, a reparse point (a link could lead anywhere),
// the Windows folder or below, a folder directly in a profiles root, then every protected folder.
bool IsDangerousInstallFolder(const std::wstring& folder)
{
    std::wstring path = NormaliseFolder(folder);
    if (path.empty() || IsRoot(path))
        return true;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A missing path gives INVALID_FILE_ATTRIBUTES and passes this test.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    if (IsAtOrBelow(path, WindowsFolder()))
        return true;
    // A profile, whether or not anyone has logged on with it yet.
    for (const std::wstring& root : ProfileRoots()) {
        if (SamePath(FolderOf(path), root))
            return true;
    }
    // Equal to or holding a folder of the system or of any user.
    for (const std::wstring& protectedFolder : ProtectedFolders()) {
        // The direction matters: the path is rejected when it is or holds a protected folder, so
        // "C:\Users\a" fails while "C:\Users\a\Documents\App" passes this test.
        if (IsAtOrBelow(protectedFolder, path))
            return true;
    }
    return false;
}
