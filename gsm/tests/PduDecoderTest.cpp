// Decoding of stored PDUs: DELIVER and SUBMIT, long messages in any order,
// a missing part after the wait, refused kinds, and hostile bytes.
#include "gsm/PduDecoder.h"
#include "PduTestSupport.h"
#include "PictureSupport.h"
#include "gsm/AgentSettings.h"
#include "gsm/PduEncoder.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Briefpost;

namespace {

// Makes a PDU look as if read from SIM slot 1 and still unread, since the decoder copies handle
// and state into the message.
CSmPDU pduOf(const std::string& hex)
{
    CSmPDU pdu;
    pdu.GetPDU().Copy(bytesOf(hex));
    pdu.SetHandle(StorageSim, 1);
    pdu.SetStat(StatUnread);
    return pdu;
}

// A DELIVER from sender (address field hex) with the user data given.
std::string deliver(const std::string& sender, bool header, const char* scheme, const std::string& userData)
{
    // Leading 00 means no service centre. The first octet is 04 for a DELIVER, with 0x40 added
    // when the user data starts with a header. After the sender come protocol 00, the coding
    // scheme and the time stamp; userData must bring its own length octet.
    return std::string("00") + (header ? "44" : "04") + sender + "00" + scheme + "20806291731408" + userData;
}

// Builds the user data of one part of a long UCS-2 message, its length octet included. ucs2Part(7,
// 3, 1, "A") gives 08, then 050003070301, then 0041.
std::string ucs2Part(int reference, int count, int number, const std::string& text)
{
    std::string ud = "050003";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", reference, count, number);
    ud += buffer;
    for (char c : text) {
        // Without the cast a char above 0x7F could be sign-extended and print more than two
        // digits.
        std::snprintf(buffer, sizeof buffer, "00%02X", static_cast<unsigned char>(c));
        ud += buffer;
    }
    // For UCS-2 the length counts octets: six of header and two for each character. It is known
    // last but stands first.
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<int>(6 + 2 * text.size()));
    return buffer + ud;
}

// 0B counts digits, not octets, and 91 marks an international number. The digits are swapped in
// pairs and filled up with F, so 1346610089F6 reads 31641600986. The two senders differ in the
// last digit alone.
const std::string kAlice = "0B911346610089F6";
const std::string kBob = "0B911346610089F7";

std::string textOf(const CSmMessage& message)
{
    // The longest text compared in these tests has 405 bytes, so it fits with its terminator.
    char out[1024];
    message.GetContent(out, sizeof out);
    return out;
}

} // namespace

TEST(PduDecoder, ReadsADeliverWithItsAddressesTimeAndText)
{
    CSmPduDecoder decoder;
    // A service centre of 07 octets comes first here, followed by 04 for a DELIVER. 0C near the
    // end counts twelve septets, which pack into the eleven octets after it.
    const CSmPDU pdu = pduOf("07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07");
    ASSERT_EQ(decoder.AddSource(&pdu), kOk);
    ASSERT_TRUE(decoder.IsConvertible());
    CSmMessage message;
    ASSERT_EQ(decoder.Convert(&message), kOk);
    EXPECT_STREQ(message.GetSender(), "+31641600986");
    EXPECT_STREQ(message.GetServiceCenter(), "+31624000000");
    EXPECT_EQ(textOf(message), "How are you?");
    EXPECT_EQ(message.GetHandle(0), pdu.GetHandle());
    EXPECT_EQ(message.GetRwState(), StatUnread);
    EXPECT_EQ(message.GetMessageClass(), ClassNone);
    // The stamp 20806291731408 holds swapped digits: 02-08-26 19:37:41 and a zone octet. The
    // expected value takes the clock digits as local time and leaves the zone out.
    std::tm when{};
    when.tm_year = 102;
    when.tm_mon = 7;
    when.tm_mday = 26;
    when.tm_hour = 19;
    when.tm_min = 37;
    when.tm_sec = 41;
    EXPECT_EQ(message.GetTime(), static_cast<long>(std::mktime(&when)));
    // Convert takes the message out of the decoder, so a second call finds nothing.
    EXPECT_FALSE(decoder.IsConvertible());
    EXPECT_EQ(decoder.Convert(&message), kNothingToConvert);
}

