#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "app/SingletonT.h"
#include "report/HttpTask.h"

// The binding to the maker's HTTP library: loaded once, only when its signature is accepted.
// Without a factory every request fails at once.
class CHttpLibrary : public CSingletonT<CHttpLibrary>
{
public:
    CHttpLibrary() = default;
    ~CHttpLibrary();
    CHttpLibrary(const CHttpLibrary&) = delete;
    CHttpLibrary& operator=(const CHttpLibrary&) = delete;

    // Loads the library at path unless a module is loaded already. True when a factory exists.
    bool Load(const std::wstring& path);

    IHttpTaskFactory* Factory() const;
    // A new task held by its deleter; empty without a factory or when the library refuses.
    std::shared_ptr<IHttpTask> CreateTask() const;
    HttpUninitFunction Uninit() const;

private:
    mutable CCriticalSection m_lock;
    CUniqueModule m_module;
    HttpInitFunction m_init = nullptr;
    HttpUninitFunction m_uninit = nullptr;
    ZlibUncompressFunction m_uncompress = nullptr;
    ZlibCompressFunction m_compress = nullptr;
    ZlibCompressBoundFunction m_compressBound = nullptr;
    IHttpTaskFactory* m_factory = nullptr;
};

// The library's path for this process: beside the running executable.
std::wstring HttpLibraryPathBeside(const std::wstring& folder);
