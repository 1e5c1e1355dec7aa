/*
 * Start claims m_running, sets up the worker on first use, stores the parameter and signals the
 * auto-reset request event. The worker thread then calls Execute, which runs the job inside its
 * own COM initialisation and clears m_running. CloseHandle does nothing, so the worker's shutdown
 * clean-up leaves the request event to m_request.
 */
#include "app/XThread.h"

#include <objbase.h>

#include "app/SmartLogger.h"

CXThread::~CXThread()
{
    // The request event outlives the thread that waits on it.
    m_worker.Shutdown();
}

BOOL CXThread::Start(int parameter, IThreadCallback* job)
{
    // Claimed here rather than in Execute, so that a second request made before the worker has
    // picked up the first is dropped too.
    if (::InterlockedCompareExchange(&m_running, 1, 0) != 0)
        return FALSE;
    // Only the first successful setup stores the job; the job argument of every later call is
    // ignored.
    if (!::InterlockedCompareExchange(&m_initialised, 0, 0) && !SetUpWorker(job)) {
        ::InterlockedExchange(&m_running, 0);
        return FALSE;
    }
    ::InterlockedExchange(&m_parameter, parameter);
    if (!::SetEvent(m_request.get())) {
        Log(L"xthread: signal request failed, error[%lu]", ::GetLastError());
        ::InterlockedExchange(&m_running, 0);
        return FALSE;
    }
    return TRUE;
}

bool CXThread::SetUpWorker(IThreadCallback* job)
{
    HRESULT hr = m_worker.Initialize();
    if (FAILED(hr)) {
        Log(L"xthread: worker initialize failed, hr[%08lx]", static_cast<unsigned long>(hr));
        return false;
    }
    m_request.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_request) {
        Log(L"xthread: create request event failed, error[%lu]", ::GetLastError());
        return false;
    }
    hr = m_worker.AddHandle(m_request.get(), this, 0);
    if (FAILED(hr)) {
        Log(L"xthread: register request event failed, hr[%08lx]", static_cast<unsigned long>(hr));
        m_request.reset();
        return false;
    }
    m_job = job;
    ::InterlockedExchange(&m_initialised, 1);
    return true;
}

HRESULT CXThread::Execute(DWORD_PTR, HANDLE)
{
    // CoUninitialize is called only when this call succeeded, S_FALSE included. When
    // initialisation fails, the job still runs.
    HRESULT com = ::CoInitialize(nullptr);
    ::InterlockedExchange(&m_running, 1);
    if (m_job)
        m_job->Run(static_cast<int>(::InterlockedCompareExchange(&m_parameter, 0, 0)));
    ::InterlockedExchange(&m_running, 0);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return S_OK;
}

HRESULT CXThread::CloseHandle(HANDLE)
{
    return S_OK;
}

bool CXThread::IsRunning() const
{
    return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_running), 0, 0) != 0;
}
