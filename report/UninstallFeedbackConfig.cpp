/*
 * Fetches the feedback-choice ids from the configuration service and lets a caller wait a bounded
 * time for them. FetchFeedback appends the default ids, starts a GET on a task held as the current
 * request, and creates a manual-reset event. When that task ends, OnHttpTaskEvent parses the
 * answer and sets the event that GetFeedback waits on. The lock guards the request, list, flag and
 * event.
 */
#include "report/UninstallFeedbackConfig.h"

#include <cJSON.h>

#include "app/AutoLocker.h"
#include "app/SmartLogger.h"
#include "report/ConfigRequest.h"
#include "report/HttpLibrary.h"
#include "report/TextCodec.h"

namespace {

const int kDefaultChoices[] = {1, 2, 3, 4};

}  // namespace

UninstallFeedbackConfig::UninstallFeedbackConfig(const CHttpLibrary* library)
    : m_library(library), m_addressTemplate(kConfigAddressTemplate)
{
}

UninstallFeedbackConfig::~UninstallFeedbackConfig()
{
    ReleaseRequest();
}

void UninstallFeedbackConfig::FetchFeedback()
{
    {
        CAutoLocker guard(m_lock);
        m_choices.insert(m_choices.end(), std::begin(kDefaultChoices), std::end(kDefaultChoices));
    }
    std::shared_ptr<IHttpTask> task = NewConfigTask(m_library ? *m_library : CHttpLibrary::Instance());
    if (!task)
        return;
    std::shared_ptr<IHttpTask> earlier;
    {
        CAutoLocker guard(m_lock);
        earlier = std::move(m_request);
        m_request = task;
    }
    // A task is released outside the lock: the library waits for its callback, which takes it.
    earlier.reset();
    task->SetCallback(this);
    std::wstring address = ConfigRequestAddress(m_addressTemplate);
    {
        CAutoLocker guard(m_lock);
        // The event is created before Start so that an early answer still finds it. Being
        // manual-reset, once set it lets every later GetFeedback return at once.
        m_done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    task->Start(kHttpGet, address.c_str());
}

int UninstallFeedbackConfig::GetFeedback(std::vector<int>& out)
{
    // Without an event (no fetch yet, or released) there is no wait. On a timeout the caller gets
    // the defaults with the flag still 0.
    if (m_done)
        ::WaitForSingleObject(m_done.get(), kAnswerWaitMs);
    int answered = 0;
    {
        CAutoLocker guard(m_lock);
        if (&out != &m_choices)
            out = m_choices;
        answered = m_answered;
    }
    Log(L"UninstallFeedbackConfig::GetFeedback");
    return answered;
}

void UninstallFeedbackConfig::ReleaseRequest()
{
    std::shared_ptr<IHttpTask> request;
    {
        CAutoLocker guard(m_lock);
        request = std::move(m_request);
    }
    // The task is destroyed here, outside the lock, before the event is dropped.
    request.reset();
    CAutoLocker guard(m_lock);
    m_done.reset();
}

int UninstallFeedbackConfig::OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event)
{
    if (!event || (event->state != kHttpStateSucceeded && event->state != kHttpStateFailed))
        return 0;
    std::shared_ptr<IHttpTask> ended;
    {
        CAutoLocker guard(m_lock);
        if (!task || task != m_request.get())
            return 0;
        if (event->state == kHttpStateSucceeded)
            TakeAnswer(event->body);
        // The event is set on failure too, so a waiter always wakes; only success changes the
        // list.
        if (m_done)
            ::SetEvent(m_done.get());
        ended = std::move(m_request);
    }
    return 0;
}

void UninstallFeedbackConfig::TakeAnswer(const char* body)
{
    cJSON* root = ParseConfigAnswer(body);
    if (!root)
        return;
    const cJSON* data = cJSON_GetObjectItem(root, "data");
    std::wstring text = cJSON_IsString(data) && data->valuestring ? WideFromUtf8(data->valuestring) : L"";
    cJSON_Delete(root);
    if (text.empty())
        return;

    std::vector<int> choices;
    size_t begin = 0;
    for (;;) {
        size_t comma = text.find(L',', begin);
        // Each comma-separated piece becomes one id, so "5,7" gives 5 then 7. With npos the substr
        // length runs to the end of the text.
        choices.push_back(ReadInteger(text.substr(begin, comma == std::wstring::npos ? comma : comma - begin)));
        if (comma == std::wstring::npos)
            break;
        begin = comma + 1;
    }
    // The parsed list replaces the defaults whole, and m_answered tells GetFeedback that the list
    // came from the service.
    m_choices.swap(choices);
    m_answered = 1;
}
