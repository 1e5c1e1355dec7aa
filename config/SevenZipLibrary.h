#pragma once

#include <windows.h>

#include <string>

#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "app/SingletonT.h"
#include "config/SevenZipInterfaces.h"

// The holder of 7-Zip's library ("7z.dll"): loaded once by full path and kept for the holder's
// life; the process's holder is never destroyed.
class CSevenZipLibrary : public CSingletonT<CSevenZipLibrary>
{
public:
    CSevenZipLibrary() = default;
    ~CSevenZipLibrary() = default;
    CSevenZipLibrary(const CSevenZipLibrary&) = delete;
    CSevenZipLibrary& operator=(const CSevenZipLibrary&) = delete;

    // Loads the library unless one is held already (then true at once).
    bool Load(const std::wstring& fullPath);
    bool IsLoaded() const;
    // The library's "CreateObject"; null when nothing is held or the library has none.
    sevenzip::CreateObjectFunction CreateObject() const;

private:
    mutable CCriticalSection m_lock;
    CUniqueModule m_module;
};
