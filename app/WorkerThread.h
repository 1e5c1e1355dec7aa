#pragma once

#include <windows.h>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "app/IWorkerThreadClient.h"

// One thread that waits on a table of handles and, each time one is signalled, calls the client
// registered for it; one call at a time, in the thread's own order. Slot 0 of the wait is the
// thread's control event, so up to 63 handles can be registered.
class CWorkerThread
{
public:
    static constexpr DWORD kMaxHandles = MAXIMUM_WAIT_OBJECTS - 1;
    static constexpr DWORD kShutdownWait = 10000;

    CWorkerThread() = default;
    // Shuts the thread down.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread and waits until it runs. S_FALSE when it already runs.
    HRESULT Initialize();
    // Registers a handle; its client is called with the parameter whenever it is signalled.
    HRESULT AddHandle(HANDLE object, IWorkerThreadClient* client, DWORD_PTR parameter);
    // Stops the thread after the call in progress, if any; a thread that has not ended within the
    // wait is terminated. Every client is then told to close its handle and the table is emptied.
    HRESULT Shutdown(DWORD wait = kShutdownWait);

    HANDLE GetThreadHandle() const { return m_thread.get(); }
    DWORD GetThreadId() const { return m_threadId; }

private:
    struct Entry
    {
        HANDLE object;
        IWorkerThreadClient* client;
        DWORD_PTR parameter;
    };

    static DWORD WINAPI ThreadProc(void* self);
    DWORD Loop();

    CCriticalSection m_lock;
    CUniqueHandle m_control;  // wakes the thread to re-read the table or to stop
    CUniqueHandle m_started;
    CUniqueHandle m_thread;
    DWORD m_threadId = 0;
    volatile LONG m_stopping = 0;
    Entry m_entries[kMaxHandles] = {};
    DWORD m_count = 0;
};
