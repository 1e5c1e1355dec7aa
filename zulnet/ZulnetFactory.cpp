#include "zulnet/ZulnetFactory.h"

#include "app/AutoLocker.h"
#include "zulnet/ZulnetTask.h"

CZulnetFactory::CZulnetFactory() : m_idle(::CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
}

CZulnetFactory::~CZulnetFactory() = default;

IHttpTask* CZulnetFactory::CreateTask()
{
    CAutoLocker guard(m_lock);
    if (m_closed || !m_idle)
        return nullptr;
    return new CZulnetTask(*this);
}

void CZulnetFactory::AddRef()
{
    ::InterlockedIncrement(&m_references);
}

void CZulnetFactory::DropRef()
{
    if (::InterlockedDecrement(&m_references) == 0)
        delete this;
}

bool CZulnetFactory::EnterRequest(CZulnetTask* task)
{
    CAutoLocker guard(m_lock);
    if (m_closed || m_runningCount == kMaxRequests)
        return false;
    m_running[m_runningCount++] = task;
    ::ResetEvent(m_idle.get());
    return true;
}

void CZulnetFactory::LeaveRequest(CZulnetTask* task)
{
    CAutoLocker guard(m_lock);
    for (int i = 0; i < m_runningCount; ++i) {
        if (m_running[i] == task) {
            m_running[i] = m_running[--m_runningCount];
            break;
        }
    }
    if (m_runningCount == 0)
        ::SetEvent(m_idle.get());
}

void CZulnetFactory::Shutdown()
{
    // The running tasks are alive while listed: each is held by its thread until LeaveRequest.
    // They are silenced outside the lock, which a callback may need for a new task.
    CZulnetTask* running[kMaxRequests] = {};
    int count = 0;
    {
        CAutoLocker guard(m_lock);
        m_closed = true;
        for (; count < m_runningCount; ++count) {
            running[count] = m_running[count];
            running[count]->AddRef();
        }
    }
    for (int i = 0; i < count; ++i) {
        running[i]->Silence();
        running[i]->DropRef();
    }
    // Every request ends within its time-outs. Should a callback of the caller never return,
    // unloading is still safe: each request thread holds the module until it exits.
    ::WaitForSingleObject(m_idle.get(), kShutdownWaitMs);
}
