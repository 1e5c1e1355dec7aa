#pragma once

// Running the real Uninstall.exe as a child process of a test, against the prefix's own registry.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "app/CallerCheck.h"
#include "app/Handles.h"
#include "config/ProductIdentity.h"

// The environment of this process with TEMP and TMP pointing at folder.
inline std::wstring EnvironmentWithTemp(const std::wstring& folder)
{
    std::wstring block;
    LPWCH current = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
        if (_wcsnicmp(entry, L"TEMP=", 5) == 0 || _wcsnicmp(entry, L"TMP=", 4) == 0)
            continue;
        block += entry;
        block += L'\0';
    }
    ::FreeEnvironmentStringsW(current);
    block += L"TEMP=" + folder + L'\0';
    block += L"TMP=" + folder + L'\0';
    block += L'\0';
    return block;
}

class CChild
{
public:
    CChild(const std::wstring& exe, const std::wstring& arguments, const std::wstring& tempFolder,
           const wchar_t* currentFolder = nullptr)
    {
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        std::wstring environment = EnvironmentWithTemp(tempFolder);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                             &environment[0], currentFolder, &startup, &info)) {
            m_process.reset(info.hProcess);
            ::CloseHandle(info.hThread);
            m_pid = info.dwProcessId;
        }
    }
    ~CChild()
    {
        if (m_process && ::WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_process.get(), 99);
    }

    bool Started() const { return static_cast<bool>(m_process); }
    DWORD Pid() const { return m_pid; }
    bool WaitExit(DWORD milliseconds) const { return ::WaitForSingleObject(m_process.get(), milliseconds) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = 259;
        ::GetExitCodeProcess(m_process.get(), &code);
        return code;
    }

private:
    CUniqueHandle m_process;
    DWORD m_pid = 0;
};

// The prefix's own App Paths key: these runs read the real registry of the Wine prefix.
class AppPathsValue
{
public:
    AppPathsValue() { Remove(); }
    ~AppPathsValue() { Remove(); }
    void Set(const std::wstring& folder)
    {
        CUniqueKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key.get(), L"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }

private:
    static void Remove() { ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, product::kAppPathsKey); }
};

// A silent second stage as a first stage of this machine starts it.
inline std::wstring SilentSecondStage()
{
    return L"/READYUNINSTALL /S /CHK=" + MakeCallerToken(CallerTokenKey());
}
