/*
 * Implements the seekable input stream 7-Zip reads an archive from: Read and Seek pass straight to
 * ReadFile and SetFilePointerEx on the owned handle, Win32 errors return as HRESULTs, and the
 * object deletes itself at a reference count of zero.
 */
#include "config/InFileStream.h"

HRESULT STDMETHODCALLTYPE CInFileStream::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown and both stream IDs get the same IInStream pointer, which also serves as the
    // sequential stream.
    if (iid == IID_IUnknown || iid == sevenzip::kIIDSequentialInStream || iid == sevenzip::kIIDInStream) {
        *object = static_cast<sevenzip::IInStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CInFileStream::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_references));
}

ULONG STDMETHODCALLTYPE CInFileStream::Release()
{
    LONG left = ::InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE CInFileStream::Read(void* data, sevenzip::UInt32 size, sevenzip::UInt32* processedSize)
{
    if (processedSize)
        *processedSize = 0;
    DWORD read = 0;
    // A read at end of file succeeds with 0 bytes, which reaches the caller as a processed size of
    // 0.
    if (!::ReadFile(m_file.get(), data, size, &read, nullptr))
        return HRESULT_FROM_WIN32(::GetLastError());
    if (processedSize)
        *processedSize = read;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CInFileStream::Seek(sevenzip::Int64 offset, sevenzip::UInt32 seekOrigin,
                                              sevenzip::UInt64* newPosition)
{
    // Origins above STREAM_SEEK_END are refused before being passed as the move method.
    if (seekOrigin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    // The seek origins have the values of FILE_BEGIN, FILE_CURRENT and FILE_END.
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(m_file.get(), distance, &position, seekOrigin))
        return HRESULT_FROM_WIN32(::GetLastError());
    if (newPosition)
        *newPosition = static_cast<sevenzip::UInt64>(position.QuadPart);
    return S_OK;
}
