#include "app/InstanceMutex.h"

#include <utility>

#include "app/AutoLocker.h"
#include "app/SmartLogger.h"

CInstanceMutex::CInstanceMutex(std::wstring mutexName, std::wstring wizardClass)
    : m_mutexName(std::move(mutexName)), m_wizardClass(std::move(wizardClass))
{
}

CInstanceMutex::~CInstanceMutex()
{
    Release();
}

CInstanceMutex& CInstanceMutex::Global()
{
    static CInstanceMutex guard;
    return guard;
}

bool CInstanceMutex::CheckSingleInstance(DWORD waitMs)
{
    CUniqueHandle mutex(::CreateMutexW(nullptr, TRUE, m_mutexName.c_str()));
    if (!mutex) {
        // Without a guard the run goes on.
        Log(L"create mutex %s failed, error[%lu]", m_mutexName.c_str(), ::GetLastError());
        return true;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        // The handle opens the other process's mutex: a wait takes it over when that process
        // releases it or exits (abandoned).
        DWORD waited = waitMs ? ::WaitForSingleObject(mutex.get(), waitMs) : WAIT_TIMEOUT;
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            CAutoLocker guard(m_lock);
            m_handles.push_back(std::move(mutex));
            return true;
        }
        mutex.reset();
        if (HWND wizard = ::FindWindowW(m_wizardClass.c_str(), nullptr))
            ::PostMessageW(wizard, UM_ACTIVATE_WIZARD, 0, 0);
        return false;
    }
    CAutoLocker guard(m_lock);
    m_handles.push_back(std::move(mutex));
    return true;
}

void CInstanceMutex::Release()
{
    std::vector<CUniqueHandle> handles;
    {
        CAutoLocker guard(m_lock);
        handles.swap(m_handles);
    }
    // Closed here, outside the lock.
}
