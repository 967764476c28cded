/*
 * Computes an MD5 digest over data that arrives in pieces. md5Begin allocates the state, md5Add
 * feeds bytes through md5Take, which runs md5Block on each full 64 bytes and keeps the rest, and
 * md5End pads, writes the result and frees the state. A handle must therefore not be used after
 * md5End. A null handle passes through md5Add and md5End harmlessly, so callers may check for
 * failed allocation late or not at all.
 */
#include "compat/win/Md5Digest.h"

#include <algorithm>
#include <cstring>
#include <new>

// MD5 as RFC 1321 gives it, computed here: libcrypto was the only reason
// every program loaded and relocated that 4.5 MB library at its start.
namespace compat {

namespace {

struct Md5State
{
    std::uint32_t a = 0x67452301;
    std::uint32_t b = 0xEFCDAB89;
    std::uint32_t c = 0x98BADCFE;
    std::uint32_t d = 0x10325476;
    std::uint64_t length = 0; // bytes taken so far
    // Holds the bytes of the unfinished block; length % 64 tells how many are valid, and what lies
    // beyond them is stale.
    unsigned char pending[64] = {};
};

constexpr std::uint32_t kSines[64] = {0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A,
    0xA8304613, 0xFD469501, 0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E,
    0x49B40821, 0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A, 0xFFFA3942,
    0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70, 0x289B7EC6, 0xEAA127FA,
    0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665, 0xF4292244, 0x432AFF97, 0xAB9423A7,
    0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1, 0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1,
    0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9, 14, 20, 5,
    9, 14, 20, 5, 9, 14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21,
    6, 10, 15, 21, 6, 10, 15, 21};

std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    // The amounts in kShifts run from 4 to 23, so neither shift reaches 32, which would be
    // undefined for a 32-bit value.
    return (value << bits) | (value >> (32 - bits));
}

void md5Block(Md5State& s, const unsigned char* block)
{
    std::uint32_t words[16];
    // Words are assembled byte by byte, lowest first, so the result depends on neither the host's
    // byte order nor the alignment of block.
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8
            | static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    std::uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits the 16 words in another order: step 16 takes word 1 (81 % 16),
            // step 32 word 5 (101 % 16) and step 48 word 0 (336 % 16).
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + rotateLeft(a + f + kSines[i] + words[g], kShifts[i]);
        a = next;
    }
    s.a += a;
    s.b += b;
    s.c += c;
    s.d += d;
}

void md5Take(Md5State& s, const unsigned char* data, std::size_t length)
{
    std::size_t used = static_cast<std::size_t>(s.length % 64);
    s.length += length;
    // A started block is filled first: with 60 bytes pending and 10 new ones, 4 complete the block
    // and the other 6 go to the start of pending.
    if (used) {
        const std::size_t take = std::min(length, 64 - used);
        std::memcpy(s.pending + used, data, take);
        data += take;
        length -= take;
        used += take;
        if (used < 64)
            return;
        md5Block(s, s.pending);
    }
    for (; length >= 64; data += 64, length -= 64)
        md5Block(s, data);
    if (length)
        std::memcpy(s.pending, data, length);
}

} // namespace

void* md5Begin()
{
    return new (std::nothrow) Md5State;
}

void md5Add(void* digest, const void* data, std::size_t length)
{
    if (digest && data && length)
        md5Take(*static_cast<Md5State*>(digest), static_cast<const unsigned char*>(data), length);
}

void md5End(void* digest, std::uint8_t out[16])
{
    auto* state = static_cast<Md5State*>(digest);
    std::uint8_t result[16] = {};
    if (state) {
        // The bit count is taken before padding, because md5Take adds the padding to length as
        // well.
        const std::uint64_t bits = state->length * 8;
        unsigned char padding[72] = {0x80};
        const std::size_t used = static_cast<std::size_t>(state->length % 64);
        // Padding must end on a block boundary with 8 bytes left for the count. With 3 bytes used,
        // zeros is 53 and 3 + 53 + 8 = 64; with 60 used it is 60, giving 128. The longest case, 56
        // used, needs 64 + 8 = 72 bytes, the size of padding.
        const std::size_t zeros = (used < 56 ? 56 : 120) - used;
        for (int i = 0; i < 8; ++i)
            padding[zeros + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
        md5Take(*state, padding, zeros + 8);
        const std::uint32_t words[4] = {state->a, state->b, state->c, state->d};
        for (int i = 0; i < 16; ++i)
            result[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
    if (out)
        std::memcpy(out, result, 16);
    delete state;
}

} // namespace compat
