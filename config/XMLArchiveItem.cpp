/*
 * Wraps one MSXML element for attribute reads and descendant searches; a node that is not an
 * element yields an empty item, whose reads report failure and leave defaults. Integer attributes
 * go through GetAttributeText and then ParseInteger.
 */
#include "config/XMLArchiveItem.h"

#include <cwchar>

#include "app/StringUtils.h"
#include "config/XMLArchiveItemList.h"

namespace {

// IXMLDOMElement
const IID kIidXmlDomElement = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// "  0x1F" becomes 31; "0x" alone is too short and "0x100000000" too long for the hex branch, so
// _wtoi reads them as 0; hex digits stop at the first other character, so "0x1G" gives 1.
int ParseInteger(const std::wstring& text)
{
    size_t start = text.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return 0;
    std::wstring rest = text.substr(start);
    if (rest.size() >= 3 && rest.size() <= 10 && rest[0] == L'0' && (rest[1] == L'x' || rest[1] == L'X')) {
        unsigned int value = 0;
        for (size_t i = 2; i < rest.size() && HexDigitValue(rest[i]) >= 0; ++i)
            value = value * 16 + static_cast<unsigned int>(HexDigitValue(rest[i]));
        return static_cast<int>(value);
    }
    return _wtoi(rest.c_str());
}

}  // namespace

CXMLArchiveItem::CXMLArchiveItem(const CComPtrT<IXMLDOMNode>& node)
{
    if (!node || FAILED(node.As(kIidXmlDomElement, m_element)))
        return;
    m_node = node;
    CComPtrT<IXMLDOMNode> current = node;
    // Counts parent steps up to the document node, whose parent is null; a top-level element gets
    // depth 1.
    for (;;) {
        CComPtrT<IXMLDOMNode> parent;
        if (current->get_parentNode(parent.put()) != S_OK || !parent)
            break;
        ++m_depth;
        current = parent;
    }
}

bool CXMLArchiveItem::GetAttribute(const std::wstring& name, VARIANT& value) const
{
    if (!m_element || name.empty())
        return false;
    CComBstr bstrName(name.c_str());
    return SUCCEEDED(m_element->getAttribute(bstrName.get(), &value));
}

bool CXMLArchiveItem::GetAttributeText(const std::wstring& name, std::wstring& text) const
{
    CVariant value;
    // A missing attribute comes back as a non-string VARIANT, so this type check, not
    // GetAttribute's result, is what reports absence.
    if (!GetAttribute(name, value.get()) || value.get().vt != VT_BSTR)
        return false;
    BSTR bstr = value.get().bstrVal;
    // The length comes from SysStringLen, so embedded zero characters are kept; a null BSTR gives
    // an empty text.
    text.assign(bstr ? bstr : L"", bstr ? ::SysStringLen(bstr) : 0);
    return true;
}

void CXMLArchiveItem::GetAttributeString(const std::wstring& name, std::wstring& value,
                                         const wchar_t* defaultText) const
{
    if (name.empty())
        return;
    std::wstring text;
    if (GetAttributeText(name, text))
        value = text;
    else
        value = defaultText ? defaultText : L"";
}

CXMLArchiveItemList CXMLArchiveItem::GetDescendants(const std::wstring& name) const
{
    CComPtrT<IXMLDOMNodeList> found;
    if (!m_element || name.empty())
        return CXMLArchiveItemList();
    CComBstr bstrName(name.c_str());
    if (FAILED(m_element->getElementsByTagName(bstrName.get(), found.put())) || !found)
        return CXMLArchiveItemList();
    return CXMLArchiveItemList(found);
}

int CXMLArchiveItem::GetAttributeInt(const std::wstring& name, int& value, int defaultValue) const
{
    // Set first, so every failing path leaves the default.
    value = defaultValue;
    std::wstring text;
    if (!GetAttributeText(name, text))
        return 0;
    value = ParseInteger(text);
    return 1;
}
