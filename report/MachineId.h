#pragma once

#include <windows.h>

// The machine identifiers sent with the statistics. Both are computed once per process and
// cached in the registry.

// mid: 32 lowercase hexadecimal characters and a terminator, cut to fit; the buffer is cleared
// first and stays empty when size is below 32. FALSE only for a null buffer or a size of 0.
BOOL QueryMid(char* buffer, int size);
// mid as wide text in at most count - 1 characters. FALSE only for a null buffer or a count of 0.
BOOL QueryMidW(wchar_t* buffer, int count);
// mid2: 44 lowercase hexadecimal characters. E_INVALIDARG for a null buffer or fewer than 50
// characters; E_FAIL when the value cannot be formed.
HRESULT QueryMid2(wchar_t* buffer, unsigned count);
