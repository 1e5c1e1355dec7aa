/*
 * Checks the adapter-probing helpers. Media types and interface types with descriptions are sorted
 * into wired, wireless or rejected, the best hardware address is picked from several offers, and
 * network-card and adapter-class registry keys are read into service names, bus and wireless
 * flags. The registry tests create a CRegistrySandbox first and then write their fixture values
 * under HKEY_LOCAL_MACHINE with SetString. The classification and address tests need no setup.
 */
#include "report/AdapterProbe.h"

#include <windows.h>
#include <ipifcons.h>

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

// Both prefixes end in a backslash, so a subkey name such as L"2" or L"0000\\Ndi\\Interfaces" can
// be appended directly.
const std::wstring kCards = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\";
const std::wstring kClass = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

// Creates the key and any missing parents, then writes one REG_SZ value. An ASSERT failure here
// returns only from this helper, and the calling test carries on.
void SetString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    CUniqueKey handle;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                handle.put(), nullptr),
              ERROR_SUCCESS);
    // The byte count includes the terminating null. For example, L"{AAAA}" has 6 characters, so (6
    // + 1) * 2 = 14 bytes.
    ASSERT_EQ(::RegSetValueExW(handle.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Passing a null busType leaves the BusType value absent, which the {FFFF} case relies on.
void AddClassEntry(const wchar_t* subkey, const wchar_t* id, const wchar_t* busType, const wchar_t* description)
{
    SetString(kClass + subkey, L"NetCfgInstanceId", id);
    if (busType)
        SetString(kClass + subkey, L"BusType", busType);
    SetString(kClass + subkey, L"DriverDesc", description);
}

// The extended flag changes some verdicts. Medium 4 is Wired without it but Reject with it, while
// 1 and 9 stay Wireless and 14 stays KeepMark either way.
TEST(AdapterProbeTest, MediumAnswers)
{
    const struct
    {
        DWORD medium;
        bool extended;
        MediumVerdict verdict;
    } cases[] = {
        {1, true, MediumVerdict::Wireless},   {9, true, MediumVerdict::Wireless},
        {14, true, MediumVerdict::KeepMark},  {4, true, MediumVerdict::Reject},
        {8, true, MediumVerdict::Reject},     {1, false, MediumVerdict::Wireless},
        {9, false, MediumVerdict::Wireless},  {14, false, MediumVerdict::KeepMark},
        {0, false, MediumVerdict::Wired},     {4, false, MediumVerdict::Wired},
        {5, false, MediumVerdict::Wired},     {19, false, MediumVerdict::Wired},
        {2, false, MediumVerdict::Reject},    {3, false, MediumVerdict::Reject},
        {7, false, MediumVerdict::Reject},    {8, false, MediumVerdict::Reject},
        {10, false, MediumVerdict::Reject},   {12, false, MediumVerdict::Reject},
        {16, false, MediumVerdict::Reject},   {17, false, MediumVerdict::Reject},
        {18, false, MediumVerdict::Reject},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyMedium(c.medium, c.extended), c.verdict) << c.medium << (c.extended ? " extended" : "");
}

// IEEE 802.11 wins whatever the description. An Ethernet adapter counts as wireless when its
// description mentions WiFi or WIRELESS, in either case. Loopback and PPP are never used, even
// with WiFi in the description.
TEST(AdapterProbeTest, AdapterListKinds)
{
    const struct
    {
        UINT type;
        const char* description;
        bool used;
        bool wireless;
    } cases[] = {
        {IF_TYPE_IEEE80211, "Anything", true, true},
        {MIB_IF_TYPE_ETHERNET, "Intel(R) Ethernet Connection I219-V", true, false},
        {MIB_IF_TYPE_ETHERNET, "Realtek WiFi adapter", true, true},
        {MIB_IF_TYPE_ETHERNET, "Qualcomm WIRELESS Network Adapter", true, true},
        {MIB_IF_TYPE_LOOPBACK, "Loopback", false, false},
        {MIB_IF_TYPE_PPP, "WiFi over PPP", false, false},
    };
    for (const auto& c : cases) {
        // The output starts as the opposite of the expected value, so the check below catches a
        // call that never writes it. The check runs only for used entries.
        bool wireless = !c.wireless;
        EXPECT_EQ(AdapterListEntryKind(c.type, c.description, wireless), c.used) << c.description;
        if (c.used) {
            EXPECT_EQ(wireless, c.wireless) << c.description;
        }
    }
}

TEST(AdapterProbeTest, LowestWiredAddressBeatsAnyWirelessOne)
{
    // The first check shows that Best() is empty before any offer. Any wired offer beats every
    // wireless one, and within one kind the lowest string wins whatever the offer order: F0 comes
    // first, but C0 is chosen.
    CAddressChoice choice(&CAddressChoice::SystemOrder);
    EXPECT_EQ(choice.Best(), "");
    choice.Offer("B0B0B0B0B0B0", true);
    choice.Offer("A0A0A0A0A0A0", true);
    EXPECT_EQ(choice.Best(), "A0A0A0A0A0A0") << "only wireless adapters: the lowest of them";
    choice.Offer("F0F0F0F0F0F0", false);
    choice.Offer("C0C0C0C0C0C0", false);
    choice.Offer("E0E0E0E0E0E0", false);
    EXPECT_EQ(choice.Best(), "C0C0C0C0C0C0");
    // Each byte becomes two upper-case hex digits with leading zeros kept, so 0x09 gives "09" and
    // 0x2B gives "2B".
    const unsigned char address[6] = {0x00, 0x1a, 0x2B, 0xc3, 0xff, 0x09};
    EXPECT_EQ(FormatAddress(address), "001A2BC3FF09");
}

TEST(AdapterProbeTest, NetworkCardsGiveServiceNamesUpToTheLimit)
{
    CRegistrySandbox sandbox;
    // With no NetworkCards subkeys at all, the result is empty rather than an error.
    EXPECT_TRUE(NetworkCardServices(HKEY_LOCAL_MACHINE, 100).empty());
    SetString(kCards + L"2", L"ServiceName", L"{AAAA}");
    SetString(kCards + L"3", L"Description", L"no service name");
    SetString(kCards + L"7", L"ServiceName", L"{BBBB}");
    std::vector<std::wstring> all = NetworkCardServices(HKEY_LOCAL_MACHINE, 100);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], L"{AAAA}");
    EXPECT_EQ(all[1], L"{BBBB}");
    // Subkey 3 has no ServiceName and is skipped. A limit of 2 returning one name fits the first
    // two subkeys, 2 and 3, being examined.
    EXPECT_EQ(NetworkCardServices(HKEY_LOCAL_MACHINE, 2).size(), 1u) << "the limit counts subkeys";
}

