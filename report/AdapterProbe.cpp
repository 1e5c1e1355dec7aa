/*
 * Derives a network adapter's hardware address as twelve uppercase hex digits. Mid2AdapterAddress
 * walks the NetworkCards services and filters them by their adapter-class registry entry and the
 * medium the driver reports. It reads each permanent address through an NDIS query, and falls back
 * to the GetAdaptersInfo list limited to class entries whose BusType is "5". MidAdapterAddress
 * queries every listed service's permanent address and falls back to NetBIOS adapter status.
 * CAddressChoice keeps the lowest wired address and the lowest wireless address under its
 * comparison, and Best returns its choice.
 */
#include "report/AdapterProbe.h"

#include <winioctl.h>
#include <iphlpapi.h>
#include <mbstring.h>
#include <nb30.h>
#include <ntddndis.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Handles.h"
#include "app/LibraryLoad.h"

namespace {

const wchar_t kNetworkCardsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
const wchar_t kAdapterClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
// Caps on enumeration: NetworkCards subkeys in Mid2AdapterAddress and class subkeys in
// LookupAdapterClass.
constexpr size_t kMaxNetworkCards = 100;
constexpr DWORD kMaxClassSubkeys = 256;
constexpr DWORD kFirstAdapterListSize = 648;

bool ReadString(HKEY key, const wchar_t* name, std::wstring& value)
{
    DWORD type = 0;
    wchar_t buffer[512] = {};
    // The size is one character short, so the zero-filled buffer always has room for the
    // terminator.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Registry strings need not be terminated. Example: a 10-byte value with no terminator gets
    // '\0' at index 5.
    buffer[size / sizeof(wchar_t)] = L'\0';
    value = buffer;
    return true;
}

std::wstring SubkeyName(HKEY key, DWORD index, bool& more)
{
    wchar_t name[256] = {};
    DWORD length = 256;
    LONG status = ::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // ERROR_MORE_DATA keeps the enumeration going, but its name comes back empty, so callers skip
    // that subkey. Any other failure, such as ERROR_NO_MORE_ITEMS, ends the loop.
    more = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
    return status == ERROR_SUCCESS ? name : L"";
}

bool ContainsNoCase(const std::wstring& text, const wchar_t* part)
{
    return ::StrStrIW(text.c_str(), part) != nullptr;
}

bool IsWirelessClassEntry(HKEY entry)
{
    std::wstring description;
    // The DriverDesc test is case-sensitive, unlike the LowerRange test below.
    if (ReadString(entry, L"DriverDesc", description) && description.find(L"Wireless") != std::wstring::npos)
        return true;
    CUniqueKey interfaces;
    std::wstring lowerRange;
    return ::RegOpenKeyExW(entry, L"NDI\\Interfaces", 0, KEY_QUERY_VALUE, interfaces.put()) == ERROR_SUCCESS &&
           ReadString(interfaces.get(), L"LowerRange", lowerRange) &&
           (ContainsNoCase(lowerRange, L"wlan") || ContainsNoCase(lowerRange, L"vwifi"));
}

std::string Narrow(const std::wstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result += c < 0x80 ? static_cast<char>(c) : '?';
    return result;
}

bool QueryOid(HANDLE device, DWORD oid, void* output, DWORD size, DWORD& returned)
{
    returned = 0;
    // The OID is the input buffer; the driver writes the value into output, and returned receives
    // its byte count.
    return ::DeviceIoControl(device, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof(oid), output, size, &returned,
                             nullptr) != FALSE;
}

CUniqueFile OpenAdapter(const std::wstring& service, DWORD access)
{
    // The path opens the service name in the device namespace. Access 0, as used by
    // AddressFromDrivers, asks for a handle for queries only.
    std::wstring path = L"\\\\.\\" + service;
    return CUniqueFile(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

std::string PermanentAddress(HANDLE device)
{
    unsigned char address[6] = {};
    DWORD returned = 0;
    if (!QueryOid(device, OID_802_3_PERMANENT_ADDRESS, address, sizeof(address), returned) ||
        returned < sizeof(address))
        return std::string();
    return FormatAddress(address);
}

// The physical medium decides whether the adapter counts and whether it is wireless.
bool AcceptMedium(HANDLE device, bool& wireless)
{
    DWORD medium = 0;
    DWORD returned = 0;
    // The extended medium is used only when the query succeeds with a full DWORD and a nonzero
    // value. Otherwise the basic query is tried, with 0 when it fails.
    bool extended = QueryOid(device, OID_GEN_PHYSICAL_MEDIUM_EX, &medium, sizeof(medium), returned) &&
                    returned >= sizeof(medium) && medium != 0;
    if (!extended) {
        medium = 0;
        if (!QueryOid(device, OID_GEN_PHYSICAL_MEDIUM, &medium, sizeof(medium), returned))
            medium = 0;
    }
    switch (ClassifyMedium(medium, extended)) {
    case MediumVerdict::Reject:
        return false;
    case MediumVerdict::Wired:
        wireless = false;
        return true;
    case MediumVerdict::Wireless:
        wireless = true;
        return true;
    // KeepMark keeps the wireless flag taken from the adapter-class entry.
    case MediumVerdict::KeepMark:
        return true;
    }
    // Covers any value outside the four verdicts.
    return false;
}

std::string AddressFromDrivers()
{
    CAddressChoice choice(&CAddressChoice::SystemOrder);
    for (const std::wstring& service : NetworkCardServices(HKEY_LOCAL_MACHINE, kMaxNetworkCards)) {
        AdapterClassInfo info;
        bool classKeyOpened = LookupAdapterClass(HKEY_LOCAL_MACHINE, service, info);
        // A service is skipped only when the class key opened and the entry is not marked pci. A
        // service with no matching entry has pci false and is skipped too. When the class key
        // cannot be opened, every service is tried.
        if (classKeyOpened && !info.pci)
            continue;
        CUniqueFile device = OpenAdapter(service, 0);
        if (!device)
            continue;
        bool wireless = info.wireless;
        if (!AcceptMedium(device.get(), wireless))
            continue;
        std::string address = PermanentAddress(device.get());
        if (!address.empty())
            choice.Offer(address, wireless);
    }
    return choice.Best();
}

int CompareMultiByte(const char* left, const char* right)
{
    return ::_mbscmp(reinterpret_cast<const unsigned char*>(left), reinterpret_cast<const unsigned char*>(right));
}

std::string AddressFromAdapterList()
{
    std::vector<std::string> ids = PciAdapterIds(HKEY_LOCAL_MACHINE);
    if (ids.empty())
        return std::string();
    std::vector<unsigned char> buffer;
    if (!ReadAdapterList(buffer))
        return std::string();

    CAddressChoice choice(&CompareMultiByte);
    // Each Next points into the same buffer, so the buffer must outlive the loop.
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->AddressLength != 6)
            continue;
        bool known = false;
        for (const std::string& id : ids)
            known = known || ::lstrcmpiA(id.c_str(), adapter->AdapterName) == 0;
        bool wireless = false;
        if (known && AdapterListEntryKind(adapter->Type, adapter->Description, wireless))
            choice.Offer(FormatAddress(adapter->Address), wireless);
    }
    return choice.Best();
}

std::string AddressFromNetBios()
{
    CUniqueModule library(::LoadLibraryExW(L"Netapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    using NetbiosFunction = UCHAR(APIENTRY*)(NCB*);
    auto netbios = library ? reinterpret_cast<NetbiosFunction>(
                                 reinterpret_cast<void*>(::GetProcAddress(library.get(), "Netbios")))
                           : nullptr;
    if (!netbios)
        return std::string();

    LANA_ENUM adapters{};
    NCB enumerate{};
    enumerate.ncb_command = NCBENUM;
    enumerate.ncb_buffer = reinterpret_cast<UCHAR*>(&adapters);
    enumerate.ncb_length = sizeof(adapters);
    // At least one LANA is required, and only the first is used.
    if (netbios(&enumerate) != NRC_GOODRET || adapters.length == 0)
        return std::string();

    NCB reset{};
    reset.ncb_command = NCBRESET;
    reset.ncb_lana_num = adapters.lana[0];
    // The reset's result is ignored; only the status query decides the outcome.
    netbios(&reset);

    unsigned char status[600] = {};
    NCB query{};
    query.ncb_command = NCBASTAT;
    query.ncb_lana_num = adapters.lana[0];
    // A callname of "*" padded with spaces asks for the local adapter's status.
    std::memset(query.ncb_callname, ' ', NCBNAMSZ);
    query.ncb_callname[0] = '*';
    query.ncb_buffer = status;
    query.ncb_length = sizeof(status);
    if (netbios(&query) != NRC_GOODRET)
        return std::string();
    // The status buffer starts with the ADAPTER_STATUS adapter address, so its first six bytes are
    // formatted.
    return FormatAddress(status);
}

}  // namespace

bool ReadAdapterList(std::vector<unsigned char>& buffer)
{
    using GetAdaptersInfoFunction = ULONG(WINAPI*)(IP_ADAPTER_INFO*, ULONG*);
    auto getAdaptersInfo = SystemFunction<GetAdaptersInfoFunction>(L"iphlpapi.dll", "GetAdaptersInfo");
    if (!getAdaptersInfo)
        return false;
    // The first call uses a fixed size. On ERROR_BUFFER_OVERFLOW, size holds the needed size and
    // exactly one retry is made; any other result is final.
    ULONG size = kFirstAdapterListSize;
    buffer.assign(size, 0);
    ULONG status = getAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (status == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        status = getAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    return status == ERROR_SUCCESS;
}

int CAddressChoice::SystemOrder(const char* left, const char* right)
{
    // lstrcmpA compares by locale rules, unlike the _mbscmp comparison used for the adapter list.
    return ::lstrcmpA(left, right);
}

void CAddressChoice::Offer(const std::string& address, bool wireless)
{
    std::string& lowest = wireless ? m_wireless : m_wired;
    // An address that is smaller under m_compare replaces the kept one, and an equal one does not.
    // Example: offering "0A0000000000" and then "020000000000" keeps the second.
    if (lowest.empty() || m_compare(address.c_str(), lowest.c_str()) < 0)
        lowest = address;
}

std::vector<std::wstring> NetworkCardServices(HKEY root, size_t limit)
{
    std::vector<std::wstring> services;
    CUniqueKey cards;
    if (::RegOpenKeyExW(root, kNetworkCardsKey, 0, KEY_READ, cards.put()) != ERROR_SUCCESS)
        return services;
    bool more = true;
    // The limit counts indices, including skipped ones. MidAdapterAddress passes
    // static_cast<size_t>(-1), so only the end of the enumeration stops it there.
    for (DWORD index = 0; more && index < limit; ++index) {
        std::wstring name = SubkeyName(cards.get(), index, more);
        CUniqueKey card;
        std::wstring service;
        if (!name.empty() && ::RegOpenKeyExW(cards.get(), name.c_str(), 0, KEY_QUERY_VALUE, card.put()) == ERROR_SUCCESS &&
            ReadString(card.get(), L"ServiceName", service) && !service.empty())
            services.push_back(service);
    }
    return services;
}

bool LookupAdapterClass(HKEY root, const std::wstring& service, AdapterClassInfo& info)
{
    // info is reset, so found, pci and wireless start out false. A true result means only that the
    // class key opened; found tells whether an entry matched the service.
    info = AdapterClassInfo();
    CUniqueKey adapters;
    if (::RegOpenKeyExW(root, kAdapterClassKey, 0, KEY_READ, adapters.put()) != ERROR_SUCCESS)
        return false;
    bool more = true;
    for (DWORD index = 0; more && index < kMaxClassSubkeys; ++index) {
        std::wstring name = SubkeyName(adapters.get(), index, more);
        CUniqueKey entry;
        std::wstring id;
        if (name.empty() || ::RegOpenKeyExW(adapters.get(), name.c_str(), 0, KEY_READ, entry.put()) != ERROR_SUCCESS ||
            !ReadString(entry.get(), L"NetCfgInstanceId", id) || ::lstrcmpiW(id.c_str(), service.c_str()) != 0)
            continue;
        std::wstring busType;
        info.found = true;
        // pci is set only when BusType reads exactly "5".
        info.pci = ReadString(entry.get(), L"BusType", busType) && busType == L"5";
        info.wireless = IsWirelessClassEntry(entry.get());
        break;
    }
    return true;
}

std::vector<std::string> PciAdapterIds(HKEY root)
{
    std::vector<std::string> ids;
    CUniqueKey adapters;
    if (::RegOpenKeyExW(root, kAdapterClassKey, 0, KEY_READ, adapters.put()) != ERROR_SUCCESS)
        return ids;
    bool more = true;
    // Unlike LookupAdapterClass, this loop has no index cap and runs until the enumeration ends.
    for (DWORD index = 0; more; ++index) {
        std::wstring name = SubkeyName(adapters.get(), index, more);
        CUniqueKey entry;
        std::wstring busType, id;
        if (!name.empty() && ::RegOpenKeyExW(adapters.get(), name.c_str(), 0, KEY_QUERY_VALUE, entry.put()) == ERROR_SUCCESS &&
            ReadString(entry.get(), L"BusType", busType) && busType == L"5" &&
            ReadString(entry.get(), L"NetCfgInstanceId", id) && !id.empty())
            ids.push_back(Narrow(id));
    }
    return ids;
}

MediumVerdict ClassifyMedium(DWORD medium, bool extended)
{
    switch (medium) {
    case 1:  // wireless LAN
    case 9:  // native 802.11
        return MediumVerdict::Wireless;
    case 14:  // 802.3
        return MediumVerdict::KeepMark;
    default:
        break;
    }
    // With the extended query only mediums 1, 9 and 14 are accepted. Example: extended 2 gives
    // Reject, and a non-extended 0 gives Wired.
    if (extended)
        return MediumVerdict::Reject;
    switch (medium) {
    case 2:   // cable modem
    case 3:   // phone line
    case 7:   // 1394
    case 8:   // wireless WAN
    case 10:  // Bluetooth
    case 12:  // WiMAX
    case 16:  // IrDA
    case 17:  // wired WAN
    case 18:  // wired connection-oriented WAN
        return MediumVerdict::Reject;
    default:
        return MediumVerdict::Wired;
    }
}

bool AdapterListEntryKind(UINT type, const char* description, bool& wireless)
{
    if (type == IF_TYPE_IEEE80211) {
        wireless = true;
        return true;
    }
    // Interface types other than Ethernet and 802.11 are not offered.
    if (type != MIB_IF_TYPE_ETHERNET)
        return false;
    // A null description counts as wired.
    wireless = description && (::StrStrIA(description, "wifi") || ::StrStrIA(description, "wireless"));
    return true;
}

std::string FormatAddress(const unsigned char* bytes)
{
    char text[13] = {};
    // Exactly six bytes are read, so callers must supply at least six.
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

std::string Mid2AdapterAddress()
{
    std::string address = AddressFromDrivers();
    // The adapter list is consulted only when the driver path finds no address.
    return address.empty() ? AddressFromAdapterList() : address;
}

std::string MidAdapterAddress()
{
    CAddressChoice choice(&CAddressChoice::SystemOrder);
    for (const std::wstring& service : NetworkCardServices(HKEY_LOCAL_MACHINE, static_cast<size_t>(-1))) {
        CUniqueFile device = OpenAdapter(service, GENERIC_READ | GENERIC_WRITE);
        if (!device)
            continue;
        std::string address = PermanentAddress(device.get());
        if (!address.empty())
            choice.Offer(address, false);
    }
    std::string address = choice.Best();
    // NetBIOS is tried only when no service gave a permanent address.
    return address.empty() ? AddressFromNetBios() : address;
}
