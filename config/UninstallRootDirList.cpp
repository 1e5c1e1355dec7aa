/*
 * Keeps a table of root folder and file entries read from an XML file (or from a resource copied
 * to a temporary file), keyed by upper-cased name so Contains and Remove ignore case.
 */
#include "config/UninstallRootDirList.h"

#include <iterator>

#include "app/SmartLogger.h"
#include "app/StringUtils.h"
#include "app/TempNames.h"
#include "config/ResourceUnpack.h"
#include "config/XMLArchive.h"

bool CUninstallRootDirList::LoadFromResource(HINSTANCE instance, UINT resourceId, const wchar_t* resourceType)
{
    CResourceUnpack resource;
    if (!resource.Init(instance, resourceId, resourceType))
        return false;
    std::wstring copy;
    if (!MakeTempName(copy))
        return false;
    // The XML reader opens files by path, so the resource goes through a temporary file, which is
    // deleted whether or not loading succeeded.
    bool loaded = resource.WriteToFile(copy) && Load(copy.c_str());
    ::DeleteFileW(copy.c_str());
    return loaded;
}

bool CUninstallRootDirList::Load(const wchar_t* path)
{
    CXMLArchive archive;
    if (!path || !archive.Open(path))
        return false;

    // Cleared only after the file opened, so a failed Open keeps the old table.
    m_items.clear();
    const struct
    {
        const wchar_t* group;
        int isFolder;
    } groups[] = {{L"RootDirFiles/Dir", 1}, {L"RootDirFiles/File", 0}};
    for (const auto& group : groups) {
        CXMLArchiveItemList items = archive.GetItem(group.group).GetDescendants(L"Item");
        for (int i = 0; i < items.GetCount(); ++i) {
            CXMLArchiveItem item = items.GetItem(i);
            Entry entry{L"", group.isFolder, 0};
            item.GetAttributeString(L"Name", entry.name);
            item.GetAttributeInt(L"optional", entry.optional, 0);
            // No file name is that long; such an entry could only be cut to another name.
            if (entry.name.size() >= kRecordTextChars) {
                Log(L"root dir list: name of %d characters skipped", static_cast<int>(entry.name.size()));
                continue;
            }
            // Names differing only in case share a key, so the later one wins; a File item
            // replaces a Dir item of the same name.
            m_items[ToUpper(entry.name)] = entry;
        }
    }
    return true;
}

int CUninstallRootDirList::GetCount() const
{
    return static_cast<int>(m_items.size());
}

bool CUninstallRootDirList::GetItem(int index, RootDirItemRecord* item) const
{
    if (!item || index < 0 || index >= GetCount())
        return false;
    // Index i is the i-th entry in key order, reached by walking the map.
    const Entry& entry = std::next(m_items.begin(), index)->second;
    CopyToBuffer(entry.name, item->name, kRecordTextChars);
    item->isFolder = entry.isFolder;
    item->optional = entry.optional;
    return true;
}

void CUninstallRootDirList::Remove(const wchar_t* name)
{
    if (name)
        m_items.erase(ToUpper(name));
}

bool CUninstallRootDirList::Contains(const wchar_t* name) const
{
    return name && m_items.count(ToUpper(name)) != 0;
}
