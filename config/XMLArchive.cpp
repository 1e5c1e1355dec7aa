/*
 * Opens an XML file through MSXML's DOM document and resolves slash-separated paths to element
 * lists. Open creates the document, loads the file synchronously and keeps it only on success;
 * GetItems splits the path, searches the whole document for the first component and then narrows
 * step by step through the first match's descendants.
 */
#include "config/XMLArchive.h"

#include <ole2.h>

#include <vector>

#include "app/PathUtils.h"
#include "app/SmartLogger.h"

namespace {

// The system's XML document class and its document interface.
const CLSID kClsidDomDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIidXmlDomDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// Longer look-up paths give an empty list.
constexpr size_t kMaxLookupPath = 2047;

// Empty components are dropped: 'Setup//Main\' splits into Setup and Main.
std::vector<std::wstring> SplitPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (c == L'/' || c == L'\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

}  // namespace

bool CXMLArchive::Open(const std::wstring& path)
{
    // Dropped first so that any failure below leaves IsOpen false.
    m_document.reset();
    CComPtrT<IUnknown> unknown;
    HRESULT hr = ::CoCreateInstance(kClsidDomDocument, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.put_void());
    if (SUCCEEDED(hr))
        hr = ::OleRun(unknown.get());
    CComPtrT<IXMLDOMDocument> document;
    if (SUCCEEDED(hr))
        hr = unknown.As(kIidXmlDomDocument, document);
    if (FAILED(hr)) {
        Log(L"create xml document failed, hr[0x%08lx]", static_cast<unsigned long>(hr));
        return false;
    }

    m_path = path;
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    // Synchronous loading makes load return only after the whole file is parsed.
    document->put_async(VARIANT_FALSE);
    if (!PathExists(path))
        return false;

    CVariant source;
    source.get().vt = VT_BSTR;
    source.get().bstrVal = ::SysAllocString(path.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = document->load(source.get(), &loaded);
    // load reports a parse failure as S_FALSE, so only S_OK together with a true flag counts.
    if (hr != S_OK || loaded != VARIANT_TRUE) {
        Log(L"load xml failed, file[%s], hr[0x%08lx]", path.c_str(), static_cast<unsigned long>(hr));
        return false;
    }
    m_document = document;
    return true;
}

CXMLArchiveItemList CXMLArchive::GetItems(const std::wstring& path) const
{
    if (!m_document || path.empty() || path.size() > kMaxLookupPath)
        return CXMLArchiveItemList();
    std::vector<std::wstring> parts = SplitPath(path);
    if (parts.empty())
        return CXMLArchiveItemList();

    CComPtrT<IXMLDOMNodeList> found;
    CComBstr first(parts[0].c_str());
    if (FAILED(m_document->getElementsByTagName(first.get(), found.put())) || !found)
        return CXMLArchiveItemList();
    CXMLArchiveItemList list(found);
    // For "RootDirFiles/Dir": every RootDirFiles element is found, then the Dir elements under the
    // first of them; an empty step ends the loop early.
    for (size_t i = 1; i < parts.size() && list.GetCount() > 0; ++i)
        list = list.GetItem(0).GetDescendants(parts[i]);
    return list;
}

CXMLArchiveItem CXMLArchive::GetItem(const std::wstring& path) const
{
    return GetItems(path).GetItem(0);
}
