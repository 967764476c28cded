/*
 * Computes MD5 digests through an engine held in the context. MD5Init obtains it, MD5Update feeds
 * it and counts the bits, and MD5Final hands out the digest and clears the context, after which
 * updates do nothing until the next MD5Init.
 */
#include "sdk/Md5.h"

#include "compat/win/Md5Digest.h"

#include <cstdio>
#include <cstring>

void MD5Init(MD5_CTX* context)
{
    if (!context)
        return;
    std::memset(context, 0, sizeof *context);
    // The RFC's initial chaining values, kept for callers that look at them.
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->engine = compat::md5Begin();
}

void MD5Update(MD5_CTX* context, const BYTE* input, unsigned int length)
{
    if (!context || !context->engine || (!input && length))
        return;
    compat::md5Add(context->engine, input, length);
    // The two words are added as one 64-bit number so that a carry reaches the high word:
    // 0xFFFFFFF8 bits plus one byte gives low 0, high 1.
    std::uint64_t bits = (static_cast<std::uint64_t>(context->count[1]) << 32 | context->count[0])
        + static_cast<std::uint64_t>(length) * 8;
    context->count[0] = static_cast<DWORD>(bits);
    context->count[1] = static_cast<DWORD>(bits >> 32);
}

void MD5Final(BYTE digest[16], MD5_CTX* context)
{
    if (!context)
        return;
    BYTE result[16];
    compat::md5End(context->engine, result);
    if (digest)
        std::memcpy(digest, result, sizeof result);
    // As the RFC does: nothing of the message stays in the context.
    std::memset(context, 0, sizeof *context);
}

void MD5Encode(const char* text, char* out)
{
    if (!out)
        return;
    MD5_CTX context;
    MD5Init(&context);
    if (text)
        MD5Update(&context, reinterpret_cast<const BYTE*>(text), static_cast<unsigned int>(std::strlen(text)));
    BYTE digest[16];
    MD5Final(digest, &context);
    // A pair's terminator is overwritten by the next pair; the last one stays at out[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
}
