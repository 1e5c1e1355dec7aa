/*
 * Checks how disk identity text is taken from two raw buffers built in memory, so no device is
 * needed. One is an ATA IDENTIFY block, whose strings keep two characters per 16-bit word with the
 * bytes swapped. The other is a STORAGE_DEVICE_DESCRIPTOR, whose vendor, product and serial
 * strings sit at byte offsets after its header. The descriptor tests also cover which bus types
 * count as fixed local disks, bounds checks on the offsets, and serials given as forty hex digits.
 */
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "report/AtaIdentify.h"
#include "report/StorageDescriptor.h"

namespace {

// Keeps embedded null bytes, which building from a plain char pointer would cut at the first null.
std::string Bytes(const char* text, size_t size)
{
    return std::string(text, size);
}

// An IDENTIFY block with the given raw bytes at the serial (words 10-19) and model (27-46).
std::vector<unsigned char> Identify(const std::string& rawSerial, const std::string& rawModel)
{
    // The filler 0xAA is neither a space nor a null, so stray reads outside the fields show up.
    // Word 10 starts at byte 20 and word 27 at byte 54.
    std::vector<unsigned char> block(kIdentifySize, 0xAA);
    std::memcpy(block.data() + 20, rawSerial.data(), rawSerial.size());
    std::memcpy(block.data() + 54, rawModel.data(), rawModel.size());
    return block;
}

TEST(AtaTextTest, ByteOrderRules)
{
    // Each byte pair is swapped, text stops at the first null, and spaces are trimmed from both
    // ends. For example, "    W -DCW..." swaps to "    WD-WCC..." and loses its leading spaces.
    const struct
    {
        std::string raw;
        const char* text;
    } cases[] = {
        // "WD-WCC4N1234567" right-justified, as the drive stores it
        {"    W -DCW4C1N325476", "WD-WCC4N1234567"},
        // left-justified and padded
        {"DW CDW01ZEXE0-B05N0A                    ", "WDC WD10EZEX-00BN5A0"},
        {"1234", "2143"},
        {Bytes("BA\0\0DC", 6), "AB"},  // ends at a null character
        {"      ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtaText(reinterpret_cast<const unsigned char*>(c.raw.data()), c.raw.size()), c.text)
            << c.raw;
}

TEST(AtaTextTest, SerialAndModelComeFromTheirWords)
{
    // The serial fills 20 bytes (words 10 to 19) and the model 40 bytes (words 27 to 46).
    std::vector<unsigned char> block = Identify("    W -DCW4C1N325476", "DW CDW01ZEXE0-B05N0A                    ");
    std::string serial, model;
    IdentifySerialAndModel(block.data(), serial, model);
    EXPECT_EQ(serial, "WD-WCC4N1234567");
    EXPECT_EQ(model, "WDC WD10EZEX-00BN5A0");
}

// Only trailing spaces are trimmed here. The right-justified raw text swaps pairwise to "  ", "
// ", " W", "D-" and so on, which leaves five leading spaces in the expected result.
TEST(AtaTextTest, HighByteFirstSerialKeepsLeadingSpaces)
{
    std::vector<unsigned char> left = Identify("DWW-CCN4214365 7    ", "");
    EXPECT_EQ(IdentifySerialHighByteFirst(left.data()), "WD-WCC4N1234567");
    std::vector<unsigned char> right = Identify("    W -DCW4C1N325476", "");
    EXPECT_EQ(IdentifySerialHighByteFirst(right.data()), "     WD-WCC4N1234567");
    std::vector<unsigned char> nulls = Identify(Bytes("BA\0\0DC", 6), "");
    EXPECT_EQ(IdentifySerialHighByteFirst(nulls.data()), "AB");
}

// A storage descriptor with its strings after the header; an offset of 0 leaves a string out.
struct DescriptorFields
{
    int busType = 11;  // SATA
    bool removable = false;
    const char* vendor = nullptr;
    const char* product = nullptr;
    const char* serial = nullptr;
};

std::vector<unsigned char> Descriptor(const DescriptorFields& fields)
{
    // The header is everything before RawDeviceProperties. Strings are appended after it, and
    // their offsets are counted from the start of the descriptor.
    const size_t header = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
    std::vector<unsigned char> data(header, 0);
    STORAGE_DEVICE_DESCRIPTOR descriptor{};
    descriptor.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    descriptor.RemovableMedia = fields.removable;
    descriptor.BusType = static_cast<STORAGE_BUS_TYPE>(fields.busType);
    // A null string gets offset 0, meaning absent. Each present string is stored with its
    // terminator, so vendor "  " at offset h puts the product at h + 3.
    auto add = [&data](const char* text) -> DWORD {
        if (!text)
            return 0;
        size_t offset = data.size();
        data.resize(offset + std::strlen(text) + 1);
        std::memcpy(data.data() + offset, text, std::strlen(text) + 1);
        return static_cast<DWORD>(offset);
    };
    descriptor.VendorIdOffset = add(fields.vendor);
    descriptor.ProductIdOffset = add(fields.product);
    descriptor.SerialNumberOffset = add(fields.serial);
    // Size covers the whole buffer, so the string bounds checks are made against it.
    descriptor.Size = static_cast<DWORD>(data.size());
    // Only the header bytes are copied, leaving the appended strings in place.
    std::memcpy(data.data(), &descriptor, header);
    return data;
}

// Even an accepted bus type is rejected when the media is removable. A null buffer or one shorter
// than the header also gives false.
TEST(StorageDescriptorTest, OnlyFixedLocalDisksCount)
{
    const struct
    {
        int busType;
        bool removable;
        bool counts;
    } cases[] = {
        {3, false, true},    // ATA
        {11, false, true},   // SATA
        {17, false, true},   // NVMe
        {1, false, false},   // SCSI
        {4, false, false},   // 1394
        {7, false, false},   // USB
        {10, false, false},  // SAS
        {14, false, false},  // virtual
        {15, false, false},  // file-backed virtual
        {11, true, false},
    };
    for (const auto& c : cases) {
        DescriptorFields fields;
        fields.busType = c.busType;
        fields.removable = c.removable;
        std::vector<unsigned char> data = Descriptor(fields);
        EXPECT_EQ(IsFixedLocalDisk(data.data(), data.size()), c.counts) << c.busType;
    }
    EXPECT_FALSE(IsFixedLocalDisk(nullptr, 0));
    std::vector<unsigned char> data = Descriptor({});
    EXPECT_FALSE(IsFixedLocalDisk(data.data(), 10)) << "a truncated header";
}

TEST(StorageDescriptorTest, Mid2TextIsSerialVendorAndProduct)
{
    DescriptorFields fields;
    fields.vendor = "  ";
    fields.product = "Samsung SSD 860 EVO 500GB    ";
    fields.serial = "  S3Z2NB0K123456A  ";
    std::vector<unsigned char> data = Descriptor(fields);
    // The serial and product are trimmed and joined to the vendor with no separator, and the
    // all-space vendor adds nothing.
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "S3Z2NB0K123456ASamsung SSD 860 EVO 500GB");
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), true), "S3Z2NB0K123456ASamsung SSD 860 EVO 500GB")
        << "plain text is never swapped";
}

