// The engine's start string: cutting it, decoding the queue name, and the
// version number both sides add to it.
#include "sdk/StartString.h"

#include "sdk/QueueNameCodec.h"

#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

compat::NamedMutex gate(CodecGate kind)
{
    return compat::NamedMutex::openOrCreate(CodecGateMutexName(kind));
}

} // namespace

TEST(StartString, VersionNumberKeepsTheLow16Bits)
{
    struct Case
    {
        int a, b, c, d;
        std::uint16_t number;
    };
    // Worked by hand from (a + b + 1) x (d + 1) x (c + 1).
    const Case cases[] = {
        {1, 0, 0, 0, 2},
        {3, 2, 1, 4, 60},
        {1, 2, 3, 4, 80},
        {100, 100, 100, 100, 18785}, // 2050401 = 0x1F4961, cut to 0x4961
        {0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "." << c.b << "." << c.c << "." << c.d);
        EXPECT_EQ(PanelVersionNumber(c.a, c.b, c.c, c.d), c.number);
    }
    EXPECT_EQ(EngineQueueName("Q", 0xABC), u"QfUl0ABC");
    EXPECT_EQ(EngineQueueName("", 0), u"fUl0000");
}

TEST(StartString, CutsTheFirstTokenIntoNameKeyAndLength)
{
    struct Case
    {
        const char16_t* line;
        bool usable;
        const char16_t* hex;
        const char* key;
        int length;
    };
    const Case cases[] = {
        {u"A1B2C3ABCDEFGH0003,fUl0002", true, u"A1B2C3", "ABCDEFGH", 3},
        {u"A1B2C3ABCDEFGH0003", true, u"A1B2C3", "ABCDEFGH", 3}, // no comma: used whole
        {u"ABCDEFGH0000", true, u"", "ABCDEFGH", 0}, {u"BCDEFGH0000", false, u"", "", 0}, // shorter than twelve
        {u",ABCDEFGH0003", false, u"", "", 0}, // empty first token
        {u"00ABCDEFGH00x3", false, u"", "", 0}, // length not decimal
        {u"00ABCD\u00e9FGH0003", false, u"", "", 0}, // key not 8-bit text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::u16string(c.line)));
        const auto parts = SplitStartString(c.line);
        ASSERT_EQ(parts.has_value(), c.usable);
        if (!parts)
            continue;
        EXPECT_EQ(parts->hex, c.hex);
        EXPECT_EQ(parts->key, c.key);
        EXPECT_EQ(parts->length, c.length);
    }
}

TEST(StartString, DecodesWhatThePanelBuilt)
{
    compat::NamedMutex encodeGate = gate(CodecGate::Encode);
    compat::NamedMutex decodeGate = gate(CodecGate::Decode);
    const std::string base = "VERDIGO_SYSMSGQUEUE_[1A2B3C]";
    const auto line = BuildEngineStartString(base, "0FEDCBA9", 0x1234);
    ASSERT_TRUE(line.has_value());
    // The built-in codec keys only reverse the bytes: the hex text of the
    // name with its NUL backwards, a '-' after every second byte, the
    // session key, the scrambled length and the version number.
    EXPECT_EQ(*line,
        u"005D-4333-4232-4131-5B5F-4555-4555-5147-534D-5359-535F-4F47-4944-5245-56"
        u"0FEDCBA9"
        u"0029,fUl1234");
    EXPECT_EQ(DecodeEngineQueueName(*line, 0x1234), u"VERDIGO_SYSMSGQUEUE_[1A2B3C]fUl1234");

    // The longest name that fits with its NUL, and one byte more.
    EXPECT_TRUE(BuildEngineStartString(std::string(259, 'Q'), "0FEDCBA9", 1).has_value());
    EXPECT_FALSE(BuildEngineStartString(std::string(260, 'Q'), "0FEDCBA9", 1).has_value());
    const auto longest = BuildEngineStartString(std::string(259, 'Q'), "0FEDCBA9", 1);
    EXPECT_EQ(DecodeEngineQueueName(*longest, 1), std::u16string(259, u'Q') + u"fUl0001");

    // Damaged start strings give the bare suffix, never a read past the buffers.
    struct Case
    {
        const char* name;
        std::u16string line;
    };
    const Case damaged[] = {
        {"too short", u"0FEDCBA9"},
        {"length past the buffer", line->substr(0, line->find(u',') - 4) + u"9999"},
        {"hex digits broken", u"ZZ" + *line},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeEngineQueueName(c.line, 0x1234), u"fUl1234");
    }
}

TEST(StartString, WithoutTheGateMutexesNoNameIsDecoded)
{
    std::u16string line;
    {
        compat::NamedMutex encodeGate = gate(CodecGate::Encode);
        line = BuildEngineStartString("NAME", "12345678", 2).value_or(u"");
    }
    ASSERT_FALSE(line.empty());
    EXPECT_FALSE(BuildEngineStartString("NAME", "12345678", 2).has_value());
    EXPECT_EQ(DecodeEngineQueueName(line, 2), u"fUl0002");
}
