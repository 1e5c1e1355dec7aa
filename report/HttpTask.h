#pragma once

#include <cstdint>

// The request interfaces of the HTTP library Zulnet.dll. The slot order is the library's
// binary interface: both sides are built from this header.

enum HttpMethod : int
{
    kHttpGet = 0,
    kHttpPost = 2,
};

enum HttpTaskState : int32_t
{
    kHttpStateConnecting = 0,
    kHttpStateTransferring = 1,
    kHttpStateSucceeded = 2,
    kHttpStateFailed = 3,
};

// What a task reports; body is valid only during the callback.
struct HttpTaskEvent
{
    int32_t size;          // of this record
    int32_t state;         // HttpTaskState
    int32_t statusCode;    // HTTP status, 0 before the answer
    int32_t bodyLength;    // bytes in body, without the terminator
    const char* body;      // NUL-terminated response body
    int32_t errorCode;     // system error of a failed request
};

struct IHttpTask;

struct IHttpTaskCallback
{
    virtual int OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event) = 0;

protected:
    ~IHttpTaskCallback() = default;
};

struct IHttpTask
{
    virtual void SetCallback(IHttpTaskCallback* callback) = 0;                   // 0
    virtual int Start(int method, const wchar_t* url) = 0;                        // 1
    virtual void Cancel() = 0;                                                    // 2
    virtual void Release() = 0;                                                   // 3
    virtual void SetHeader(const wchar_t* name, const wchar_t* value) = 0;        // 4
    virtual void SetTimeout(int milliseconds) = 0;                                // 5
    virtual int GetStatusCode() = 0;                                              // 6
    virtual void AddPostField(const wchar_t* name, const wchar_t* value) = 0;     // 7
    virtual void AddPostFile(const wchar_t* name, const wchar_t* path) = 0;       // 8
    virtual void SetUserAgent(const wchar_t* agent) = 0;                          // 9
    virtual int GetResponseLength() = 0;                                          // 10
    virtual void SetReferer(const wchar_t* referer) = 0;                          // 11
    virtual void SetOption(const char* name, int value) = 0;                      // 12

protected:
    ~IHttpTask() = default;
};

struct IHttpTaskFactory
{
    virtual IHttpTask* CreateTask() = 0;  // 0

protected:
    ~IHttpTaskFactory() = default;
};

// Deleter of the shared pointers that hold tasks.
struct HttpTaskDeletor
{
    void operator()(IHttpTask* task) const
    {
        if (task)
            task->Release();
    }
};

// The library's exports.
extern "C" {
typedef IHttpTaskFactory* (*HttpInitFunction)();
typedef void (*HttpUninitFunction)(IHttpTaskFactory* factory);
typedef int (*ZlibUncompressFunction)(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                      unsigned long sourceLength);
typedef int (*ZlibCompressFunction)(unsigned char* dest, unsigned long* destLength, const unsigned char* source,
                                    unsigned long sourceLength);
typedef unsigned long (*ZlibCompressBoundFunction)(unsigned long sourceLength);
}
