/*
 * Redirects TMP and TEMP for the object's lifetime, saving each old value first and putting it
 * back in the destructor.
 */
#pragma once

#include <windows.h>

#include <string>

// Points this process's temporary folder (TMP and TEMP) at folder, and restores both at the end.
class CTempPathOverride
{
public:
    explicit CTempPathOverride(const std::wstring& folder)
    {
        for (Saved& saved : m_saved) {
            wchar_t value[1024] = {};
            DWORD length = ::GetEnvironmentVariableW(saved.name, value, 1024);
            // A value counts as saved only when it was read whole into the buffer. Otherwise the
            // destructor deletes the variable instead of restoring it.
            saved.existed = length > 0 && length < 1024;
            saved.value = saved.existed ? value : L"";
            ::SetEnvironmentVariableW(saved.name, folder.c_str());
        }
    }
    ~CTempPathOverride()
    {
        for (const Saved& saved : m_saved)
            ::SetEnvironmentVariableW(saved.name, saved.existed ? saved.value.c_str() : nullptr);
    }
    CTempPathOverride(const CTempPathOverride&) = delete;
    CTempPathOverride& operator=(const CTempPathOverride&) = delete;

private:
    struct Saved
    {
        const wchar_t* name;
        bool existed;
        std::wstring value;
    };
    Saved m_saved[2] = {{L"TMP", false, L""}, {L"TEMP", false, L""}};
};
