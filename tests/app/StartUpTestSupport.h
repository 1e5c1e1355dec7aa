#pragma once

// Running the real Uninstall.exe as a child process of a test, against the prefix's own registry.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Ends the child at once, as a crash or a user's kill would, and waits until it is gone.
    void Kill() const
    {
        ::TerminateProcess(m_process.get(), 99);
        ::WaitForSingleObject(m_process.get(), INFINITE);
    }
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

// A visible dialog of the child, waiting for it while the child runs.
struct DialogSearch
{
    DWORD pid;
    HWND found;
};

inline BOOL CALLBACK FindDialogOf(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (pid == search->pid && ::IsWindowVisible(window) && wcscmp(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND WaitForDialog(const CChild& child, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        DialogSearch search{child.Pid(), nullptr};
        ::EnumWindows(&FindDialogOf, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        if (child.WaitExit(100))
            return nullptr;
    }
    return nullptr;
}

inline BOOL CALLBACK CollectTexts(HWND window, LPARAM parameter)
{
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    reinterpret_cast<std::vector<std::wstring>*>(parameter)->push_back(text);
    return TRUE;
}

// The box's own text (its message) and its child windows' texts.
inline std::vector<std::wstring> TextsOf(HWND dialog)
{
    std::vector<std::wstring> texts;
    CollectTexts(dialog, reinterpret_cast<LPARAM>(&texts));
    ::EnumChildWindows(dialog, &CollectTexts, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The entries of the restart deletions, as recorded in the registry.
inline std::wstring PendingDeletions()
{
    CUniqueKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                        key.put()) != ERROR_SUCCESS)
        return std::wstring();
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    ::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]),
                       &size);
    for (wchar_t& c : data)
        c = c ? static_cast<wchar_t>(towupper(c)) : L'|';
    return data;
}

// Sets an environment variable for this process and the children it starts, restoring it after.
class CEnvironmentValue
{
public:
    CEnvironmentValue(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~CEnvironmentValue() { ::SetEnvironmentVariableW(m_name, nullptr); }

private:
    const wchar_t* m_name;
};
