/*
 * Turns the text fields of an ATA IDENTIFY block into strings. AtaText moves leading spaces to the
 * end, swaps byte pairs and trims the result. IdentifySerialAndModel applies it to the serial and
 * model fields. IdentifySerialHighByteFirst builds the serial another way: it swaps pairs in place
 * and removes only trailing spaces.
 */
#include "report/AtaIdentify.h"

#include <utility>

namespace {

// Offsets are word numbers times two, so the serial starts at byte 20 and the model at byte 54.
constexpr size_t kSerialOffset = 10 * 2;
constexpr size_t kSerialSize = 20;
constexpr size_t kModelOffset = 27 * 2;
constexpr size_t kModelSize = 40;

std::string UpToNull(const std::string& text)
{
    size_t end = text.find('\0');
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

std::string TrimTrailingSpaces(std::string text)
{
    size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string TrimSpaces(const std::string& text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return TrimTrailingSpaces(text.substr(first));
}

std::string AtaText(const unsigned char* bytes, size_t size)
{
    std::string raw(reinterpret_cast<const char*>(bytes), size);
    size_t leading = raw.find_first_not_of(' ');
    // A field of only spaces returns empty before any swapping.
    if (leading == std::string::npos)
        return std::string();
    // The rotation happens before the swap, so an odd count of leading spaces changes which bytes
    // form a pair.
    std::string text = raw.substr(leading) + raw.substr(0, leading);
    // With an odd size the last byte stays where it is.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        std::swap(text[i], text[i + 1]);
    return TrimSpaces(UpToNull(text));
}

void IdentifySerialAndModel(const unsigned char* identify, std::string& serial, std::string& model)
{
    serial = AtaText(identify + kSerialOffset, kSerialSize);
    model = AtaText(identify + kModelOffset, kModelSize);
}

std::string IdentifySerialHighByteFirst(const unsigned char* identify)
{
    std::string text;
    // Byte i+1 is each little-endian word's high byte, so it comes first. Leading spaces stay,
    // unlike in AtaText.
    for (size_t i = 0; i < kSerialSize; i += 2) {
        text += static_cast<char>(identify[kSerialOffset + i + 1]);
        text += static_cast<char>(identify[kSerialOffset + i]);
    }
    return TrimTrailingSpaces(UpToNull(text));
}
