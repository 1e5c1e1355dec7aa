/*
 * Declares the task object behind IHttpTask, which performs one WinHTTP request on its own thread.
 * The caller configures it, calls Start once and ends its interest with Release. The factory's
 * shutdown uses Silence, AddRef and DropRef. The constants are the default limits, which
 * SetTimeout can only lower.
 */
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/CriticalSection.h"
#include "report/HttpTask.h"

class CZulnetFactory;

// One request of the library (see Zulnet.h for what callers may rely on).
class CZulnetTask final : public IHttpTask
{
public:
    explicit CZulnetTask(CZulnetFactory& factory);
    CZulnetTask(const CZulnetTask&) = delete;
    CZulnetTask& operator=(const CZulnetTask&) = delete;

    void SetCallback(IHttpTaskCallback* callback) override;
    int Start(int method, const wchar_t* url) override;
    void Cancel() override;
    void Release() override;
    void SetHeader(const wchar_t* name, const wchar_t* value) override;
    void SetTimeout(int milliseconds) override;
    int GetStatusCode() override;
    void AddPostField(const wchar_t* name, const wchar_t* value) override;
    void AddPostFile(const wchar_t* name, const wchar_t* path) override;
    void SetUserAgent(const wchar_t* agent) override;
    int GetResponseLength() override;
    void SetReferer(const wchar_t* referer) override;
    void SetOption(const char* name, int value) override;

    // From the factory's shutdown: no further events, the request stops at its next step.
    void Silence();
    // Counts the creator's reference, given up by Release, plus one held by the worker thread
    // while it runs.
    void AddRef();
    void DropRef();

    static constexpr DWORD kConnectTimeoutMs = 5000;
    static constexpr DWORD kSendTimeoutMs = 10000;
    static constexpr DWORD kReceiveTimeoutMs = 10000;
    static constexpr DWORD kRequestLimitMs = 30000;
    static constexpr DWORD kMinimumTimeoutMs = 100;
    // Caps the body both as received and after gzip inflation.
    static constexpr size_t kMaxBodyBytes = 1024 * 1024;

private:
    // Private, so the task is deleted only when DropRef releases the last reference.
    ~CZulnetTask();

    // Result of Perform. error is a Win32 or WinHTTP error code, zero when none was set.
    struct Answer
    {
        int status = 0;
        DWORD error = 0;
        std::string body;
    };

    static DWORD WINAPI ThreadMain(void* parameter);
    void Run();
    bool Perform(Answer& answer);
    bool Stopped() const;
    bool PastDeadline() const;
    std::string FormBody() const;
    std::wstring ExtraHeaders() const;
    // Calls the callback, if there still is one, under the task's lock.
    void Deliver(int state, const Answer* answer);

    CZulnetFactory& m_factory;
    // Starts at one for the creator's reference.
    volatile LONG m_references = 1;
    CCriticalSection m_lock;
    IHttpTaskCallback* m_callback = nullptr;
    // Set once by Start, so a task runs at most one request.
    volatile LONG m_started = 0;
    volatile LONG m_stop = 0;  // 1: cancelled (reported), 2: silenced (not reported)
    int m_method = kHttpGet;
    std::wstring m_url;
    // Perform reads these settings on the worker thread without the lock, so they are meant to be
    // set before Start.
    std::vector<std::pair<std::wstring, std::wstring>> m_fields;
    std::vector<std::pair<std::wstring, std::wstring>> m_headers;
    std::wstring m_userAgent = L"Zulnet/1.0";
    std::wstring m_referer;
    DWORD m_connectTimeout = kConnectTimeoutMs;
    DWORD m_sendTimeout = kSendTimeoutMs;
    DWORD m_receiveTimeout = kReceiveTimeoutMs;
    // Overall time for the whole request, measured from m_startTick each time a chunk is read.
    DWORD m_requestLimit = kRequestLimitMs;
    DWORD m_startTick = 0;
    bool m_gzip = false;
    bool m_ungzip = false;
    // Written by the worker thread just before the final event and read by the getters from any
    // thread.
    volatile LONG m_statusCode = 0;
    volatile LONG m_responseLength = 0;
};
