/*
 * Holds one 7-Zip library module and hands out its CreateObject entry; all three methods take the
 * same lock, so a lookup racing a load sees either no module or the finished one.
 */
#include "config/SevenZipLibrary.h"

#include "app/LibraryLoad.h"
#include "app/AutoLocker.h"
#include "app/SmartLogger.h"

bool CSevenZipLibrary::Load(const std::wstring& fullPath)
{
    CAutoLocker guard(m_lock);
    if (m_module)
        return true;
    // A failed load leaves m_module empty, so Load may be retried.
    m_module.reset(LoadLibraryByPath(fullPath));
    if (!m_module) {
        Log(L"load 7z library failed, path[%s], error[%lu]", fullPath.c_str(), ::GetLastError());
        return false;
    }
    return true;
}

bool CSevenZipLibrary::IsLoaded() const
{
    CAutoLocker guard(m_lock);
    return static_cast<bool>(m_module);
}

sevenzip::CreateObjectFunction CSevenZipLibrary::CreateObject() const
{
    CAutoLocker guard(m_lock);
    if (!m_module)
        return nullptr;
    return reinterpret_cast<sevenzip::CreateObjectFunction>(
        reinterpret_cast<void*>(::GetProcAddress(m_module.get(), "CreateObject")));
}
