#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "app/SingletonT.h"
#include "report/HttpTask.h"

class CHttpLibrary;

// The feedback configuration: the list of feedback-choice ids (1, 2, 3, 4 unless the maker's
// configuration service answers otherwise), fetched once by start-up and collected by the main
// window with a bounded wait.
class UninstallFeedbackConfig : public IHttpTaskCallback, public CSingletonT<UninstallFeedbackConfig>
{
public:
    static constexpr DWORD kAnswerWaitMs = 2000;

    // library null: the process's binding. addressTemplate: see kConfigAddressTemplate.
    explicit UninstallFeedbackConfig(const CHttpLibrary* library = nullptr);
    ~UninstallFeedbackConfig();
    UninstallFeedbackConfig(const UninstallFeedbackConfig&) = delete;
    UninstallFeedbackConfig& operator=(const UninstallFeedbackConfig&) = delete;

    // The defaults, then the request.
    void FetchFeedback();
    // Waits for the answer (at most kAnswerWaitMs), copies the list; returns the answered flag.
    int GetFeedback(std::vector<int>& out);
    // Drops a pending request and the done event.
    void ReleaseRequest();
    int OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event) override;

    void SetAddressTemplate(const std::wstring& addressTemplate) { m_addressTemplate = addressTemplate; }

private:
    void TakeAnswer(const char* body);

    const CHttpLibrary* m_library;
    std::wstring m_addressTemplate;
    CCriticalSection m_lock;
    std::shared_ptr<IHttpTask> m_request;
    std::vector<int> m_choices;
    int m_answered = 0;
    CUniqueHandle m_done;
};
