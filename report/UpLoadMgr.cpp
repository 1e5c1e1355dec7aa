/*
 * Loads a signed HTTP library once, resolves its exported entry points and keeps the factory
 * returned by HttpInit, all under one lock. Init returns TRUE at once after a success. The
 * destructor ends the factory with HttpUninit before unloading the module.
 */
#include "report/UpLoadMgr.h"

#include "app/AutoLocker.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "engine/SignatureCheck.h"

namespace {

template <class F>
F Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

CUpLoadMgr& CUpLoadMgr::Instance()
{
    static CUpLoadMgr manager;
    return manager;
}

CUpLoadMgr::CUpLoadMgr() : m_lock(new CCriticalSection())
{
}

CUpLoadMgr::~CUpLoadMgr()
{
    if (m_uninit && m_factory)
        m_uninit(m_factory);
    m_factory = nullptr;
    m_module.reset();
    delete m_lock;
}

BOOL CUpLoadMgr::Init(const wchar_t* path)
{
    CAutoLocker guard(*m_lock);
    if (m_ready)
        return TRUE;
    if (!path || !PathExists(path))
        return FALSE;
    // The signature is checked on every call that is not yet ready, before anything is loaded.
    if (!IsSigned(path)) {
        Log(L"file[%s] check sign fail.", path);
        return FALSE;
    }
    // A module loaded by an earlier call is kept, so a retry only recomputes m_ready and never
    // calls HttpInit twice.
    if (!m_module) {
        // Its own dependencies come from the system folder only.
        m_module.reset(::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!m_module)
            return FALSE;
        HMODULE module = m_module.get();
        m_init = Resolve<HttpInitFunction>(module, "HttpInit");
        m_uninit = Resolve<HttpUninitFunction>(module, "HttpUninit");
        m_uncompress = Resolve<ZlibUncompressFunction>(module, "zlib_uncompress");
        m_compress = Resolve<ZlibCompressFunction>(module, "zlib_compress");
        m_compressBound = Resolve<ZlibCompressBoundFunction>(module, "zlib_compressBound");
        if (m_init)
            m_factory = m_init();
    }
    m_ready = m_init && m_uninit && m_factory ? 1 : 0;
    return m_ready;
}
