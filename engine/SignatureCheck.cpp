#include "engine/SignatureCheck.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <bcrypt.h>

#include <cstring>
#include <cwchar>

#include "PinnedCertificate.h"
#include "app/LibraryLoad.h"
#include "app/PathUtils.h"

namespace {

// The structure up to dwUIContext, as systems before Windows 8 know it.
constexpr DWORD kTrustDataSize = 48;
constexpr DWORD kSignerNameChars = 512;

LONG WINAPI RealVerifyTrust(HWND window, GUID* action, LPVOID data)
{
    return ::WinVerifyTrust(window, action, data);
}

DWORD RealMajorVersion()
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&version))
        return 0;
#pragma GCC diagnostic pop
    return version.dwMajorVersion;
}

TrustVerifyFunction g_verifyTrust = &RealVerifyTrust;
MajorVersionFunction g_majorVersion = &RealMajorVersion;

bool FileExists(const wchar_t* path)
{
    return path && PathExists(path);
}

bool IsBeforeVista()
{
    return g_majorVersion() < 6;
}

// The signer certificate: first certificate of the first simple chain of the first signer.
PCCERT_CONTEXT SignerCertificate(HANDLE state)
{
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(state);
    if (!provider || provider->csSigners < 1 || !provider->pasSigners)
        return nullptr;
    PCCERT_CHAIN_CONTEXT chain = provider->pasSigners[0].pChainContext;
    if (!chain || chain->cChain < 1 || !chain->rgpChain || !chain->rgpChain[0])
        return nullptr;
    PCERT_SIMPLE_CHAIN simple = chain->rgpChain[0];
    if (simple->cElement < 1 || !simple->rgpElement || !simple->rgpElement[0])
        return nullptr;
    return simple->rgpElement[0]->pCertContext;
}

// True when the certificate is the one the program was built to trust without a trusted root.
bool IsPinnedCertificate(PCCERT_CONTEXT certificate)
{
    BYTE hash[sizeof(kPinnedCertificateSha256)] = {};
    DWORD size = sizeof(hash);
    using HashFunction = BOOL(WINAPI*)(LPCWSTR, DWORD, void*, const BYTE*, DWORD, BYTE*, DWORD*);
    static const auto hashCertificate = SystemFunction<HashFunction>(L"crypt32.dll", "CryptHashCertificate2");
    return hashCertificate &&
           hashCertificate(BCRYPT_SHA256_ALGORITHM, 0, nullptr, certificate->pbCertEncoded,
                                   certificate->cbCertEncoded, hash, &size) &&
           size == sizeof(hash) && std::memcmp(hash, kPinnedCertificateSha256, sizeof(hash)) == 0;
}

// Verifies the file, and when the verdict is acceptable reads the signer's name. True when the
// verdict was acceptable and a name of 0 to 510 characters was read. An untrusted root is
// acceptable only when asked for and only for the pinned certificate: anybody can make a
// certificate that chains to a root of their own.
bool VerifyAndReadSigner(const wchar_t* path, bool acceptPinnedUntrustedRoot, wchar_t (&name)[kSignerNameChars])
{
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(WINTRUST_FILE_INFO);
    file.pcwszFilePath = path;

    WINTRUST_DATA data{};
    data.cbStruct = kTrustDataSize;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = g_verifyTrust(nullptr, &action, &data);
    bool untrustedRoot = status == static_cast<LONG>(CERT_E_UNTRUSTEDROOT);
    bool accepted = status == ERROR_SUCCESS || status == static_cast<LONG>(CERT_E_EXPIRED) ||
                    (acceptPinnedUntrustedRoot && untrustedRoot);

    bool result = false;
    if (accepted) {
        PCCERT_CONTEXT certificate = SignerCertificate(data.hWVTStateData);
        if (certificate && untrustedRoot && !IsPinnedCertificate(certificate))
            certificate = nullptr;
        if (certificate) {
            using NameFunction = DWORD(WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);
            static const auto getName = SystemFunction<NameFunction>(L"crypt32.dll", "CertGetNameStringW");
            DWORD length = !getName ? 0 : getName(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name,
                                                kSignerNameChars);
            result = length >= 1 && length <= kSignerNameChars - 1;
        }
    }

    // The verification state is released whatever the verdict was.
    HANDLE state = data.hWVTStateData;
    if (state) {
        WINTRUST_DATA close{};
        close.cbStruct = kTrustDataSize;
        close.hWVTStateData = state;
        close.dwStateAction = WTD_STATEACTION_CLOSE;
        g_verifyTrust(nullptr, &action, &close);
    }
    return result;
}

}  // namespace

int IsSigned(const wchar_t* path)
{
    if (!FileExists(path))
        return 0;
    if (IsBeforeVista())
        return 1;
    wchar_t name[kSignerNameChars] = {};
    return VerifyAndReadSigner(path, true, name) ? 1 : 0;
}

int IsSignedBy(const wchar_t* path, const wchar_t* signer)
{
    if (!signer)
        return 1;
    if (!FileExists(path))
        return 0;
    if (IsBeforeVista())
        return 1;
    wchar_t name[kSignerNameChars] = {};
    if (!VerifyAndReadSigner(path, false, name))
        return 0;
    return _wcsicmp(name, signer) == 0 ? 1 : 0;
}

TrustVerifyFunction SetTrustVerifyFunction(TrustVerifyFunction function)
{
    TrustVerifyFunction previous = g_verifyTrust;
    g_verifyTrust = function ? function : &RealVerifyTrust;
    return previous;
}

MajorVersionFunction SetMajorVersionFunction(MajorVersionFunction function)
{
    MajorVersionFunction previous = g_majorVersion;
    g_majorVersion = function ? function : &RealMajorVersion;
    return previous;
}
