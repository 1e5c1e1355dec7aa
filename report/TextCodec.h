#pragma once

#include <string>

// UTF-8 conversions of the reporting pieces; invalid sequences become replacement characters.
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& bytes);
// The text in the thread's ANSI code page as wide text.
std::wstring WideFromAnsi(const std::string& bytes);
