/*
 * Declares the interface to a list of top-level names in the install folder: it is loaded from a
 * resource or a file path, then read by index, tested by name or shrunk by name. Its destructor is
 * protected, so callers cannot delete an object through it.
 */
#pragma once

#include <windows.h>

#include "config/SetupRecords.h"

// The product's top-level files and folders of the install folder, by name without regard to case.
struct IUninstallRootDirList
{
    virtual bool LoadFromResource(HINSTANCE instance, UINT resourceId, const wchar_t* resourceType) = 0;  // 0
    virtual bool Load(const wchar_t* path) = 0;                                                           // 1
    virtual int GetCount() const = 0;                                                                     // 2
    virtual bool GetItem(int index, RootDirItemRecord* item) const = 0;                                   // 3
    virtual void Remove(const wchar_t* name) = 0;                                                         // 4
    virtual bool Contains(const wchar_t* name) const = 0;                                                 // 5

protected:
    ~IUninstallRootDirList() = default;
};
