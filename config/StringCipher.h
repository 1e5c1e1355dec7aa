#pragma once

#include <string>

// The string cipher shared by the OEM override table, the caller token and the uninstall report:
// Blowfish in ECB mode over the text's bytes, zero-padded to whole 8-byte blocks, carried as
// standard Base64 with "=" padding. Texts and keys travel as UTF-8.
//
// Keys: 1 to 72 bytes. Blowfish cycles the key over its 18 P words, so bytes past 72 would be
// ignored silently; such keys, and the empty key, are refused (empty result).

// Base64 of the enciphered bytes; "" for an empty text or a refused key.
std::string EncryptStringA(const std::string& plainBytes, const std::string& keyBytes);
// The deciphered bytes up to the first zero byte; "" when the text is not Base64, its length is
// not whole blocks, or the key is refused.
std::string DecryptStringA(const std::string& base64, const std::string& keyBytes);

// The same through UTF-8; "" when a text or the key is not valid UTF-16, or when the deciphered
// bytes are not valid UTF-8 (the usual outcome of a wrong key).
std::wstring EncryptString(const std::wstring& text, const std::wstring& key);
std::wstring DecryptString(const std::wstring& base64, const std::wstring& key);
