#include "config/SystemInfo.h"

#include <windows.h>

namespace {

bool Compute64Bit()
{
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    using NativeInfoFunction = void(WINAPI*)(SYSTEM_INFO*);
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
