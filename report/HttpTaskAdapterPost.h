/*
 * Declares the callback object that one synchronous POST waits on; it owns its task, its event and
 * a copy of the answer.
 */
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "report/HttpTask.h"

// The receiver of one synchronous POST: stores the outcome and the answer and signals its event.
class CHttpTaskAdapterPost : public IHttpTaskCallback
{
public:
    CHttpTaskAdapterPost();
    ~CHttpTaskAdapterPost();
    CHttpTaskAdapterPost(const CHttpTaskAdapterPost&) = delete;
    CHttpTaskAdapterPost& operator=(const CHttpTaskAdapterPost&) = delete;

    void SetTask(std::shared_ptr<IHttpTask> task);
    // Null when event creation failed.
    HANDLE Event() const { return m_event.get(); }
    bool Succeeded() const;
    std::string Response() const;

    int OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event) override;

private:
    // Set by SetTask and cleared first in the destructor.
    std::shared_ptr<IHttpTask> m_task;
    // 1 after a succeeded final event, otherwise 0.
    int m_success = 0;
    CUniqueHandle m_event;
    std::string m_response;
    mutable CCriticalSection m_lock;
};
