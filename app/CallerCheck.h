#pragma once

#include <string>

class CCommandParser;

// A silent second stage serves only a caller that carries "/CHK" with the token of this machine.
bool CheckCaller(const CCommandParser& parser);

// The token check itself: the token deciphers to the caller word under the machine's key.
bool IsValidCallerToken(const std::wstring& token, const std::wstring& machineKey);
// The token a first stage hands to the copy it starts.
std::wstring MakeCallerToken(const std::wstring& machineKey);
// The key: this computer's machine identifier.
std::wstring CallerTokenKey();
