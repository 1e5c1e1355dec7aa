/*
 * Answers whether Windows is 64-bit and whether it is Windows 10 or later, each worked out on the
 * first call and cached in a function-local static. The system functions are found with
 * GetProcAddress, so a missing export makes the answer false instead of stopping the program from
 * loading.
 */
#include "config/SystemInfo.h"

#include <windows.h>

namespace {

bool Compute64Bit()
{
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    using NativeInfoFunction = void(WINAPI*)(SYSTEM_INFO*);
    // GetNativeSystemInfo reports the machine's real architecture even to a 32-bit process under
    // WoW64, where GetSystemInfo would report x86.
    auto nativeInfo = reinterpret_cast<NativeInfoFunction>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GetNativeSystemInfo")));
    if (nativeInfo) {
        SYSTEM_INFO info{};
        nativeInfo(&info);
        WORD architecture = info.wProcessorArchitecture;
        if (architecture == PROCESSOR_ARCHITECTURE_IA64 || architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
            architecture == 12 /* ARM64 */)
            return true;
    }
    using Wow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    // Reached when the native architecture was not matched; IsWow64Process2 supplies the native
    // machine type, and an absent export gives false.
    auto wow64Process2 = reinterpret_cast<Wow64Process2Function>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process2")));
    USHORT processMachine = 0;
    USHORT nativeMachine = 0;
    return wow64Process2 && wow64Process2(::GetCurrentProcess(), &processMachine, &nativeMachine) &&
           nativeMachine == 0xAA64;
}

}  // namespace

bool IsWindows64Bit()
{
    static const bool is64 = Compute64Bit();
    return is64;
}

namespace {

bool ComputeWindows10()
{
    DWORD major = 0;
    DWORD minor = 0;
    if (!NtVersionNumbers(major, minor))
        return false;
    // Early Windows 10 previews reported 6.4.
    return major > 9 || (major == 6 && minor == 4);
}

}  // namespace

bool IsWindows10OrLater()
{
    static const bool is10 = ComputeWindows10();
    return is10;
}

bool NtVersionNumbers(DWORD& major, DWORD& minor)
{
    using VersionNumbersFunction = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto versionNumbers = ntdll ? reinterpret_cast<VersionNumbersFunction>(reinterpret_cast<void*>(
                                      ::GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                                : nullptr;
    if (!versionNumbers)
        return false;
    DWORD build = 0;
    // Only major and minor are returned; the build number is read and dropped.
    versionNumbers(&major, &minor, &build);
    return true;
}
