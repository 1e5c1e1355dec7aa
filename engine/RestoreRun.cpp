/*
 * Puts the product's shortcuts, uninstall entry and autorun back from the install folder recorded
 * in the registry. RestoreProductIn reads and checks that folder; only when it exists are the old
 * links removed, the desktop and start-menu links made, and, if all three links were made, the
 * uninstall entry written. The autorun is restored whether the folder exists or not. Links go
 * through the shell's IShellLink with COM set up per link; registry values are written one by one,
 * each failure logged without stopping the rest.
 */
#include "engine/RestoreRun.h"

#include <objbase.h>
#include <shlobj.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/FileVersion.h"
#include "config/ProductIdentity.h"
#include "engine/Autorun.h"
#include "engine/InstallFolder.h"
#include "engine/ShellCleanup.h"

namespace {

constexpr const wchar_t* kUninstallEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zazado";
constexpr const wchar_t* kUninstallerName = L"Uninstall.exe";
constexpr const wchar_t* kIconFile = L"Utils\\veluwallpaper.ico";
// Formatted with the product's display name into the uninstall link's file name.
constexpr const wchar_t* kUninstallLinkFormat = L"卸载%ls.lnk";
constexpr const wchar_t* kConfigFile = L"config.set";
constexpr int kShowCommand = 5;
// Icon index taken from the main program for its links; the uninstaller link uses
// kUninstallerIcon.
constexpr int kProgramIcon = 1;
constexpr int kUninstallerIcon = 0;
constexpr int kAutorunDelaySeconds = 60;
// Bounds the broadcast's wait on each window.
constexpr UINT kBroadcastTimeoutMs = 2000;

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the folder when it is missing; on failure the empty result makes
    // RestoreShortcutsIn stop.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

std::wstring LinkName(const std::wstring& name)
{
    return name + L".lnk";
}

std::wstring UninstallLinkName()
{
    wchar_t name[MAX_PATH] = {};
    swprintf(name, MAX_PATH, kUninstallLinkFormat, product::kDisplayName);
    return name;
}

// The short form of the path, or the path itself when it has none.
std::wstring ShortPathOf(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // A result of 0 is failure and MAX_PATH or more means the buffer was too small; both keep the
    // long path.
    if (length == 0 || length >= MAX_PATH)
        return path;
    return shortPath;
}

// COM for the link calls, balanced on every path.
class CComInit
{
public:
    // S_FALSE (COM already set up on this thread) counts as success and still needs its own
    // CoUninitialize, which the destructor makes.
    CComInit() : m_ok(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~CComInit()
    {
        if (m_ok)
            ::CoUninitialize();
    }
    // Copying would call CoUninitialize twice for one CoInitialize.
    CComInit(const CComInit&) = delete;
    CComInit& operator=(const CComInit&) = delete;

private:
    bool m_ok;
};

void NotifyShell()
{
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, nullptr);
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The size in bytes includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    LONG result = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (result != ERROR_SUCCESS) {
        Log(L"write uninstall value %s failed, error[%ld]", name, result);
        return false;
    }
    return true;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value)
{
    LONG result = ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    if (result != ERROR_SUCCESS) {
        Log(L"write uninstall value %s failed, error[%ld]", name, result);
        return false;
    }
    return true;
}

// The bytes of the files below folder; links are counted as themselves, not followed.
unsigned long long FolderBytes(const std::wstring& folder, int depth)
{
    // Beyond this depth a folder adds 0, which bounds the recursion.
    constexpr int kMaxDepth = 64;
    unsigned long long total = 0;
    WIN32_FIND_DATAW entry{};
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    // A folder that cannot be listed adds 0.
    if (!find || depth > kMaxDepth)
        return 0;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
            continue;
        // Directories that are reparse points, such as junctions, are not entered and add nothing,
        // since the branch below only counts files.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            total += FolderBytes(JoinPath(folder, entry.cFileName), depth + 1);
        else if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            total += (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    } while (::FindNextFileW(find.get(), &entry));
    return total;
}

// "yyyymmdd" of the day the folder was made (today when that cannot be read).
std::wstring InstallDateOf(const std::wstring& folder)
{
    SYSTEMTIME day{};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    if (!::GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data) ||
        !::FileTimeToLocalFileTime(&data.ftCreationTime, &local) || !::FileTimeToSystemTime(&local, &day))
        ::GetLocalTime(&day);
    wchar_t text[16] = {};
    // At most 15 characters are written into 16, so the text stays terminated; the date takes 8.
    _snwprintf(text, 15, L"%04u%02u%02u", day.wYear, day.wMonth, day.wDay);
    return text;
}

}  // namespace

