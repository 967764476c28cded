// The buffer, phone number, field splitter and conversions the AT code and the
// PDU code stand on.
#include "gsm/Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Briefpost;

// Checks the helpers below the AT and PDU code by their exact results: the growing byte buffer,
// the filtered phone number, the two field splitters and the hex and Base64 conversions. The
// splitters are reached through split, which gives them a text they may change and turns the
// fields into strings. The converters write into a CBuffer and return the length of the result, or
// -1 for input they refuse.
TEST(Buffer, GrowsByDoublingFromTwoAndKeepsTextTerminated)
{
    CBuffer buffer(0);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    // Without any storage the buffer still reads as an empty text, not as a null pointer.
    EXPECT_STREQ(static_cast<const char*>(buffer), "");
    const unsigned char bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(buffer.Append(bytes, 1));
    EXPECT_EQ(buffer.GetCapacity(), 2u);
    // 1 + 5 bytes need 6, so the capacity goes from 2 over 4 to 8.
    ASSERT_TRUE(buffer.Append(bytes, 5));
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    EXPECT_EQ(buffer.GetSize(), 6u);
    EXPECT_FALSE(buffer.Append(nullptr, 1));

    buffer = "OK";
    EXPECT_EQ(buffer.GetSize(), 2u);
    EXPECT_STREQ(static_cast<const char*>(buffer), "OK");
    // SetSize does not grow the buffer: 100 is cut to the capacity.
    buffer.SetSize(100);
    EXPECT_EQ(buffer.GetSize(), buffer.GetCapacity());

    CBuffer other(4);
    other = "OK";
    buffer = "OK";
    EXPECT_TRUE(buffer == other);
    // Growing may move the storage that the source bytes are being read from, so this case needs
    // its own check.
    buffer.Append(buffer); // from itself
    EXPECT_EQ(std::string(static_cast<const char*>(buffer), buffer.GetSize()), "OKOK");
}

TEST(PhoneNumber, KeepsDigitsAndPlusOnly)
{
    struct Case
    {
        const char* text;
        const char* number;
    };
    const Case cases[] = {
        {"+49 (170) 123-45 67", "+491701234567"},
        {"letters only", ""},
        {nullptr, ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(static_cast<const char*>(CPhoneNumber(c.text)), c.number) << (c.text ? c.text : "(null)");
    }
    const std::string longText(100, '7');
    // Digits past the 64th are dropped.
    EXPECT_EQ(std::strlen(CPhoneNumber(longText.c_str())), 64u);
    CPhoneNumber a("+1 555");
    EXPECT_TRUE(a == CPhoneNumber("+1555"));
    a.Empty();
    EXPECT_TRUE(a.IsEmpty());
}

namespace {

std::vector<std::string> split(const char* text, int count, bool parenthesis, int* result)
{
    // The splitters work inside the text they get, so they need a writable copy. The fields may
    // point into it and are copied out before it goes.
    std::string work(text);
    // The pointers start as null, so a field the splitter never set shows up as "(null)".
    std::vector<char*> fields(static_cast<std::size_t>(count));
    *result = parenthesis ? BreakStrParenthesis(work.data(), fields.data(), count, -1)
                          : BreakStrQuotes(work.data(), fields.data(), count, -1);
    std::vector<std::string> out;
    for (char* f : fields) {
        out.emplace_back(f ? f : "(null)");
    }
    return out;
}

} // namespace

TEST(FieldSplit, AnswersOfTheModem)
{
    int result = 0;
    EXPECT_EQ(split(" \"SM\",3,10", 3, false, &result), (std::vector<std::string>{"\"SM\"", "3", "10"}));
    EXPECT_EQ(result, 3);

    // Commas inside parentheses do not split, so five names give three fields.
    EXPECT_EQ(split("(\"SM\",\"ME\"),(\"SM\"),(\"SM\",\"MT\")", 3, true, &result),
        (std::vector<std::string>{"(\"SM\",\"ME\")", "(\"SM\")", "(\"SM\",\"MT\")"}));
    EXPECT_EQ(result, 3);

    // Ten fields are asked for and nine found: the result counts the nine, and the tenth is empty.
    EXPECT_EQ(split(" \"SM\",1,20,\"ME\",2,30,\"SM\",1,20", 10, false, &result),
        (std::vector<std::string>{"\"SM\"", "1", "20", "\"ME\"", "2", "30", "\"SM\"", "1", "20", ""}));
    EXPECT_EQ(result, 9);

    // Fewer fields than asked: the rest are empty texts.
    EXPECT_EQ(split("1,2", 4, false, &result), (std::vector<std::string>{"1", "2", "", ""}));
    EXPECT_EQ(result, 2);

    // The last field takes the rest of the text.
    EXPECT_EQ(split("1,2,3,4", 2, false, &result), (std::vector<std::string>{"1", "2,3,4"}));

    split("1,\"open", 3, false, &result);
    // A quote that is never closed gives a negative result.
    EXPECT_LT(result, 0);
}

TEST(HexAndBase64, ConvertBothWays)
{
    CBuffer bytes(0);
    const unsigned char raw[] = {0x00, 0x1A, 0xAB, 0xFF};
    bytes.Copy(raw, 4);
    CBuffer hex(0);
    EXPECT_EQ(ConvertBin2HexAsc(bytes, &hex), 8);
    EXPECT_STREQ(static_cast<const char*>(hex), "001AABFF");

    CBuffer mixed(0);
    mixed = "001aAbFf";
    CBuffer back(0);
    EXPECT_EQ(ConvertHexAsc2Bin(mixed, &back), 4);
    EXPECT_TRUE(back == bytes);

    CBuffer encoded(0);
    const unsigned char text[] = "Many hands";
    // 10 bytes make four groups of three, the last with a single byte: 16 characters, two of them
    // padding.
    EXPECT_EQ(EncodeBase64(text, 10, &encoded), 16);
    EXPECT_STREQ(static_cast<const char*>(encoded), "TWFueSBoYW5kcw==");
    CBuffer decoded(0);
    const auto* b64 = reinterpret_cast<const unsigned char*>("TWFueSBoYW5kcw==\r\nrest");
    // The 22 characters are 16 of Base64, the line end and "rest"; decoding stops at the padding.
    EXPECT_EQ(DecodeBase64(b64, 22, &decoded), 10);
    EXPECT_EQ(std::string(static_cast<const char*>(decoded), decoded.GetSize()), "Many hands");
    EXPECT_EQ(DecodeBase64(reinterpret_cast<const unsigned char*>("!!"), 2, &decoded), -1);
    EXPECT_EQ(EncodeBase64(nullptr, 1, &encoded), -1);
}
