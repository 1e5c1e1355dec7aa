#pragma once

#include <windows.h>

// Authenticode checks through WinVerifyTrust. Both are pure functions of the file and the
// system's certificate stores.

// 1 when the file carries a valid signature (an expired certificate is accepted; an untrusted root
// only when the signing certificate is the pinned one the program was built with) whose signer
// has a readable name; else 0. Systems before Vista are not checked.
int IsSigned(const wchar_t* path);

// 1 when the file is validly signed (expired accepted, untrusted root not) by the given signer
// name, compared without regard to case; a null signer asks for nothing and gives 1.
int IsSignedBy(const wchar_t* path, const wchar_t* signer);

// Seams for tests: the trust verdict (Wine accepts certificates that Windows rejects) and the
// system's major version. A null argument restores the real function; the previous one is returned.
using TrustVerifyFunction = LONG(WINAPI*)(HWND window, GUID* action, LPVOID data);
using MajorVersionFunction = DWORD (*)();
TrustVerifyFunction SetTrustVerifyFunction(TrustVerifyFunction function);
MajorVersionFunction SetMajorVersionFunction(MajorVersionFunction function);
