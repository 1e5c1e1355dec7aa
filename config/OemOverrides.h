#pragma once

#include <windows.h>

#include <map>
#include <string>

// Server addresses an OEM partner replaces: enciphered values of the product's App Paths key
// (HKEY_LOCAL_MACHINE, 32-bit view), active when its value "oem_f" is "1". Filled once by
// SetProductName, then only read (also from other threads).
class COemOverrides
{
public:
    static constexpr const wchar_t* kCipherKey = L"2E7B15C4-9A3D-4F06-8B1E-5C92D47A0E18";

    // root stands for HKEY_LOCAL_MACHINE.
    explicit COemOverrides(HKEY root = HKEY_LOCAL_MACHINE) : m_root(root) {}

    // Stores the name; for a product with a registry key, reads the flag and the overrides.
    void SetProductName(const std::wstring& name);
    // Reads "oem_f" of the registry key: true when it is "1".
    bool IsOemEnabled() const;
    // Deciphers every override value of the registry key into the table.
    void LoadOverrides();
    // The address with its host replaced by the category's override; unchanged when the table is
    // off, the category has no override or the address has no "scheme://host".
    std::wstring RewriteUrl(const std::wstring& address, const std::wstring& category) const;

private:
    HKEY m_root;
    std::wstring m_productName;
    std::map<std::wstring, std::wstring> m_overrides;
    std::wstring m_registryKey;
    LONG m_enabled = 0;
};
