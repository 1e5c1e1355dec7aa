#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// MD5 (RFC 1321). Final() may be called again on the same context: the padding goes through
// Update() and advances the bit count, the length block does not, and nothing is reset.
class CMd5
{
public:
    CMd5();

    void Update(const void* data, size_t size);
    // Pads, compresses the length block with the bit count as it was on entry and returns the state.
    void Final(unsigned char (&digest)[16]);

private:
    void Transform(const unsigned char* block);

    uint32_t m_state[4];
    uint64_t m_bits = 0;
    unsigned char m_buffer[64] = {};
};

// Plain MD5 as 32 lowercase hexadecimal characters.
std::string Md5Hex(const std::string& text);
// The machine identifier's digest: MD5 finalised twice on one context, as lowercase hexadecimal.
std::string MidHash(const std::string& text);
// Lowercase hexadecimal of a byte run.
std::string HexLower(const unsigned char* bytes, size_t size);
