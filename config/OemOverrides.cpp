/*
 * Loads per-category host replacements from the registry and applies them to URLs. SetProductName
 * resets everything and, only for the product whose short name matches, reads the "oem_f" flag and
 * then every other string value under the key. Each value's name (the category) and data (the
 * replacement host) are deciphered into a map that RewriteUrl uses to substitute the host of an
 * address.
 */
#include "config/OemOverrides.h"

#include <cwchar>
#include <vector>

#include "app/Handles.h"
#include "config/ProductIdentity.h"
#include "config/StringCipher.h"

namespace {

constexpr DWORD kMaxFlagChars = 260;
constexpr DWORD kMaxNameChars = 4096;
constexpr DWORD kMaxDataBytes = 8192;
constexpr const wchar_t* kFlagValue = L"oem_f";

bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Data of a string value that is empty or ends with its terminator.
bool TerminatedText(const std::vector<BYTE>& data, DWORD size, std::wstring& text)
{
    text.clear();
    // Zero bytes give empty text; an odd byte count or a last character other than the terminator
    // refuses the value.
    if (size == 0)
        return true;
    if (size % sizeof(wchar_t) != 0)
        return false;
    const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
    size_t count = size / sizeof(wchar_t);
    if (chars[count - 1] != L'\0')
        return false;
    text = chars;  // up to the first terminator
    return true;
}

}  // namespace

void COemOverrides::SetProductName(const std::wstring& name)
{
    m_productName = name;
    m_overrides.clear();
    m_enabled = 0;
    // Only the matching product gets a registry key; any other name leaves the table empty and
    // disabled.
    m_registryKey = name == product::kShortName ? product::kAppPathsKey : L"";
    if (m_registryKey.empty())
        return;
    m_enabled = IsOemEnabled() ? 1 : 0;
    LoadOverrides();
}

bool COemOverrides::IsOemEnabled() const
{
    if (m_registryKey.empty())
        return false;
    CUniqueKey key;
    if (::RegOpenKeyExW(m_root, m_registryKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) !=
        ERROR_SUCCESS)
        return false;
    wchar_t flag[kMaxFlagChars + 1] = {};
    DWORD type = 0;
    // One character is held back so the terminator written below always fits; e.g. "1" with its
    // terminator is 4 bytes, so index 2 is cleared.
    DWORD size = kMaxFlagChars * sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), kFlagValue, nullptr, &type, reinterpret_cast<BYTE*>(flag), &size) !=
            ERROR_SUCCESS ||
        !IsString(type))
        return false;
    flag[size / sizeof(wchar_t)] = L'\0';
    return _wcsicmp(flag, L"1") == 0;
}

void COemOverrides::LoadOverrides()
{
    if (!m_enabled || m_registryKey.empty())
        return;
    CUniqueKey key;
    if (::RegOpenKeyExW(m_root, m_registryKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) !=
        ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(kMaxNameChars + 1);
    std::vector<BYTE> data(kMaxDataBytes + sizeof(wchar_t));
    for (DWORD index = 0;; ++index) {
        // Reset on each pass because RegEnumValueW overwrites it with the returned name's length.
        DWORD nameChars = kMaxNameChars + 1;
        DWORD type = 0;
        DWORD size = kMaxDataBytes;
        LSTATUS status = ::RegEnumValueW(key.get(), index, name.data(), &nameChars, nullptr, &type, data.data(),
                                         &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Any other failure, such as ERROR_MORE_DATA, skips that index and moves on.
        if (status != ERROR_SUCCESS)
            continue;  // a name or data too long for the table
        std::wstring valueName(name.data(), nameChars);
        std::wstring text;
        if (!IsString(type) || _wcsicmp(valueName.c_str(), kFlagValue) == 0 || !TerminatedText(data, size, text))
            continue;
        std::wstring category = DecryptString(valueName, kCipherKey);
        std::wstring address = DecryptString(text, kCipherKey);
        // A later value that deciphers to the same category replaces the earlier one.
        if (!category.empty() && !address.empty())
            m_overrides[category] = address;
    }
}

std::wstring COemOverrides::RewriteUrl(const std::wstring& address, const std::wstring& category) const
{
    if (!m_enabled)
        return address;
    auto found = m_overrides.find(category);
    if (found == m_overrides.end())
        return address;
    size_t scheme = address.find(L"://");
    if (scheme == std::wstring::npos || scheme == 0)
        return address;
    size_t hostStart = scheme + 3;
    size_t hostEnd = address.find_first_of(L"/?#", hostStart);
    std::wstring host = address.substr(hostStart, hostEnd == std::wstring::npos ? std::wstring::npos
                                                                                : hostEnd - hostStart);
    host = host.substr(0, host.find(L':'));
    if (host.empty())
        return address;
    const std::wstring& replacement = found->second;
    std::wstring result = address;
    for (size_t at = result.find(host); at != std::wstring::npos; at = result.find(host, at + replacement.size()))
        result.replace(at, host.size(), replacement);
    return result;
}
