/*
 * Runs one thread that waits on a control event plus the registered handles and hands each signal
 * to that handle's client. Initialize creates an auto-reset control event and a manual-reset start
 * event, then starts Loop and blocks until Loop signals the start event or the thread ends.
 * AddHandle changes the table under m_lock and sets the control event so that Loop rebuilds its
 * wait array. Shutdown sets m_stopping before setting that event, which makes Loop return.
 */
#include "app/WorkerThread.h"

#include "app/AutoLocker.h"
#include "app/SmartLogger.h"

CWorkerThread::~CWorkerThread()
{
    Shutdown();
}

HRESULT CWorkerThread::Initialize()
{
    if (m_thread)
        return S_FALSE;
    m_control.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    m_started.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_control || !m_started) {
        HRESULT hr = HRESULT_FROM_WIN32(::GetLastError());
        Log(L"worker thread: create events failed, error[%08lx]", static_cast<unsigned long>(hr));
        m_control.reset();
        m_started.reset();
        return hr;
    }
    ::InterlockedExchange(&m_stopping, 0);
    DWORD threadId = 0;
    CUniqueHandle thread(::CreateThread(nullptr, 0, &CWorkerThread::ThreadProc, this, 0, &threadId));
    if (!thread) {
        HRESULT hr = HRESULT_FROM_WIN32(::GetLastError());
        Log(L"worker thread: CreateThread failed, error[%08lx]", static_cast<unsigned long>(hr));
        m_control.reset();
        m_started.reset();
        return hr;
    }
    // The thread reports that it runs, or ends.
    HANDLE waits[] = {m_started.get(), thread.get()};
    // WAIT_OBJECT_0 means the start event came first. A thread that ended early, or a failed wait,
    // gives any other result, and Initialize reports it as a failure instead of hanging.
    DWORD result = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    m_started.reset();
    if (result != WAIT_OBJECT_0) {
        Log(L"worker thread: the thread did not start, wait[%lu]", result);
        m_control.reset();
        return E_FAIL;
    }
    m_threadId = threadId;
    m_thread = std::move(thread);
    return S_OK;
}

HRESULT CWorkerThread::AddHandle(HANDLE object, IWorkerThreadClient* client, DWORD_PTR parameter)
{
    if (!object || !client)
        return E_INVALIDARG;
    {
        CAutoLocker guard(m_lock);
        // Capping the table at kMaxHandles (63) keeps the wait, with the control event in slot 0,
        // within MAXIMUM_WAIT_OBJECTS.
        if (m_count >= kMaxHandles)
            return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
        m_entries[m_count++] = Entry{object, client, parameter};
    }
    // Before Initialize there is no control event yet; the entry is still stored, and Loop reads
    // it on its first pass.
    if (m_control)
        ::SetEvent(m_control.get());
    return S_OK;
}

HRESULT CWorkerThread::Shutdown(DWORD wait)
{
    if (m_thread) {
        // A wait on its own thread handle from the worker would never end, so the call is refused
        // and nothing is torn down.
        if (::GetCurrentThreadId() == m_threadId) {
            Log(L"worker thread: shutdown requested from the worker itself, ignored");
            return E_FAIL;
        }
        ::InterlockedExchange(&m_stopping, 1);
        ::SetEvent(m_control.get());
        if (::WaitForSingleObject(m_thread.get(), wait) != WAIT_OBJECT_0) {
            Log(L"worker thread: thread %lu did not stop within %lu ms, terminated", m_threadId, wait);
            ::TerminateThread(m_thread.get(), 1);
            ::WaitForSingleObject(m_thread.get(), INFINITE);
        }
        m_thread.reset();
        m_threadId = 0;
        m_control.reset();
    }
    // The entries are copied out and the table emptied under the lock, and each client's
    // CloseHandle is then called with the lock released.
    Entry entries[kMaxHandles];
    DWORD count = 0;
    {
        CAutoLocker guard(m_lock);
        count = m_count;
        for (DWORD i = 0; i < count; ++i)
            entries[i] = m_entries[i];
        m_count = 0;
    }
    for (DWORD i = 0; i < count; ++i)
        entries[i].client->CloseHandle(entries[i].object);
    return S_OK;
}

DWORD WINAPI CWorkerThread::ThreadProc(void* self)
{
    return static_cast<CWorkerThread*>(self)->Loop();
}

DWORD CWorkerThread::Loop()
{
    ::SetEvent(m_started.get());
    HANDLE control = m_control.get();
    for (;;) {
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        Entry entries[kMaxHandles];
        DWORD count = 0;
        {
            CAutoLocker guard(m_lock);
            count = m_count;
            for (DWORD i = 0; i < count; ++i) {
                entries[i] = m_entries[i];
                // Registered handle i goes into wait slot i+1, because slot 0 holds the control
                // event; a wait result k therefore maps to entries[k-1].
                handles[i + 1] = m_entries[i].object;
            }
        }
        handles[0] = control;
        DWORD result = ::WaitForMultipleObjects(count + 1, handles, FALSE, INFINITE);
        if (result == WAIT_OBJECT_0) {
            // The auto-reset control event signalled while m_stopping is clear only means the
            // table changed, so the wait array is rebuilt.
            if (::InterlockedCompareExchange(&m_stopping, 0, 0))
                return 0;
            continue;  // the table changed
        }
        DWORD index = 0;
        // Example: with 3 entries, WAIT_OBJECT_0+2 gives index 2 and so entries[1]; an abandoned
        // mutex in slot 2 maps the same way. Any other result leaves index 0.
        if (result > WAIT_OBJECT_0 && result <= WAIT_OBJECT_0 + count)
            index = result - WAIT_OBJECT_0;
        else if (result > WAIT_ABANDONED_0 && result <= WAIT_ABANDONED_0 + count)
            index = result - WAIT_ABANDONED_0;
        if (index == 0) {
            Log(L"worker thread: wait failed, result[%lu] error[%lu]", result, ::GetLastError());
            return 1;
        }
        const Entry& entry = entries[index - 1];
        // The client runs on this thread from the copy taken before the wait, so entries added in
        // the meantime join only on the next pass.
        entry.client->Execute(entry.parameter, entry.object);
    }
}
