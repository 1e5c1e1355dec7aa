/*
 * Declares the in-memory root directory list behind IUninstallRootDirList, loaded from XML and
 * queried by index or by name.
 */
#pragma once

#include <map>
#include <string>

#include "config/IUninstallRootDirList.h"

class CUninstallRootDirList : public IUninstallRootDirList
{
public:
    CUninstallRootDirList() = default;
    virtual ~CUninstallRootDirList() = default;
    CUninstallRootDirList(const CUninstallRootDirList&) = delete;
    CUninstallRootDirList& operator=(const CUninstallRootDirList&) = delete;

    bool LoadFromResource(HINSTANCE instance, UINT resourceId, const wchar_t* resourceType) override;
    // False and the old table kept when the file does not open.
    bool Load(const wchar_t* path) override;
    int GetCount() const override;
    // In key order (upper-cased names).
    bool GetItem(int index, RootDirItemRecord* item) const override;
    void Remove(const wchar_t* name) override;
    bool Contains(const wchar_t* name) const override;

private:
    struct Entry
    {
        std::wstring name;
        int isFolder;
        int optional;
    };
    // Keyed by the upper-cased name; std::map's sorted order is the index order GetItem uses, and
    // each entry keeps the name in its original case.
    std::map<std::wstring, Entry> m_items;
};
