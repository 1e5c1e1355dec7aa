/*
 * Finds the user's current wallpaper file and re-applies it, together with its options, through
 * the shell's IActiveDesktop COM object. FindWallpaperPath tries four sources in turn and stops at
 * the first that names an existing file: system parameters, the registry, the active desktop, and
 * on Windows 10 a cached theme file. RestoreWallpaper initialises COM, creates the object, and
 * hands it to RestoreWallpaperOn. RestoreWallpaperOn writes the options back, sets the path and
 * applies the changes, forced from NT 6 on. The NT major version is read once per process through
 * ntdll.
 */
#include "engine/Wallpaper.h"

#include <wininet.h>  // before shlobj.h: declares what IActiveDesktop needs
#include <objbase.h>
#include <shlobj.h>

#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "config/SystemInfo.h"

namespace {

constexpr DWORD kWallpaperChars = 260;

using VersionNumbersFunction = void(WINAPI*)(DWORD*, DWORD*, DWORD*);

// The export is looked up at run time. When ntdll or the export is missing the result is 0, and
// forcing then depends on windows10 alone.
DWORD ReadNtMajorVersion()
{
    CUniqueModule ntdll(::LoadLibraryW(L"ntdll.dll"));
    if (!ntdll)
        return 0;
    auto numbers = reinterpret_cast<VersionNumbersFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll.get(), "RtlGetNtVersionNumbers")));
    if (!numbers)
        return 0;
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    numbers(&major, &minor, &build);
    return major;
}

// Read once per process.
DWORD NtMajorVersion()
{
    static const DWORD major = ReadNtMajorVersion();
    return major;
}

CComPtrT<IActiveDesktop> CreateActiveDesktop()
{
    CComPtrT<IActiveDesktop> desktop;
    // On failure the pointer is reset, so callers see null and skip the active-desktop steps.
    if (FAILED(::CoCreateInstance(CLSID_ActiveDesktop, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveDesktop,
                                  desktop.put_void())))
        desktop.reset();
    return desktop;
}

std::wstring FromSystemParameters()
{
    wchar_t path[kWallpaperChars] = {};
    if (!::SystemParametersInfoW(SPI_GETDESKWALLPAPER, kWallpaperChars, path, 0))
        return std::wstring();
    return path;
}

std::wstring FromRegistry()
{
    CUniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t path[kWallpaperChars] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(path) - sizeof(wchar_t);  // room for the terminator
    // Values whose type is not a string type are rejected like a missing value.
    if (::RegQueryValueExW(key.get(), L"Wallpaper", nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    return path;
}

std::wstring FromActiveDesktop(IActiveDesktop* desktop)
{
    wchar_t path[kWallpaperChars] = {};
    if (FAILED(desktop->GetWallpaper(path, kWallpaperChars, AD_GETWP_LAST_APPLIED)))
        return std::wstring();
    return path;
}

std::wstring RoamingAppData()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::wstring();
    return folder;
}

bool IsFile(const std::wstring& path)
{
    return PathExists(path) && !FolderExists(path);
}

}  // namespace

std::wstring FirstFileIn(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &found));
    if (!find)
        return std::wstring();
    do {
        // The result is the first non-directory entry in the file system's enumeration order.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;  // also "." and ".."
        return JoinPath(folder, found.cFileName);
    } while (::FindNextFileW(find.get(), &found));
    return std::wstring();
}

std::wstring FindWallpaperPath(IActiveDesktop* desktop, const std::wstring& appDataFolder, bool windows10)
{
    // Each candidate must be an existing file and not a folder. For example, an empty string from
    // system parameters fails IsFile, and the registry is tried next.
    std::wstring path = FromSystemParameters();
    if (IsFile(path))
        return path;
    path = FromRegistry();
    if (IsFile(path))
        return path;
    if (desktop) {
        path = FromActiveDesktop(desktop);
        if (IsFile(path))
            return path;
    }
    // Before Windows 10 there is no cached-file fallback, and the result is empty.
    if (!windows10)
        return std::wstring();
    if (appDataFolder.empty())
        return std::wstring();
    return FirstFileIn(JoinPath(appDataFolder, L"Microsoft\\Windows\\Themes\\CachedFiles"));
}

std::wstring GetCurrentWallpaperPath()
{
    CComPtrT<IActiveDesktop> desktop = CreateActiveDesktop();
    return FindWallpaperPath(desktop.get(), RoamingAppData(), IsWindows10OrLater());
}

void RestoreWallpaperOn(IActiveDesktop* desktop, const std::wstring& appDataFolder, bool windows10)
{
    if (!desktop)
        return;
    WALLPAPEROPT options{};
    options.dwSize = sizeof(options);
    // The options are written back only when reading them returned exactly S_OK.
    if (desktop->GetWallpaperOptions(&options, 0) == S_OK)
        desktop->SetWallpaperOptions(&options, 0);

    std::wstring path = FindWallpaperPath(desktop, appDataFolder, windows10);
    // When no source gave a file, SetWallpaper is skipped, but ApplyChanges still runs.
    if (IsFile(path))
        desktop->SetWallpaper(path.c_str(), 0);

    // Example: NT major 6 with windows10 false applies AD_APPLY_ALL | AD_APPLY_FORCE; major 5 on a
    // system before Windows 10 applies AD_APPLY_ALL only.
    bool force = NtMajorVersion() >= 6 || windows10;
    desktop->ApplyChanges(force ? AD_APPLY_ALL | AD_APPLY_FORCE : AD_APPLY_ALL);
}

void RestoreWallpaper()
{
    // CoUninitialize runs only when CoInitialize succeeded, which includes S_FALSE for an already
    // initialised thread. desktop is declared after the scope guard, so it is released before COM
    // is uninitialised.
    HRESULT initialised = ::CoInitialize(nullptr);
    CScopeExit uninitialise([initialised] {
        if (SUCCEEDED(initialised))
            ::CoUninitialize();
    });
    CComPtrT<IActiveDesktop> desktop = CreateActiveDesktop();
    if (desktop)
        RestoreWallpaperOn(desktop.get(), RoamingAppData(), IsWindows10OrLater());
}