TEST(PduDecoder, EncoderOutputComesBackWhole)
{
    // One text fits a single PDU. The next has 407 septets, since each brace takes two, and needs
    // three parts of up to 153. The last has 87 characters in UCS-2, more than the 70 of one PDU.
    const std::string texts[] = {
        "hellohello",
        std::string(400, 'z') + "{end}",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 " + std::string(80, 'y'),
    };
    for (const std::string& text : texts) {
        CSmMessage message;
        message.SetContent(text.c_str());
        message.SetRecipient("+4912345");
        CSmPduEncoder encoder(&message);
        CxTypedPtrList<CSmPDU*> pdus;
        ASSERT_EQ(encoder.Convert(&pdus), kOk);
        CSmPduDecoder decoder;
        // Parts in reverse order, as stored in slots 1, 2, ...
        for (int i = pdus.GetCount() - 1; i >= 0; --i) {
            // The handle follows the part's place in the list rather than the order of adding, as
            // if the parts had been stored properly and were read backwards.
            pdus.GetItem(i)->SetHandle(StoragePhone, i + 1);
            ASSERT_EQ(decoder.AddSource(pdus.GetItem(i)), kOk);
        }
        CSmMessage back;
        ASSERT_EQ(decoder.Convert(&back), kOk);
        EXPECT_EQ(textOf(back), text);
        EXPECT_STREQ(back.GetRecipient(), "+4912345");
        // A joined message keeps the handle of every stored part it came from.
        EXPECT_EQ(back.GetHandleCount(), pdus.GetCount());
    }
}

TEST(PduDecoder, PartsInAnyOrderAndBoxesKeptApartBySender)
{
    CSmPduDecoder decoder;
    // Alice and Bob use the same reference 7, so the sender must also decide which box a part
    // joins. The repeated part 1 must not be taken for the missing part 2.
    const CSmPDU parts[] = {
        pduOf(deliver(kAlice, true, "08", ucs2Part(7, 3, 3, "C"))),
        pduOf(deliver(kBob, true, "08", ucs2Part(7, 2, 1, "x"))),
        pduOf(deliver(kAlice, true, "08", ucs2Part(7, 3, 1, "A"))),
        pduOf(deliver(kAlice, true, "08", ucs2Part(7, 3, 1, "A"))), // repeated
        pduOf(deliver(kAlice, true, "08", ucs2Part(7, 3, 2, "B"))),
    };
    for (const CSmPDU& part : parts) {
        ASSERT_EQ(decoder.AddSource(&part), kOk);
    }
    // Starting from -1 makes a count that was never written fail the checks.
    int singles = -1;
    int boxes = -1;
    decoder.GetMsgWaitingCount(&singles, &boxes);
    EXPECT_EQ(singles, 0);
    EXPECT_EQ(boxes, 2);
    ASSERT_TRUE(decoder.IsConvertible());
    CSmMessage message;
    ASSERT_EQ(decoder.Convert(&message), kOk);
    EXPECT_EQ(textOf(message), "ABC");
    EXPECT_STREQ(message.GetSender(), "+31641600986");
    EXPECT_FALSE(decoder.IsConvertible()); // Bob's box waits for its second part
}

TEST(PduDecoder, AMissingPartIsAGapAfterTheWait)
{
    // The lambda holds a copy of the shared pointer, so the decoder sees each later change of the
    // number without any real waiting.
    auto clock = std::make_shared<std::int64_t>(1000);
    CSmPduDecoder decoder;
    decoder.SetClock([clock] { return *clock; });
    const CSmPDU first = pduOf(deliver(kAlice, true, "08", ucs2Part(9, 2, 1, "Hi")));
    ASSERT_EQ(decoder.AddSource(&first), kOk);
    EXPECT_FALSE(decoder.IsConvertible());
    *clock += 89999;
    // The box is still held at an age of 89999 and is released at exactly 90000.
    EXPECT_FALSE(decoder.IsConvertible());
    *clock += 1;
    ASSERT_TRUE(decoder.IsConvertible());
    CSmMessage message;
    // The error is returned along with a usable message: the part that came is kept and "{...}"
    // marks the place of the missing one.
    EXPECT_EQ(decoder.Convert(&message), kErrIncomplete);
    EXPECT_EQ(textOf(message), "Hi{...}");
    EXPECT_FALSE(message.GetBody().IsIntegrity());

    // With waiting off an incomplete box is taken at once.
    decoder.EnableWaiting(false);
    // The same part may be added again because Convert has emptied its box. The clock stays where
    // it is, so only the switched-off waiting can release it.
    ASSERT_EQ(decoder.AddSource(&first), kOk);
    EXPECT_TRUE(decoder.IsConvertible());
}

