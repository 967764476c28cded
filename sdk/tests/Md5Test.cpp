#include "sdk/Md5.h"

#include <gtest/gtest.h>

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
