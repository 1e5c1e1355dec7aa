/*
 * Computes the CRC-8 of a byte range bit by bit, least significant bit first, without a table.
 * Empty input returns 0.
 */
#include "report/Crc8.h"

unsigned char Crc8Maxim(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    unsigned char crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<unsigned char>((crc >> 1) ^ 0x8C) : static_cast<unsigned char>(crc >> 1);
    }
    return crc;
}