TEST(PduDecoder, RefusedKindsAndSendersWithoutNumbers)
{
    struct Case
    {
        const char* name;
        std::string hex;
        int result;
    };
    // Two kinds of refusal are told apart: a PDU of a kind or coding that is not handled gives
    // kErrNotSupported, while one whose fields run past its end gives kErrNoAnswer. For example
    // "0991" announces nine octets of service centre and has one.
    const Case cases[] = {
        {"status report", "0006000B911346610089F6", kErrNotSupported},
        {"coding group 0x40", deliver(kAlice, false, "40", "00"), kErrNotSupported},
        {"coding group 0xE0", deliver(kAlice, false, "E0", "00"), kErrNotSupported},
        {"centre length with bit 7", "80", kErrNoAnswer},
        {"centre longer than the PDU", "0991", kErrNoAnswer},
        {"address runs out", "00040B9113", kErrNoAnswer},
        {"no time stamp", "00040B911346610089F600002080", kErrNoAnswer},
        {"no user-data length", "00040B911346610089F6000020806291731408", kErrNoAnswer},
        {"empty", "", kErrNoAnswer},
    };
    for (const Case& c : cases) {
        CSmPduDecoder decoder;
        const CSmPDU pdu = pduOf(c.hex);
        EXPECT_EQ(decoder.AddSource(&pdu), c.result) << c.name;
        EXPECT_FALSE(decoder.IsConvertible()) << c.name;
    }
    CSmPduDecoder decoder;
    // Alphanumeric sender "Info" (type 0xD0).
    const CSmPDU alpha = pduOf("000408D0C9F79B0C0000208062917314080161");
    ASSERT_EQ(decoder.AddSource(&alpha), kOk);
    CSmMessage message;
    ASSERT_EQ(decoder.Convert(&message), kOk);
    EXPECT_TRUE(message.GetSender().IsEmpty());
    EXPECT_EQ(textOf(message), "a");
}

TEST(PduDecoder, EmsObjectsLandInTheirTextPlaces)
{
    // "abcdefghij" (UCS-2) with a 16 x 16 picture at position 5 and a
    // predefined sound at 10.
    std::string ud = "27"; // header length 0x27 = 35 + 4
    // Element 11 has 0x21 = 33 octets: the position 5 and 32 octets of pixels, 16 rows of two. Set
    // bits are black.
    ud += "1121"
          "05"
        + std::string(64, 'F');
    ud += "0B02"
          "0A03";
    std::string text;
    for (char c = 'a'; c <= 'j'; ++c) {
        char b[8];
        std::snprintf(b, sizeof b, "00%02X", c);
        text += b;
    }
    char udl[4];
    // 40 octets of header, its length octet included, and 20 of text.
    std::snprintf(udl, sizeof udl, "%02X", 40 + 20);
    CSmPduDecoder decoder;
    const CSmPDU pdu = pduOf(deliver(kAlice, true, "08", udl + ud + text));
    ASSERT_EQ(decoder.AddSource(&pdu), kOk);
    CSmMessage message;
    ASSERT_EQ(decoder.Convert(&message), kOk);
    const CSmContent& body = message.GetBody();
    // The picture splits the text in two, giving "abcde", picture, "fghij", sound.
    ASSERT_EQ(body.GetItemCount(), 4);
    EXPECT_EQ(body.GetItem(0)->GetType(), ObjText);
    EXPECT_EQ(body.GetItem(1)->GetType(), ObjPicture);
    EXPECT_EQ(body.GetItem(1)->GetPosition(), 5);
    EXPECT_EQ(body.GetItem(2)->GetType(), ObjText);
    EXPECT_EQ(body.GetItem(3)->GetType(), ObjPredefSound);
    EXPECT_EQ(body.GetItem(3)->GetPosition(), 11); // ten characters and the picture
    const auto* picture = static_cast<const CSmPicture*>(body.GetItem(1));
    EXPECT_EQ(picture->GetWidth(), 16);
    EXPECT_TRUE(isBlack(*picture, 15, 15));
    EXPECT_EQ(textOf(message), "abcdefghij");
    EXPECT_TRUE(message.IsEnhancedMessage());
}

