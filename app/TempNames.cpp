/*
 * Builds free "{GUID}.tmp" names in the user's temporary folder or a given one. It draws GUIDs and
 * keeps the first name that no existing path takes. Nothing is created on disk, so another process
 * can take the name before it is used.
 */
#include "app/TempNames.h"

#include <cwchar>

#include "app/PathUtils.h"
#include "app/SmartLogger.h"

namespace {

constexpr DWORD kTempPathChars = 1024;

}  // namespace

std::wstring TempNameOf(const GUID& guid)
{
    wchar_t name[64] = {};
    _snwprintf(name, 63, L"{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}.tmp",
               static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
               guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return name;
}

bool MakeTempName(std::wstring& path)
{
    wchar_t folder[kTempPathChars] = {};
    DWORD length = ::GetTempPathW(kTempPathChars, folder);
    // A length at or over the buffer size is the space the path needs, not a path, so it is
    // refused.
    if (length == 0 || length >= kTempPathChars) {
        Log(L"get temp path failed, length[%lu], error[%lu]", length, ::GetLastError());
        return false;
    }
    return MakeTempNameIn(folder, path);
}

bool MakeTempNameIn(const std::wstring& folder, std::wstring& path, GuidSource newGuid)
{
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        GUID guid{};
        HRESULT hr = newGuid(&guid);
        // A failed GUID draw ends the search at once instead of trying the remaining attempts.
        if (FAILED(hr)) {
            Log(L"create guid failed, hr[0x%08lx]", static_cast<unsigned long>(hr));
            return false;
        }
        std::wstring candidate = JoinPath(folder, TempNameOf(guid));
        if (!PathExists(candidate)) {
            path = candidate;
            return true;
        }
    }
    Log(L"no free temp name in folder[%s] after %d tries", folder.c_str(), kTempNameTries);
    return false;
}
