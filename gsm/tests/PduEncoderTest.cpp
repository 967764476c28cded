// SMS-SUBMIT PDUs byte for byte: each coding, the service-centre prefix on
// and off, bad addresses, long messages at the segment limits, EMS objects.
#include "gsm/PduEncoder.h"
#include "PduTestSupport.h"
#include "PictureSupport.h"
#include "gsm/AgentSettings.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Briefpost;

namespace {

// The defaults give an international recipient and no service centre, which the encoder writes as
// a single 00.
CSmMessage textMessage(const char* text, const char* to = "+46708251358", const char* centre = "")
{
    CSmMessage message;
    message.SetContent(text);
    message.SetRecipient(to);
    message.SetServiceCenter(centre);
    return message;
}

// Keeps the result code together with the PDUs. The encoder is gone by the time the tests read
// them, so they must live on through this list.
struct Encoded
{
    int result = 0;
    CxTypedPtrList<CSmPDU*> pdus;
};

std::unique_ptr<Encoded> encode(const CSmMessage& message, bool prefix = true)
{
    auto out = std::make_unique<Encoded>();
    CSmPduEncoder encoder(&message);
    encoder.EnableScPrefix(prefix);
    out->result = encoder.Convert(&out->pdus);
    return out;
}

} // namespace

TEST(PduEncoder, SingleSegmentsByteForByte)
{
    struct Case
    {
        const char* name;
        CSmMessage message;
        bool prefix;
        const char* pdu;
    };
    CSmMessage withClass = textMessage("hi");
    withClass.SetMessageClass(Class0);
    withClass.SetStatusReport(true);
    // After the centre field, 11 is a SUBMIT with a relative validity period and 00 its reference.
    // Then come the recipient, protocol 00, the coding scheme, validity FF and the user-data
    // length. A status report adds 0x20 to the first octet, giving 31. Class 0 changes the scheme
    // to F0, and UCS-2 to 08 with a length in octets.
    const Case cases[] = {
        {"7-bit", textMessage("hellohello"), true, "0011000B916407281553F80000FF0AE8329BFD4697D9EC37"},
        {"no centre prefix", textMessage("hellohello"), false, "11000B916407281553F80000FF0AE8329BFD4697D9EC37"},
        {"centre", textMessage("hi", "12345", "+491710760000"), true, "0791947101670000110005812143F50000FF02E834"},
        {"centre of digits", textMessage("hi", "12345", "0172"), true, "03811027110005812143F50000FF02E834"},
        {"bad centre: the phone's own", textMessage("hi", "12345", "+12345678901234567"), true,
            "00110005812143F50000FF02E834"},
        {"class 0 with report", withClass, true, "0031000B916407281553F800F0FF02E834"},
        {"UCS-2", textMessage("\xD0\x9F\xD1\x80\xD0\xB8"), true, "0011000B916407281553F80008FF06041F04400438"},
        {"empty body", textMessage(""), true, "0011000B916407281553F80000FF00"},
    };
    for (const Case& c : cases) {
        const auto out = encode(c.message, c.prefix);
        ASSERT_EQ(out->result, kOk) << c.name;
        ASSERT_EQ(out->pdus.GetCount(), 1) << c.name;
        const CSmPDU* pdu = out->pdus.GetHead();
        EXPECT_EQ(hexOf(pdu->GetPDU()), c.pdu) << c.name;
        // GetPDUSize leaves the centre field out. Its first octet counts what follows it, so 07
        // means eight octets to subtract, and 00 means one.
        const int scOctets = c.prefix ? pdu->GetPDU()[0] + 1 : 0;
        EXPECT_EQ(pdu->GetPDUSize(), static_cast<int>(pdu->GetPDU().GetSize()) - scOctets) << c.name;
        int udl = -1;
        int length = -1;
        // Holds for the empty body too, where the length is 00 and no data follows.
        EXPECT_NE(pdu->GetUserData(&udl, &length), nullptr) << c.name;
    }
}

TEST(PduEncoder, ARecipientThatIsNoNumberFails)
{
    // No digits at all, a bare plus sign, and 21 digits, one more than an SMS address can hold.
    // Unlike a bad service centre, which is just left out, a bad recipient stops the encoding.
    for (const char* to : {"", "+", "123456789012345678901"}) {
        const auto out = encode(textMessage("hi", to));
        EXPECT_EQ(out->result, kErrNoRecipient) << to;
        EXPECT_EQ(out->pdus.GetCount(), 0) << to;
    }
}

