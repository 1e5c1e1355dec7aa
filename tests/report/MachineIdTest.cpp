/*
 * Tests the two machine-id calculators, the COM-style object that hands out the Mid2 value, the
 * CPU text formatting, the true-OS-version check and the public query functions. The calculator
 * tests run against a registry sandbox and a fake hardware source whose answers can change once
 * Wait has been called. That lets each test drive the cache checks, the single second try after a
 * 500 ms wait, and the moves of old cache values into m2_old or mid_old. The later tests call the
 * real public functions and hardware sources on this machine. They check only formats, buffer
 * rules, stability across calls and threads, and which registry view holds the caches.
 */
#include "report/MachineId.h"

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Handles.h"
#include "report/Crc8.h"
#include "report/CpuStrings.h"
#include "report/HardwareSources.h"
#include "report/Md5.h"
#include "report/Mid2Calculator.h"
#include "report/Mid2Digest.h"
#include "report/MidCalculator.h"
#include "report/OSVersionCheck.h"
#include "report/QzrMID2.h"

namespace {

// Mid2 values are 44 lowercase hex characters. The tests compare the expected values whole, except
// for the random value, whose first eight characters and the two at offset 40 are checked
// separately.
const char kCpu[] = "GenuineIntel,906ea,Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
const char kAdapter[] = "001122334455";
const char kDisk[] = "S1234567890Samsung SSD 860";
// Values computed with Python's hashlib.sha1 and a CRC-8/MAXIM written there.
const char kFullDigest[] = "e3c47943d80cc9a9f738d50d7556dbe343aeb3a82b36";
const char kFullDigestNotElevated[] = "eeeeeeeed80cc9a9f738d50d7556dbe343aeb3a82b34";
const char kRandomCache[] = "ffffffff0123456789abcdef0123456789abcdef1061";
const char kValidOtherCache[] = "eeeeeeee0123456789abcdef0123456789abcdef2b88";

// Sources with fixed answers; an answer may first appear after the wait.
class CFakeSources : public IHardwareSources
{
public:
    // Adapter and disk are empty by default, so a test finds nothing unless it sets them. The CPU
    // answer is the same before and after a wait.
    std::string adapter, disk, cpu = kCpu;
    std::string adapterAfterWait, diskAfterWait;
    std::string midCpu = "GenuineIntel:bfebfbff", midDisk = "WD-WCC4N1234567", midAdapter = "001122334455";
    // calls counts every query of any kind. waits records each requested delay instead of
    // sleeping, so the tests run without pausing.
    int calls = 0;
    std::vector<DWORD> waits;

