/*
 * Receives 7-Zip's per-item extraction callbacks and writes the items under m_folder. GetStream
 * reads the item path and, when extraction is asked, its attributes, folder flag and time; it then
 * checks that the path stays inside the folder, creates the parent folders and opens the output
 * file. PrepareOperation records the mode. SetOperationResult closes the file, applies the time
 * and attributes, and turns a bad item result into failure. Per-item state lives in members reset
 * by each GetStream, so the calls must come one item at a time in that order; password requests
 * are refused.
 */
#include "config/ArchiveExtractCallback.h"

#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/PropVariant.h"

namespace {

// The Windows attribute bits of an attribute value that carries Unix mode bits.
constexpr DWORD kWindowsAttributeBits = 0x3FFF;

// A path part that Windows would take as "here" or "up": only dots and spaces.
bool IsDotsOnly(const std::wstring& part)
{
    // Example: "..", ".", ". ." and "..." all match, while "a." does not.
    return part.find_first_not_of(L". ") == std::wstring::npos;
}

// The item's path under the output folder, with backslashes. False when it is absolute, has a
// drive or stream colon, a "." or ".." part, or names nothing.
bool SafeRelativePath(const std::wstring& itemPath, std::wstring& relative)
{
    // Refusing ':' anywhere in the path rejects both "C:x" drive forms and "name:stream" stream
    // names.
    if (itemPath.empty() || itemPath[0] == L'\\' || itemPath[0] == L'/' ||
        itemPath.find(L':') != std::wstring::npos)
        return false;
    std::wstring result;
    size_t start = 0;
    // The <= lets the loop read the part after the last separator. Example: "a//b/" yields the
    // parts a, (empty), b, (empty), and the result is "a\b".
    while (start <= itemPath.size()) {
        size_t end = itemPath.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = itemPath.size();
        std::wstring part = itemPath.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;  // doubled separator
        if (IsDotsOnly(part))
            return false;
        result = result.empty() ? part : result + L'\\' + part;
    }
    if (result.empty())
        return false;
    relative = result;
    return true;
}

}  // namespace

CArchiveExtractCallback::CArchiveExtractCallback(sevenzip::IInArchive* archive, const std::wstring& folder)
    : m_folder(folder)
{
    // A reference of its own is taken on the archive, and the raw pointer is stored through put(),
    // so m_archive holds that reference.
    archive->AddRef();
    *m_archive.put() = archive;
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown and the progress IID are both answered with the extract-callback pointer.
    if (iid == IID_IUnknown || iid == sevenzip::kIIDProgress || iid == sevenzip::kIIDArchiveExtractCallback) {
        *object = static_cast<sevenzip::IArchiveExtractCallback*>(this);
    } else if (iid == sevenzip::kIIDCryptoGetTextPassword) {
        *object = static_cast<sevenzip::ICryptoGetTextPassword*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CArchiveExtractCallback::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_references));
}

