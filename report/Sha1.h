/*
 * Declares an incremental SHA-1 hasher: Update may be called any number of times, then one Final
 * pads the data and writes the 20-byte digest.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-1 (FIPS 180-4).
class CSha1
{
public:
    CSha1();

    void Update(const void* data, size_t size);
    void Final(unsigned char (&digest)[20]);

private:
    void Transform(const unsigned char* block);

    uint32_t m_state[5];
    uint64_t m_bits = 0;
    unsigned char m_buffer[64] = {};
};

// SHA-1 as 40 lowercase hexadecimal characters.
std::string Sha1Hex(const std::string& text);
