#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/CriticalSection.h"
#include "app/Handles.h"

// Message that brings a running wizard to the front.
constexpr UINT UM_ACTIVATE_WIZARD = 0x1400;

// Keeps two installers or uninstallers of the product from running at once: a named mutex shared
// with the product's installer.
class CInstanceMutex
{
public:
    static constexpr const wchar_t* kMutexName = L"VeluWallPaperInstaller";
    static constexpr const wchar_t* kWizardClass = L"VeluWallPaperSetupMainWnd";

    CInstanceMutex(std::wstring mutexName = kMutexName, std::wstring wizardClass = kWizardClass);
    virtual ~CInstanceMutex();
    CInstanceMutex(const CInstanceMutex&) = delete;
    CInstanceMutex& operator=(const CInstanceMutex&) = delete;

    // The process's guard.
    static CInstanceMutex& Global();

    // True when this process may go on: it holds the mutex now, or the mutex could not be made at
    // all. When another process holds it, waits up to waitMs for it to let go (a first stage
    // that has just started this copy is exiting); false when it still holds it then, and that
    // one's wizard is asked to come to the front.
    bool CheckSingleInstance(DWORD waitMs = 0);
    // Closes every handle held; a second call finds nothing.
    void Release();

private:
    std::wstring m_mutexName;
    std::wstring m_wizardClass;
    std::vector<CUniqueHandle> m_handles;
    CCriticalSection m_lock;
};