TEST(PduEncoder, SegmentLimitsOfEachAlphabet)
{
    struct Case
    {
        std::string text;
        int segments;
        int firstUdl;
        int lastUdl;
    };
    const std::string cyrillic = "\xD0\x96"; // one UCS-2 character
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += s;
        }
        return out;
    };
    // Lengths count septets for the 7-bit alphabet and octets for UCS-2. The six header octets of
    // a long message take seven septets, leaving 153: 161 letters split into 153 and 8. Of 81 euro
    // signs 76 fit in the first segment, and its last septet stays unused because a sign is never
    // cut. In UCS-2, 134 octets remain, or 67 characters.
    const Case cases[] = {
        {repeat("a", 160), 1, 160, 160},
        {repeat("a", 161), 2, 160, 7 + 8},
        {repeat("a", 306), 2, 160, 160},
        {repeat("a", 307), 3, 160, 7 + 1},
        {repeat("\xE2\x82\xAC", 80), 1, 160, 160}, // euro: two septets each
        {repeat("\xE2\x82\xAC", 81), 2, 7 + 152, 7 + 10},
        {repeat(cyrillic, 70), 1, 140, 140},
        {repeat(cyrillic, 71), 2, 6 + 134, 6 + 8},
    };
    for (const Case& c : cases) {
        const auto out = encode(textMessage(c.text.c_str()));
        ASSERT_EQ(out->result, kOk);
        ASSERT_EQ(out->pdus.GetCount(), c.segments) << c.text.size();
        int udl = 0;
        out->pdus.GetHead()->GetUserData(&udl, nullptr);
        EXPECT_EQ(udl, c.firstUdl) << c.text.size();
        out->pdus.GetTail()->GetUserData(&udl, nullptr);
        EXPECT_EQ(udl, c.lastUdl) << c.text.size();
        for (int i = 0; i < c.segments; ++i) {
            const CSmPDU* pdu = out->pdus.GetItem(i);
            // Leaves out the 00 of the empty centre field. The rest is the first octet and
            // reference, up to 12 octets of address, three for protocol, coding and validity, the
            // length octet, and at most 140 of user data.
            EXPECT_LE(pdu->GetPDU().GetSize() - 1, 140u + 2 + 12 + 3 + 1) << i;
            if (c.segments > 1) {
                // Concatenation element: 00 03 reference count number.
                int length = 0;
                const unsigned char* data = pdu->GetUserData(nullptr, &length);
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(data[0], 5);
                EXPECT_EQ(data[1], 0);
                EXPECT_EQ(data[2], 3);
                EXPECT_EQ(data[3], pdu->GetMessageId());
                EXPECT_NE(data[3], 0);
                EXPECT_EQ(data[4], c.segments);
                EXPECT_EQ(data[5], i + 1);
                // Index 1, because index 0 is the centre length.
                EXPECT_EQ(pdu->GetPDU()[1] & 0x40, 0x40); // header indicator
            }
        }
    }
}

TEST(PduEncoder, ReferencesOfTwoLongMessagesDiffer)
{
    // 200 letters need two segments, so both messages carry a reference. Were the references
    // equal, a receiver could mix up the parts of two messages from one sender.
    const std::string text(200, 'x');
    const auto first = encode(textMessage(text.c_str()));
    const auto second = encode(textMessage(text.c_str()));
    EXPECT_NE(first->pdus.GetHead()->GetMessageId(), second->pdus.GetHead()->GetMessageId());
}

TEST(PduEncoder, EmsObjectsGoIntoTheHeaderAtTheirTextPositions)
{
    CSmMessage message = textMessage("Hi");
    CSmSound sound(12);
    // Both objects are added after "Hi" and therefore get position 2. In the PDU a position counts
    // text alone, so the sound does not push the animation further.
    message.GetBody().AddItem(&sound, true, true);
    CSmAnimation animation(20);
    message.GetBody().AddItem(&animation, true, true);
    const auto out = encode(message, false);
    ASSERT_EQ(out->result, kOk);
    ASSERT_EQ(out->pdus.GetCount(), 1);
    // Header 8 octets: sound 12 as 2 and animation 20 as 5, both at position 2;
    // "Hi" behind 5 fill bits; UDL = 11 header septets + 2.
    EXPECT_EQ(hexOf(out->pdus.GetHead()->GetPDU()), "51000B916407281553F80000FF0D080B0202020D020205009906");
}

