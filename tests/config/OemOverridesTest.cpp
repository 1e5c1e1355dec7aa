/*
 * Tests COemOverrides, which reads the flag "oem_f" and enciphered category-to-host pairs from the
 * app paths key under a root. That root is HKEY_LOCAL_MACHINE by default or the one passed to the
 * constructor. Each test writes values inside a CRegistrySandbox, then builds a new table, sets
 * the product name and queries IsOemEnabled or RewriteUrl. RewriteUrl swaps the host of an address
 * for the one stored for its category and returns the address unchanged when the flag, the product
 * or the category does not match.
 */
#include "config/OemOverrides.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "app/Handles.h"
#include "config/ProductIdentity.h"
#include "config/StringCipher.h"

namespace {

// Taken from the class under test, so values enciphered here are the ones it can decipher.
const std::wstring kKey = COemOverrides::kCipherKey;

class OemOverridesTest : public ::testing::Test
{
protected:
    // Writes data.size() * 2 bytes, leaving out the sentinel. Callers add L'\0' themselves when
    // they want a terminated value. An ASSERT here returns only from this helper.
    void SetValue(HKEY root, const std::wstring& name, DWORD type, const std::wstring& data)
    {
        CUniqueKey key;
        ASSERT_EQ(::RegCreateKeyExW(root, product::kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                                    nullptr),
                  ERROR_SUCCESS);
        // A sentinel after the data: Wine counts a terminator that follows the data in memory.
        std::wstring buffer = data + L'#';
        ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(buffer.data()),
                                   static_cast<DWORD>(data.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void SetText(const std::wstring& name, const std::wstring& text)
    {
        // Always a terminated REG_SZ under HKEY_LOCAL_MACHINE.
        SetValue(HKEY_LOCAL_MACHINE, name, REG_SZ, text + L'\0');
    }
    // An override as the partner's tools write it: name and data enciphered.
    void SetOverride(const std::wstring& category, const std::wstring& host)
    {
        SetText(EncryptString(category, kKey), EncryptString(host, kKey));
    }

    CRegistrySandbox m_sandbox;
};

TEST_F(OemOverridesTest, ReadsTheFlag)
{
    const struct
    {
        DWORD type;
        std::wstring data;
        bool enabled;
    } kCases[] = {
        {REG_SZ, std::wstring(L"1") + L'\0', true},
        {REG_SZ, L"1", true},  // unterminated
        {REG_EXPAND_SZ, std::wstring(L"1") + L'\0', true},
        {REG_SZ, std::wstring(L"0") + L'\0', false},
        {REG_SZ, std::wstring(L"11") + L'\0', false},
        {REG_SZ, std::wstring(L" 1") + L'\0', false},
        {REG_SZ, std::wstring(1, L'\0'), false},
        {REG_BINARY, std::wstring(L"1") + L'\0', false},
        {REG_SZ, std::wstring(300, L'1') + L'\0', false},  // longer than the value read
    };
    COemOverrides none;
    none.SetProductName(product::kShortName);
    EXPECT_FALSE(none.IsOemEnabled()) << "no key";
    // Only "1" stored as REG_SZ or REG_EXPAND_SZ, terminated or not, turns the flag on. "11", "
    // 1", blank, binary and a 300-character value do not. Each case overwrites the same value and
    // reads it with a new table.
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.data.size() << " characters");
        SetValue(HKEY_LOCAL_MACHINE, L"oem_f", c.type, c.data);
        COemOverrides table;
        table.SetProductName(product::kShortName);
        EXPECT_EQ(table.IsOemEnabled(), c.enabled);
    }
}

TEST_F(OemOverridesTest, EnabledWithoutOverridesChangesNothing)
{
    SetText(L"oem_f", L"1");
    // A plain value that does not decipher is no override, so addresses stay as given.
    SetText(L"path", L"C:\\Program Files\\VeluWallPaper");
    COemOverrides table;
    table.SetProductName(product::kShortName);
    ASSERT_TRUE(table.IsOemEnabled());
    EXPECT_EQ(table.RewriteUrl(L"http://tj.veluwallpaper.com/stat?a=1", L"statis"),
              L"http://tj.veluwallpaper.com/stat?a=1");
}

TEST_F(OemOverridesTest, ReplacesTheHostOfTheCategorysAddresses)
{
    SetText(L"oem_f", L"1");
    SetOverride(L"statis", L"tj.partner.cn");
    COemOverrides table;
    table.SetProductName(product::kShortName);
    const struct
    {
        const wchar_t* address;
        const wchar_t* expected;
    } kCases[] = {
        {L"http://tj.velu.com/report?a=1", L"http://tj.partner.cn/report?a=1"},
        {L"http://tj.velu.com:8080/report", L"http://tj.partner.cn:8080/report"},
        {L"https://tj.velu.com", L"https://tj.partner.cn"},
        {L"http://tj.velu.com/r?back=http%3A//tj.velu.com/x", L"http://tj.partner.cn/r?back=http%3A//tj.partner.cn/x"},
        {L"http://tj.velu.com?a=1", L"http://tj.partner.cn?a=1"},
        {L"tj.velu.com/report", L"tj.velu.com/report"},  // no "://"
        {L"://tj.velu.com/report", L"://tj.velu.com/report"},
        {L"http:///report", L"http:///report"},  // no host
        {L"", L""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(table.RewriteUrl(c.address, L"statis"), c.expected) << c.address;
    }
    EXPECT_EQ(table.RewriteUrl(L"http://tj.velu.com/report", L"update"), L"http://tj.velu.com/report");
    EXPECT_EQ(table.RewriteUrl(L"http://tj.velu.com/report", L"STATIS"), L"http://tj.velu.com/report")
        << "categories compare exactly";
}

TEST_F(OemOverridesTest, ReplacementContainingTheHostIsNotReplacedAgain)
{
    SetText(L"oem_f", L"1");
    SetOverride(L"statis", L"cdn.velu.com.partner.cn");
    COemOverrides table;
    table.SetProductName(product::kShortName);
    // The original host occurs inside the replacement, yet each of its two occurrences is replaced
    // once. So the search resumes after the inserted text.
    EXPECT_EQ(table.RewriteUrl(L"http://velu.com/a/velu.com", L"statis"),
              L"http://cdn.velu.com.partner.cn/a/cdn.velu.com.partner.cn");
}

TEST_F(OemOverridesTest, SkipsValuesThatDoNotDecipher)
{
    SetText(L"oem_f", L"1");
    // Each value below fails in one way: a plain name, plain data, another key, a binary type,
    // data without a terminator, or blank data. The valid override written last must still apply.
    SetText(L"statis", EncryptString(L"plain.name.cn", kKey));                 // name not enciphered
    SetText(EncryptString(L"update", kKey), L"plain.data.cn");                 // data not enciphered
    SetText(EncryptString(L"news", L"another key"), EncryptString(L"x.cn", L"another key"));
    SetValue(HKEY_LOCAL_MACHINE, EncryptString(L"binary", kKey), REG_BINARY,
             EncryptString(L"binary.cn", kKey) + L'\0');
    SetValue(HKEY_LOCAL_MACHINE, EncryptString(L"open", kKey), REG_SZ, EncryptString(L"open.cn", kKey));
    SetText(EncryptString(L"blank", kKey), L"");
    SetOverride(L"good", L"good.partner.cn");

    COemOverrides table;
    table.SetProductName(product::kShortName);
    for (const wchar_t* category : {L"statis", L"update", L"news", L"binary", L"open", L"blank"}) {
        EXPECT_EQ(table.RewriteUrl(L"http://a.com/x", category), L"http://a.com/x") << category;
    }
    EXPECT_EQ(table.RewriteUrl(L"http://a.com/x", L"good"), L"http://good.partner.cn/x");
}

TEST_F(OemOverridesTest, SkipsOverLongNamesAndData)
{
    SetText(L"oem_f", L"1");
    // 3064 plain bytes give 4088 Base64 characters (8178 bytes with the terminator); 3072 give
    // 4096 characters (8194 bytes), past the 8192 read.
    std::wstring fits(3064, L'f');
    std::wstring tooLong(3072, L't');
    ASSERT_EQ(EncryptString(fits, kKey).size(), 4088u);
    ASSERT_EQ(EncryptString(tooLong, kKey).size(), 4096u);
    SetOverride(L"fits", fits);
    SetOverride(L"long", tooLong);
    // A name of 4936 characters, past the 4096 read.
    std::wstring longCategory(3700, L'c');
    ASSERT_GT(EncryptString(longCategory, kKey).size(), 4096u);
    SetOverride(longCategory, L"name.partner.cn");
    // Written after the oversized values and still applied, so an oversized value is skipped
    // without ending the reading.
    SetOverride(L"after", L"after.partner.cn");

    COemOverrides table;
    table.SetProductName(product::kShortName);
    // The 3064-character host is used as it is.
    EXPECT_EQ(table.RewriteUrl(L"http://a.com/x", L"fits"), L"http://" + fits + L"/x");
    EXPECT_EQ(table.RewriteUrl(L"http://a.com/x", L"long"), L"http://a.com/x");
    EXPECT_EQ(table.RewriteUrl(L"http://a.com/x", longCategory), L"http://a.com/x");
    EXPECT_EQ(table.RewriteUrl(L"http://a.com/x", L"after"), L"http://after.partner.cn/x");
}

TEST_F(OemOverridesTest, OffWithoutTheFlagOrForOtherProducts)
{
    SetOverride(L"statis", L"tj.partner.cn");
    COemOverrides off;
    off.SetProductName(product::kShortName);
    EXPECT_FALSE(off.IsOemEnabled());
    EXPECT_EQ(off.RewriteUrl(L"http://tj.velu.com/", L"statis"), L"http://tj.velu.com/");

    SetText(L"oem_f", L"1");
    COemOverrides other;
    // A table for another product name reports disabled even with the flag set.
    other.SetProductName(L"mipaso");
    EXPECT_FALSE(other.IsOemEnabled());
    EXPECT_EQ(other.RewriteUrl(L"http://tj.velu.com/", L"statis"), L"http://tj.velu.com/");

    COemOverrides on;
    on.SetProductName(product::kShortName);
    EXPECT_EQ(on.RewriteUrl(L"http://tj.velu.com/", L"statis"), L"http://tj.partner.cn/");
}

TEST_F(OemOverridesTest, ReadsFromTheGivenRoot)
{
    SetValue(HKEY_CURRENT_USER, L"oem_f", REG_SZ, std::wstring(L"1") + L'\0');
    SetValue(HKEY_CURRENT_USER, EncryptString(L"statis", kKey), REG_SZ,
             EncryptString(L"tj.partner.cn", kKey) + L'\0');
    // All values are under HKEY_CURRENT_USER, so the default table finds nothing.
    COemOverrides machine;
    machine.SetProductName(product::kShortName);
    EXPECT_FALSE(machine.IsOemEnabled());
    COemOverrides user(HKEY_CURRENT_USER);
    user.SetProductName(product::kShortName);
    EXPECT_TRUE(user.IsOemEnabled());
    EXPECT_EQ(user.RewriteUrl(L"http://tj.velu.com/", L"statis"), L"http://tj.partner.cn/");
}

}  // namespace
