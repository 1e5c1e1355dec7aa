/*
 * Starts the uninstaller from a copy outside the install folder. Relocate reads the install folder
 * from the registry, or falls back to the program's own folder. It makes a fresh GUID-named folder
 * under the temp path, administrators-only when elevated, and copies the kLayout entries into it
 * in order. It then starts the copied Uninstall.exe with the original command line plus
 * /READYUNINSTALL, and for silent runs a /CHK caller token. The report callback runs once during
 * the copy, and any failing step ends the run with false.
 */
#include "app/Relocation.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "app/AdminOnlyFolder.h"
#include "app/CallerCheck.h"
#include "app/Handles.h"
#include "app/ParentProcess.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "app/TempNames.h"
#include "config/ProductIdentity.h"
#include "config/SystemInfo.h"
#include "engine/InstallFolder.h"
#include "engine/PluginCalls.h"

namespace {

constexpr const wchar_t* kCopyName = L"Uninstall.exe";
constexpr const wchar_t* kSevenZipDestination = L"7z.dll";
constexpr DWORD kTempPathChars = 1024;

// In this order; "7z.dll" is followed by the report, then "Utils\ZOVerar.dll".
const RelocationEntry kLayout[] = {
    {L"Uninstall.exe", L"Vadiduri.exe", kCopyName, true, false},
    {L"product", nullptr, L"product", true, true},
    {L"Utils\\Zulnet.dll", nullptr, L"Zulnet.dll", false, false},
    {L"Utils\\7z.dll", nullptr, kSevenZipDestination, true, false},
    {L"Utils\\ZOVerar.dll", nullptr, L"Utils\\ZOVerar.dll", false, false},
};

// The source of an entry inside the install folder, through no link; empty when it is missing.
std::wstring SourceOf(const std::wstring& installFolder, const wchar_t* name)
{
    std::wstring path;
    // A null name, as for an entry without a fallback, gives an empty result at once. Otherwise
    // both the plain existence test and ConfinedPath must pass, and ConfinedPath supplies the
    // returned path.
    if (!name || !PathExists(JoinPath(installFolder, name)) ||
        !ConfinedPath(installFolder, name, L"relocated file", path))
        return std::wstring();
    return path;
}

bool CopyEntry(const std::wstring& installFolder, const std::wstring& copyFolder, const RelocationEntry& entry)
{
    std::wstring source = SourceOf(installFolder, entry.source);
    if (source.empty())
        source = SourceOf(installFolder, entry.fallback);
    if (source.empty()) {
        // A missing entry fails the layout only when it is required and not marked onlyIfPresent;
        // otherwise it is skipped.
        bool needed = entry.required && !entry.onlyIfPresent;
        if (needed)
            Log(L"relocate: %s missing in %s", entry.source, installFolder.c_str());
        return !needed;
    }
    std::wstring destination = JoinPath(copyFolder, entry.destination);
    std::wstring folder = FolderOf(destination);
    // Only a destination in a subfolder, such as Utils\ZOVerar.dll, needs its folder made here. A
    // failed create then shows up as a copy failure below.
    if (folder != copyFolder && !FolderExists(folder))
        ::CreateDirectoryW(folder.c_str(), nullptr);
    // FALSE lets CopyFileW overwrite a file of the same name in the new folder.
    if (::CopyFileW(source.c_str(), destination.c_str(), FALSE))
        return true;
    Log(L"relocate: copy %s to %s failed, error=%lu", source.c_str(), destination.c_str(), ::GetLastError());
    // A failed copy is logged, but it stops the layout only for required entries.
    return !entry.required;
}

std::wstring WindowsVersionText()
{
    DWORD major = 0;
    DWORD minor = 0;
    if (!NtVersionNumbers(major, minor))
        return std::wstring();
    wchar_t text[32] = {};
    // At most 31 characters are written, so the zeroed last slot stays the terminator; major 10
    // and minor 0 give "10.0".
    _snwprintf(text, 31, L"%lu.%lu", major, minor);
    return text;
}

}  // namespace

bool IsProcessElevated()
{
    CUniqueHandle token;
    // Any failure to read the token counts as not elevated, which leads to a plain folder instead
    // of an administrators-only one.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
           elevation.TokenIsElevated != 0;
}

bool RelocationInstallFolder(const std::wstring& exeFolder, std::wstring& installFolder)
{
    std::wstring raw;
    // With no registry value, the program's own folder is used only if the main executable lies in
    // it, and RepairInstallDir is given that folder.
    if (!ReadInstallDir(HKEY_LOCAL_MACHINE, raw)) {
        if (!PathExists(JoinPath(exeFolder, product::kMainExe)))
            return false;
        RepairInstallDir(HKEY_LOCAL_MACHINE, exeFolder);
        raw = exeFolder;
    }
    std::wstring why;
    // Even a value from the registry must pass CanonicalInstallFolder; why receives the reason for
    // the log.
    if (!CanonicalInstallFolder(raw, installFolder, why)) {
        Log(L"install folder [%s] refused: %s", raw.c_str(), why.c_str());
        return false;
    }
    return PathExists(JoinPath(installFolder, product::kMainExe));
}

