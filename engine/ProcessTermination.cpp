/*
 * Stops the product's processes before its files are removed, matching them by the upper-cased
 * path from ForEachProcessPath: whole, by file name, or by folder prefix. A second route walks a
 * Toolhelp process snapshot and stops each process that has a given module loaded.
 * KillProcessesInInstallPath joins them: it sets the quit event, polls until the two main programs
 * exit or the wait runs out, then kills what still runs in the folder and restores the wallpaper.
 * The folder and module routes skip the own process and its parent.
 */
#include "engine/ProcessTermination.h"

#include <psapi.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <cwchar>

#include "app/Handles.h"
#include "app/ParentProcess.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "engine/RunRecord.h"
#include "app/StringUtils.h"
#include "engine/ProcessQuery.h"
#include "engine/Wallpaper.h"

// The debug privilege is enabled without a structured-exception guard: GCC has no __try, and
// every call it makes reports failure through its result, which the callers ignore.

namespace {

constexpr size_t kMaxTargetChars = 260;

const wchar_t* FileNamePart(const std::wstring& path)
{
    return ::PathFindFileNameW(path.c_str());
}

bool IsOwnOrParent(DWORD processId, DWORD ownId, DWORD parentId)
{
    return processId == ownId || processId == parentId;
}

// Nothing is reported back: when the process cannot be opened, for example because it has already
// exited, the call is skipped quietly.
void Terminate(DWORD processId, DWORD access, UINT exitCode)
{
    CUniqueHandle process(::OpenProcess(access, FALSE, processId));
    if (process)
        ::TerminateProcess(process.get(), exitCode);
}

// True when the process has a module whose path equals one of the given paths.
bool HasModule(DWORD processId, const std::wstring& longPath, const std::wstring& shortPath)
{
    // A processes whose modules cannot be snapshotted or opened counts as not having the module.
    CUniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot)
        return false;
    CUniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process)
        return false;
    MODULEENTRY32W module{};
    module.dwSize = sizeof(module);
    // Each module's path is read again through GetModuleFileNameEx and compared without regard to
    // case against both forms, since a module loaded by its 8.3 name reports that name.
    for (BOOL more = ::Module32FirstW(snapshot.get(), &module); more; more = ::Module32NextW(snapshot.get(), &module)) {
        wchar_t path[MAX_PATH] = {};
        if (::GetModuleFileNameExW(process.get(), module.hModule, path, MAX_PATH) == 0)
            continue;
        if (::lstrcmpiW(path, longPath.c_str()) == 0 || (!shortPath.empty() && ::lstrcmpiW(path, shortPath.c_str()) == 0))
            return true;
    }
    return false;
}

}  // namespace

int IsProcessRunning(const wchar_t* path, bool wholePath)
{
    if (!path)
        return 0;
    // The target is cut to 260 characters, where KillProcessByPath refuses longer paths instead.
    std::wstring target = ToUpper(std::wstring(path).substr(0, kMaxTargetChars));
    int running = 0;
    ForEachProcessPath([&](DWORD, const std::wstring& processPath) {
        std::wstring upper = ToUpper(processPath);
        // FileNamePart takes what follows the last backslash, so with wholePath false C:\A\x.exe
        // matches D:\B\X.EXE.
        bool match = wholePath ? _wcsicmp(upper.c_str(), target.c_str()) == 0
                               : _wcsicmp(FileNamePart(upper), FileNamePart(target)) == 0;
        if (!match)
            return true;
        Log(L"process: %s is running", upper.c_str());
        running = 1;
        // False ends the walk at the first match.
        return false;
    });
    return running;
}

int KillProcessByPath(const wchar_t* path)
{
    if (!path || std::wcslen(path) > kMaxTargetChars)
        return 0;
    std::wstring target = ToUpper(path);
    ForEachProcessPath([&](DWORD processId, const std::wstring& processPath) {
        std::wstring upper = ToUpper(processPath);
        // Both sides are upper-cased, so this is a whole-path comparison without regard to case.
        if (upper == target) {
            Terminate(processId, PROCESS_TERMINATE, 0);
            Log(L"Kill process: %s", upper.c_str());
            CRunRecord::Global().Note(CRunRecord::Kind::Stopped, upper);
        }
        // The walk goes on, so every instance of the program is terminated.
        return true;
    });
    return 0;
}

// The path lies in the folder or below it: "...\\Velu" does not cover "...\\Velu2\\x.exe".
static bool IsInFolder(const std::wstring& upperPath, const std::wstring& upperFolder)
{
    // Example: folder C:\APP and path C:\APP2\X.EXE share the prefix, but the folder has no
    // trailing backslash and the next character is '2', so the result is false.
    if (upperPath.compare(0, upperFolder.size(), upperFolder) != 0)
        return false;
    // back() needs a non-empty folder; KillMultiProcesses only passes folders of at least 4
    // characters.
    return upperFolder.back() == L'\\' || upperPath.size() == upperFolder.size() ||
           upperPath[upperFolder.size()] == L'\\';
}

