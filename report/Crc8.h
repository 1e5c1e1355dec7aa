#pragma once

#include <cstddef>

// CRC-8/MAXIM: polynomial 0x31 reflected (0x8C), initial value 0, no final XOR.
unsigned char Crc8Maxim(const void* data, size_t size);