bool MakeRelocationFolder(const std::wstring& tempRoot, bool elevated, std::wstring& folder)
{
    // At most kTempNameTries GUIDs are tried, and a failure to make one ends the search early.
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        GUID guid{};
        if (FAILED(::CoCreateGuid(&guid)))
            break;
        std::wstring candidate = JoinPath(tempRoot, TempNameOf(guid));
        // A file with the candidate name is deleted and the name used at once. An existing folder
        // is never reused, so each run gets a new, empty folder.
        if (PathExists(candidate) && !FolderExists(candidate))
            ::DeleteFileW(candidate.c_str());
        if (PathExists(candidate))
            continue;
        // Elevated, nobody else may put or swap a file in it between the copy and the start.
        bool made = elevated ? CreateAdminOnlyFolder(candidate)
                             : ::SHCreateDirectory(nullptr, candidate.c_str()) == ERROR_SUCCESS;
        // Success is confirmed by FolderExists before the path is handed back.
        if (made && FolderExists(candidate)) {
            folder = candidate;
            return true;
        }
    }
    Log(L"relocate: no temporary folder could be made in %s", tempRoot.c_str());
    return false;
}

bool CopyRelocationLayout(const std::wstring& installFolder, const std::wstring& copyFolder,
                          const RelocationReport& report)
{
    for (const RelocationEntry& entry : kLayout) {
        if (!CopyEntry(installFolder, copyFolder, entry))
            return false;
        // The report runs right after 7z.dll is copied, so it comes before the last entry, and
        // only if every earlier entry succeeded.
        if (std::wcscmp(entry.destination, kSevenZipDestination) == 0) {
            std::wstring parent = GetParentProcessPath();
            Log(L"parent process path= %s", parent.c_str());
            // An empty callback is allowed and skips the report.
            if (report)
                report(ParentNameForReport(parent), WindowsVersionText());
        }
    }
    return true;
}

std::wstring RelocationCommandLine(const std::wstring& commandLine, bool silent, const std::wstring& token)
{
    // The original line is kept whole, with switches appended after two spaces: "/S" with token T
    // becomes "/S  /READYUNINSTALL  /CHK=T".
    std::wstring line = commandLine + L"  /READYUNINSTALL";
    if (silent)
        line += L"  /CHK=" + token;
    return line;
}

std::wstring ParentNameForReport(const std::wstring& parentPath)
{
    // C:\Tools\setup.exe gives setup. A path with no backslash, such as the empty path of an
    // unknown parent, gives an empty string, and so does a name with no dot.
    size_t slash = parentPath.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return std::wstring();
    std::wstring name = parentPath.substr(slash + 1);
    size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(0, dot);
}

bool Relocate(const std::wstring& commandLine, bool silent, const RelocationReport& report,
              CUniqueHandle* copyProcess)
{
    wchar_t exePath[MAX_PATH + 1] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    // A length of MAX_PATH or more means the path may have been cut off, so the run stops.
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring installFolder;
    if (!RelocationInstallFolder(FolderOf(exePath), installFolder))
        return false;

    wchar_t temp[kTempPathChars] = {};
    DWORD tempLength = ::GetTempPathW(kTempPathChars, temp);
    // GetTempPathW returns the size it needs when the buffer is too small, so a length at or above
    // the buffer marks that case.
    if (tempLength == 0 || tempLength >= kTempPathChars)
        return false;
    std::wstring copyFolder;
    if (!MakeRelocationFolder(temp, IsProcessElevated(), copyFolder))
        return false;
    if (!CopyRelocationLayout(installFolder, copyFolder, report))
        return false;

    // The token is made only for silent runs, keyed with this machine's identifier, the same key
    // CheckCaller uses in the copy.
    std::wstring line = RelocationCommandLine(commandLine, silent, silent ? MakeCallerToken(CallerTokenKey()) : L"");
    std::wstring copy = JoinPath(copyFolder, kCopyName);
    CUniqueHandle process;
    if (!StartProgram(copy.c_str(), line.c_str(), SW_SHOWNORMAL, true, process))
        return false;
    // The copy's process handle goes to the caller only when copyProcess is given; otherwise it is
    // closed here.
    if (copyProcess)
        *copyProcess = std::move(process);
    return true;
}