TEST(PduEncoder, PicturesTooLargeForASegmentAreDroppedAndOthersCutToSize)
{
    // One byte stands for one pixel here, and 1 is black.
    std::vector<unsigned char> black(40 * 40, 1);
    CSmPicture picture;
    ASSERT_TRUE(setPicture(picture, 40, 40, black));
    // 40 x 40 goes as a variable picture of 40 x 25: 3 + 125 octets of element data.
    EXPECT_EQ(picture.CalcEncodedSize(true, 0), 130);

    std::vector<unsigned char> wide(248 * 8, 0);
    CSmPicture fits;
    ASSERT_TRUE(setPicture(fits, 248, 8, wide));
    // 248 pixels take 31 octets a row. Four of the eight rows make 124 octets, while a fifth would
    // bring 155, more than a whole segment.
    EXPECT_EQ(fits.CalcEncodedSize(true, 0), 2 + 3 + 124);

    CSmMessage message = textMessage("x");
    message.GetBody().AddItem(&picture, true, true);
    const auto out = encode(message);
    ASSERT_EQ(out->result, kOk);
    ASSERT_EQ(out->pdus.GetCount(), 1);
    int udl = 0;
    int length = 0;
    const unsigned char* data = out->pdus.GetHead()->GetUserData(&udl, &length);
    ASSERT_NE(data, nullptr);
    // The length octet does not count itself, so with a single element it equals that element's
    // encoded size.
    EXPECT_EQ(data[0], 130); // header length
    EXPECT_EQ(data[1], 0x12);
    EXPECT_EQ(data[4], 5); // 40 pixels = 5 octets a row
    EXPECT_EQ(data[5], 25);
}

TEST(PduEncoder, SpaceInformationForTheComposeWindow)
{
    // The starting values differ from the expected ones, so an output that is never written is
    // noticed.
    bool header = true;
    int segments = 0;
    int room = 0;
    int used = 0;
    ESmCodec codec = CodecUcs2;
    EXPECT_TRUE(CalcSpaceUsedInfo(textMessage("hello"), &header, &segments, &room, &used, &codec));
    EXPECT_FALSE(header);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(room, 160);
    EXPECT_EQ(used, 5);
    EXPECT_EQ(codec, Codec7Bit);
    // 160 septets are the most a single segment takes, so the limit is tested from both sides.
    EXPECT_TRUE(IsLongMessage(textMessage(std::string(161, 'a').c_str())));
    EXPECT_FALSE(IsLongMessage(textMessage(std::string(160, 'a').c_str())));

    SetPreferredCodec(CodecUcs2);
    EXPECT_TRUE(CalcSpaceUsedInfo(textMessage("hello"), &header, &segments, &room, &used, &codec));
    // The preference is shared state, so it goes back to automatic right after the call. Left at
    // UCS-2, the text further down would measure 6 octets instead of 3 septets.
    SetPreferredCodec(kCodecAuto);
    EXPECT_EQ(codec, CodecUcs2);
    EXPECT_EQ(room, 70);

    // Carriage returns go from ordinary texts.
    const auto out = encode(textMessage("a\r\nb"));
    int udl = 0;
    out->pdus.GetHead()->GetUserData(&udl, nullptr);
    EXPECT_EQ(udl, 3);
}