TEST(PduDecoder, HostileHeadersEndInAResultOrAreSkipped)
{
    const std::string headers[] = {
        "01FF", // element longer than the header
        "0512FF0000", // variable picture claiming more than it has
        "030C40", // melody with a length past the end
        "0A0A04FF0000000B0204", // formatting with a length past the header
        "FF", // header longer than the user data
        "000000", // empty header
        "05000300FF01", // concatenation of 255 parts, part 1
        "050003070300", // part 0 of 3
    };
    for (const std::string& header : headers) {
        char udl[4];
        // Counts the header and the two text octets 4142 that follow, so "01FF" gets a length of
        // 4. The lies are thus inside the header, not in the outer length.
        std::snprintf(udl, sizeof udl, "%02X", static_cast<int>(header.size() / 2 + 2));
        CSmPduDecoder decoder;
        // Otherwise the concatenated cases would sit in their boxes and never reach Convert.
        decoder.EnableWaiting(false);
        const CSmPDU pdu = pduOf(deliver(kAlice, true, "04", udl + header + "4142"));
        // Either outcome is accepted. What matters is that decoding returns and that repeated
        // Convert calls use up what was accepted, so the loop ends.
        if (decoder.AddSource(&pdu) == kOk) {
            CSmMessage message;
            while (decoder.IsConvertible()) {
                decoder.Convert(&message);
            }
        }
    }
    // The element claims 255 octets where one is left, so it must not be reported as found. The
    // buffer is a temporary that ends with this statement, so the result is good for a null check
    // only.
    const auto* none = FindInfoElement(bytesOf("0300FF01").GetData(), 0x00);
    EXPECT_EQ(none, nullptr);
}

// No character is lost where a long message is cut: an escaped character
// that meets the last septet of a segment after an earlier text goes whole
// into the next one, and a UTF-16 pair another phone cut between two
// segments is joined again.
TEST(PduDecoder, CharactersAtSegmentEdgesComeBackWhole)
{
    const std::string euro = "\xE2\x82\xAC";
    // A segment of a long message holds 153 septets and the euro sign needs two. After 152 letters
    // one septet is left, too few; after 151 it fits exactly; after 153 the segment is already
    // full.
    for (const int before : {152, 151, 153}) {
        CSmMessage message;
        message.SetRecipient("+4912345");
        CSmText first(std::string(static_cast<std::size_t>(before), 'a').c_str(), -1);
        message.GetBody().AddItem(&first, true, true);
        CSmText second((euro + "[" + std::string(10, 'b') + "]").c_str(), -1);
        message.GetBody().AddItem(&second, true, true);
        CSmPduEncoder encoder(&message);
        CxTypedPtrList<CSmPDU*> pdus;
        ASSERT_EQ(encoder.Convert(&pdus), kOk);
        ASSERT_EQ(pdus.GetCount(), 2) << before;
        CSmPduDecoder decoder;
        for (int i = 0; i < pdus.GetCount(); ++i) {
            pdus.GetItem(i)->SetHandle(StoragePhone, i + 1);
            ASSERT_EQ(decoder.AddSource(pdus.GetItem(i)), kOk);
        }
        CSmMessage back;
        ASSERT_EQ(decoder.Convert(&back), kOk);
        EXPECT_EQ(
            textOf(back), std::string(static_cast<std::size_t>(before), 'a') + euro + "[" + std::string(10, 'b') + "]")
            << before;
    }

    // "ABC", then U+1F600 with its high half closing part 1 and its low half
    // opening part 2, then "D"; with a predefined sound before the "D".
    const std::string part1 = "0E050003070201"
                              "004100420043"
                              "D83D"; // UDL 14: header 6, text 8
    // The sound's position 1 counts within this part, so it lies right after the low half DE00.
    const std::string part2 = "0E090003070202"
                              "0B020100"
                              "DE000044"; // UDL 14: header 10, text 4
    // The joining has to work under both values of this shared setting, which is put back to false
    // after the loop for the tests that follow.
    for (const bool localeFree : {false, true}) {
        SetLocaleFree(localeFree);
        CSmPduDecoder decoder;
        const CSmPDU second = pduOf(deliver(kAlice, true, "08", part2));
        const CSmPDU first = pduOf(deliver(kAlice, true, "08", part1));
        // Adding part 2 first shows that the halves are joined by part number, not by order of
        // arrival.
        ASSERT_EQ(decoder.AddSource(&second), kOk);
        ASSERT_EQ(decoder.AddSource(&first), kOk);
        CSmMessage back;
        ASSERT_EQ(decoder.Convert(&back), kOk);
        CSmText full;
        back.GetBody().GetFullText(&full);
        // The literal is split because D is a hex digit and would otherwise be read as part of the
        // \x80 escape.
        EXPECT_EQ(full.Narrow(),
            "ABC\xF0\x9F\x98\x80"
            "D")
            << localeFree;
        const CSmMedia* sound = back.GetBody().GetItem(ObjPredefSound, 0);
        ASSERT_NE(sound, nullptr);
        // Positions count UTF-16 units: three for "ABC" and two for the pair.
        EXPECT_EQ(sound->GetPosition(), 5) << "after the whole pair";
    }
    SetLocaleFree(false);
}