TEST(AdapterProbeTest, ClassKeyTellsBusAndWireless)
{
    CRegistrySandbox sandbox;
    AdapterClassInfo info;
    // Returns false only while the class key itself is missing. Once it exists, unknown ids give
    // true with found cleared, as in the {0000} case below.
    EXPECT_FALSE(LookupAdapterClass(HKEY_LOCAL_MACHINE, L"{AAAA}", info)) << "no class key";

    AddClassEntry(L"0000", L"{AAAA}", L"5", L"Intel(R) Ethernet");
    AddClassEntry(L"0001", L"{BBBB}", L"5", L"Intel(R) Wireless-AC 9560");
    AddClassEntry(L"0002", L"{CCCC}", L"5", L"Killer Network Adapter");
    // A LowerRange list containing WLAN, or vWiFi in 0003, marks the adapter wireless even though
    // its description does not.
    SetString(kClass + L"0002\\Ndi\\Interfaces", L"LowerRange", L"ethernet,WLAN");
    AddClassEntry(L"0003", L"{DDDD}", L"5", L"Virtual adapter");
    SetString(kClass + L"0003\\Ndi\\Interfaces", L"LowerRange", L"vWiFi");
    AddClassEntry(L"0004", L"{EEEE}", L"15", L"USB Ethernet");
    AddClassEntry(L"0005", L"{FFFF}", nullptr, L"No bus type");
    // The test expects the lower-case word not to mark the adapter wireless, unlike the
    // capitalised description in 0001.
    AddClassEntry(L"0006", L"{9999}", L"5", L"wireless in lower case");

    const struct
    {
        const wchar_t* service;
        bool found;
        bool pci;
        bool wireless;
    } cases[] = {
        {L"{aaaa}", true, true, false},  // names compare without case
        {L"{BBBB}", true, true, true},   {L"{CCCC}", true, true, true},    {L"{DDDD}", true, true, true},
        {L"{EEEE}", true, false, false}, {L"{FFFF}", true, false, false},  {L"{9999}", true, true, false},
        {L"{0000}", false, false, false},
    };
    for (const auto& c : cases) {
        // True for every case because the class key now exists. Whether the id matched shows only
        // in info.found.
        EXPECT_TRUE(LookupAdapterClass(HKEY_LOCAL_MACHINE, c.service, info));
        EXPECT_EQ(info.found, c.found) << c.service;
        EXPECT_EQ(info.pci, c.pci) << c.service;
        EXPECT_EQ(info.wireless, c.wireless) << c.service;
    }

    // Ids come back as stored, in upper case and in subkey order. Entries with BusType 15 or no
    // BusType are left out, and wireless PCI adapters are kept.
    std::vector<std::string> ids = PciAdapterIds(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(ids, (std::vector<std::string>{"{AAAA}", "{BBBB}", "{CCCC}", "{DDDD}", "{9999}"}));
}

}  // namespace
