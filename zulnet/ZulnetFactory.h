#pragma once

#include <windows.h>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "report/HttpTask.h"

class CZulnetTask;

// One factory per HttpInit. It counts its tasks' running requests so that Shutdown can end them
// and wait for them; tasks keep it alive with their references.
class CZulnetFactory final : public IHttpTaskFactory
{
public:
    CZulnetFactory();
    CZulnetFactory(const CZulnetFactory&) = delete;
    CZulnetFactory& operator=(const CZulnetFactory&) = delete;

    IHttpTask* CreateTask() override;

    void AddRef();
    void DropRef();

    // A task's request begins; false once the factory has been shut down.
    bool EnterRequest(CZulnetTask* task);
    // The request's thread is done with the task.
    void LeaveRequest(CZulnetTask* task);

    // No new tasks or requests; running requests are cancelled silently and waited for.
    void Shutdown();

private:
    ~CZulnetFactory();

    static constexpr int kMaxRequests = 64;
    static constexpr DWORD kShutdownWaitMs = 45000;

    volatile LONG m_references = 1;
    CCriticalSection m_lock;
    bool m_closed = false;
    CZulnetTask* m_running[kMaxRequests] = {};
    int m_runningCount = 0;
    CUniqueHandle m_idle;  // manual reset, set while no request runs
};