DWORD EstimatedSizeKb(const std::wstring& installFolder)
{
    constexpr unsigned long long kKb = 1024;
    // Rounds up: 0 bytes give 0 KB, 1024 give 1, 1025 give 2; sizes above MAXDWORD KB are clamped.
    unsigned long long kb = (FolderBytes(installFolder, 0) + kKb - 1) / kKb;
    return kb > MAXDWORD ? MAXDWORD : static_cast<DWORD>(kb);
}

bool CreateShellLink(const std::wstring& linkPath, const std::wstring& target, int iconIndex)
{
    // Checked before COM is set up, so a missing target leaves no file behind.
    if (!PathExists(target)) {
        Log(L"link target missing: %s", target.c_str());
        return false;
    }
    CComInit com;
    CComPtrT<IShellLinkW> link;
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                        link.put_void());
    if (FAILED(result)) {
        Log(L"shell link unavailable, hr[0x%08lx]", static_cast<unsigned long>(result));
        return false;
    }
    // The setters' results are not checked; only Save decides success.
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(FolderOf(target).c_str());
    link->SetShowCmd(kShowCommand);
    // The icon comes from the target's short path, or the long one when it has none.
    link->SetIconLocation(ShortPathOf(target).c_str(), iconIndex);
    CComPtrT<IPersistFile> file;
    // QueryInterface for IPersistFile; Save runs only when it succeeded.
    result = link.As(IID_IPersistFile, file);
    if (SUCCEEDED(result))
        result = file->Save(linkPath.c_str(), TRUE);
    if (FAILED(result)) {
        Log(L"save link %s failed, hr[0x%08lx]", linkPath.c_str(), static_cast<unsigned long>(result));
        return false;
    }
    return true;
}

std::wstring FixedVersionText(const std::wstring& path)
{
    std::wstring text;
    if (!FixedFileVersionText(path, kMaxVersionInfoBytes, text))
        text.clear();
    return text;
}

void RemoveOldShortcutsIn(const std::wstring& commonDesktop, const std::wstring& userDesktop,
                          const std::wstring& commonPrograms, const std::wstring& userPrograms)
{
    // The user desktop gets both names, but the user start menu only kChineseShortName.
    RemoveDesktopShortcutsIn(commonDesktop, userDesktop, product::kChineseShortName);
    RemoveDesktopShortcutsIn(commonDesktop, userDesktop, product::kDisplayName);
    RemoveStartMenuFolderIn(commonPrograms, product::kChineseShortName);
    RemoveStartMenuFolderIn(commonPrograms, product::kDisplayName);
    RemoveStartMenuFolderIn(userPrograms, product::kChineseShortName);
}

bool RestoreShortcutsIn(const std::wstring& installFolder, const std::wstring& commonDesktop,
                        const std::wstring& commonPrograms)
{
    const std::wstring program = JoinPath(installFolder, product::kMainExe);
    const std::wstring uninstaller = JoinPath(installFolder, kUninstallerName);
    const std::wstring menuFolder = JoinPath(commonPrograms, product::kDisplayName);
    // An empty folder means SpecialFolder failed.
    if (commonDesktop.empty() || commonPrograms.empty()) {
        Log(L"restore links: special folder unknown");
        return false;
    }

    // The desktop link comes first; its failure stops before the start menu is touched.
    if (!CreateShellLink(JoinPath(commonDesktop, LinkName(product::kDisplayName)), program, kProgramIcon))
        return false;
    // A folder that cannot be made is only logged; saving the next link into it then fails and
    // stops the run.
    if (!FolderExists(menuFolder) && !::CreateDirectoryW(menuFolder.c_str(), nullptr))
        Log(L"create folder %s failed, error[%lu]", menuFolder.c_str(), ::GetLastError());
    if (!CreateShellLink(JoinPath(menuFolder, LinkName(product::kDisplayName)), program, kProgramIcon))
        return false;
    if (!CreateShellLink(JoinPath(menuFolder, UninstallLinkName()), uninstaller, kUninstallerIcon))
        return false;
    // Reached only when all three links were saved.
    NotifyShell();
    return true;
}

