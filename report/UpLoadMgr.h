#pragma once

#include <windows.h>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "report/HttpTask.h"

// The upload manager's own binding of the HTTP library: loaded once a signed library is given,
// ended with HttpUninit at process exit.
class CUpLoadMgr
{
public:
    static CUpLoadMgr& Instance();

    CUpLoadMgr();
    ~CUpLoadMgr();
    CUpLoadMgr(const CUpLoadMgr&) = delete;
    CUpLoadMgr& operator=(const CUpLoadMgr&) = delete;

    // TRUE once the library at path is loaded with "HttpInit", "HttpUninit" and a factory.
    BOOL Init(const wchar_t* path);
    bool Ready() const { return m_ready != 0; }
    IHttpTaskFactory* Factory() const { return m_factory; }

private:
    int m_ready = 0;
    int m_reserved = 0;
    CUniqueModule m_module;
    HttpInitFunction m_init = nullptr;
    HttpUninitFunction m_uninit = nullptr;
    IHttpTaskFactory* m_factory = nullptr;
    ZlibUncompressFunction m_uncompress = nullptr;
    ZlibCompressFunction m_compress = nullptr;
    ZlibCompressBoundFunction m_compressBound = nullptr;
    IHttpTask* m_task = nullptr;
    CCriticalSection* m_lock;
};
