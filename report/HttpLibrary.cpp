/*
 * Binds the HTTP library at run time. Load checks that the file exists and is signed, loads it
 * with dependency search limited to the system folder, resolves its exports and calls HttpInit
 * once to get the task factory. Later calls read the factory or the uninit pointer under m_lock,
 * so a reader waits until a running Load has finished. CreateTask wraps each new task in a shared
 * pointer whose deleter calls Release. The destructor hands the factory back through HttpUninit
 * when both exist.
 */
#include "report/HttpLibrary.h"

#include "app/LibraryLoad.h"
#include "app/AutoLocker.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "engine/SignatureCheck.h"

namespace {

template <class F>
F Resolve(HMODULE module, const char* name)
{
    // The cast goes through void* so the FARPROC converts to any function pointer type; a missing
    // export gives null.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

CHttpLibrary::~CHttpLibrary()
{
    // Only a factory obtained from HttpInit is handed back, and only when the library exports
    // HttpUninit.
    if (m_factory && m_uninit)
        m_uninit(m_factory);
}

bool CHttpLibrary::Load(const std::wstring& path)
{
    CAutoLocker guard(m_lock);
    // A second Load never reloads. It reports whether the first attempt produced a factory, so a
    // module that loaded but failed at HttpInit keeps returning false.
    if (m_module)
        return m_factory != nullptr;
    if (!PathExists(path)) {
        Log(L"http library not found, path[%s]", path.c_str());
        return false;
    }
    // Returning here, before LoadLibraryExW, means an unsigned file is never mapped into the
    // process.
    if (!IsSigned(path.c_str())) {
        Log(L"file[%s] check sign fail.", path.c_str());
        return false;
    }

    // Its own dependencies come from the system folder only, never from beside it.
    m_module.reset(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!m_module) {
        Log(L"load http library failed, path[%s], error[%lu]", path.c_str(), ::GetLastError());
        return false;
    }
    HMODULE module = m_module.get();
    m_init = Resolve<HttpInitFunction>(module, "HttpInit");
    m_uninit = Resolve<HttpUninitFunction>(module, "HttpUninit");
    m_uncompress = Resolve<ZlibUncompressFunction>(module, "zlib_uncompress");
    m_compress = Resolve<ZlibCompressFunction>(module, "zlib_compress");
    m_compressBound = Resolve<ZlibCompressBoundFunction>(module, "zlib_compressBound");
    // Only HttpInit is required; the other exports may stay null, and the module stays loaded even
    // when this check fails.
    if (!m_init) {
        Log(L"http library has no HttpInit, path[%s]", path.c_str());
        return false;
    }
    m_factory = m_init();
    if (!m_factory)
        Log(L"HttpInit returned no factory, path[%s]", path.c_str());
    return m_factory != nullptr;
}

IHttpTaskFactory* CHttpLibrary::Factory() const
{
    CAutoLocker guard(m_lock);
    return m_factory;
}

std::shared_ptr<IHttpTask> CHttpLibrary::CreateTask() const
{
    // The lock is held only while the pointer is read; the factory's CreateTask runs unlocked.
    IHttpTaskFactory* factory = Factory();
    if (!factory)
        return {};
    IHttpTask* task = factory->CreateTask();
    if (!task)
        return {};
    return std::shared_ptr<IHttpTask>(task, HttpTaskDeletor());
}

HttpUninitFunction CHttpLibrary::Uninit() const
{
    CAutoLocker guard(m_lock);
    return m_uninit;
}

std::wstring HttpLibraryPathBeside(const std::wstring& folder)
{
    return JoinPath(folder, product::kHttpLibraryName);
}
