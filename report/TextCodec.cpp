/*
 * Converts between UTF-16 wide strings and byte strings with the Windows code-page functions:
 * UTF-8 in both directions, and the thread's ANSI code page towards wide text. Each conversion
 * first asks for the needed length, then fills a buffer of exactly that size. Empty input, or a
 * failed length query, gives an empty result.
 */
#include "report/TextCodec.h"

#include <windows.h>

namespace {

std::wstring WideFrom(UINT codePage, const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
    // A null output buffer makes the call return only the count of wide characters needed.
    int count = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (count <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(count), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], count);
    return text;
}

}  // namespace

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    if (size <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::wstring WideFromUtf8(const std::string& bytes)
{
    return WideFrom(CP_UTF8, bytes);
}

std::wstring WideFromAnsi(const std::string& bytes)
{
    return WideFrom(CP_THREAD_ACP, bytes);
}
