/*
 * Checks the digest helpers against fixed expected values: MD5 and SHA-1 against published
 * vectors, a doubled MD5 finalisation, CRC-8, and the Mid2 identifier built from a HardwareRecord.
 * As the expectations show, a Mid2 value is 44 lower-case hex characters. Characters 40 and 41
 * depend on which sources were present, and the last two are a check over the preceding text. The
 * first eight become e's when not elevated and f's when the value is random.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/Crc8.h"
#include "report/Md5.h"
#include "report/Mid2Digest.h"
#include "report/Sha1.h"

namespace {

// RFC 1321, appendix A.5.
TEST(Md5Test, RfcVectors)
{
    // The empty string hashes only padding, and the 80-character case spans two 64-byte blocks.
    const struct
    {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

// The doubled finalisation. Expected values come from an independent MD5 written in Python on
// the build machine from RFC 1321 (checked there against hashlib on the RFC vectors), whose
// finalisation pads through update, compresses the length block without counting it, and is
// run twice on one context. Lengths around 56 and 64 exercise both padding branches.
TEST(Md5Test, MidHashFinalisesTwice)
{
    // MidHash returns lower-case hex, as every expected value here shows.
    const struct
    {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "5d2735c78b4ad61d0f6b5933aef45e4f"},
        {"abc", "ab32b7d610b8276088dc6cdcfe9adbf3"},
        {std::string(55, 'a'), "d1de83ec7560036ac2806b328e416569"},
        {std::string(56, 'a'), "68659628a1ec2b4918c0a7536b4f4749"},
        {std::string(63, 'a'), "0e97996066e460b0600b57bff67265a6"},
        {std::string(64, 'a'), "82f84856aee7de736c15364291f85670"},
        {std::string(119, 'a'), "0005464e2d7bde63d3974322aeac9824"},
        {"GenuineIntel:bfebfbff", "4a1ee4f255cc82a3373e7ea1bc88a46c"},
        {"ab32b7d610b8276088dc6cdcfe9adbf3", "50888b3c3ec652fbbf2998b4d6be0782"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MidHash(c.text), c.digest) << c.text.size() << " characters";
}

TEST(Md5Test, PiecewiseUpdatesMatchOneUpdate)
{
    // The text is 300 bytes cycling a to z. The chunk sizes 1, 2, 4, 8, 16, 32, 64, 58, 46, 22, 44
    // and 3 make pieces straddle 64-byte block boundaries, so buffering of partial blocks is
    // exercised.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('a' + i % 26);
    CMd5 whole;
    whole.Update(text.data(), text.size());
    CMd5 pieces;
    for (size_t i = 0; i < text.size();) {
        size_t chunk = 1 + i % 70;
        // Clips the last chunk to what remains. At i = 297 the chunk of 18 becomes 3.
        chunk = chunk < text.size() - i ? chunk : text.size() - i;
        pieces.Update(text.data() + i, chunk);
        i += chunk;
    }
    unsigned char a[16], b[16];
    whole.Final(a);
    pieces.Final(b);
    EXPECT_EQ(HexLower(a, 16), HexLower(b, 16));
    // Also ties the streaming interface to the one-call helper.
    EXPECT_EQ(HexLower(a, 16), Md5Hex(text));
}

// FIPS 180 examples.
TEST(Sha1Test, PublishedVectors)
{
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes runs thousands of compressions on one context.
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Crc8Test, MaximCheckValue)
{
    // The nine-character string is the usual check input. Empty input giving 0 shows the CRC
    // starts at zero.
    EXPECT_EQ(Crc8Maxim("123456789", 9), 0xA1);
    EXPECT_EQ(Crc8Maxim("", 0), 0x00);
}

// Expected values from Python's hashlib.sha1 and a CRC-8/MAXIM written there.
const char kCpu[] = "GenuineIntel,906ea,Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";

// All three source flags are set, which the "2b" at characters 40 and 41 reflects below.
HardwareRecord FullRecord()
{
    HardwareRecord record;
    record.adapter = "001122334455";
    record.disk = "S1234567890Samsung SSD 860";
    record.cpu = kCpu;
    record.source = kSourceAdapter | kSourceDisk | kSourceCpu;
    return record;
}

TEST(Mid2HashTest, FullHardwareDigestHasSource2B)
{
    std::string result;
    EXPECT_TRUE(Mid2Hash(FullRecord(), result, true));
    EXPECT_EQ(result, "e3c47943d80cc9a9f738d50d7556dbe343aeb3a82b36");
    EXPECT_EQ(result.substr(40, 2), "2b");
}

TEST(Mid2HashTest, NotElevatedStartsWithEs)
{
    std::string result;
    EXPECT_TRUE(Mid2Hash(FullRecord(), result, false));
    // The digest characters after the eight e's are unchanged. The final check pair differs (34
    // against 36) because the check is computed over the altered text.
    EXPECT_EQ(result, "eeeeeeeed80cc9a9f738d50d7556dbe343aeb3a82b34");
}

// A disk serial without an adapter address still counts as real hardware and returns true.
TEST(Mid2HashTest, DiskAloneIsEnough)
{
    HardwareRecord record;
    record.disk = "WD-WCC4N1234567WDC WD10EZEX";
    record.cpu = kCpu;
    record.source = kSourceDisk | kSourceCpu;
    std::string result;
    EXPECT_TRUE(Mid2Hash(record, result, true));
    EXPECT_EQ(result, "1269233b960943e86110ec94b5f12d2fcdcb6cad2a53");
}

TEST(Mid2HashTest, WithoutAddressAndDiskARandomValueIsMade)
{
    HardwareRecord record;
    record.cpu = kCpu;
    record.source = kSourceCpu;
    std::string first, second;
    // False means the value is random. Even when elevated, the prefix stays eight f's, and two
    // calls give different values.
    EXPECT_FALSE(Mid2Hash(record, first, false));  // not elevated: the random prefix stays
    EXPECT_FALSE(Mid2Hash(record, second, true));
    for (const std::string* value : {&first, &second}) {
        ASSERT_EQ(value->size(), 44u);
        EXPECT_EQ(value->substr(0, 8), "ffffffff");
        EXPECT_EQ(value->substr(40, 2), "10");
        EXPECT_EQ(value->find_first_not_of("0123456789abcdef"), std::string::npos) << *value;
        // A random value still carries a correct check, so validation alone cannot tell it apart.
        EXPECT_TRUE(IsValidMid2(*value)) << *value;
    }
    EXPECT_NE(first, second);
}

// The upper-case copy of a valid value fails because its check no longer matches its characters.
// Lengths of 43 and 45 and the empty string fail.
TEST(Mid2HashTest, ValidityNeedsLengthAndCheck)
{
    const struct
    {
        const char* value;
        bool valid;
    } cases[] = {
        {"e3c47943d80cc9a9f738d50d7556dbe343aeb3a82b36", true},
        {"E3C47943D80CC9A9F738D50D7556DBE343AEB3A82B36", false},  // check is over the characters
        {"000000000000000000000000000000000000000010a1", true},
        {"000000000000000000000000000000000000000010A1", true},    // check read as hexadecimal
        {"e3c47943d80cc9a9f738d50d7556dbe343aeb3a82b37", false},
        {"e3c47943d80cc9a9f738d50d7556dbe343aeb3a82bzz", false},
        {"e3c47943d80cc9a9f738d50d7556dbe343aeb3a2b36", false},
        {"e3c47943d80cc9a9f738d50d7556dbe343aeb3a82b360", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidMid2(c.value), c.valid) << c.value;
    // The eight-f prefix matches in any letter case. Seven characters are too short.
    EXPECT_TRUE(IsRandomMid2("FFFFffff0123"));
    EXPECT_FALSE(IsRandomMid2("fffffff"));
}

}  // namespace
