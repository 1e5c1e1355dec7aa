/*
 * Computes SHA-1. Update hands the 64-byte buffer, the bit counter and Transform to
 * AppendToBlocks, and Final relies on m_bits holding the number of bits hashed so far. Final pads
 * the data, appends the big-endian bit length, and writes the five state words big-endian. Sha1Hex
 * runs one pass over a string and formats the 20 bytes through HexLower.
 */
#include "report/Sha1.h"

#include "report/DigestBlocks.h"
#include "report/Md5.h"

namespace {

uint32_t RotateLeft(uint32_t value, unsigned count)
{
    return (value << count) | (value >> (32 - count));
}

}  // namespace

CSha1::CSha1() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0} {}

void CSha1::Transform(const unsigned char* block)
{
    // Message schedule: 16 big-endian words are read from the block, and each of the 64 further
    // words is the XOR of four earlier words rotated left by 1.
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(block[i * 4]) << 24 | static_cast<uint32_t>(block[i * 4 + 1]) << 16 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 8 | static_cast<uint32_t>(block[i * 4 + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    // The 80 steps fall into four groups of 20, and each group has its own mixing function and
    // constant.
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void CSha1::Update(const void* data, size_t size)
{
    AppendToBlocks(m_buffer, m_bits, data, size, [this](const unsigned char* block) { Transform(block); });
}

void CSha1::Final(unsigned char (&digest)[20])
{
    static const unsigned char kPadding[64] = {0x80};
    // The length is captured before padding because the padding Updates raise m_bits.
    uint64_t bits = m_bits;
    size_t index = static_cast<size_t>((bits / 8) % 64);
    // Padding is 0x80 followed by zeros up to byte 56 of a block. At index 10 that is 46 bytes. At
    // index 60 it is 60 bytes, which crosses into the next block and ends at its byte 56, leaving
    // 8 bytes for the length.
    Update(kPadding, index < 56 ? 56 - index : 120 - index);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    Update(length, sizeof(length));
    // Digest byte i is byte i % 4 of state word i / 4, taken from the most significant end.
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(m_state[i / 4] >> (24 - 8 * (i % 4)));
}

std::string Sha1Hex(const std::string& text)
{
    CSha1 sha1;
    sha1.Update(text.data(), text.size());
    unsigned char digest[20];
    sha1.Final(digest);
    return HexLower(digest, sizeof(digest));
}
