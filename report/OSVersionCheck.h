#pragma once

#include <windows.h>

#include <string>

#include "app/SingletonT.h"

// The true Windows version: GetVersionExW, raised by RtlGetVersion and then by the version of
// the kernel file, which neither manifest nor compatibility mode changes. Read once per process.
class COSVersionCheck : public CSingletonT<COSVersionCheck>
{
public:
    COSVersionCheck();

    const OSVERSIONINFOW& Version() const { return m_version; }
    // True when major, minor and build came from the kernel file.
    bool FromKernelFile() const { return m_fromKernelFile; }
    // major * 10 + minor
    DWORD Number() const { return m_version.dwMajorVersion * 10 + m_version.dwMinorVersion; }

    // The kernel file: "SysNative" under WOW64 (the real System32), else "System32".
    static std::wstring KernelPath(const std::wstring& windowsFolder, bool wow64);
    // The fixed file information of version resource 1 of a file loaded as data.
    static bool ReadFileVersion(const std::wstring& path, VS_FIXEDFILEINFO& info);
    // Raises version to the file's when the file's major * 10 + minor is greater.
    static bool ApplyFileVersion(const VS_FIXEDFILEINFO& info, OSVERSIONINFOW& version);

private:
    OSVERSIONINFOW m_version{};
    bool m_fromKernelFile = false;
};

// True when this process is a 32-bit process on 64-bit Windows.
bool IsWow64();
