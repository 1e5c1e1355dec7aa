#include "config/ProductIdentity.h"

#include "app/Handles.h"

bool ReadInstallDir(HKEY root, std::wstring& folder)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, product::kAppPathsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;

    wchar_t buffer[261] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), product::kInstallPathValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                           &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    // The data need not be terminated; the buffer's last character always is.
    buffer[size / sizeof(wchar_t)] = L'\0';
    std::wstring value = buffer;
    if (value.empty() || value.size() > 259)
        return false;
    folder = value;
    return true;
}