TEST(PduEncoder, ServiceIndicationSpaceCountsTheLastSegmentsUserData)
{
    int segments = 0;
    int free = 0;
    ASSERT_TRUE(CalcSiPushMsgEncodedSpace("http://example.com/news", "Today", &segments, &free));
    EXPECT_EQ(segments, 1);
    EXPECT_GT(free, 0);
    EXPECT_LT(free, 140);

    // Five more octets of text take five octets of room.
    int longerSegments = 0;
    int longerFree = 0;
    ASSERT_TRUE(CalcSiPushMsgEncodedSpace("http://example.com/news", "Today12345", &longerSegments, &longerFree));
    // The two free counts can be compared only while both pushes stay within one segment.
    EXPECT_EQ(longerSegments, 1);
    EXPECT_EQ(longerFree, free - 5);

    // Null texts count as empty ones.
    int nullSegments = 0;
    int nullFree = 0;
    int emptySegments = 0;
    int emptyFree = 0;
    ASSERT_TRUE(CalcSiPushMsgEncodedSpace(nullptr, nullptr, &nullSegments, &nullFree));
    ASSERT_TRUE(CalcSiPushMsgEncodedSpace("", "", &emptySegments, &emptyFree));
    EXPECT_EQ(nullSegments, emptySegments);
    EXPECT_EQ(nullFree, emptyFree);

    // A push longer than one segment holds goes as a long message.
    const std::string text(300, 'n');
    ASSERT_TRUE(CalcSiPushMsgEncodedSpace("http://example.com/news", text.c_str(), &segments, &free));
    // 300 octets of text alone exceed two full segments of 140, before any header or address is
    // counted.
    EXPECT_GE(segments, 3);
    EXPECT_GE(free, 0);
    EXPECT_LT(free, 140);
}

TEST(PduEncoder, TextFormatFieldsKeepToTheirBits)
{
    CSmTextFormat format;
    // Clears both bytes first, so the sums below come from the setters alone. The setters can be
    // chained because each works on this same object.
    format.SetFormatByte(0).SetColorByte(0);
    format.SetAlignment(AlignRight).SetFontSize(FontLarge).SetBoldStyle(true).SetStrikeStyle(true);
    format.SetFgColor(ColorBrightRed).SetBgColor(ColorDarkBlue).SetEffectLen(5);
    // Alignment takes the two lowest bits (right is 2) and font size the next two (large is 4).
    // Bold is 0x10, italic 0x20 and strike 0x80.
    EXPECT_EQ(format.GetFormatByte(), 0x02 | 0x04 | 0x10 | 0x80);
    // The background is in the high four bits, 6, and the foreground in the low four, A. Setting
    // the foreground to black later clears just the low half.
    EXPECT_EQ(format.GetColorByte(), 0x6A);
    EXPECT_EQ(format.GetAlignment(), AlignRight);
    EXPECT_EQ(format.GetFontSize(), FontLarge);
    EXPECT_EQ(format.GetFgColor(), ColorBrightRed);
    EXPECT_EQ(format.GetBgColor(), ColorDarkBlue);
    EXPECT_TRUE(format.IsBoldStyle());
    EXPECT_FALSE(format.IsItalicStyle());
    EXPECT_FALSE(format.IsUnderlineStyle());
    EXPECT_TRUE(format.IsStrikeStyle());

    // Clearing one field leaves its neighbours.
    format.SetAlignment(AlignLeft).SetBoldStyle(false).SetFgColor(ColorBlack).SetItalicStyle(true);
    EXPECT_EQ(format.GetFormatByte(), 0x04 | 0x20 | 0x80);
    EXPECT_EQ(format.GetColorByte(), 0x60);

    format.SetPosition(3);
    unsigned char bytes[8] = {};
    unsigned char* cursor = bytes;
    int room = sizeof bytes;
    EXPECT_EQ(format.Encoder(0, cursor, room), 6);
    // Element 0A with four octets of data: start position, number of characters covered, format
    // byte and colour byte.
    const unsigned char expected[6] = {0x0A, 0x04, 3, 5, 0x04 | 0x20 | 0x80, 0x60};
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
}

TEST(PduEncoder, TextCountsItsCharactersInUtf16Units)
{
    // Two bytes of UTF-8 for the e-acute, two units for the G clef.
    const CSmText text("e\xC3\xA9\xF0\x9D\x84\x9E", -1);
    // GetLength counts the UTF-8 bytes, 1 + 2 + 4, whereas GetNumOfWords counts units, 1 + 1 + 2.
    EXPECT_EQ(text.GetLength(), 7);
    EXPECT_EQ(text.GetNumOfWords(), 4);
    const CSmText wide(u"ab", -1);
    EXPECT_EQ(wide.GetNumOfWords(), 2);
}
