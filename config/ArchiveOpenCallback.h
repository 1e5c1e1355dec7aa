#pragma once

#include <windows.h>

#include "config/SevenZipInterfaces.h"

// The callback of opening an archive: takes progress, and refuses a password (our archives
// carry none, so an archive that asks for one is not ours).
class CArchiveOpenCallback final : public sevenzip::IArchiveOpenCallback, public sevenzip::ICryptoGetTextPassword
{
public:
    // The callback starts with one reference.
    CArchiveOpenCallback() = default;
    CArchiveOpenCallback(const CArchiveOpenCallback&) = delete;
    CArchiveOpenCallback& operator=(const CArchiveOpenCallback&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetTotal(const sevenzip::UInt64* files, const sevenzip::UInt64* bytes) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const sevenzip::UInt64* files, const sevenzip::UInt64* bytes) override;

    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

private:
    ~CArchiveOpenCallback() = default;

    volatile LONG m_references = 1;
};
