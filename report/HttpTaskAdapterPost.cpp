/*
 * Records the final state of one task for HttpPostSync. OnHttpTaskEvent can run on a library
 * thread, so the outcome and body are written and read under m_lock. The manual-reset event stays
 * signalled, so every wait sees completion.
 */
#include "report/HttpTaskAdapterPost.h"

#include "app/AutoLocker.h"

// Manual reset, initially unsignalled. A failed CreateEventW leaves the handle null, which
// HttpPostSync rejects before waiting.
CHttpTaskAdapterPost::CHttpTaskAdapterPost() : m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CHttpTaskAdapterPost::~CHttpTaskAdapterPost()
{
    // Released before the event and the answer go: no callback reaches this object afterwards.
    m_task.reset();
}

void CHttpTaskAdapterPost::SetTask(std::shared_ptr<IHttpTask> task)
{
    CAutoLocker guard(m_lock);
    m_task = std::move(task);
}

bool CHttpTaskAdapterPost::Succeeded() const
{
    CAutoLocker guard(m_lock);
    return m_success != 0;
}

std::string CHttpTaskAdapterPost::Response() const
{
    CAutoLocker guard(m_lock);
    return m_response;
}

int CHttpTaskAdapterPost::OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event)
{
    // Progress states return without locking; only the succeeded or failed state records an
    // outcome.
    if (!event || event->state == kHttpStateConnecting || event->state == kHttpStateTransferring)
        return 0;
    CAutoLocker guard(m_lock);
    // Events from any task other than the one given to SetTask are not recorded.
    if (!task || task != m_task.get())
        return static_cast<int>(reinterpret_cast<INT_PTR>(task));
    m_success = event->state == kHttpStateSucceeded ? 1 : 0;
    // The body is copied here because it is valid only during the callback.
    m_response = event->body ? event->body : "";
    if (m_event)
        ::SetEvent(m_event.get());
    return 0;
}
