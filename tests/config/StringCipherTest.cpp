/*
 * Tests EncryptStringA and DecryptStringA and the wide EncryptString and DecryptString: an 8-byte
 * block cipher applied to each block alone, with zero padding and Base64 text. Expected Base64
 * comes from CryptBinaryToStringA, so a fault in the cipher's own encoder can't match the same
 * fault in the expectation. Further cases check output lengths for padded text, deciphered text
 * ending at the first zero byte, refusal of malformed Base64 and of empty or over-long keys, and
 * that the wide forms go through UTF-8 and fail on text that isn't valid. Every failure shows as
 * an empty string.
 */
#include "config/StringCipher.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string HexBytes(const std::string& hex)
{
    // Two hex digits make one byte, so "F0E1" gives two bytes; a trailing odd digit is ignored.
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Base64 by the system's encoder, independent of the cipher's own.
std::string SystemBase64(const std::string& bytes)
{
    // The first call, with a null buffer, only sets size; the second fills the text and sets size
    // to the length without the terminator, which resize then trims.
    DWORD size = 0;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // The error marker contains a space, so it can never equal real Base64 and makes the
    // comparison fail.
    if (!::CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size))
        return "encoder failed";
    std::string text(size, '\0');
    if (!::CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, &text[0], &size))
        return "encoder failed";
    text.resize(size);
    return text;
}

std::wstring Widen(const std::string& ascii)
{
    // Widens each byte into one wchar_t, correct for ASCII such as Base64 text.
    return std::wstring(ascii.begin(), ascii.end());
}

