/*
 * Finds running processes by the full path of their main module. ForEachProcessPath enables the
 * debug privilege, takes one EnumProcesses list and passes each ID to GetProcessPath, skipping
 * processes whose path cannot be read. GetProcessPath falls back from the module file name to the
 * image name and expands 8.3 short names, so callers can compare whole paths.
 */
#include "engine/ProcessQuery.h"

#include <psapi.h>

#include <cwchar>

#include "app/Handles.h"
#include "app/SmartLogger.h"

namespace {

// EnumProcesses fills at most this many IDs; when more processes run, the rest are not visited.
constexpr int kProcessIdCount = 2048;
constexpr int kPathChars = 1024;

}  // namespace

// AdjustTokenPrivileges is non-zero even when the token lacks the privilege (it then sets
// ERROR_NOT_ALL_ASSIGNED), so a non-zero result does not prove it is enabled.
int EnableDebugPrivilege()
{
    CUniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put()))
        return 0;
    TOKEN_PRIVILEGES privileges{};
    if (!::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid))
        return 0;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    return ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
}

int GetProcessPath(DWORD processId, wchar_t* buffer, int size)
{
    if (!buffer || size < 100)
        return 0;
    CUniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) {
        Log(L"[kill] OpenProcess Failed: pid = %d, error = %d", static_cast<int>(processId),
            static_cast<int>(::GetLastError()));
        return 0;
    }
    wchar_t path[kPathChars] = {};
    // A null module handle names the main executable; the result is the length without the
    // terminator, 0 on failure.
    DWORD length = ::GetModuleFileNameExW(process.get(), nullptr, path, kPathChars);
    if (length == 0) {
        // A 32-bit process cannot read a 64-bit one's modules; the image name is readable all the same.
        DWORD error = ::GetLastError();
        DWORD imageLength = kPathChars;
        // imageLength goes in as the capacity and comes back as the characters written.
        if (::QueryFullProcessImageNameW(process.get(), 0, path, &imageLength) && imageLength > 0) {
            length = imageLength;
        } else {
            Log(L"[kill] GetModuleFileNameEx Failed: pid = %d, error = %d", static_cast<int>(processId),
                static_cast<int>(error));
            buffer[0] = L'\0';
            return 0;
        }
    }
    const wchar_t* result = path;
    wchar_t longPath[kPathChars] = {};
    // Only a path with '~' can hold a short component, e.g. C:\PROGRA~1\App\a.exe becomes
    // C:\Program Files\App\a.exe; a result of 0 or kPathChars and above keeps the path as read.
    if (std::wcschr(path, L'~')) {
        DWORD longLength = ::GetLongPathNameW(path, longPath, kPathChars);
        if (longLength >= 1 && longLength <= kPathChars - 1) {
            result = longPath;
            length = longLength;
        }
    }
    ::lstrcpynW(buffer, result, size);
    // This is the full path's length, which can exceed size - 1 when lstrcpynW cut the copy.
    return static_cast<int>(length);
}

bool ForEachProcessPath(const std::function<bool(DWORD processId, const std::wstring& path)>& visit)
{
    // Without the privilege, processes of other accounts fail to open and are skipped.
    EnableDebugPrivilege();
    DWORD ids[kProcessIdCount] = {};
    DWORD bytes = 0;
    if (!::EnumProcesses(ids, sizeof(ids), &bytes))
        return false;
    DWORD count = bytes / sizeof(DWORD);
    for (DWORD i = 0; i < count; ++i) {
        wchar_t path[kPathChars] = {};
        if (GetProcessPath(ids[i], path, kPathChars) == 0)
            continue;
        if (!visit(ids[i], path))
            break;
    }
    return true;
}

