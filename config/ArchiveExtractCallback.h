#pragma once

#include <windows.h>

#include <string>

#include "app/ComPtr.h"
#include "config/OutFileStream.h"
#include "config/SevenZipInterfaces.h"

// The callback of extracting every item of an archive into one folder: makes the item's folders,
// creates its file as the output stream, then sets its time and attributes. Item paths that
// would leave the folder are refused, and so is a password.
class CArchiveExtractCallback final : public sevenzip::IArchiveExtractCallback,
                                      public sevenzip::ICryptoGetTextPassword
{
public:
    // The name of an item stored without a path.
    static constexpr const wchar_t* kNamelessItem = L"[Content]";

    // Reads the items' properties from archive (kept referenced); the callback starts with one
    // reference.
    CArchiveExtractCallback(sevenzip::IInArchive* archive, const std::wstring& folder);
    CArchiveExtractCallback(const CArchiveExtractCallback&) = delete;
    CArchiveExtractCallback& operator=(const CArchiveExtractCallback&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetTotal(sevenzip::UInt64 total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const sevenzip::UInt64* completeValue) override;

    HRESULT STDMETHODCALLTYPE GetStream(sevenzip::UInt32 index, sevenzip::ISequentialOutStream** outStream,
                                        sevenzip::Int32 askExtractMode) override;
    HRESULT STDMETHODCALLTYPE PrepareOperation(sevenzip::Int32 askExtractMode) override;
    HRESULT STDMETHODCALLTYPE SetOperationResult(sevenzip::Int32 opRes) override;

    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

private:
    ~CArchiveExtractCallback() = default;

    // Reads the attributes, folder flag and time of the item into the members.
    HRESULT ReadItemProperties(sevenzip::UInt32 index);
    // Creates each missing folder on the way from the output folder to the item (relative to
    // it), the item itself too when it is a folder.
    HRESULT CreateFolders(const std::wstring& relative, bool includeItem);
    // Replaces any file of the item's name by a new one, held as the item's stream.
    HRESULT CreateItemFile();

    volatile LONG m_references = 1;
    CComPtrT<sevenzip::IInArchive> m_archive;
    std::wstring m_folder;

    // The current item.
    std::wstring m_path;
    bool m_extracting = false;
    bool m_isFolder = false;
    bool m_hasAttributes = false;
    DWORD m_attributes = 0;
    bool m_hasModificationTime = false;
    FILETIME m_modificationTime{};
    CComPtrT<COutFileStream> m_stream;
};