// Key, plain text and expected cipher text, each as hex.
struct Vector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published Blowfish known answers (Schneier's and Eric Young's test data), including the
// variable-length keys of 1 to 24 bytes on the plain block FEDCBA9876543210.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
    {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
    {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
    {"F0E1D2C3B4", "FEDCBA9876543210", "B39E44481BDB1E6E"},
    {"F0E1D2C3B4A5", "FEDCBA9876543210", "9457AA83B1928C0D"},
    {"F0E1D2C3B4A596", "FEDCBA9876543210", "8BB77032F960629D"},
    {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
    {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
    {"F0E1D2C3B4A596877869", "FEDCBA9876543210", "122BA70B3AB64AE0"},
    {"F0E1D2C3B4A5968778695A", "FEDCBA9876543210", "3A833C9AFFC537F6"},
    {"F0E1D2C3B4A5968778695A4B", "FEDCBA9876543210", "9409DA87A90F6BF2"},
    {"F0E1D2C3B4A5968778695A4B3C", "FEDCBA9876543210", "884F80625060B8B4"},
    {"F0E1D2C3B4A5968778695A4B3C2D", "FEDCBA9876543210", "1F85031C19E11968"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E", "FEDCBA9876543210", "79D9373A714CA34F"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F00", "FEDCBA9876543210", "03429E838CE2D14B"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011", "FEDCBA9876543210", "A4299E27469FF67B"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F001122", "FEDCBA9876543210", "AFD5AED1C1BC96A8"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F00112233", "FEDCBA9876543210", "10851C0E3858DA9F"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344", "FEDCBA9876543210", "E6F51ED79B9DB21F"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F001122334455", "FEDCBA9876543210", "64A6E14AFD36B46F"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566", "FEDCBA9876543210", "80C7D7D45A5479AD"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(StringCipherTest, MatchesPublishedVectorsBothWays)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(std::string(v.key) + " / " + v.plain);
        std::string key = HexBytes(v.key);
        std::string plain = HexBytes(v.plain);
        std::string expected = SystemBase64(HexBytes(v.cipher));
        EXPECT_EQ(EncryptStringA(plain, key), expected);
        // Deciphering stops at the first zero byte, so the plain text is cut there; find gives
        // npos when there is none, and substr then keeps it whole.
        EXPECT_EQ(DecryptStringA(expected, key), plain.substr(0, plain.find('\0')));
    }
    // The system encoder itself, on the first vector.
    EXPECT_EQ(SystemBase64(HexBytes("4EF997456198DD78")), "TvmXRWGY3Xg=");
}

TEST(StringCipherTest, EnciphersEachBlockOnItsOwn)
{
    // Two published blocks under one key: ECB, big-endian halves, no chaining.
    std::string key = HexBytes("1111111111111111");
    // Each 8-byte half is a single-block vector above, so the expected output is the two answers
    // placed side by side; chaining would change the second half.
    std::string plain = HexBytes("11111111111111110123456789ABCDEF");
    std::string expected = SystemBase64(HexBytes("2466DD878B963C9D7D0CC630AFDA1EC7"));
    EXPECT_EQ(EncryptStringA(plain, key), expected);
    EXPECT_EQ(DecryptStringA(expected, key), plain);
}

TEST(StringCipherTest, PadsWithZerosToWholeBlocks)
{
    const std::string key = "pad-key";
    // Text is padded to whole 8-byte blocks and Base64 takes 4 characters per 3 bytes, rounded up:
    // 9 bytes pad to 16 and give 24 characters, 25 bytes pad to 32 and give 44.
    const struct
    {
        size_t length;
        size_t base64Length;
    } kCases[] = {{1, 12}, {3, 12}, {7, 12}, {8, 12}, {9, 24}, {16, 24}, {17, 32}, {24, 32}, {25, 44}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        std::string cipher = EncryptStringA(text, key);
        EXPECT_EQ(cipher.size(), c.base64Length);
        EXPECT_EQ(DecryptStringA(cipher, key), text);
        // Zero padding, not a counted padding: the padded text enciphers the same.
        std::string padded = text + std::string((8 - c.length % 8) % 8, '\0');
        EXPECT_EQ(EncryptStringA(padded, key), cipher);
    }
    std::string abc = EncryptStringA("abc", "any key");
    EXPECT_EQ(abc.size(), 12u);
    EXPECT_EQ(abc.back(), '=');
    EXPECT_EQ(DecryptStringA(abc, "any key"), "abc");
    // Empty text gives empty cipher text rather than a block of padding.
    EXPECT_EQ(EncryptStringA("", key), "");
}

TEST(StringCipherTest, DecipheredTextEndsAtTheFirstZeroByte)
{
    // 11 bytes with a zero at offset 2, so only "ab" comes back.
    std::string cipher = EncryptStringA(std::string("ab\0cdefghij", 11), "k");
    EXPECT_EQ(DecryptStringA(cipher, "k"), "ab");
}

TEST(StringCipherTest, RefusesMalformedCipherText)
{
    const std::string key = "key";
    const std::string good = EncryptStringA("abcdefgh", key);
    ASSERT_EQ(DecryptStringA(good, key), "abcdefgh");
    const char* kBad[] = {
        "not base64!",
        "QUJDREVGR0g",          // a character short of a group
        "QUJDREVGR0g==",        // one too many
        "QUJD",                 // 3 bytes: not a whole block
        "QUJDREVGR0hJ",         // 9 bytes
        "QUJD\nREVGR0g=",       // line break
        "QUJDREVG R0g=",        // space
        "QU=DREVGR0g=",         // padding inside
        "====",
        "A===",
        "QUJDREVGR0g=QUJD",     // padding before the end
    };
    for (const char* bad : kBad) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DecryptStringA(bad, key), "");
        // The wide form must refuse the same text.
        EXPECT_EQ(DecryptString(Widen(bad), L"key"), L"");
    }
    // Empty cipher text gives empty text.
    EXPECT_EQ(DecryptStringA("", key), "");
}

TEST(StringCipherTest, CyclesTheKeyOverTheScheduleAndRefusesUnusableKeys)
{
    const std::string text = "key lengths";
    // The schedule repeats the key, so a key and its repetition are the same key.
    EXPECT_EQ(EncryptStringA(text, "abcd"), EncryptStringA(text, "abcdabcd"));
    EXPECT_NE(EncryptStringA(text, "abcd"), EncryptStringA(text, std::string("abcd\0\0\0\0", 8)));

    // Up to 72 bytes every byte counts; a longer key would be cut silently and is refused.
    std::string key72(72, 'k');
    // Changing only byte 71 changes the output, showing all 72 bytes are used.
    std::string other72 = key72;
    other72[71] = 'x';
    std::string cipher72 = EncryptStringA(text, key72);
    EXPECT_FALSE(cipher72.empty());
    EXPECT_NE(cipher72, EncryptStringA(text, other72));
    EXPECT_EQ(DecryptStringA(cipher72, key72), text);
    // A 57-byte key must also round-trip.
    std::string key57(57, 'q');
    EXPECT_EQ(DecryptStringA(EncryptStringA(text, key57), key57), text);

    // One byte over 72 is refused in both directions, as is an empty key, in both the narrow and
    // wide forms.
    std::string key73(73, 'k');
    EXPECT_EQ(EncryptStringA(text, key73), "");
    EXPECT_EQ(DecryptStringA(cipher72, key73), "");
    EXPECT_EQ(EncryptStringA(text, ""), "");
    EXPECT_EQ(DecryptStringA(cipher72, ""), "");
    EXPECT_EQ(EncryptString(L"text", L""), L"");
}

TEST(StringCipherTest, WideFormsGoThroughUtf8)
{
    const std::wstring text = L"Velu动态壁纸 薇露壁纸";
    const std::wstring key = L"2E7B15C4-9A3D-4F06-8B1E-5C92D47A0E18钥";
    const std::string textUtf8 = "Velu\xE5\x8A\xA8\xE6\x80\x81\xE5\xA3\x81\xE7\xBA\xB8 "
                                 "\xE8\x96\x87\xE9\x9C\xB2\xE5\xA3\x81\xE7\xBA\xB8";
    const std::string keyUtf8 = "2E7B15C4-9A3D-4F06-8B1E-5C92D47A0E18\xE9\x92\xA5";
    std::wstring cipher = EncryptString(text, key);
    // The wide form's output equals the narrow form run on the UTF-8 bytes of text and key, then
    // widened.
    EXPECT_EQ(cipher, Widen(EncryptStringA(textUtf8, keyUtf8)));
    EXPECT_EQ(DecryptString(cipher, key), text);
    // The wide cipher text is narrowed character by character, which keeps Base64 intact, and
    // deciphers to the UTF-8 bytes.
    EXPECT_EQ(DecryptStringA(std::string(cipher.begin(), cipher.end()), keyUtf8), textUtf8);
}

TEST(StringCipherTest, WideFormsFailOnInvalidText)
{
    // Deciphered bytes that are not UTF-8 give an empty text; the byte form still has them.
    const std::string notUtf8 = "\xFF\xFE\xC3(abc";
    // These bytes are not valid UTF-8; the narrow form still round-trips them.
    std::string cipher = EncryptStringA(notUtf8, "key");
    EXPECT_EQ(DecryptStringA(cipher, "key"), notUtf8);
    EXPECT_EQ(DecryptString(Widen(cipher), L"key"), L"");
    // A lone surrogate is not text.
    EXPECT_EQ(EncryptString(std::wstring(L"a\xD800z"), L"key"), L"");
    // A lone surrogate in either the text or the key makes the wide form give an empty string.
    EXPECT_EQ(EncryptString(L"az", std::wstring(L"k\xDC00")), L"");
}

}  // namespace
