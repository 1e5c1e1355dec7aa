/*
 * Finds the Windows version without trusting GetVersionExW alone. GetVersionExW gives the starting
 * value. RtlGetVersion replaces it when its major*10+minor exceeds Number(). The file version of
 * ntoskrnl.exe can then raise it further. A 32-bit process on 64-bit Windows reads the kernel
 * through SysNative so that file redirection does not substitute the 32-bit System32.
 */
#include "report/OSVersionCheck.h"

#include <cstring>
#include <vector>

#include "app/Handles.h"
#include "app/PathUtils.h"

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, BOOL*);

}  // namespace

bool IsWow64()
{
    // Resolved at run time; a missing export or a failing call counts as not WOW64.
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

COSVersionCheck::COSVersionCheck()
{
    m_version.dwOSVersionInfoSize = sizeof(m_version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExW(&m_version);
#pragma GCC diagnostic pop

    bool wow64 = IsWow64();
    // Version 5 under WOW64 keeps the GetVersionExW answer and skips the other two sources.
    if (m_version.dwMajorVersion == 5 && wow64)
        return;

    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW real{};
    real.dwOSVersionInfoSize = sizeof(real);
    // RtlGetVersion returns 0 on success. Versions compare as major*10+minor: for example, 10.0
    // scores 100.
    if (rtlGetVersion && rtlGetVersion(&real) == 0 &&
        real.dwMajorVersion * 10 + real.dwMinorVersion > Number())
        m_version = real;

    wchar_t windows[MAX_PATH] = {};
    UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // A zero or truncated length leaves the kernel file unread.
    if (length == 0 || length >= MAX_PATH)
        return;
    VS_FIXEDFILEINFO info{};
    if (ReadFileVersion(KernelPath(windows, wow64), info))
        m_fromKernelFile = ApplyFileVersion(info, m_version);
}

std::wstring COSVersionCheck::KernelPath(const std::wstring& windowsFolder, bool wow64)
{
    return JoinPath(windowsFolder, wow64 ? L"SysNative\\ntoskrnl.exe" : L"System32\\ntoskrnl.exe");
}

bool COSVersionCheck::ReadFileVersion(const std::wstring& path, VS_FIXEDFILEINFO& info)
{
    // Loaded as a data file, so only its resources are mapped and none of its code runs.
    CUniqueModule module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module)
        return false;
    // Resource id 1 of the version type holds the file's version block.
    HRSRC resource = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
    if (!resource)
        return false;
    DWORD size = ::SizeofResource(module.get(), resource);
    HGLOBAL loaded = ::LoadResource(module.get(), resource);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data || size < sizeof(VS_FIXEDFILEINFO))
        return false;
    // VerQueryValueW may write behind the block it is given: leave it room.
    std::vector<unsigned char> copy(size * 2);
    std::memcpy(copy.data(), data, size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root query "\\" yields the fixed file information.
    if (!::VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    info = *fixed;
    return true;
}

bool COSVersionCheck::ApplyFileVersion(const VS_FIXEDFILEINFO& info, OSVERSIONINFOW& version)
{
    DWORD major = HIWORD(info.dwFileVersionMS);
    DWORD minor = LOWORD(info.dwFileVersionMS);
    // For example, a file version 10.0 (100) over 6.2 (62) replaces major, minor and build; an
    // equal or lower file version changes nothing and returns false.
    if (major * 10 + minor <= version.dwMajorVersion * 10 + version.dwMinorVersion)
        return false;
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    // The build is the high word of the low file-version half; for example, 10.0.19041.x gives
    // 19041.
    version.dwBuildNumber = HIWORD(info.dwFileVersionLS);
    return true;
}
