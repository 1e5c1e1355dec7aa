#pragma once

#include <windows.h>

#include "app/Handles.h"
#include "app/IThreadCallback.h"
#include "app/IWorkerThreadClient.h"
#include "app/WorkerThread.h"

// A worker thread that runs one job at a time on request. The thread is made by the first
// Start; the job given then is the one every later Start runs. A request made while a job runs
// is dropped, not queued. Each run has its own COM initialisation (single-threaded apartment).
class CXThread : public IWorkerThreadClient
{
public:
    CXThread() = default;
    // Stops the worker thread once the job in progress, if any, has returned.
    virtual ~CXThread();
    CXThread(const CXThread&) = delete;
    CXThread& operator=(const CXThread&) = delete;

    // 1 when the job was handed to the worker; 0 when a job runs or the worker cannot be set up.
    BOOL Start(int parameter, IThreadCallback* job);

    // Worker side: runs the job with the stored parameter.
    HRESULT Execute(DWORD_PTR parameter, HANDLE object) override;
    // The request event is this object's own: nothing to do.
    HRESULT CloseHandle(HANDLE object) override;

    bool IsRunning() const;
    // The worker thread, once the first Start has made it.
    HANDLE WorkerThreadHandle() const { return m_worker.GetThreadHandle(); }
    DWORD WorkerThreadId() const { return m_worker.GetThreadId(); }

private:
    bool SetUpWorker(IThreadCallback* job);

    volatile LONG m_initialised = 0;
    volatile LONG m_running = 0;
    volatile LONG m_parameter = 0;
    CUniqueHandle m_request;
    CWorkerThread m_worker;
    IThreadCallback* m_job = nullptr;
};