    std::string Mid2Adapter() override { return Answer(adapter, adapterAfterWait); }
    std::string Mid2Disk() override { return Answer(disk, diskAfterWait); }
    std::string Mid2Cpu() override { return Answer(cpu, cpu); }
    std::string MidCpu() override { return Answer(midCpu, midCpu); }
    std::string MidDisk() override { return Answer(midDisk, midDisk); }
    std::string MidAdapter() override { return Answer(midAdapter, midAdapter); }
    void Wait(DWORD milliseconds) override { waits.push_back(milliseconds); }

private:
    // Every query passes through here, so a test can tell how many collections ran: one Mid2
    // collection is three calls. The after-wait answer is used once any Wait has been recorded.
    std::string Answer(const std::string& before, const std::string& after)
    {
        ++calls;
        return waits.empty() ? before : after;
    }
};

// Registry access in the sandbox (its HKLM has no 32-bit view of its own).
std::wstring ReadString(const wchar_t* key, const wchar_t* name)
{
    wchar_t buffer[512] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (::SHGetValueW(HKEY_LOCAL_MACHINE, key, name, &type, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

void WriteValue(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    ASSERT_EQ(::SHSetValueW(HKEY_LOCAL_MACHINE, key, name, type, data, size), ERROR_SUCCESS);
}

void WriteString(const wchar_t* key, const wchar_t* name, const std::string& value)
{
    // Widens byte by byte, which holds for the ASCII values used here. The size includes the
    // terminator, so a 44-character value is written as 90 bytes.
    std::wstring wide(value.begin(), value.end());
    WriteValue(key, name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The sandboxed keys use the same paths the public functions write to in the 32-bit view.
const wchar_t kMid2Key[] = L"SOFTWARE\\ComVantor";
const wchar_t kMidKey[] = L"Software\\Vantor2\\Rilset";

bool IsLowerHex(const std::string& text)
{
    // Only lowercase hex passes; an uppercase digit fails.
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class Mid2CalculatorTest : public ::testing::Test
{
protected:
    // A fresh calculator is made for each call, so only what is in the sandboxed registry carries
    // over between calls.
    std::string Compute(bool elevated) { return CMid2Calculator(HKEY_LOCAL_MACHINE, m_sources).Compute(elevated); }

    CRegistrySandbox m_sandbox;
    CFakeSources m_sources;
};

TEST_F(Mid2CalculatorTest, FullHardwareIsDigestedAndStored)
{
    m_sources.adapter = kAdapter;
    m_sources.disk = kDisk;
    EXPECT_EQ(Compute(true), kFullDigest);
    EXPECT_TRUE(m_sources.waits.empty()) << "both found: no second try";
    EXPECT_EQ(ReadString(kMid2Key, L"m2"), Wide(kFullDigest));
    EXPECT_EQ(ReadString(kMid2Key, L"m2_old"), L"<none>");
}

TEST_F(Mid2CalculatorTest, ValidCacheOutsideElevationIsUsedWithoutHardware)
{
    WriteString(kMid2Key, L"m2", kValidOtherCache);
    // A non-elevated run trusts a valid cache and queries no hardware source at all.
    EXPECT_EQ(Compute(false), kValidOtherCache);
    EXPECT_EQ(m_sources.calls, 0);
}

TEST_F(Mid2CalculatorTest, NotElevatedValueIsReplacedByALaterElevatedRun)
{
    m_sources.adapter = kAdapter;
    m_sources.disk = kDisk;
    // Without a cache, a non-elevated run stores a value that differs from the elevated digest. A
    // second non-elevated run keeps that value, and only the elevated run replaces it, moving it
    // to m2_old.
    EXPECT_EQ(Compute(false), kFullDigestNotElevated);
    EXPECT_EQ(Compute(false), kFullDigestNotElevated);
    EXPECT_EQ(Compute(true), kFullDigest);
    EXPECT_EQ(ReadString(kMid2Key, L"m2"), Wide(kFullDigest));
    EXPECT_EQ(ReadString(kMid2Key, L"m2_old"), Wide(kFullDigestNotElevated));
}

TEST_F(Mid2CalculatorTest, MatchingCacheIsKeptWithoutWriting)
{
    m_sources.adapter = kAdapter;
    m_sources.disk = kDisk;
    // The value is stored as REG_EXPAND_SZ, 44 characters plus terminator. If the type is
    // unchanged after the elevated run, the calculator did not write when the cache matched the
    // fresh digest.
    WriteValue(kMid2Key, L"m2", REG_EXPAND_SZ, Wide(kFullDigest).c_str(), 45 * sizeof(wchar_t));
    EXPECT_EQ(Compute(true), kFullDigest);
    DWORD type = 0;
    CUniqueKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMid2Key, 0, KEY_QUERY_VALUE, key.put()), ERROR_SUCCESS);
    ASSERT_EQ(::RegQueryValueExW(key.get(), L"m2", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ)) << "a matching cache is not rewritten";
}

TEST_F(Mid2CalculatorTest, InvalidCachesAreRecomputed)
{
    m_sources.adapter = kAdapter;
    m_sources.disk = kDisk;
    const DWORD number = 7;
    const std::wstring tooLong(60, L'a');
    // The system adds a terminator the caller forgot when the next character is one: it is not.
    const std::wstring unterminated = Wide(kValidOtherCache) + L"x";
    const std::wstring valid = Wide(kValidOtherCache);
    // Four cases leave a readable string, which is moved to m2_old as written. A number, a value
    // over 100 bytes (60 characters plus terminator, 122 bytes), a value without a terminator, or
    // a binary value leaves m2_old absent. "43 characters" is 43 characters plus terminator, 88
    // bytes.
    const struct
    {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        const wchar_t* old;  // m2_old afterwards
    } cases[] = {
        {"wrong check", REG_SZ, L"eeeeeeee0123456789abcdef0123456789abcdef2b89", 45 * 2,
         L"eeeeeeee0123456789abcdef0123456789abcdef2b89"},
        {"non-hex check", REG_SZ, L"eeeeeeee0123456789abcdef0123456789abcdef2bxx", 45 * 2,
         L"eeeeeeee0123456789abcdef0123456789abcdef2bxx"},
        {"43 characters", REG_SZ, L"eeeeeeee0123456789abcdef0123456789abcdef2b8", 44 * 2,
         L"eeeeeeee0123456789abcdef0123456789abcdef2b8"},
        {"empty", REG_SZ, L"", 2, L""},
        {"number", REG_DWORD, &number, sizeof(number), L"<none>"},
        {"over 100 bytes", REG_SZ, tooLong.c_str(), 61 * 2, L"<none>"},
        {"no terminator", REG_SZ, unterminated.data(), 44 * 2, L"<none>"},
        {"binary", REG_BINARY, valid.c_str(), 45 * 2, L"<none>"},
    };
    // Each case first deletes the key, so no m2_old is left over from the case before.
    for (const auto& c : cases) {
        ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kMid2Key);
        WriteValue(kMid2Key, L"m2", c.type, c.data, c.size);
        EXPECT_EQ(Compute(true), kFullDigest) << c.name;
        EXPECT_EQ(ReadString(kMid2Key, L"m2"), Wide(kFullDigest)) << c.name;
        EXPECT_EQ(ReadString(kMid2Key, L"m2_old"), c.old) << c.name;
    }
}

TEST_F(Mid2CalculatorTest, NothingFoundGivesARandomValueAfterOneSecondTry)
{
    std::string value = Compute(true);
    // Finding nothing on the first collection leads to exactly one 500 ms wait and a second
    // collection before a random value is made.
    EXPECT_EQ(m_sources.waits, std::vector<DWORD>{500});
    // The random value has 44 lowercase hex characters, starts with "ffffffff", has "10" at offset
    // 40, passes IsValidMid2 and is stored in m2.
    ASSERT_EQ(value.size(), 44u);
    EXPECT_EQ(value.substr(0, 8), "ffffffff");
    EXPECT_EQ(value.substr(40, 2), "10");
    EXPECT_TRUE(IsLowerHex(value)) << value;
    EXPECT_TRUE(IsValidMid2(value));
    EXPECT_EQ(ReadString(kMid2Key, L"m2"), Wide(value));

    // The random value stays while nothing is found, elevated or not.
    m_sources.waits.clear();
    // With the random value cached, a collection that finds nothing skips the wait and returns the
    // cache. m2_old stays absent because nothing was replaced.
    EXPECT_EQ(Compute(true), value);
    EXPECT_TRUE(m_sources.waits.empty());
    EXPECT_EQ(Compute(false), value);
    EXPECT_EQ(ReadString(kMid2Key, L"m2_old"), L"<none>");

    // Hardware found later replaces it.
    m_sources.adapter = kAdapter;
    m_sources.disk = kDisk;
    // Hardware that appears later replaces the random value, which moves to m2_old.
    EXPECT_EQ(Compute(true), kFullDigest);
    EXPECT_EQ(ReadString(kMid2Key, L"m2_old"), Wide(value));
}

TEST_F(Mid2CalculatorTest, ValidRandomCacheSurvivesAFailedComputation)
{
    WriteString(kMid2Key, L"m2", kRandomCache);
    EXPECT_EQ(Compute(true), kRandomCache);
    // Three calls means adapter, disk and CPU were each queried once. With a valid random cache
    // there is no second try.
    EXPECT_EQ(m_sources.calls, 3) << "one collection, no second try";
}

TEST_F(Mid2CalculatorTest, DiskFoundOnTheSecondTryIsDigested)
{
    // The adapter stays empty, so the digest comes from disk and CPU only.
    m_sources.diskAfterWait = "WD-WCC4N1234567WDC WD10EZEX";
    // Python: disk and CPU with source 0x2a.
    EXPECT_EQ(Compute(true), "1269233b960943e86110ec94b5f12d2fcdcb6cad2a53");
    EXPECT_EQ(m_sources.waits, std::vector<DWORD>{500});
}

TEST_F(Mid2CalculatorTest, FirstDigestIsStoredWhenTheSecondTryAddsNothing)
{
    WriteString(kMid2Key, L"m2", kValidOtherCache);
    // The disk is found at once but the adapter never is. The wait and second try still happen,
    // then the first digest is stored and the valid cache moves to m2_old.
    m_sources.disk = "WD-WCC4N1234567WDC WD10EZEX";
    EXPECT_EQ(Compute(true), "1269233b960943e86110ec94b5f12d2fcdcb6cad2a53");
    EXPECT_EQ(m_sources.waits, std::vector<DWORD>{500});
    EXPECT_EQ(ReadString(kMid2Key, L"m2_old"), Wide(kValidOtherCache));
}

TEST_F(Mid2CalculatorTest, DigestIsRedoneWhenTheSecondTryAddsTheDisk)
{
    WriteString(kMid2Key, L"m2", kValidOtherCache);
    m_sources.adapter = kAdapter;
    // The adapter is found at once and the disk only after the wait, so the digest is redone from
    // all three sources and equals kFullDigest.
    m_sources.diskAfterWait = kDisk;
    EXPECT_EQ(Compute(true), kFullDigest);
    EXPECT_EQ(ReadString(kMid2Key, L"m2"), Wide(kFullDigest));
}

class MidCalculatorTest : public ::testing::Test
{
protected:
    std::string Compute() { return CMidCalculator(HKEY_LOCAL_MACHINE, m_sources).Compute(); }

    // Returns the raw bytes of mid and can report their type. The string keeps the whole stored
    // size, terminator included, so callers cut it with c_str().
    std::string RawMid(DWORD* type = nullptr)
    {
        CUniqueKey key;
        // 2048 bytes hold the 1500-byte bad value, so it can be read back.
        char buffer[2048] = {};
        DWORD size = sizeof(buffer);
        DWORD valueType = 0;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMidKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS ||
            ::RegQueryValueExA(key.get(), "mid", nullptr, &valueType, reinterpret_cast<BYTE*>(buffer), &size) !=
                ERROR_SUCCESS)
            return "<none>";
        if (type)
            *type = valueType;
        return std::string(buffer, size);
    }

    CRegistrySandbox m_sandbox;
    CFakeSources m_sources;
};

// The doubled-finalisation MD5 of "GenuineIntel:bfebfbffWD-WCC4N1234567001122334455" from the
// Python reference (see DigestTest).
const char kMidOfSources[] = "243ff5ec040b12c895f3ecae8e4353a4";

TEST_F(MidCalculatorTest, DigestOfCpuDiskAndAdapterIsStoredWithItsCheck)
{
    EXPECT_EQ(Compute(), kMidOfSources);
    DWORD type = 0;
    std::string raw = RawMid(&type);
    // The stored value is 64 characters: the 32-character digest and its 32-character check.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Written as 64 characters; the system adds the terminator itself.
    EXPECT_EQ(std::string(raw.c_str()), std::string(kMidOfSources) + MidHash(kMidOfSources));

    // A second computation makes no further hardware calls.
    int calls = m_sources.calls;
    EXPECT_EQ(Compute(), kMidOfSources);
    EXPECT_EQ(m_sources.calls, calls) << "a verified cache needs no hardware";
}

TEST_F(MidCalculatorTest, CachedValueIsUsedWithCheckInAnyCase)
{
    std::string mid = "0123456789abcdef0123456789abcdef";
    std::string check = MidHash(mid);
    // Uppercasing the check shows it is compared without regard to case. The 64 bytes are written
    // without a terminator.
    for (char& c : check)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string value = mid + check;
    ASSERT_EQ(::SHSetValueA(HKEY_LOCAL_MACHINE, "Software\\Vantor2\\Rilset", "mid", REG_SZ, value.data(), 64),
              ERROR_SUCCESS);
    EXPECT_EQ(Compute(), mid);
    EXPECT_EQ(m_sources.calls, 0);
}

TEST_F(MidCalculatorTest, BadCachesAreRecomputedAndKeptAsOld)
{
    std::string mid = "0123456789abcdef0123456789abcdef";
    std::string good = mid + MidHash(mid);
    const DWORD number = 64;
    const std::string huge(1500, 'a');
    // Unlike m2, every bad mid value is kept in mid_old with its own type and bytes, even a
    // number, a binary value or one over 1024 bytes. 63 and 65 characters miss the required 64. A
    // plain MD5 of the value is not accepted as its check.
    const struct
    {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"63 characters", REG_SZ, good.substr(0, 63)},
        {"65 characters", REG_SZ, good + "0"},
        {"wrong check", REG_SZ, mid + MidHash("something else")},
        {"plain MD5 check", REG_SZ, mid + Md5Hex(mid)},
        {"number", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof(number))},
        {"over 1024 bytes", REG_SZ, huge},
        {"binary", REG_BINARY, good},
    };
    for (const auto& c : cases) {
        ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kMidKey);
        ASSERT_EQ(::SHSetValueA(HKEY_LOCAL_MACHINE, "Software\\Vantor2\\Rilset", "mid", c.type, c.data.data(),
                                static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(Compute(), kMidOfSources) << c.name;
        EXPECT_EQ(std::string(RawMid().c_str()), std::string(kMidOfSources) + MidHash(kMidOfSources)) << c.name;
        char old[2048] = {};
        DWORD size = sizeof(old);
        DWORD type = 0;
        ASSERT_EQ(::SHGetValueA(HKEY_LOCAL_MACHINE, "Software\\Vantor2\\Rilset", "mid_old", &type, old, &size),
                  ERROR_SUCCESS)
            << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        // Only the written length is compared, so any extra byte the read returns past it is
        // ignored.
        EXPECT_EQ(std::string(old, size).substr(0, c.data.size()), c.data) << c.name;
    }
}

TEST_F(MidCalculatorTest, NoSourcesGiveTheFailureDigestUnstored)
{
    m_sources.midCpu.clear();
    m_sources.midDisk.clear();
    m_sources.midAdapter.clear();
    // With all three sources empty, the result is MidHash of a fixed failure text, and no mid
    // value is stored.
    EXPECT_EQ(Compute(), MidHash("Mid2Failed"));
    EXPECT_EQ(RawMid(), "<none>");
}

// The object with a counting source.
int g_computations = 0;
std::wstring CountingSource()
{
    ++g_computations;
    // 44 characters, which fit a 64-character buffer.
    return L"0123456789abcdef0123456789abcdef0123456789ab";
}
std::wstring TooLongSource()
{
    ++g_computations;
    // 50 characters, a length GetMid2 refuses.
    return std::wstring(50, L'a');
}

TEST(QzrMID2Test, InterfacesAndReferenceCounts)
{
    CQzrMID2 object(&CountingSource);
    void* unknown = nullptr;
    void* newMid = nullptr;
    void* extend = nullptr;
    // Starts non-null so the test sees that a failed query clears the out pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(object.QueryInterface(IID_INewMID, &newMid), S_OK);
    EXPECT_EQ(object.QueryInterface(IID_IExtend, &extend), S_OK);
    EXPECT_EQ(object.QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // IUnknown and INewMID share one pointer. IExtend sits at the start of the object, at a
    // different address.
    EXPECT_EQ(unknown, static_cast<void*>(static_cast<INewMID*>(&object)));
    EXPECT_EQ(newMid, unknown);
    EXPECT_EQ(extend, static_cast<void*>(&object)) << "IExtend is at the start of the object";
    EXPECT_NE(extend, newMid);
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The static Query rejects a null object with E_INVALIDARG.
    EXPECT_EQ(CQzrMID2::Query(nullptr, IID_IUnknown, &unknown), E_INVALIDARG);
    // The count starts at one and does not fall below one here, so the second Release also returns
    // 1.
    EXPECT_EQ(object.AddRef(), 2u);
    EXPECT_EQ(object.Release(), 1u);
    EXPECT_EQ(object.Release(), 1u);

    auto* extension = static_cast<IExtend*>(extend);
    // Each Extend method returns E_NOTIMPL whatever its arguments.
    EXPECT_EQ(extension->Extend1(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(extension->Extend6(1, nullptr), E_NOTIMPL);
    EXPECT_EQ(extension->Extend7(2, nullptr), E_NOTIMPL);
    EXPECT_EQ(extension->Extend8(3, nullptr, 0), E_NOTIMPL);
}

TEST(QzrMID2Test, ComputesOnceAndCopiesWhatFits)
{
    g_computations = 0;
    CQzrMID2 object(&CountingSource);
    INewMID* mid = &object;
    wchar_t buffer[64];
    // Filling with '#' makes any write past the copied text visible.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(mid->GetMid2(buffer, 64), S_OK);
    EXPECT_STREQ(buffer, L"0123456789abcdef0123456789abcdef0123456789ab");
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // A 10-character buffer gets nine characters and a terminator, and buffer[10] is untouched.
    // The value is computed once and reused for both calls.
    EXPECT_EQ(mid->GetMid2(buffer, 10), S_OK);
    EXPECT_STREQ(buffer, L"012345678");
    EXPECT_EQ(buffer[10], L'#');
    EXPECT_EQ(g_computations, 1);
    // A null buffer or a zero length is rejected with E_INVALIDARG.
    EXPECT_EQ(mid->GetMid2(nullptr, 10), E_INVALIDARG);
    EXPECT_EQ(mid->GetMid2(buffer, 0), E_INVALIDARG);
}

TEST(QzrMID2Test, OverLongValueFailsAndIsNotKept)
{
    g_computations = 0;
    CQzrMID2 object(&TooLongSource);
    wchar_t buffer[64] = L"unchanged";
    // A 50-character value is refused with E_FAIL and not kept, so the second call computes again.
    EXPECT_EQ(object.GetMid2(buffer, 64), E_FAIL);
    EXPECT_EQ(object.GetMid2(buffer, 64), E_FAIL);
    EXPECT_EQ(g_computations, 2);
}

TEST(CpuStringsTest, FormatsFromRegisters)
{
    CpuIdRegisters registers;
    registers.maxLeaf = 0x16;
    std::memcpy(registers.vendor, "GenuineIotel", 12);
    registers.signature = 0x906EA;
    registers.features = 0x0febfbff;
    registers.maxExtendedLeaf = 0x80000008;
    std::strcpy(registers.brand, "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  ");
    // The brand loses its leading and trailing blanks. The signature is written as lowercase hex
    // without padding and the features as eight zero-padded lowercase digits.
    EXPECT_EQ(CCpuStrings::FormatMid2(registers), kCpu);
    EXPECT_EQ(CCpuStrings::FormatMid(registers), "GenuineIntel:0febfbff");

    registers.maxExtendedLeaf = 0x80000001;  // no brand leaves
    // Without the brand leaves, the text ends right after the second comma.
    EXPECT_EQ(CCpuStrings::FormatMid2(registers), "GenuineIntel,906ea,");
    // Only 12 vendor bytes are copied, so the two leading blanks leave a ten-character name once
    // trimmed.
    std::memcpy(registers.vendor, "  AuthenticAMD", 12);
    registers.maxLeaf = 0;  // no leaf 1
    // With maxLeaf 0, the signature is 0 and the features are 00000000.
    EXPECT_EQ(CCpuStrings::FormatMid2(registers), "AuthenticA,0,");
    EXPECT_EQ(CCpuStrings::FormatMid(registers), "AuthenticA:00000000");
}

TEST(CpuStringsTest, ThisProcessorIsRead)
{
    // On this processor, the Mid2 text has at most 127 characters and exactly two commas. The Mid
    // text ends with ':' and eight lowercase hex digits and shares the Mid2 text's vendor.
    const std::string& mid2 = CCpuStrings::Mid2Text();
    const std::string& mid = CCpuStrings::MidText();
    EXPECT_EQ(mid2, CCpuStrings::FormatMid2(CCpuStrings::Read()));
    EXPECT_LE(mid2.size(), 127u);
    EXPECT_EQ(std::count(mid2.begin(), mid2.end(), ','), 2) << mid2;
    ASSERT_GT(mid.size(), 9u);
    EXPECT_EQ(mid[mid.size() - 9], ':') << mid;
    EXPECT_TRUE(IsLowerHex(mid.substr(mid.size() - 8))) << mid;
    EXPECT_EQ(mid.substr(0, mid.size() - 9), mid2.substr(0, mid2.find(','))) << "one vendor in both";
}

TEST(OSVersionCheckTest, KernelFileRaisesTheVersion)
{
    // SysNative is used under WOW64 and System32 otherwise.
    EXPECT_EQ(COSVersionCheck::KernelPath(L"C:\\windows", true), L"C:\\windows\\SysNative\\ntoskrnl.exe");
    EXPECT_EQ(COSVersionCheck::KernelPath(L"C:\\windows", false), L"C:\\windows\\System32\\ntoskrnl.exe");

    OSVERSIONINFOW version{};
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 2;
    version.dwBuildNumber = 9200;
    VS_FIXEDFILEINFO info{};
    // MAKELONG takes the low word first: MAKELONG(1, 6) gives file version 6.1, and MAKELONG(0,
    // 7601) puts build 7601 in the high word.
    info.dwFileVersionMS = MAKELONG(1, 6);  // 6.1
    info.dwFileVersionLS = MAKELONG(0, 7601);
    // Only a strictly newer file version is applied. Against a reported 6.2.9200, files 6.1 and
    // 6.2 leave it alone, while 10.0.19045 replaces major, minor and build.
    EXPECT_FALSE(COSVersionCheck::ApplyFileVersion(info, version));
    EXPECT_EQ(version.dwMinorVersion, 2u);
    info.dwFileVersionMS = MAKELONG(2, 6);
    EXPECT_FALSE(COSVersionCheck::ApplyFileVersion(info, version)) << "equal is not greater";
    info.dwFileVersionMS = MAKELONG(0, 10);
    info.dwFileVersionLS = MAKELONG(1, 19045);
    EXPECT_TRUE(COSVersionCheck::ApplyFileVersion(info, version));
    EXPECT_EQ(version.dwMajorVersion, 10u);
    EXPECT_EQ(version.dwMinorVersion, 0u);
    EXPECT_EQ(version.dwBuildNumber, 19045u);
}

TEST(OSVersionCheckTest, FileVersionMatchesTheVersionApi)
{
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    std::wstring path = JoinPath(system, L"kernel32.dll");
    VS_FIXEDFILEINFO info{};
    // ReadFileVersion must agree with the fixed file info returned by the version API, and it
    // fails for a missing file.
    ASSERT_TRUE(COSVersionCheck::ReadFileVersion(path, info));
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* expected = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&expected), &length));
    EXPECT_EQ(info.dwFileVersionMS, expected->dwFileVersionMS);
    EXPECT_EQ(info.dwFileVersionLS, expected->dwFileVersionLS);

    CTempFolder folder;
    EXPECT_FALSE(COSVersionCheck::ReadFileVersion(folder.File(L"missing.exe"), info));
}

TEST(OSVersionCheckTest, TrueVersionIsAtLeastTheKernelReport)
{
    OSVERSIONINFOW real{};
    ASSERT_TRUE(KernelVersion(real));
    const COSVersionCheck& check = COSVersionCheck::Instance();
    EXPECT_EQ(&check, &COSVersionCheck::Instance());
    // Instance returns the same object each time. Number is major times ten plus minor, so 10.0
    // gives 100 and 6.2 gives 62, and it is never below the kernel's report.
    EXPECT_GE(check.Number(), real.dwMajorVersion * 10 + real.dwMinorVersion);

    // The kernel file of this system is found in both kinds of process.
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    VS_FIXEDFILEINFO kernel{};
    EXPECT_TRUE(COSVersionCheck::ReadFileVersion(COSVersionCheck::KernelPath(windows, IsWow64()), kernel));
    EXPECT_GE(check.Number(), HIWORD(kernel.dwFileVersionMS) * 10u + LOWORD(kernel.dwFileVersionMS));
    std::printf("[ info ] true version %lu.%lu.%lu, from kernel file: %d\n", check.Version().dwMajorVersion,
                check.Version().dwMinorVersion, check.Version().dwBuildNumber, check.FromKernelFile() ? 1 : 0);
}

// The public functions on this machine (Wine: no disk or adapter drivers), with the real
// registry of the prefix.
TEST(MachineIdPublicTest, QueryMidBufferRules)
{
    // A null buffer or a zero size returns false.
    EXPECT_FALSE(QueryMid(nullptr, 33));
    char buffer[40];
    EXPECT_FALSE(QueryMid(buffer, 0));

    std::memset(buffer, 'x', sizeof(buffer));
    // Size 31 is below the 32 characters of the value. The call still returns true, clears all 31
    // bytes and writes nothing past them.
    EXPECT_TRUE(QueryMid(buffer, 31));
    EXPECT_EQ(std::string(buffer, 31), std::string(31, '\0')) << "too small: cleared";
    EXPECT_EQ(buffer[31], 'x');

    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_TRUE(QueryMid(buffer, 33));
    std::string mid = buffer;
    EXPECT_EQ(mid.size(), 32u);
    EXPECT_TRUE(IsLowerHex(mid)) << mid;

    std::memset(buffer, 'x', sizeof(buffer));
    // Size 32 gets the first 31 characters and a terminator.
    EXPECT_TRUE(QueryMid(buffer, 32));
    EXPECT_EQ(std::string(buffer), mid.substr(0, 31)) << "cut to fit with its terminator";

    std::memset(buffer, 'x', sizeof(buffer));
    // Size 40 gets the 32 characters, and bytes 32 through 39 are zero-filled.
    EXPECT_TRUE(QueryMid(buffer, 40));
    EXPECT_EQ(std::string(buffer), mid) << "the same value on every call";
    EXPECT_EQ(std::string(buffer + 32, 8), std::string(8, '\0'));

    // The cache holds the value and its check, in the 32-bit view.
    char raw[128] = {};
    DWORD size = sizeof(raw);
    CUniqueKey key;
    // The public functions keep the cache in the 32-bit view, so the key is opened with
    // KEY_WOW64_32KEY.
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMidKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegQueryValueExA(key.get(), "mid", nullptr, nullptr, reinterpret_cast<BYTE*>(raw), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(raw), mid + MidHash(mid));
}

TEST(MachineIdPublicTest, QueryMidWBufferRules)
{
    char narrow[33] = {};
    ASSERT_TRUE(QueryMid(narrow, 33));
    std::wstring mid(narrow, narrow + 32);

    EXPECT_FALSE(QueryMidW(nullptr, 40));
    wchar_t buffer[40];
    EXPECT_FALSE(QueryMidW(buffer, 0));
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // The wide form differs from the narrow one: a short buffer gets a cut value, with size 1
    // giving only the terminator and size 10 giving nine characters.
    EXPECT_TRUE(QueryMidW(buffer, 1));
    EXPECT_EQ(buffer[0], L'\0');
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_TRUE(QueryMidW(buffer, 10));
    EXPECT_EQ(std::wstring(buffer), mid.substr(0, 9));
    EXPECT_EQ(buffer[10], L'#');
    EXPECT_TRUE(QueryMidW(buffer, 40));
    EXPECT_EQ(std::wstring(buffer), mid);
}

DWORD WINAPI QueryMid2Thread(void* parameter)
{
    auto* buffer = static_cast<wchar_t*>(parameter);
    // Each thread writes into its own 50-character row and returns the HRESULT as its exit code.
    return static_cast<DWORD>(QueryMid2(buffer, 50));
}

TEST(MachineIdPublicTest, QueryMid2IsWellFormedAndStable)
{
    wchar_t buffer[64];
    EXPECT_EQ(QueryMid2(nullptr, 50), E_INVALIDARG);
    // Anything under 50 characters is rejected, even though the value itself has 44.
    EXPECT_EQ(QueryMid2(buffer, 49), E_INVALIDARG);
    EXPECT_EQ(QueryMid2(buffer, 0), E_INVALIDARG);

    // First use from several threads at once.
    wchar_t results[4][50] = {};
    HANDLE threads[4] = {};
    for (int i = 0; i < 4; ++i)
        threads[i] = ::CreateThread(nullptr, 0, &QueryMid2Thread, results[i], 0, nullptr);
    ASSERT_EQ(::WaitForMultipleObjects(4, threads, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        // Starts at 1, not S_OK's 0, so a failed GetExitCodeThread cannot pass as success.
        DWORD code = 1;
        ::GetExitCodeThread(thread, &code);
        EXPECT_EQ(static_cast<HRESULT>(code), S_OK);
        ::CloseHandle(thread);
    }

    std::fill(std::begin(buffer), std::end(buffer), L'#');
    ASSERT_EQ(QueryMid2(buffer, 50), S_OK);
    std::wstring wide = buffer;
    std::string value(wide.begin(), wide.end());
    ASSERT_EQ(value.size(), 44u) << value;
    EXPECT_TRUE(IsLowerHex(value)) << value;
    EXPECT_TRUE(IsValidMid2(value)) << value;
    for (const auto& result : results)
        EXPECT_EQ(std::wstring(result), wide);
    ASSERT_EQ(QueryMid2(buffer, 64), S_OK);
    EXPECT_EQ(std::wstring(buffer), wide);

    // Stored in the 32-bit view.
    CUniqueKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMid2Key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()),
              ERROR_SUCCESS);
    wchar_t stored[64] = {};
    DWORD size = sizeof(stored) - sizeof(wchar_t);
    ASSERT_EQ(::RegQueryValueExW(key.get(), L"m2", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(stored), wide);
    // The two characters at offset 40 are printed as the value's source.
    std::printf("[ info ] mid2 %s (source %s)\n", value.c_str(), value.substr(40, 2).c_str());
}

TEST(MachineIdPublicTest, CachesLiveInThe32BitViewUnderWow64)
{
    // Without WOW64 there is only one registry view to check.
    if (!IsWow64()) {
        GTEST_SKIP() << "one registry view on 32-bit Windows";
    }
    char mid[33] = {};
    ASSERT_TRUE(QueryMid(mid, 33));
    wchar_t mid2[50] = {};
    ASSERT_EQ(QueryMid2(mid2, 50), S_OK);
    // From the 64-bit view, both caches are found under Wow6432Node and not at their plain paths,
    // which shows they were written through the 32-bit view.
    for (const wchar_t* path : {L"SOFTWARE\\Wow6432Node\\ComVantor", L"SOFTWARE\\Wow6432Node\\Vantor2\\Rilset"}) {
        CUniqueKey key;
        EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()),
                  ERROR_SUCCESS)
            << "redirected key " << std::string(path, path + wcslen(path));
    }
    for (const wchar_t* path : {kMid2Key, kMidKey}) {
        CUniqueKey key;
        EXPECT_NE(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()),
                  ERROR_SUCCESS)
            << "not in the 64-bit view: " << std::string(path, path + wcslen(path));
    }
}

}  // namespace

