/*
 * The COM callback handed to the 7z handler's Open: progress reports are accepted and ignored, a
 * password request is refused, and the object deletes itself when its last reference is released.
 */
#include "config/ArchiveOpenCallback.h"

#include "app/SmartLogger.h"

HRESULT STDMETHODCALLTYPE CArchiveOpenCallback::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown is answered with the IArchiveOpenCallback base, so each IUnknown query gives the
    // same pointer.
    if (iid == IID_IUnknown || iid == sevenzip::kIIDArchiveOpenCallback) {
        *object = static_cast<sevenzip::IArchiveOpenCallback*>(this);
    } else if (iid == sevenzip::kIIDCryptoGetTextPassword) {
        *object = static_cast<sevenzip::ICryptoGetTextPassword*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CArchiveOpenCallback::AddRef()
{
    return static_cast<ULONG>(::InterlockedIncrement(&m_references));
}

ULONG STDMETHODCALLTYPE CArchiveOpenCallback::Release()
{
    LONG left = ::InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE CArchiveOpenCallback::SetTotal(const sevenzip::UInt64*, const sevenzip::UInt64*)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CArchiveOpenCallback::SetCompleted(const sevenzip::UInt64*, const sevenzip::UInt64*)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CArchiveOpenCallback::CryptoGetTextPassword(BSTR* password)
{
    if (password)
        *password = nullptr;
    // E_ABORT ends the open, which ExtractArchive then logs as a failed open; the out value is
    // nulled so no string is handed back.
    Log(L"archive asks for a password while opening, refused");
    return E_ABORT;
}
