/*
 * Checks that a silent second-stage run was started with a valid token. The token is a fixed word
 * enciphered with this machine's identifier as key: MakeCallerToken produces it and
 * IsValidCallerToken deciphers and compares it, ignoring case.
 */
#include "app/CallerCheck.h"

#include <windows.h>

#include <cwchar>

#include "app/CommandParser.h"
#include "config/StringCipher.h"
#include "report/MachineId.h"

namespace {
constexpr const wchar_t* kCallerWord = L"muffled";
}

bool CheckCaller(const CCommandParser& parser)
{
    // A run that is not both silent and second stage passes without any token.
    if (!parser.IsSilent() || !parser.Has(L"/READYUNINSTALL"))
        return true;
    std::wstring token;
    // A missing or empty /CHK value refuses the run before anything is deciphered.
    if (!parser.GetValue(L"/CHK", token) || token.empty())
        return false;
    return IsValidCallerToken(token, CallerTokenKey());
}

bool IsValidCallerToken(const std::wstring& token, const std::wstring& machineKey)
{
    return _wcsicmp(DecryptString(token, machineKey).c_str(), kCallerWord) == 0;
}

std::wstring MakeCallerToken(const std::wstring& machineKey)
{
    return EncryptString(kCallerWord, machineKey);
}

std::wstring CallerTokenKey()
{
    wchar_t key[260] = {};
    QueryMidW(key, 260);
    return key;
}
