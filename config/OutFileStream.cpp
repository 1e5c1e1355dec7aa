/*
 * Implements the output stream an extracted item is written to. Write passes to WriteFile on the
 * owned handle, the extract callback can set the file's time and close it, and the object deletes
 * itself when its reference count reaches zero.
 */
#include "config/OutFileStream.h"

HRESULT STDMETHODCALLTYPE COutFileStream::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == sevenzip::kIIDSequentialOutStream) {
        *object = static_cast<sevenzip::ISequentialOutStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE COutFileStream::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_references));
}

ULONG STDMETHODCALLTYPE COutFileStream::Release()
{
    LONG left = ::InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE COutFileStream::Write(const void* data, sevenzip::UInt32 size,
                                                sevenzip::UInt32* processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (!m_file)
        return E_FAIL;
    DWORD written = 0;
    if (!::WriteFile(m_file.get(), data, size, &written, nullptr))
        return HRESULT_FROM_WIN32(::GetLastError());
    if (processedSize)
        *processedSize = written;
    return S_OK;
}

bool COutFileStream::SetModificationTime(const FILETIME& time)
{
    return m_file && ::SetFileTime(m_file.get(), nullptr, nullptr, &time);
}

HRESULT COutFileStream::Close()
{
    if (!m_file)
        return S_OK;
    // release() hands the handle out before CloseHandle, so it is never closed twice even when
    // closing fails; a second Close returns S_OK.
    if (!::CloseHandle(m_file.release()))
        return HRESULT_FROM_WIN32(::GetLastError());
    return S_OK;
}