namespace {

bool IsAddress(const std::string& text)
{
    // Twelve uppercase hex characters, with no separators.
    return text.size() == 12 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// The real sources answer quickly and in their formats, whatever this machine offers.
TEST(HardwareSourcesTest, AnswersAreWellFormed)
{
    CHardwareSources sources;
    const struct
    {
        const char* name;
        std::string (CHardwareSources::*query)();
        bool address;
    } queries[] = {
        {"mid2 adapter", &CHardwareSources::Mid2Adapter, true},
        {"mid2 disk", &CHardwareSources::Mid2Disk, false},
        {"mid adapter", &CHardwareSources::MidAdapter, true},
        {"mid disk", &CHardwareSources::MidDisk, false},
    };
    for (const auto& q : queries) {
        // Each query must return within 5 seconds. An adapter answer, when not empty, must be an
        // address in this form, while disk answers are only printed.
        ULONGLONG start = ::GetTickCount64();
        std::string value = (sources.*q.query)();
        EXPECT_LT(::GetTickCount64() - start, 5000u) << q.name;
        if (q.address && !value.empty()) {
            EXPECT_TRUE(IsAddress(value)) << q.name << ": " << value;
        }
        std::printf("[ info ] %s: \"%s\"\n", q.name, value.c_str());
    }
}

}  // namespace
