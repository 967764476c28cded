#include "sdk/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, KnownAnswersOfTheRfc)
{
    struct Case
    {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[33];
        std::memset(out, 'x', sizeof out);
        MD5Encode(c.text, out);
        EXPECT_STREQ(out, c.digest);
    }
}

TEST(Md5, PiecewiseUpdatesGiveTheSameDigest)
{
    const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    MD5_CTX context;
    MD5Init(&context);
    for (std::size_t i = 0; i < text.size(); i += 7)
        MD5Update(&context, reinterpret_cast<const BYTE*>(text.data() + i),
            static_cast<unsigned int>(std::min<std::size_t>(7, text.size() - i)));
    EXPECT_EQ(context.count[0], text.size() * 8);
    BYTE digest[16];
    MD5Final(digest, &context);
    EXPECT_EQ(digest[0], 0x57);
    EXPECT_EQ(digest[15], 0x7A);
    EXPECT_EQ(context.engine, nullptr);
}

// A million "a" (the long case of the usual MD5 test vectors) fed whole and
// in pieces of sizes around the 64-byte block and the padding's 56 bytes, so
// pieces end at and across a block's end and fill a block from any offset.
TEST(Md5, AMillionBytesInPiecesOfEverySize)
{
    const std::string text(1000000, 'a');
    const BYTE wanted[16]
        = {0x77, 0x07, 0xD6, 0xAE, 0x4E, 0x02, 0x7C, 0x70, 0xEE, 0xA2, 0xA9, 0x35, 0xC2, 0x29, 0x6F, 0x21};
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{55}, std::size_t{56}, std::size_t{63},
             std::size_t{64}, std::size_t{65}, std::size_t{130}}) {
        SCOPED_TRACE(piece);
        MD5_CTX context;
        MD5Init(&context);
        std::size_t at = 0;
        // Piece 0 stands for the whole text at once; the others also vary
        // by one byte from piece to piece.
        for (std::size_t n = piece; at < text.size(); n = piece ? piece + (at % 2) : text.size()) {
            const std::size_t take = std::min(n, text.size() - at);
            MD5Update(&context, reinterpret_cast<const BYTE*>(text.data() + at), static_cast<unsigned int>(take));
            at += take;
        }
        BYTE digest[16];
        MD5Final(digest, &context);
        EXPECT_EQ(std::memcmp(digest, wanted, 16), 0);
    }
}
