#pragma once

#include <windows.h>

#include "app/Handles.h"
#include "config/SevenZipInterfaces.h"

// A file opened for reading, handed to 7-Zip as a seekable input stream.
class CInFileStream final : public sevenzip::IInStream
{
public:
    // Takes over an open file; the stream starts with one reference.
    explicit CInFileStream(CUniqueFile file) : m_file(std::move(file)) {}
    CInFileStream(const CInFileStream&) = delete;
    CInFileStream& operator=(const CInFileStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* data, sevenzip::UInt32 size, sevenzip::UInt32* processedSize) override;
    HRESULT STDMETHODCALLTYPE Seek(sevenzip::Int64 offset, sevenzip::UInt32 seekOrigin,
                                   sevenzip::UInt64* newPosition) override;

private:
    ~CInFileStream() = default;

    volatile LONG m_references = 1;
    CUniqueFile m_file;
};
