/*
 * Checks the Base64 functions, the CBase64 class and the URL percent coding against tables of
 * known answers, both ways where the text allows it. A length of -1 stands for text that ends at
 * its NUL, and as a result -1 means refusal. Malformed input is handed over in heap blocks of its
 * exact size, so that a read past the end can be noticed.
 */
#include "compat/glyphcode/Base64.h"
#include "compat/glyphcode/UrlCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// RFC 4648 section 10.
TEST(Base64, TestVectorsEncodeAndDecode)
{
    struct Case
    {
        std::string data;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.data.data());
        const int length = static_cast<int>(c.data.size());
        // Each started group of three bytes gives four characters, NUL not counted: 4 bytes make
        // two groups and so 8.
        EXPECT_EQ(Base64EncodedLength(length), static_cast<int>(c.text.size()));
        char out[16];
        EXPECT_EQ(Base64Encode(bytes, length, out, sizeof out), static_cast<int>(c.text.size()));
        EXPECT_EQ(std::string(out), c.text);
        EXPECT_EQ(CBase64::Encode(bytes, length), c.text);

        unsigned char back[16];
        const int n = Base64Decode(c.text.c_str(), -1, back, sizeof back);
        ASSERT_EQ(n, length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<std::size_t>(n)), c.data);
        // The padding may be left off.
        std::string bare = c.text;
        // The "Zg" left of "Zg==" carries 12 bits, enough for one byte, so the decoder can tell
        // the length without the padding.
        while (!bare.empty() && bare.back() == '=')
            bare.pop_back();
        std::vector<unsigned char> decoded;
        EXPECT_TRUE(CBase64::Decode(bare, decoded));
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.data);
    }
}

// Apart from missing padding, a byte string has one accepted spelling. In "Zh==" the 'h' is 33,
// binary 100001, and its low four bits belong to no byte, so they must be zero; 'g', 100000, is
// the accepted form.
TEST(Base64, MalformedTextIsRefused)
{
    const char* refused[] = {
        "Z", // a lone last character holds no byte
        "Zg=", // padding short of a whole group
        "Zg===", // too much padding
        "Zm9v!", // outside the alphabet
        "Zm 9v", // no white space
        "=Zg=", // padding in front
        "Zg==Zg==", // data after the padding
        "Zh==", // bits set after the last byte
        "Zm9=", // same for the two-byte tail
        "Zm9vYmFy\n" // no line break
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // An exact-size heap copy without NUL: the length must bound every read.
        std::vector<char> block(text, text + std::strlen(text));
        unsigned char out[16];
        EXPECT_EQ(Base64Decode(block.data(), static_cast<int>(block.size()), out, sizeof out), -1);
        // Starts with one element so that the check below shows a failed decode clearing old
        // content.
        std::vector<unsigned char> decoded = {1};
        EXPECT_FALSE(CBase64::Decode(std::string_view(block.data(), block.size()), decoded));
        EXPECT_TRUE(decoded.empty());
    }
    unsigned char out[2];
    EXPECT_EQ(Base64Decode("Zm9v", -1, out, 2), -1); // 3 bytes into 2
    char small[4];
    // Four characters and the NUL need 5, and the refused call leaves an empty string instead of a
    // part.
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("foo"), 3, small, 4), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(Base64Encode(nullptr, 3, small, 4), -1);
}

TEST(UrlCodec, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    struct Case
    {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"unreserved stay", "AZaz09-._~", "AZaz09-._~"},
        {"space", "a b", "a%20b"},
        {"reserved characters", ":/?#[]@!$&'()*+,;=", "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
        {"UTF-8 bytes", "caf\xC3\xA9", "caf%C3%A9"},
        {"binary and percent", std::string("\x00\xFF%", 3), "%00%FF%25"},
        {"path climbing cannot survive as separators", "../x", "..%2Fx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[128];
        EXPECT_EQ(
            url_encode(c.in.data(), static_cast<int>(c.in.size()), out, sizeof out), static_cast<int>(c.out.size()));
        EXPECT_EQ(std::string(out), c.out);
        // Text with a NUL byte is not taken back, because url_decode refuses %00.
        if (c.in.find('\0') == std::string::npos) {
            char back[64];
            EXPECT_EQ(url_decode(out, back, sizeof back), static_cast<int>(c.in.size()));
            EXPECT_EQ(std::string(back), c.in);
        }
    }
    char out[4];
    // "a%20b" has five characters and needs 6 with the NUL, while "abc" and its NUL fill the 4
    // exactly.
    EXPECT_EQ(url_encode("a b", -1, out, 4), -1); // needs 5 with the NUL
    EXPECT_STREQ(out, "");
    EXPECT_EQ(url_encode("abc", -1, out, 4), 3);
    EXPECT_EQ(url_encode("abc", -1, nullptr, 4), -1);
}

// Only percent escapes are undone, so '+' stays a plus and does not become a space. A bad escape
// refuses the whole text and leaves the output empty, even after good characters, as in "abc%4".
TEST(UrlCodec, DecodingRefusesBrokenEscapes)
{
    struct Case
    {
        const char* name;
        const char* in;
        int result;
        std::string out;
    } cases[] = {
        {"escapes", "%41%62c", 3, "Abc"},
        {"lower-case hex", "%c3%a9", 2, "\xC3\xA9"},
        {"plus stays", "a+b", 3, "a+b"},
        {"a file location", "file://localhost/C:/Music/A%20B.mp3", 33, "file://localhost/C:/Music/A B.mp3"},
        {"percent at the end", "abc%", -1, ""},
        {"one digit at the end", "abc%4", -1, ""},
        {"not hex", "%G1", -1, ""},
        {"second not hex", "%1G", -1, ""},
        {"NUL byte would cut the text", "a%00b", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact-size heap copy so that a read past the NUL trips ASan.
        std::vector<char> block(c.in, c.in + std::strlen(c.in) + 1);
        char out[64];
        EXPECT_EQ(url_decode(block.data(), out, sizeof out), c.result);
        EXPECT_EQ(std::string(out), c.out);
    }
    char out[3];
    EXPECT_EQ(url_decode("abc", out, 3), -1);
    EXPECT_STREQ(out, "");
    // Room is measured on the decoded text: six characters shrink to two, which with the NUL fill
    // the buffer.
    EXPECT_EQ(url_decode("%41%42", out, 3), 2);
    EXPECT_STREQ(out, "AB");
}

} // namespace
