#pragma once

#include <memory>
#include <string>

#include "app/CriticalSection.h"
#include "app/SingletonT.h"
#include "report/HttpTask.h"

class CHttpLibrary;

// The uninstaller settings from the maker's configuration service: the address of the uninstall
// questionnaire (empty unless the service switches it on).
class CUninstallConfig : public IHttpTaskCallback, public CSingletonT<CUninstallConfig>
{
public:
    // library null: the process's binding.
    explicit CUninstallConfig(const CHttpLibrary* library = nullptr);
    ~CUninstallConfig();
    CUninstallConfig(const CUninstallConfig&) = delete;
    CUninstallConfig& operator=(const CUninstallConfig&) = delete;

    void FetchQuestionnaire();
    std::wstring GetQuestionnaireUrl() const;
    void ReleaseRequest();
    int OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event) override;

    void SetAddressTemplate(const std::wstring& addressTemplate) { m_addressTemplate = addressTemplate; }
    // Whether a request is held (started and not yet ended or dropped).
    bool IsPending() const;

private:
    void TakeAnswer(const char* body);

    const CHttpLibrary* m_library;
    std::wstring m_addressTemplate;
    mutable CCriticalSection m_lock;
    std::shared_ptr<IHttpTask> m_request;
    std::wstring m_questionnaireUrl;
};