void WriteUninstallEntry(HKEY machineRoot, const std::wstring& installFolder)
{
    CUniqueKey key;
    // Creates the key when missing; values already there are overwritten.
    LONG result = ::RegCreateKeyExW(machineRoot, kUninstallEntryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (result != ERROR_SUCCESS) {
        Log(L"create uninstall entry failed, error[%ld]", result);
        return;
    }
    // DisplayVersion is written even when empty, as when the main program has no version resource.
    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"DisplayIcon", JoinPath(installFolder, kIconFile)},
        {L"DisplayName", product::kDisplayName},
        {L"DisplayVersion", FixedVersionText(JoinPath(installFolder, product::kMainExe))},
        {L"InstallLocation", installFolder},
        {L"Publisher", product::kMakerName},
        {L"UninstallString", JoinPath(installFolder, kUninstallerName)},
        {L"URLInfoAbout", product::kHomePage},
    };
    for (const auto& value : values)
        SetString(key.get(), value.first, value.second);

    // What the list of installed programs and deployment tools read besides.
    SetString(key.get(), L"QuietUninstallString", L"\"" + JoinPath(installFolder, kUninstallerName) + L"\" /S");
    SetNumber(key.get(), L"NoModify", 1);
    SetNumber(key.get(), L"NoRepair", 1);
    // In KB, as EstimatedSizeKb computes it.
    SetNumber(key.get(), L"EstimatedSize", EstimatedSizeKb(installFolder));
    SetString(key.get(), L"InstallDate", InstallDateOf(installFolder));
}

void RestoreAutorun(HKEY machineRoot, const std::wstring& installFolder)
{
    const std::wstring ini = JoinPath(installFolder, kConfigFile);
    // WritePrivateProfileString makes config.set when it is missing.
    if (!::WritePrivateProfileStringW(L"auto_run", L"open", L"1", ini.c_str()))
        Log(L"write %s failed, error[%lu]", ini.c_str(), ::GetLastError());
    AddAutorun(JoinPath(installFolder, product::kMainExe).c_str(), nullptr, nullptr, kAutorunDelaySeconds,
               machineRoot);
}

void RestoreProduct(HKEY machineRoot)
{
    // The four folders are read before the call; an empty one makes RestoreShortcutsIn refuse.
    RestoreProductIn(machineRoot, SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), SpecialFolder(CSIDL_DESKTOPDIRECTORY),
                     SpecialFolder(CSIDL_COMMON_PROGRAMS), SpecialFolder(CSIDL_PROGRAMS));
}

void RestoreProductIn(HKEY machineRoot, const std::wstring& commonDesktop, const std::wstring& userDesktop,
                      const std::wstring& commonPrograms, const std::wstring& userPrograms)
{
    std::wstring recorded;
    if (!ReadInstallDir(machineRoot, recorded)) {
        // Without a folder the autorun would point at a bare name and config.set land in the
        // Windows folder.
        Log(L"restore: no install folder recorded");
        return;
    }
    std::wstring installFolder;
    std::wstring why;
    // why holds the refusal reason for the log.
    if (!LexicalInstallFolder(recorded, installFolder, why)) {
        Log(L"restore: install folder [%s] refused: %s", recorded.c_str(), why.c_str());
        return;
    }
    // Links and uninstall entry only for an existing folder.
    if (FolderExists(installFolder)) {
        RemoveOldShortcutsIn(commonDesktop, userDesktop, commonPrograms, userPrograms);
        if (RestoreShortcutsIn(installFolder, commonDesktop, commonPrograms))
            WriteUninstallEntry(machineRoot, installFolder);
    } else {
        Log(L"restore: install folder %s missing", installFolder.c_str());
    }
    // Runs even when the folder is missing, once it passed the checks above.
    RestoreAutorun(machineRoot, installFolder);
}