int KillMultiProcesses(const wchar_t* folder, int* count, const std::vector<std::wstring>& spared)
{
    Log(L"enter KillMultiProcesses");
    size_t length = folder ? std::wcslen(folder) : 0;
    // Short folders such as "C:\" (3 characters) are refused, since they would cover a whole
    // drive; count is then left untouched.
    if (!folder || length < 4 || length > kMaxTargetChars)
        return 0;
    if (count)
        *count = 0;

    const std::wstring prefix = ToUpper(folder);
    const DWORD ownId = ::GetCurrentProcessId();
    const DWORD parentId = GetParentProcessId();
    std::vector<std::wstring> sparedPaths;
    // Spared names are joined to the folder as given; the comparison below ignores case.
    for (const std::wstring& name : spared) {
        wchar_t combined[MAX_PATH] = {};
        if (::PathCombineW(combined, folder, name.c_str()))
            sparedPaths.push_back(combined);
    }

    int killed = 0;
    // listed is false only when EnumProcesses failed.
    bool listed = ForEachProcessPath([&](DWORD processId, const std::wstring& processPath) {
        if (IsOwnOrParent(processId, ownId, parentId))
            return true;
        std::wstring upper = ToUpper(processPath);
        if (!IsInFolder(upper, prefix))
            return true;
        for (const std::wstring& sparedPath : sparedPaths) {
            if (_wcsicmp(upper.c_str(), sparedPath.c_str()) == 0) {
                Log(L"Ignore process : %s", upper.c_str());
                return true;
            }
        }
        Terminate(processId, PROCESS_TERMINATE, 0);
        Log(L"Kill process: %s", upper.c_str());
        CRunRecord::Global().Note(CRunRecord::Kind::Stopped, upper);
        ++killed;
        return true;
    });
    if (!listed) {
        Log(L"EnumProcesses fail dwError = %lu", ::GetLastError());
        return 0;
    }
    if (count)
        *count = killed;
    Log(L"end KillMultiProcesses");
    // The result is always 0; the number killed reaches the caller only through count.
    return 0;
}

void KillModuleUsers(const std::wstring& installFolder, const wchar_t* relativeModule)
{
    // The privilege lets HasModule open processes of other accounts.
    EnableDebugPrivilege();
    CUniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return;

    wchar_t longPath[MAX_PATH] = {};
    ::lstrcpynW(longPath, installFolder.c_str(), MAX_PATH);
    if (!::PathAppendW(longPath, relativeModule))
        return;
    wchar_t shortPath[MAX_PATH] = {};
    // GetShortPathNameW returns the needed size when the buffer is too small; the short form is
    // then cleared and only the long path is compared.
    if (::GetShortPathNameW(longPath, shortPath, MAX_PATH) >= MAX_PATH)
        shortPath[0] = L'\0';

    const DWORD ownId = ::GetCurrentProcessId();
    const DWORD parentId = GetParentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (IsOwnOrParent(entry.th32ProcessID, ownId, parentId))
            continue;
        if (HasModule(entry.th32ProcessID, longPath, shortPath))
            Terminate(entry.th32ProcessID, PROCESS_ALL_ACCESS, 0xFFFFFFFF);
    }
}

void KillProcessesInInstallPath(const std::wstring& installFolder, const wchar_t* quitEvent, DWORD waitMs)
{
    // The event is set first so the product's processes can exit on their own during the wait
    // below.
    if (quitEvent) {
        CUniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, quitEvent));
        if (event)
            ::SetEvent(event.get());
    }
    Log(L"enter KillProcessesInInstallPath szTargetDir=%s", installFolder.c_str());
    // Folders of 4 characters or fewer, e.g. "C:\x", are left alone.
    if (installFolder.size() <= 4)
        return;

    const std::wstring product = JoinPath(installFolder, L"zazado.exe");
    const std::wstring helper = JoinPath(installFolder, L"web_helper.exe");
    const DWORD start = ::GetTickCount();
    // Each round walks all processes up to twice; the DWORD subtraction of tick counts stays right
    // across the counter's wraparound, so with the defaults the loop ends after about 30 seconds
    // at most.
    while (IsProcessRunning(product.c_str(), true) || IsProcessRunning(helper.c_str(), true)) {
        if (::GetTickCount() - start > waitMs)
            break;
        // A short pause leaves the processor to the programs that are exiting.
        ::Sleep(kQuitPollMs);
    }
    // Runs whether the programs exited or the wait ran out, with the default spared list.
    KillMultiProcesses(installFolder.c_str(), nullptr);
    RestoreWallpaper();
    Log(L"end KillProcessesInInstallPath");
}
