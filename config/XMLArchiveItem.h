#pragma once

#include <windows.h>
#include <msxml.h>

#include <string>

#include "app/ComPtr.h"

class CXMLArchiveItemList;

// One element of a loaded XML document, read-only. An empty item has no element; reads from it
// leave their outputs at the defaults.
class CXMLArchiveItem
{
public:
    CXMLArchiveItem() = default;
    explicit CXMLArchiveItem(const CComPtrT<IXMLDOMNode>& node);
    virtual ~CXMLArchiveItem() = default;
    CXMLArchiveItem(const CXMLArchiveItem&) = default;
    CXMLArchiveItem& operator=(const CXMLArchiveItem&) = default;

    bool IsEmpty() const { return !m_element; }
    // Parent steps from the element up to the document.
    int GetDepth() const { return m_depth; }

    bool GetAttribute(const std::wstring& name, VARIANT& value) const;
    // The attribute's text, or the default (empty without one). Nothing happens for an empty name.
    void GetAttributeString(const std::wstring& name, std::wstring& value, const wchar_t* defaultText = nullptr) const;
    // 1 when the attribute existed as text; else 0 and the default. Decimal, or hexadecimal after
    // "0x" when the text (leading blanks skipped) has 3 to 10 characters.
    int GetAttributeInt(const std::wstring& name, int& value, int defaultValue) const;

    // Every element below this one with that name, in document order.
    CXMLArchiveItemList GetDescendants(const std::wstring& name) const;

private:
    bool GetAttributeText(const std::wstring& name, std::wstring& text) const;

    CComPtrT<IXMLDOMElement> m_element;
    CComPtrT<IXMLDOMNode> m_node;
    int m_depth = 0;
};
