#include "engine/DangerousFolder.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "app/PathUtils.h"
#include "app/StringUtils.h"

namespace {

constexpr DWORD kPathChars = 32768;

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && !b.empty() &&
           ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool IsAtOrBelow(const std::wstring& path, const std::wstring& base)
{
    if (SamePath(path, base))
        return true;
    return !base.empty() && path.size() > base.size() && path[base.size()] == L'\\' &&
           SamePath(path.substr(0, base.size()), base);
}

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
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        result = NormaliseFolder(path);
    ::CoTaskMemFree(path);
    return result;
}

std::wstring EnvironmentFolder(const wchar_t* name)
{
    std::vector<wchar_t> value(kPathChars);
    DWORD length = ::GetEnvironmentVariableW(name, value.data(), kPathChars);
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
    return length > 0 && length <= MAX_PATH ? NormaliseFolder(path) : std::wstring();
}

bool IsRoot(const std::wstring& path)
{
    if (path.size() == 2 && path[1] == L':')
        return true;  // "C:" after the backslash was removed
    return ::PathIsUNCServerW(path.c_str()) || ::PathIsUNCServerShareW(path.c_str());
}

// The folders that are dangerous themselves (not their subfolders).
std::vector<std::wstring> ProtectedFolders()
{
    return {
        ShellFolder(CSIDL_PROGRAM_FILES),
        ShellFolder(CSIDL_PROGRAM_FILESX86),
        KnownFolder(FOLDERID_ProgramFiles),
        KnownFolder(FOLDERID_ProgramFilesX86),
        EnvironmentFolder(L"ProgramW6432"),
        EnvironmentFolder(L"ProgramFiles"),
        EnvironmentFolder(L"ProgramFiles(x86)"),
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
}

// The folders holding the user profiles.
std::vector<std::wstring> ProfileParents()
{
    return {KnownFolder(FOLDERID_UserProfiles), FolderOf(ShellFolder(CSIDL_PROFILE)),
            FolderOf(KnownFolder(FOLDERID_Public))};
}

}  // namespace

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

bool IsDangerousInstallFolder(const std::wstring& folder)
{
    std::wstring path = NormaliseFolder(folder);
    if (path.empty() || IsRoot(path))
        return true;
    if (IsAtOrBelow(path, WindowsFolder()))
        return true;
    for (const std::wstring& parent : ProfileParents()) {
        if (SamePath(path, parent) || SamePath(FolderOf(path), parent))
            return true;
    }
    for (const std::wstring& protectedFolder : ProtectedFolders()) {
        if (SamePath(path, protectedFolder))
            return true;
    }
    return false;
}
