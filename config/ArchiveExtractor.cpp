/*
 * Extracts a 7z archive file into a folder through the 7-Zip library's COM-style interfaces. The
 * folder is made first, then the library's CreateObject yields a 7z handler, a read stream over
 * the file and an open callback open it, and an extract callback writes every item. Each step logs
 * and returns -1 on failure, and Close runs after Extract whether or not it succeeded.
 */
#include "config/ArchiveExtractor.h"

#include <shlobj.h>

#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/ArchiveExtractCallback.h"
#include "config/ArchiveOpenCallback.h"
#include "config/InFileStream.h"

namespace {

// Every item, in Extract's terms.
constexpr sevenzip::UInt32 kAllItems = static_cast<sevenzip::UInt32>(-1);

// An existing folder returns at once; otherwise SHCreateDirectoryExW makes it with every missing
// parent, and a folder created meanwhile (ERROR_ALREADY_EXISTS) counts as success.
bool EnsureFolder(const std::wstring& folder)
{
    if (FolderExists(folder))
        return true;
    int result = ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS) {
        Log(L"create extract folder failed, path[%s], error[%d]", folder.c_str(), result);
        return false;
    }
    return true;
}

}  // namespace

int ExtractArchive(CSevenZipLibrary& library, const std::wstring& archivePath, const std::wstring& folder)
{
    if (!EnsureFolder(folder))
        return -1;

    sevenzip::CreateObjectFunction createObject = library.CreateObject();
    if (!createObject) {
        Log(L"7z library has no CreateObject, archive[%s]", archivePath.c_str());
        return -1;
    }

    CComPtrT<sevenzip::IInArchive> archive;
    // The handler comes back through put_void, so archive owns the reference CreateObject hands
    // out; a success code with a null object is still refused.
    HRESULT hr = createObject(&sevenzip::kClassFormat7z, &sevenzip::kIIDInArchive, archive.put_void());
    if (FAILED(hr) || !archive) {
        Log(L"create 7z archive handler failed, hr[0x%08lx]", static_cast<unsigned long>(hr));
        return -1;
    }

    CUniqueFile file(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        Log(L"open archive failed, path[%s], error[%lu]", archivePath.c_str(), ::GetLastError());
        return -1;
    }
    // Each object starts with the one reference its owner takes over.
    CComPtrT<CInFileStream> stream;
    *stream.put() = new CInFileStream(std::move(file));
    CComPtrT<CArchiveOpenCallback> openCallback;
    *openCallback.put() = new CArchiveOpenCallback();
    // The open callback refuses passwords, so an encrypted archive fails here; any result but
    // S_OK, S_FALSE included, counts as failure.
    hr = archive->Open(stream.get(), nullptr, openCallback.get());
    if (hr != S_OK) {
        Log(L"open 7z archive failed, path[%s], hr[0x%08lx]", archivePath.c_str(), static_cast<unsigned long>(hr));
        return -1;
    }

    CComPtrT<CArchiveExtractCallback> extractCallback;
    *extractCallback.put() = new CArchiveExtractCallback(archive.get(), folder);
    // The third argument 0 asks for extraction rather than a test run.
    hr = archive->Extract(nullptr, kAllItems, 0, extractCallback.get());
    archive->Close();
    if (hr != S_OK) {
        Log(L"extract archive failed, path[%s], folder[%s], hr[0x%08lx]", archivePath.c_str(), folder.c_str(),
            static_cast<unsigned long>(hr));
        return -1;
    }
    return 0;
}
