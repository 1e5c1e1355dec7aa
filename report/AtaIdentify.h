#pragma once

#include <cstddef>
#include <string>

// Strings of an ATA IDENTIFY DEVICE block (512 bytes, 256 little-endian words), whose text
// stores two characters per word, high byte first.

constexpr size_t kIdentifySize = 512;

// ATA byte order to text: leading spaces moved to the end, then each byte pair swapped; the
// result ends at a null character and is trimmed of spaces.
std::string AtaText(const unsigned char* bytes, size_t size);

// Serial (words 10 to 19) and model (words 27 to 46) in ATA byte order.
void IdentifySerialAndModel(const unsigned char* identify, std::string& serial, std::string& model);

// Serial for the first identifier: words 10 to 19 high byte first, up to a null character,
// trailing spaces removed.
std::string IdentifySerialHighByteFirst(const unsigned char* identify);

// Removes trailing spaces.
std::string TrimTrailingSpaces(std::string text);
// Removes leading and trailing spaces.
std::string TrimSpaces(const std::string& text);
