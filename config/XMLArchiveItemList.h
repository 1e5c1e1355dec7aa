#pragma once

#include <windows.h>
#include <msxml.h>

#include "app/ComPtr.h"
#include "config/XMLArchiveItem.h"

// The elements a path look-up found, in document order. An empty list has count 0.
class CXMLArchiveItemList
{
public:
    CXMLArchiveItemList() = default;
    explicit CXMLArchiveItemList(const CComPtrT<IXMLDOMNodeList>& list);
    virtual ~CXMLArchiveItemList() = default;
    CXMLArchiveItemList(const CXMLArchiveItemList&) = default;
    CXMLArchiveItemList& operator=(const CXMLArchiveItemList&) = default;

    int GetCount() const { return m_count; }
    // An empty item for an index outside 0 to count - 1.
    CXMLArchiveItem GetItem(int index) const;

private:
    int m_count = 0;
    CComPtrT<IXMLDOMNodeList> m_list;
};
