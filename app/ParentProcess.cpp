/*
 * Finds the process that started this one. Its ID comes from ntdll's native process-information
 * query, whose basic block records the creator's ID. Its path is the module file name of that
 * process, expanded from a short 8.3 form when one appears.
 */
#include "app/ParentProcess.h"

#include <windows.h>
#include <psapi.h>

#include "app/Handles.h"

namespace {

// Mirrors the basic information block the native query fills; the field order and sizes must match
// it exactly.
struct BasicProcessInformation
{
    LONG exitStatus;
    PVOID pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR inheritedFromUniqueProcessId;
};
static_assert(sizeof(BasicProcessInformation) == 24, "basic information of a 32-bit process");

using QueryInformationFunction = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

}  // namespace

DWORD GetParentProcessId()
{
    constexpr DWORD kUnknown = static_cast<DWORD>(-1);
    // Every early failure returns the same (DWORD)-1 marker, which GetParentProcessPath tests for.
    CUniqueModule ntdll(::LoadLibraryW(L"ntdll.dll"));
    if (!ntdll)
        return kUnknown;
    auto query = reinterpret_cast<QueryInformationFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll.get(), "NtQueryInformationProcess")));
    if (!query)
        return kUnknown;
    CUniqueHandle self(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ::GetCurrentProcessId()));
    if (!self)
        return kUnknown;
    BasicProcessInformation information{};
    // A nonzero status means failure; the returned length is not needed.
    if (query(self.get(), 0, &information, sizeof(information), nullptr) != 0)
        return kUnknown;
    return static_cast<DWORD>(information.inheritedFromUniqueProcessId);
}

std::wstring GetParentProcessPath()
{
    DWORD parentId = GetParentProcessId();
    if (parentId == static_cast<DWORD>(-1))
        return std::wstring();
    CUniqueHandle parent(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, parentId));
    if (!parent)
        return std::wstring();
    wchar_t name[1024] = {};
    if (::GetModuleFileNameExW(parent.get(), nullptr, name, 1024) == 0)
        return std::wstring();
    std::wstring path = name;
    // A "~" suggests an 8.3 short name. The long form replaces it only when GetLongPathNameW fits
    // it in the buffer, 1 to 1023 characters.
    if (path.find(L'~') != std::wstring::npos) {
        wchar_t longName[1024] = {};
        DWORD length = ::GetLongPathNameW(name, longName, 1024);
        if (length >= 1 && length <= 1023)
            path = longName;
    }
    return path.substr(0, 259);
}