ULONG STDMETHODCALLTYPE CArchiveExtractCallback::Release()
{
    // The count is taken from the decrement's result, not from the member, because the object may
    // already be deleted.
    LONG left = ::InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::SetTotal(sevenzip::UInt64)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::SetCompleted(const sevenzip::UInt64*)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::GetStream(sevenzip::UInt32 index,
                                                             sevenzip::ISequentialOutStream** outStream,
                                                             sevenzip::Int32 askExtractMode)
{
    if (!outStream)
        return E_POINTER;
    *outStream = nullptr;
    // Every per-item field is cleared first, so an early return leaves no stale stream or path for
    // SetOperationResult.
    m_stream.reset();
    m_path.clear();
    m_extracting = false;
    m_isFolder = false;
    m_hasAttributes = false;
    m_hasModificationTime = false;

    std::wstring itemPath;
    {
        CPropVariant path;
        HRESULT hr = m_archive->GetProperty(index, sevenzip::kpidPath, path.put());
        if (FAILED(hr)) {
            Log(L"get archive item path failed, index[%u], hr[0x%08lx]", index, static_cast<unsigned long>(hr));
            return hr;
        }
        // A BSTR path is copied using its stored length. An empty property leaves the path empty,
        // and any other type fails the item.
        if (path.type() == VT_BSTR && path.get().bstrVal)
            itemPath.assign(path.get().bstrVal, ::SysStringLen(path.get().bstrVal));
        else if (path.type() != VT_EMPTY) {
            Log(L"archive item path of type[%u], index[%u]", static_cast<unsigned>(path.type()), index);
            return E_FAIL;
        }
    }
    if (itemPath.empty())
        itemPath = kNamelessItem;

    // For any mode other than extract, only the path is read, and S_OK is returned with outStream
    // left null.
    if (askExtractMode != sevenzip::kAskExtract)
        return S_OK;

    HRESULT hr = ReadItemProperties(index);
    if (FAILED(hr))
        return hr;

    std::wstring relative;
    // The path is checked after the properties are read but before any folder is made, so a
    // refused path creates nothing on disk.
    if (!SafeRelativePath(itemPath, relative)) {
        Log(L"archive item path refused, it leaves the folder: path[%s]", itemPath.c_str());
        return E_FAIL;
    }
    // For a folder item the whole relative path is created; for a file, only its parents are.
    hr = CreateFolders(relative, m_isFolder);
    if (FAILED(hr))
        return hr;
    m_path = JoinPath(m_folder, relative);
    if (m_isFolder)
        return S_OK;

    hr = CreateItemFile();
    if (FAILED(hr))
        return hr;
    // The caller gets its own reference, while m_stream keeps one so that SetOperationResult can
    // close the file.
    m_stream->AddRef();
    *outStream = m_stream.get();
    return S_OK;
}

HRESULT CArchiveExtractCallback::ReadItemProperties(sevenzip::UInt32 index)
{
    CPropVariant attributes;
    HRESULT hr = m_archive->GetProperty(index, sevenzip::kpidAttrib, attributes.put());
    if (FAILED(hr)) {
        Log(L"get archive item attributes failed, index[%u], hr[0x%08lx]", index, static_cast<unsigned long>(hr));
        return hr;
    }
    if (attributes.type() == VT_UI4) {
        m_hasAttributes = true;
        m_attributes = attributes.get().ulVal;
        // With the Unix extension bit set, only the low bits (0x3FFF) are kept, so mode bits never
        // reach SetFileAttributesW.
        if (m_attributes & sevenzip::kAttribUnixExtension)
            m_attributes &= kWindowsAttributeBits;
    } else if (attributes.type() != VT_EMPTY) {
        Log(L"archive item attributes of type[%u], index[%u]", static_cast<unsigned>(attributes.type()), index);
        return E_FAIL;
    }

    CPropVariant isFolder;
    hr = m_archive->GetProperty(index, sevenzip::kpidIsDir, isFolder.put());
    if (FAILED(hr)) {
        Log(L"get archive item folder flag failed, index[%u], hr[0x%08lx]", index, static_cast<unsigned long>(hr));
        return hr;
    }
    if (isFolder.type() == VT_BOOL) {
        // Any value other than VARIANT_FALSE counts as a folder.
        m_isFolder = isFolder.get().boolVal != VARIANT_FALSE;
    } else if (isFolder.type() != VT_EMPTY) {
        Log(L"archive item folder flag of type[%u], index[%u]", static_cast<unsigned>(isFolder.type()), index);
        return E_FAIL;
    }

    CPropVariant time;
    hr = m_archive->GetProperty(index, sevenzip::kpidMTime, time.put());
    if (FAILED(hr)) {
        Log(L"get archive item time failed, index[%u], hr[0x%08lx]", index, static_cast<unsigned long>(hr));
        return hr;
    }
    if (time.type() == VT_FILETIME) {
        m_hasModificationTime = true;
        m_modificationTime = time.get().filetime;
    } else if (time.type() != VT_EMPTY) {
        Log(L"archive item time of type[%u], index[%u]", static_cast<unsigned>(time.type()), index);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CArchiveExtractCallback::CreateFolders(const std::wstring& relative, bool includeItem)
{
    // Example: for "a\b\c.txt" as a file, end is 3, so "a" and "a\b" are made. As a folder, end is
    // 9, and "a\b\c.txt" is made as well.
    size_t end = includeItem ? relative.size() : relative.find_last_of(L'\\');
    if (end == std::wstring::npos)
        return S_OK;  // a file right in the output folder
    size_t next = 0;
    while (next < end) {
        size_t separator = relative.find(L'\\', next);
        if (separator == std::wstring::npos || separator > end)
            separator = end;
        std::wstring folder = JoinPath(m_folder, relative.substr(0, separator));
        // An existing folder is accepted; CreateDirectoryW is tried only when the folder is not
        // there.
        if (!FolderExists(folder) && !::CreateDirectoryW(folder.c_str(), nullptr)) {
            Log(L"create folder failed, path[%s], error[%lu]", folder.c_str(), ::GetLastError());
            return E_ABORT;
        }
        next = separator + 1;
    }
    return S_OK;
}

HRESULT CArchiveExtractCallback::CreateItemFile()
{
    // The attributes are reset first so that a read-only file can be deleted. A failed delete
    // aborts the item.
    if (PathExists(m_path)) {
        ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!::DeleteFileW(m_path.c_str())) {
            Log(L"delete existing file failed, path[%s], error[%lu]", m_path.c_str(), ::GetLastError());
            return E_ABORT;
        }
    }
    CUniqueFile file(::CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        Log(L"create file failed, path[%s], error[%lu]", m_path.c_str(), ::GetLastError());
        return E_ABORT;
    }
    *m_stream.put() = new COutFileStream(std::move(file));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::PrepareOperation(sevenzip::Int32 askExtractMode)
{
    // m_extracting decides whether SetOperationResult applies the attributes.
    m_extracting = askExtractMode == sevenzip::kAskExtract;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::SetOperationResult(sevenzip::Int32 opRes)
{
    HRESULT result = S_OK;
    // The time is set before Close, while the handle is still open; a failed time change is only
    // logged.
    if (m_stream) {
        if (m_hasModificationTime && !m_stream->SetModificationTime(m_modificationTime))
            Log(L"set file time failed, path[%s], error[%lu]", m_path.c_str(), ::GetLastError());
        result = m_stream->Close();
        if (FAILED(result))
            Log(L"close extracted file failed, path[%s], hr[0x%08lx]", m_path.c_str(),
                static_cast<unsigned long>(result));
        m_stream.reset();
    }
    // The attributes are applied after the file is closed. Folders get them too, since m_path is
    // also set for them.
    if (m_extracting && m_hasAttributes && !m_path.empty() &&
        !::SetFileAttributesW(m_path.c_str(), m_attributes))
        Log(L"set file attributes failed, path[%s], error[%lu]", m_path.c_str(), ::GetLastError());
    // 7-Zip reports damaged data here, not through Extract's result.
    if (opRes != sevenzip::kResultOK) {
        // A bad item result overrides a successful Close, and the data written so far stays on
        // disk.
        Log(L"archive item not extracted intact, path[%s], result[%d]", m_path.c_str(), opRes);
        return E_FAIL;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE CArchiveExtractCallback::CryptoGetTextPassword(BSTR* password)
{
    // The out pointer is set to null before the request is refused.
    if (password)
        *password = nullptr;
    Log(L"archive asks for a password while extracting, refused");
    return E_ABORT;
}
