/*
 * Builds and checks second-identifier strings: a 40-character body, one source byte and a CRC-8
 * over the first 42 characters, all in hexadecimal. Mid2Hash uses either a SHA-1 of the hardware
 * texts or a prefixed random GUID. IsValidMid2 recomputes the check that Mid2Hash appended.
 */
#include "report/Mid2Digest.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>

#include "app/StringUtils.h"
#include "app/SmartLogger.h"
#include "report/Crc8.h"
#include "report/Md5.h"
#include "report/Sha1.h"

namespace {

const char kRandomPrefix[] = "ffffffff";
const char kUnelevatedPrefix[] = "eeeeeeee";
constexpr size_t kPrefixLength = 8;
constexpr size_t kCheckedLength = 42;

std::string RandomValue()
{
    GUID guid{};
    if (FAILED(::CoCreateGuid(&guid)))
        return std::string();
    unsigned char bytes[sizeof(GUID)];
    std::memcpy(bytes, &guid, sizeof(bytes));
    // 8 prefix characters plus 16 bytes as 32 hexadecimal characters give the same 40 characters
    // as a SHA-1 digest.
    return kRandomPrefix + HexLower(bytes, sizeof(bytes));
}

std::string Byte(unsigned value)
{
    char text[3] = {};
    // Masked to one byte so the output is always two digits.
    std::snprintf(text, sizeof(text), "%02x", value & 0xff);
    return text;
}

}  // namespace

bool IsRandomMid2(const std::string& value)
{
    return value.size() >= kPrefixLength && _strnicmp(value.c_str(), kRandomPrefix, kPrefixLength) == 0;
}

bool IsValidMid2(const std::string& value)
{
    if (value.size() != kMid2Length)
        return false;
    // Characters 42 and 43 hold the check, high digit first.
    int high = HexDigitValue(value[kCheckedLength]);
    int low = HexDigitValue(value[kCheckedLength + 1]);
    return high >= 0 && low >= 0 && (high << 4 | low) == Crc8Maxim(value.data(), kCheckedLength);
}

bool Mid2Hash(const HardwareRecord& record, std::string& result, bool elevated)
{
    unsigned char source = record.source;
    bool digestUsed = !record.adapter.empty() || !record.disk.empty();
    if (digestUsed) {
        result = Sha1Hex(record.adapter + record.disk + record.cpu);
        // The collected bits are kept. For example, an adapter and a disk give 0x01 | 0x02 | 0x20
        // = 0x23.
        source = static_cast<unsigned char>(source | kSourceDigest);
    } else {
        Log(L"Machine identifier: no adapter address and no disk serial, using a random value");
        result = RandomValue();
        // The random case replaces the bits outright, so its source byte is always 10.
        source = kSourceRandom;
    }
    // Forty zeros stand in when the chosen source produced nothing, keeping the total at 44
    // characters.
    if (result.empty())
        result.assign(40, '0');
    else if (!elevated && !IsRandomMid2(result))
        result.replace(0, kPrefixLength, kUnelevatedPrefix);
    result += Byte(source);
    result += Byte(Crc8Maxim(result.data(), result.size()));
    return digestUsed;
}
