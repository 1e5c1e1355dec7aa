#pragma once

#include <windows.h>
#include <msxml.h>

#include <string>

#include "app/ComPtr.h"
#include "config/XMLArchiveItem.h"
#include "config/XMLArchiveItemList.h"

// Read-only access to an XML file through the system's XML parser. COM must be initialised on
// the calling thread.
class CXMLArchive
{
public:
    CXMLArchive() = default;
    virtual ~CXMLArchive() = default;
    CXMLArchive(const CXMLArchive&) = delete;
    CXMLArchive& operator=(const CXMLArchive&) = delete;

    bool Open(const std::wstring& path);
    bool IsOpen() const { return static_cast<bool>(m_document); }

    // The elements at the end of a path such as "Setup/Main" ("\" separates too): all elements
    // named by the last component below the first match of each earlier one.
    CXMLArchiveItemList GetItems(const std::wstring& path) const;
    CXMLArchiveItem GetItem(const std::wstring& path) const;

private:
    CComPtrT<IXMLDOMDocument> m_document;
    std::wstring m_path;
};
