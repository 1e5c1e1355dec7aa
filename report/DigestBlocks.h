#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 64-byte block buffering MD5 and SHA-1 share: appends data to the partial block, hands every
// completed block to compress, and counts the bits taken in.
template <class Compress>
void AppendToBlocks(unsigned char (&buffer)[64], uint64_t& bits, const void* data, size_t size, Compress compress)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t index = static_cast<size_t>((bits / 8) % 64);
    bits += static_cast<uint64_t>(size) * 8;
    while (size > 0) {
        size_t chunk = 64 - index < size ? 64 - index : size;
        std::memcpy(buffer + index, bytes, chunk);
        bytes += chunk;
        size -= chunk;
        index += chunk;
        if (index == 64) {
            compress(buffer);
            index = 0;
        }
    }
}
