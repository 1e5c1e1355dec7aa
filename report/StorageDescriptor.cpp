/*
 * Parses STORAGE_DEVICE_DESCRIPTOR bytes. ReadHeader copies the fixed part and limits the usable
 * size to the smaller of the descriptor's Size and the bytes returned, and StringAt reads strings
 * only inside that size. On that base, IsFixedLocalDisk screens by removability and bus,
 * DescriptorDiskText joins serial, vendor and product for the second identifier, and
 * DescriptorSerialForMid derives the first identifier's serial from hexadecimal or plain text.
 */
#include "report/StorageDescriptor.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <utility>

#include "app/StringUtils.h"
#include "report/AtaIdentify.h"

namespace {

// The fixed part ends where the variable raw-properties bytes begin.
constexpr size_t kHeaderSize = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);

bool ReadHeader(const unsigned char* data, size_t returned, STORAGE_DEVICE_DESCRIPTOR& header, size_t& size)
{
    if (!data || returned < kHeaderSize)
        return false;
    std::memcpy(&header, data, kHeaderSize);
    // For example, Size 200 with 120 bytes returned gives 120. A size smaller than the fixed part
    // is rejected.
    size = header.Size < returned ? header.Size : returned;
    return size >= kHeaderSize;
}

// The null-terminated string at offset, cut at the descriptor's end; empty for offset 0.
std::string StringAt(const unsigned char* data, size_t size, DWORD offset)
{
    if (offset == 0 || offset >= size)
        return std::string();
    const char* text = reinterpret_cast<const char*>(data + offset);
    size_t length = 0;
    // The scan stops at the usable size, so a string without a terminator ends there.
    while (offset + length < size && text[length])
        ++length;
    return std::string(text, length);
}

bool IsPrintable(char c)
{
    return c >= 0x20 && c < 0x7f;
}

void SwapPairs(std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        std::swap(text[i], text[i + 1]);
}

}  // namespace

bool IsFixedLocalDisk(const unsigned char* descriptor, size_t returned)
{
    STORAGE_DEVICE_DESCRIPTOR header{};
    size_t size = 0;
    if (!ReadHeader(descriptor, returned, header, size) || header.RemovableMedia)
        return false;
    // Every bus type not listed here, including unknown values, counts as fixed.
    switch (static_cast<int>(header.BusType)) {
    case 1:   // SCSI
    case 4:   // 1394
    case 7:   // USB
    case 10:  // SAS
    case 14:  // virtual
    case 15:  // file-backed virtual
        return false;
    default:
        return true;
    }
}

std::string DecodeHexSerial(const std::string& text)
{
    if (text.size() != 40)
        return std::string();
    std::string decoded;
    // Two digits make one byte, so 40 digits give 20 bytes. Any non-hexadecimal digit empties the
    // result, and zero bytes are kept.
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::string();
        decoded += static_cast<char>(high << 4 | low);
    }
    return decoded;
}

std::string DescriptorDiskText(const unsigned char* descriptor, size_t returned, bool swapPairs)
{
    STORAGE_DEVICE_DESCRIPTOR header{};
    size_t size = 0;
    if (!ReadHeader(descriptor, returned, header, size))
        return std::string();
    // An offset of 0 passes this test, and StringAt turns it into an empty string.
    if (header.SerialNumberOffset >= size || header.VendorIdOffset >= size || header.ProductIdOffset >= size)
        return std::string();

    std::string serial = StringAt(descriptor, size, header.SerialNumberOffset);
    std::string decoded = DecodeHexSerial(serial);
    // The decoded bytes go through AtaText when swapPairs is set; otherwise they are cut at the
    // first zero byte.
    if (!decoded.empty()) {
        if (swapPairs)
            serial = AtaText(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size());
        else
            serial = decoded.substr(0, decoded.find('\0'));
    }
    // A serial made only of spaces becomes empty here and rejects the whole descriptor.
    serial = TrimSpaces(serial);
    if (serial.empty())
        return std::string();
    // Vendor and product are joined before trimming, so spaces between them stay.
    return serial + TrimSpaces(StringAt(descriptor, size, header.VendorIdOffset) +
                               StringAt(descriptor, size, header.ProductIdOffset));
}

std::string DescriptorSerialForMid(const unsigned char* descriptor, size_t returned)
{
    STORAGE_DEVICE_DESCRIPTOR header{};
    size_t size = 0;
    if (!ReadHeader(descriptor, returned, header, size))
        return std::string();
    std::string raw = StringAt(descriptor, size, header.SerialNumberOffset);

    std::string text;
    bool decoded = !raw.empty();
    // Decoding stops at the first pair that is not hexadecimal or not printable. For example,
    // "3435" gives "45", while " A" reads as 0x0A, which is unprintable and forces the fallback.
    for (size_t i = 0; decoded && i + 1 < raw.size(); i += 2) {
        int high = HexDigitValue(raw[i] == ' ' ? '0' : raw[i]);
        int low = HexDigitValue(raw[i + 1] == ' ' ? '0' : raw[i + 1]);
        char c = static_cast<char>(high << 4 | low);
        if (high < 0 || low < 0 || !IsPrintable(c))
            decoded = false;
        else
            text += c;
    }
    // An odd length falls back to the plain text even when every pair decoded.
    if (!decoded || raw.size() % 2 != 0) {
        text.clear();
        for (char c : raw) {
            // The plain text ends at the first unprintable character.
            if (!IsPrintable(c))
                break;
            text += c;
        }
    }
    // Both paths swap adjacent characters, so "54" becomes "45", and the last character of an
    // odd-length text stays where it is.
    SwapPairs(text);
    return TrimTrailingSpaces(text);
}
