#pragma once

// Fixture programs started by tests: they signal a named event once they are prepared.
#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "app/Handles.h"

// A fixture process, terminated at the end of the test if it still runs.
class CFixtureProcess
{
public:
    CFixtureProcess() = default;
    ~CFixtureProcess() { Stop(); }
    // Ends the process if it still runs.
    void Stop()
    {
        if (Running()) {
            ::TerminateProcess(m_process.get(), 99);
            ::WaitForSingleObject(m_process.get(), 5000);
        }
    }
    CFixtureProcess(const CFixtureProcess&) = delete;
    CFixtureProcess& operator=(const CFixtureProcess&) = delete;

    // Starts exe with arguments and a ready event's name appended; returns once the fixture
    // has set the event.
    bool StartReady(const std::wstring& exe, const std::wstring& arguments = L"")
    {
        std::wstring readyName = L"ut-ready-" + NewGuidText();
        CUniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        if (!ready || !Start(exe, arguments + L" " + readyName))
            return false;
        HANDLE handles[2] = {ready.get(), m_process.get()};
        return ::WaitForMultipleObjects(2, handles, FALSE, 15000) == WAIT_OBJECT_0;
    }

    bool Start(const std::wstring& exe, const std::wstring& arguments)
    {
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &startup, &info))
            return false;
        m_process.reset(info.hProcess);
        ::CloseHandle(info.hThread);
        m_id = info.dwProcessId;
        return true;
    }

    DWORD Id() const { return m_id; }
    // True once the process has ended, waiting at most timeout.
    bool Ended(DWORD timeout = 5000) const
    {
        return m_process && ::WaitForSingleObject(m_process.get(), timeout) == WAIT_OBJECT_0;
    }
    bool Running() const { return m_process && ::WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT; }

    // The exit code once the process has ended within timeout; STILL_ACTIVE otherwise.
    DWORD ExitCode(DWORD timeout = 10000) const
    {
        ::WaitForSingleObject(m_process.get(), timeout);
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(m_process.get(), &code);
        return code;
    }

private:
    CUniqueHandle m_process;
    DWORD m_id = 0;
};
