#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Permanent network adapter addresses, as 12 uppercase hexadecimal characters.

// What the network class key says about an adapter.
struct AdapterClassInfo
{
    bool found = false;     // a class subkey names the adapter
    bool pci = false;       // its "BusType" reads 5
    bool wireless = false;  // its description or lower interfaces say wireless
};

// How a physical medium answer decides about an adapter.
enum class MediumVerdict
{
    Reject,
    Wired,
    Wireless,
    KeepMark,  // 802.3: whatever the class key said
};

// Keeps the lowest wired and the lowest wireless address offered.
class CAddressChoice
{
public:
    using Compare = int (*)(const char*, const char*);
    explicit CAddressChoice(Compare compare) : m_compare(compare) {}
    // lstrcmpA's order.
    static int SystemOrder(const char* left, const char* right);

    void Offer(const std::string& address, bool wireless);
    // The lowest wired address, else the lowest wireless one.
    std::string Best() const { return m_wired.empty() ? m_wireless : m_wired; }

private:
    Compare m_compare;
    std::string m_wired;
    std::string m_wireless;
};

// The system's adapter list (an IP_ADAPTER_INFO chain at the buffer's start), from the IP helper of
// System32. False when it cannot be read.
bool ReadAdapterList(std::vector<unsigned char>& buffer);

// The "ServiceName" of the first limit subkeys of the network cards key under root.
std::vector<std::wstring> NetworkCardServices(HKEY root, size_t limit);
// Looks the service up in the network adapter class key under root (up to 256 subkeys); false
// when that key cannot be opened.
bool LookupAdapterClass(HKEY root, const std::wstring& service, AdapterClassInfo& info);
// "NetCfgInstanceId" of every adapter class subkey on PCI.
std::vector<std::string> PciAdapterIds(HKEY root);

MediumVerdict ClassifyMedium(DWORD medium, bool extended);
// For an entry of the adapter list: false when its type is skipped, else whether it is wireless.
bool AdapterListEntryKind(UINT type, const char* description, bool& wireless);
std::string FormatAddress(const unsigned char* bytes);

// The second identifier's address: registry and driver, then the adapter list.
std::string Mid2AdapterAddress();
// The first identifier's address: driver queries of every network card, then NetBIOS.
std::string MidAdapterAddress();
