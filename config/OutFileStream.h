#pragma once

#include <windows.h>

#include "app/Handles.h"
#include "config/SevenZipInterfaces.h"

// A file created for one extracted item, handed to 7-Zip as its output stream.
class COutFileStream final : public sevenzip::ISequentialOutStream
{
public:
    // Takes over an open file; the stream starts with one reference.
    explicit COutFileStream(CUniqueFile file) : m_file(std::move(file)) {}
    COutFileStream(const COutFileStream&) = delete;
    COutFileStream& operator=(const COutFileStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Write(const void* data, sevenzip::UInt32 size,
                                    sevenzip::UInt32* processedSize) override;

    // Sets the file's last-write time; false (with the error left in GetLastError) on failure.
    bool SetModificationTime(const FILETIME& time);
    // Closes the file; writes after this fail.
    HRESULT Close();

private:
    ~COutFileStream() = default;

    volatile LONG m_references = 1;
    CUniqueFile m_file;
};