TEST(StorageDescriptorTest, FortyHexDigitsAreDecodedAndSwappedOnOldSystems)
{
    DescriptorFields fields;
    fields.vendor = "ATA     ";
    fields.product = "WDC WD10EZEX";
    fields.serial = "2020202057202d4443573443314e333235343736";
    std::vector<unsigned char> data = Descriptor(fields);
    // The forty digits decode to 20 bytes. With the flag true the pairs are swapped and trimmed to
    // "WD-WCC4N1234567". With the flag false they stay in stored order with only the leading
    // spaces removed.
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), true), "WD-WCC4N1234567ATA     WDC WD10EZEX");
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "W -DCW4C1N325476ATA     WDC WD10EZEX");

    // Upper-case digits are accepted, and the decoded bytes come back raw, neither swapped nor
    // trimmed.
    EXPECT_EQ(DecodeHexSerial("2020202057202D4443573443314E333235343736"), "    W -DCW4C1N325476");
    EXPECT_EQ(DecodeHexSerial("2020202057202d4443573443314e33323534373"), "") << "39 digits";
    EXPECT_EQ(DecodeHexSerial("2020202057202d4443573443314e33323534373g"), "") << "not hexadecimal";
}

TEST(StorageDescriptorTest, NoSerialOrBadOffsetsGiveNothing)
{
    DescriptorFields noSerial;
    noSerial.product = "Disk";
    std::vector<unsigned char> data = Descriptor(noSerial);
    // A product alone is not enough: without a serial the whole text is empty.
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "");

    DescriptorFields blank;
    blank.product = "Disk";
    blank.serial = "    ";
    data = Descriptor(blank);
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "");

    DescriptorFields good;
    good.product = "Disk";
    good.serial = "ABC";
    data = Descriptor(good);
    auto* descriptor = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(data.data());
    // An offset past the buffer rejects the whole text rather than just dropping the product.
    descriptor->ProductIdOffset = 5000;
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "");
    descriptor->ProductIdOffset = 0;
    // An offset equal to Size points just outside the data and is rejected.
    descriptor->SerialNumberOffset = descriptor->Size;  // one past the end
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "");
    EXPECT_EQ(DescriptorSerialForMid(data.data(), data.size()), "");

    // A serial running to the end without a terminator is cut at the descriptor's size.
    data = Descriptor(good);
    descriptor = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(data.data());
    // The Size now ends just before the serial's terminator, so "ABC" must be bounded by Size
    // rather than by a null.
    descriptor->Size -= 1;
    EXPECT_EQ(DescriptorDiskText(data.data(), data.size(), false), "ABCDisk");
}

// Decoded serials are pair-swapped but keep their leading spaces, unlike DescriptorDiskText. An
// odd trailing character, as in "AB12-CD", stays where it is.
TEST(StorageDescriptorTest, MidSerialDecodesHexPairsElseTakesTheText)
{
    const struct
    {
        const char* serial;
        const char* expected;
    } cases[] = {
        {"2020202057202d4443573443314e333235343736", "     WD-WCC4N1234567"},
        {"3 31", "10"},            // a space counts as 0: "30" "31"
        {"AB12-CD", "BA21C-D"},    // not hexadecimal: the text, pairs swapped
        {"1234", "2143"},          // decodes to unprintable bytes: the text
        {"XY  ", "YX"},            // trailing spaces removed
        {"", ""},
    };
    for (const auto& c : cases) {
        DescriptorFields fields;
        fields.serial = c.serial;
        std::vector<unsigned char> data = Descriptor(fields);
        EXPECT_EQ(DescriptorSerialForMid(data.data(), data.size()), c.expected) << c.serial;
    }
}

}  // namespace
