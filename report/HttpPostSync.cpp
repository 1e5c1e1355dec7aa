/*
 * Runs one blocking POST. A CHttpTaskAdapterPost receives the library's callback, and this
 * function waits on the adapter's event until the answer, the cancel handle or the timeout. After
 * SetTask the adapter is the task's only owner, and the adapter's destructor releases the task.
 */
#include "report/HttpPostSync.h"

#include <memory>

#include "report/HttpLibrary.h"
#include "report/HttpTaskAdapterPost.h"

BOOL HttpPostSync(const wchar_t* url, const wchar_t* fieldName, const wchar_t* fieldValue, std::string& response,
                  DWORD timeoutMs, HANDLE cancel, const CHttpLibrary* library)
{
    auto adapter = std::make_shared<CHttpTaskAdapterPost>();
    const CHttpLibrary& binding = library ? *library : CHttpLibrary::Instance();
    // A zero timeout fails at once instead of polling.
    if (timeoutMs == 0 || !binding.Factory())
        return FALSE;
    std::shared_ptr<IHttpTask> task = binding.CreateTask();
    if (!task)
        return FALSE;
    task->SetOption("ungzip", 0);
    task->SetOption("gzip", 0);
    adapter->SetTask(task);
    task->SetCallback(adapter.get());
    task->AddPostField(fieldName, fieldValue);
    if (!task->Start(kHttpPost, url ? url : L"") || !adapter->Event())
        return FALSE;
    task.reset();  // the adapter holds it

    DWORD wait;
    if (cancel) {
        HANDLE handles[2] = {adapter->Event(), cancel};
        // bWaitAll is FALSE, so whichever comes first ends the wait. A set cancel handle yields
        // WAIT_OBJECT_0 + 1, which is then rejected as FALSE.
        wait = ::WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    } else {
        wait = ::WaitForSingleObject(adapter->Event(), timeoutMs);
    }
    if (wait != WAIT_OBJECT_0 || !adapter->Succeeded())
        return FALSE;
    response = adapter->Response();
    return TRUE;
}
