#pragma once

#include <string>

// The file's version as text. On 32-bit Windows 10 or later the string table's FileVersion of
// the first listed translation that has one ("," read as ".", spaces dropped); elsewhere, or when
// that is empty, the fixed file version "a.b.c.d". False when the file has no version resource.
bool FileVersionText(const std::wstring& path, std::wstring& text);

// The fixed file version "a.b.c.d" only. False when the file has no version resource or its
// version information is larger than maxInfoBytes (0: any size).
bool FixedFileVersionText(const std::wstring& path, unsigned long maxInfoBytes, std::wstring& text);
