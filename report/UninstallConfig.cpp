/*
 * Fetches the uninstall questionnaire address from the configuration service over an asynchronous
 * HTTP task, and keeps it for readers on other threads. FetchQuestionnaire stores a new task as
 * the one current request and starts a GET. OnHttpTaskEvent accepts only that task's end event,
 * parses the answer, then drops the request. One lock guards the request and the address, and
 * finished tasks are released after the lock is let go.
 */
#include "report/UninstallConfig.h"

#include <cJSON.h>

#include "app/AutoLocker.h"
#include "report/ConfigRequest.h"
#include "report/HttpLibrary.h"
#include "report/TextCodec.h"

CUninstallConfig::CUninstallConfig(const CHttpLibrary* library)
    : m_library(library), m_addressTemplate(kConfigAddressTemplate)
{
}

CUninstallConfig::~CUninstallConfig()
{
    ReleaseRequest();
}

void CUninstallConfig::FetchQuestionnaire()
{
    // A null m_library falls back to the process-wide library binding.
    std::shared_ptr<IHttpTask> task = NewConfigTask(m_library ? *m_library : CHttpLibrary::Instance());
    if (!task)
        return;
    std::shared_ptr<IHttpTask> earlier;
    {
        CAutoLocker guard(m_lock);
        // Replacing the request makes a late event from the earlier task fail the identity check
        // in OnHttpTaskEvent, so it cannot overwrite a newer answer.
        earlier = std::move(m_request);
        m_request = task;
    }
    // A task is released outside the lock: the library waits for its callback, which takes it.
    earlier.reset();
    task->SetCallback(this);
    task->Start(kHttpGet, ConfigRequestAddress(m_addressTemplate).c_str());
}

std::wstring CUninstallConfig::GetQuestionnaireUrl() const
{
    CAutoLocker guard(m_lock);
    return m_questionnaireUrl;
}

bool CUninstallConfig::IsPending() const
{
    CAutoLocker guard(m_lock);
    return static_cast<bool>(m_request);
}

void CUninstallConfig::ReleaseRequest()
{
    std::shared_ptr<IHttpTask> request;
    {
        CAutoLocker guard(m_lock);
        request = std::move(m_request);
    }
}

int CUninstallConfig::OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event)
{
    if (!event || (event->state != kHttpStateSucceeded && event->state != kHttpStateFailed))
        return 0;
    std::shared_ptr<IHttpTask> ended;
    // ended is declared before the guard, so it is destroyed after the guard unlocks; the ended
    // task is therefore released outside the lock.
    CAutoLocker guard(m_lock);
    if (!task || task != m_request.get())
        return 0;
    if (event->state == kHttpStateSucceeded)
        TakeAnswer(event->body);
    ended = std::move(m_request);
    return 0;
}

void CUninstallConfig::TakeAnswer(const char* body)
{
    cJSON* root = ParseConfigAnswer(body);
    if (!root)
        return;
    const cJSON* data = cJSON_GetObjectItem(root, "data");
    const cJSON* questionnaire = cJSON_IsObject(data) ? cJSON_GetObjectItem(data, "uninstall_questionnaire") : nullptr;
    if (cJSON_IsObject(questionnaire)) {
        const cJSON* status = cJSON_GetObjectItem(questionnaire, "status");
        const cJSON* url = cJSON_GetObjectItem(questionnaire, "url");
        std::wstring statusText = cJSON_IsString(status) && status->valuestring ? WideFromUtf8(status->valuestring)
                                                                                 : L"0";
        // The address changes only when status reads as a nonzero integer. A missing status counts
        // as "0" and keeps the earlier address, while a nonzero status without a string url clears
        // it.
        if (ReadInteger(statusText) != 0)
            m_questionnaireUrl = cJSON_IsString(url) && url->valuestring ? WideFromUtf8(url->valuestring) : L"";
    }
    cJSON_Delete(root);
}
