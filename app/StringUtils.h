#pragma once

#include <string>

// Trims the C runtime's wide white space from both ends.
std::wstring Trim(const std::wstring& text);
// Upper-cases with the C runtime's wide conversion in the current locale.
std::wstring ToUpper(std::wstring text);
// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(wchar_t c);
// Copies text with its terminator into a caller's buffer of capacity characters. 1 on success;
// 0 with an empty buffer when the buffer is null or too small.
int CopyToBuffer(const std::wstring& text, wchar_t* buffer, int capacity);
