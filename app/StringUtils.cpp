/*
 * Small wide-string helpers: trimming, upper-casing, hex digit values and bounded copies into
 * caller buffers.
 */
#include "app/StringUtils.h"

#include <cwctype>

std::wstring Trim(const std::wstring& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    // Stops at first, so an all-space text gives an empty string.
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::wstring ToUpper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

int CopyToBuffer(const std::wstring& text, wchar_t* buffer, int capacity)
{
    if (!buffer)
        return 0;
    if (capacity <= 0)
        return 0;
    // The terminator needs room too: a 5-character text fails with capacity 5 and leaves an empty
    // string, but succeeds with capacity 6.
    if (text.size() + 1 > static_cast<size_t>(capacity)) {
        buffer[0] = L'\0';
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return 1;
}
