/*
 * Checks the backup format by exact bytes and by round trips: values go through the put and head
 * functions, are compared with byte lists worked out by hand, and are read back by the matching
 * parse function. The tests climb from single elements to contact, message, event, file and
 * bookmark records, then to whole files that backupOf joins from a header, an information record
 * and sections. An element, record or section length counts its own head, so the sums below start
 * with 3, 5 or 9 bytes. For cut or patched input the tests pin down what is kept and what is
 * refused.
 */
#include "backup/format/BackupFormat.h"

#include "backup/merge/MergeRules.h"
#include "compat/win/Bytes.h"
#include "datamodel/ContactInfoTypes.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/ZoneForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace safekeep;

namespace {

// Takes ints so that character literals, sums and casts can stand side by side in the braces; a
// size known only at run time would not be allowed there as a std::uint8_t. The low eight bits of
// a value are kept, so a length written as one byte must stay below 256.
Bytes hex(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

std::u16string partiesOf(const CSmContext& message)
{
    std::u16string out;
    const auto& parties = message.GetPartyPhones();
    // GetNext moves pos on as it returns the entry, so the loop head has no step of its own. A
    // null position ends the loop, and an empty list gives an empty string.
    for (POSITION pos = parties.GetHeadPosition(); pos;) {
        out += static_cast<const char16_t*>(*parties.GetNext(pos));
        out += u";";
    }
    return out;
}

} // namespace

// Lengths include the tag and the length field: a u16 element is 1 + 2 + 2 = 5, a u32 element 7
// and a blob of two bytes 1 + 4 + 2 = 7. The byte order changes the length and the number, while
// text and blob bytes stay as they are.
TEST(SafekeepFormat, ElementFormsInBothByteOrders)
{
    struct Case
    {
        const char* what;
        void (*put)(Bytes&, bool);
        Bytes little;
        Bytes big;
    };
    // The UTF-8 case counts bytes, not characters: U+00E9 takes two and U+20AC three, so the
    // length is 3 + 5 = 8. An empty text still gets its head, while an empty blob adds nothing, so
    // a reader has to accept a record without it.
    const Case cases[] = {
        {"u16", [](Bytes& o, bool b) { putU16(o, 0x2B, 0x0B03, b); }, hex({0x2B, 5, 0, 0x03, 0x0B}),
            hex({0x2B, 0, 5, 0x0B, 0x03})},
        {"u32", [](Bytes& o, bool b) { putU32(o, 0xB2, 1, b); }, hex({0xB2, 7, 0, 1, 0, 0, 0}),
            hex({0xB2, 0, 7, 0, 0, 0, 1})},
        {"empty text", [](Bytes& o, bool b) { putText(o, 0xA0, u"", b); }, hex({0xA0, 3, 0}), hex({0xA0, 0, 3})},
        {"text abc", [](Bytes& o, bool b) { putText(o, 0xA0, u"abc", b); }, hex({0xA0, 6, 0, 'a', 'b', 'c'}),
            hex({0xA0, 0, 6, 'a', 'b', 'c'})},
        {"text as UTF-8", [](Bytes& o, bool b) { putText(o, 0x22, u"\u00e9\u20ac", b); },
            hex({0x22, 8, 0, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), hex({0x22, 0, 8, 0xC3, 0xA9, 0xE2, 0x82, 0xAC})},
        {"blob",
            [](Bytes& o, bool b) {
                putBlob(o, 0xB5, hex({9, 8}), b);
            },
            hex({0xB5, 7, 0, 0, 0, 9, 8}), hex({0xB5, 0, 0, 0, 7, 9, 8})},
        {"an empty blob is not written", [](Bytes& o, bool b) { putBlob(o, 0xB5, {}, b); }, {}, {}},
        {"blob64 head (little-endian only)", [](Bytes& o, bool) { putBlob64Head(o, 0x69, 0); },
            hex({0x69, 9, 0, 0, 0, 0, 0, 0, 0}), hex({0x69, 9, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        for (bool big : {false, true}) {
            Bytes out;
            c.put(out, big);
            EXPECT_EQ(out, big ? c.big : c.little) << c.what << (big ? " big" : " little");
        }
    }
    // And back: a u32 element 7 long with value 1 in network order.
    const Bytes big = hex({0xB2, 0, 7, 0, 0, 0, 1});
    std::size_t pos = 0;
    const auto element = readElement(big, pos, Form::U32, true);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->number, 1u);
    EXPECT_EQ(pos, 7u);
}

// A refused element leaves pos where it was, so a caller never moves on past bytes that were not
// read. The number forms have one allowed length, 5 or 7; the others must cover at least their own
// head and end within the bytes given.
TEST(SafekeepFormat, ElementLengthsAreCheckedBeforeUse)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        Form form;
    };
    // In the wrapping case the length is 2^64 - 8. Added to the 9 bytes of its head in 64 bits it
    // comes to 1, so a bounds check by plain addition would let it through. The cut head has two
    // bytes where a tag and a u16 length need three.
    const Case cases[] = {
        {"u16 with length 7", hex({0x2B, 7, 0, 1, 0, 0, 0}), Form::U16},
        {"u32 with length 5", hex({0x23, 5, 0, 1, 0}), Form::U32},
        {"u32 cut short", hex({0x23, 7, 0, 1, 0}), Form::U32},
        {"text longer than the bytes", hex({0x22, 9, 0, 'a'}), Form::Text},
        {"text length below its head", hex({0x22, 2, 0}), Form::Text},
        {"blob length past the end", hex({0x30, 0xFF, 0xFF, 0, 0, 1}), Form::Blob},
        {"blob64 length wraps", hex({0x69, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), Form::Blob64},
        {"head cut", hex({0x22, 3}), Form::Text},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        EXPECT_FALSE(readElement(c.bytes, pos, c.form)) << c.what;
        EXPECT_EQ(pos, 0u) << c.what;
    }
}

// The u16 length tops out at 65,535 and includes the 3-byte head, which leaves 65,532 bytes of
// text: 21,844 euro signs of 3 bytes. putText returns the number of bytes it added, head included.
TEST(SafekeepFormat, OverlongTextIsCutAtACharacterBoundary)
{
    // 21,845 euro signs are 65,535 bytes: the last whole sign that fits ends at 65,532.
    const std::u16string text(21845, u'\u20ac');
    Bytes out;
    EXPECT_EQ(putText(out, 0x53, text), 3u + 65532u);
    ASSERT_EQ(out.size(), 3u + 65532u);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xFF);
    std::size_t pos = 0;
    const auto element = readElement(out, pos, Form::Text);
    ASSERT_TRUE(element);
    EXPECT_EQ(textOf(*element), std::u16string(21844, u'\u20ac'));

    // A pair is never split: 16,383 pairs are 65,532 bytes, one more does not fit.
    const std::u16string pairs = [] {
        std::u16string s;
        for (int i = 0; i < 16384; ++i)
            s += u"\U0001F600";
        return s;
    }();
    Bytes cut;
    EXPECT_EQ(putText(cut, 0x53, pairs), 3u + 65532u);
}

TEST(SafekeepFormat, HeaderAndInformationRecord)
{
    // Twelve bytes: four leading ones, then the file size as 64 bits with the low byte first. The
    // damage cases further down patch that size at offset 4.
    EXPECT_EQ(headerBytes(0x0102030405060708ull), hex({0xF3, 0xFA, 1, 0, 8, 7, 6, 5, 4, 3, 2, 1}));

    BackupInfo info{0x11223344, kModuleContacts | kModuleBookmarks, u"abc"};
    // The record is 3 + 7 + 7 + (3 + 3) = 23 bytes: its head, the time, the module mask and the
    // note. The mask 17 is 16 + 1, the bits of the two modules.
    const Bytes record = infoRecord(info);
    EXPECT_EQ(record,
        hex({0x11, 23, 0, 0xA1, 7, 0, 0x44, 0x33, 0x22, 0x11, 0xA2, 7, 0, 17, 0, 0, 0, 0xA0, 6, 0, 'a', 'b', 'c'}));
    std::size_t length = 0;
    const auto back = parseInfo(record, &length);
    ASSERT_TRUE(back);
    EXPECT_EQ(length, 23u);
    EXPECT_EQ(back->time, 0x11223344u);
    EXPECT_EQ(back->mask, 17u);
    EXPECT_EQ(back->note, u"abc");

    // Elements in another order parse the same; an unknown tag does not.
    const Bytes reordered
        = hex({0x11, 23, 0, 0xA0, 6, 0, 'a', 'b', 'c', 0xA2, 7, 0, 17, 0, 0, 0, 0xA1, 7, 0, 0x44, 0x33, 0x22, 0x11});
    ASSERT_TRUE(parseInfo(reordered));
    EXPECT_EQ(parseInfo(reordered)->note, u"abc");
    Bytes foreign = record;
    foreign[3] = 0xA7;
    EXPECT_FALSE(parseInfo(foreign));
    // A note too long for the record's u16 length is cut so that it fits.
    const Bytes big = infoRecord({0, 0, std::u16string(70000, u'x')});
    // Without its text the record takes 3 + 7 + 7 + 3 = 20 bytes, so 65,535 - 20 = 65,515 of the
    // 70,000 letters stay.
    EXPECT_EQ(big.size(), 0xFFFFu);
    EXPECT_EQ(parseInfo(big)->note.size(), 0xFFFFu - 20);
}

class SafekeepContacts : public ::testing::Test
{
protected:
    verdigo::test::TestRoot m_root;
};

TEST_F(SafekeepContacts, ContactBytesAndAPictureAbove65535Bytes)
{
    CPersonalInfo contact;
    contact.SetName(u"Al");
    contact.SetGroup(2);
    contact.SetMemory(1);
    contact.SetHandle(0x10);
    contact.SetFlag(0);
    contact.SetUserData(0);
    contact.SetIndex(5);
    contact.AddPhone(0x0B03, u"12", u"", nullptr, 7, 0);
    Bytes out;
    putContact(out, contact);
    // The field record has 5 + 5 + 7 + 7 + 5 + 3 = 32 bytes: head, type, the value 7, flags,
    // number and an empty text. The flags are asked of the contact, so the expectation follows
    // what AddPhone sets there as long as it fits one byte.
    const Bytes field = hex({0x29, 32, 0, 0, 0, 0x2B, 5, 0, 0x03, 0x0B, 0x2C, 7, 0, 7, 0, 0, 0, 0x2D, 7, 0,
        static_cast<int>(contact.GetContactInfo(0).GetFlags()), 0, 0, 0, 0x2E, 5, 0, '1', '2', 0x2F, 3, 0});
    // The contact is 84 bytes: a 5-byte head, the name with 3 + 2, six u32 elements of 7 and the
    // 32 of its field, which comes last.
    Bytes expected = hex({0x21, 5 + 5 + 42 + 32, 0, 0, 0, 0x22, 5, 0, 'A', 'l', 0x23, 7, 0, 2, 0, 0, 0, 0x24, 7, 0, 1,
        0, 0, 0, 0x25, 7, 0, 0x10, 0, 0, 0, 0x26, 7, 0, 0, 0, 0, 0, 0x27, 7, 0, 0, 0, 0, 0, 0x28, 7, 0, 5, 0, 0, 0});
    expected.insert(expected.end(), field.begin(), field.end());
    EXPECT_EQ(out, expected);

    // A picture of 100,000 bytes: its field record needs the full 32-bit length.
    const std::filesystem::path picture = m_root.path() / "face.jpg";
    Bytes pictureBytes(100000);
    for (std::size_t i = 0; i < pictureBytes.size(); ++i)
        pictureBytes[i] = static_cast<std::uint8_t>(i * 7);
    // The unnamed stream closes at the end of this statement, so the picture is complete on disk
    // when putContact reads it below.
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(pictureBytes.data()), std::streamsize(pictureBytes.size()));
    contact.Add(cinfo::kPicture, picture.u16string().c_str(), u"", 0, 0);
    Bytes withPicture;
    putContact(withPicture, contact);
    CPersonalInfo back;
    Bytes written;
    std::u16string storedName;
    // The callback gets the picture's bytes and stored name, and the path it returns becomes the
    // field's value. It saves nothing here, so that path need not exist. The stored name is
    // face.jpg although the contact held the full path.
    const auto length = parseContact(withPicture, back, [&](ByteSpan bytes, const std::u16string& name) {
        written.assign(bytes.begin(), bytes.end());
        storedName = name;
        return std::u16string(u"/tmp/PBK1.tmp");
    });
    ASSERT_TRUE(length);
    EXPECT_EQ(*length, withPicture.size());
    EXPECT_GT(*length, 100000u);
    EXPECT_EQ(written, pictureBytes);
    EXPECT_EQ(storedName, u"face.jpg");
    ASSERT_EQ(back.GetContactInfoCount(), 2);
    EXPECT_EQ(std::u16string(back.GetContactInfo(1).GetInfoString()), u"/tmp/PBK1.tmp");
    EXPECT_EQ(std::u16string(back.GetName()), u"Al");
    EXPECT_EQ(back.GetHandle(), 0x10u);
    EXPECT_EQ(back.GetGroup(), 2);

    // A missing picture keeps its full path and carries no bytes.
    CPersonalInfo missing;
    missing.Add(cinfo::kPicture, u"/nowhere/face.jpg", u"", 0, 0);
    Bytes noPicture;
    putContact(noPicture, missing);
    CPersonalInfo backMissing;
    ASSERT_TRUE(parseContact(noPicture, backMissing));
    EXPECT_EQ(std::u16string(backMissing.GetContactInfo(0).GetInfoString()), u"/nowhere/face.jpg");
}

// The default number and address of a contact survive the file: a contact
// restored onto a phone keeps the ones the user chose. The field's other
// flag bits are not taken from the file.
TEST_F(SafekeepContacts, TheDefaultMarksOfFieldsComeBack)
{
    CPersonalInfo contact;
    contact.SetName(u"Bea");
    contact.SetHandle(0x20);
    contact.AddPhone(0x0B02, u"111", u"", nullptr, 1, 0);
    contact.AddPhone(0x0B03, u"222", u"", nullptr, 2, 1);
    contact.Add(0x0800, u"bea@example.com", u"", 3, 1);
    contact.Add(0x0801, u"bea@work.example.org", u"", 4, 0);
    Bytes out;
    putContact(out, contact);
    // A stray bit beside the default mark in the home number's flags.
    const Bytes homeFlags = hex({0x2D, 7, 0, 0, 0x01, 0, 0});
    // The search stops at the first flags element of 0x100, which belongs to 222 because 111
    // carries no mark. Setting its low byte to 0x10 makes the value 0x110, and the parse has to
    // give back kDefaultFlag alone.
    const auto at = std::search(out.begin(), out.end(), homeFlags.begin(), homeFlags.end());
    ASSERT_NE(at, out.end());
    *(at + 3) = 0x10;

    CPersonalInfo back;
    ASSERT_TRUE(parseContact(out, back));
    ASSERT_EQ(back.GetContactInfoCount(), 4);
    const struct
    {
        const char16_t* value;
        DWORD flags;
    } expected[] = {
        {u"111", 0},
        {u"222", CContactInfo::kDefaultFlag},
        {u"bea@example.com", CContactInfo::kDefaultFlag},
        {u"bea@work.example.org", 0},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(back.GetContactInfo(i).GetInfoString()), expected[i].value);
        EXPECT_EQ(back.GetContactInfo(i).GetFlags(), expected[i].flags);
    }
    // The marks are not part of what the restore compares.
    EXPECT_EQ(back.GetCheckSum(), contact.GetCheckSum());
}

TEST(SafekeepFormat, MessageToThreeParties)
{
    CSmContext message(1, 0x2001);
    message.ConstructContent(nullptr, u"Hi");
    message.SetPartyPhones(CxString(u"111,222,333"), u",");
    message.SetExtraAttributes(SMS_CLASS_1, 167, true);
    message.SetStoreType(MSG_STORE_INBOX);
    message.SetConversationId(9);
    message.SetServiceCenterNum(CGsmPhoneNo(u"+4"));
    Bytes out;
    ASSERT_TRUE(putMessage(out, message));
    // 60 for the head and the numbers, then the texts.
    const std::size_t texts = (3 + 2) + (3 + 2) + 3 * (3 + 3);
    ASSERT_EQ(out.size(), 60 + texts);
    EXPECT_EQ(compat::getLe32(out, 1), 60 + texts);
    const Bytes head = hex({0x81, int(60 + texts), 0, 0, 0, 0x82, 5, 0, 1, 0, 0x83, 7, 0, 0x01, 0x20, 0, 0, 0x84, 5, 0,
        1, 0, 0x85, 5, 0, 167, 0, 0x86, 7, 0, 2, 0, 0, 0});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));

    // Starts with another memory and handle than the message, so the equal values checked below
    // must have come from the record.
    CSmContext back(0, 0xFFFFFFFF);
    ASSERT_EQ(parseMessage(out, back), out.size());
    EXPECT_EQ(partiesOf(back), u"111;222;333;");
    EXPECT_EQ(back.GetHandle(), 0x2001u);
    EXPECT_EQ(back.GetMemory(), 1);
    ESmClass cls;
    int vp;
    bool flag;
    back.GetExtraAttributes(&cls, &vp, &flag);
    EXPECT_EQ(cls, SMS_CLASS_1);
    EXPECT_EQ(vp, 167);
    EXPECT_TRUE(flag);
    EXPECT_EQ(back.GetCheckSum(), message.GetCheckSum());
    EXPECT_EQ(back.GetConversationId(), 9u);

    CSmContext empty(0, 1);
    Bytes none;
    EXPECT_FALSE(putMessage(none, empty));
    EXPECT_TRUE(none.empty());
}

TEST(SafekeepFormat, EventRecordAndAnOverlongTitle)
{
    CCalendarInfo event;
    // Empty() has to come first: the title is a character array, and setting its first letter
    // makes the text T only if the next one is zero.
    event.Empty();
    event.m_dwState = 1;
    event.m_Start = ME_CAL_DATE(2026, 12, 16, 10, 0, 0);
    event.m_End = ME_CAL_DATE(2026, 12, 16, 11, 0, 0);
    event.m_dwAllDay = 0x10000; // low half zero: not all day
    event.m_dwHandle = 77;
    event.m_dwWord112 = 0xDEADBEEF;
    event.m_szSubject[0] = u'T';
    Bytes out;
    ASSERT_TRUE(putEvent(out, event));
    EXPECT_EQ(out.size(), 138u + 9 * 3 + 1);
    EXPECT_EQ(compat::getLe32(out, 1), out.size());
    // The first elements: state, private, sync value, then the start time.
    EXPECT_EQ(Bytes(out.begin() + 5, out.begin() + 20), hex({0x42, 5, 0, 1, 0, 0x43, 5, 0, 0, 0, 0x44, 5, 0, 1, 0}));
    // After the 5-byte head come three u16 elements of 5, which puts the start time's tag at 20
    // and, past the 2-byte length, its value at 23.
    EXPECT_EQ(out[20], 0x45);
    EXPECT_EQ(compat::getLe32(out, 23), static_cast<std::uint32_t>(event.m_Start.ToTimeT()));

    CCalendarInfo back;
    ASSERT_EQ(parseEvent(out, back), out.size());
    EXPECT_EQ(back.m_dwHandle, 77u);
    EXPECT_EQ(back.m_dwWord112, 0xDEADBEEFu);
    EXPECT_EQ(back.m_dwAllDay, 0u);
    EXPECT_EQ(back.m_Start.Compare(event.m_Start), 0);
    EXPECT_EQ(std::u16string(back.m_szSubject), u"T");

    // A title of 7,000 characters in a file is cut to 6,000 when parsed.
    Bytes record{kTagEvent, 0, 0, 0, 0};
    putU16(record, 0x42, 1);
    putText(record, 0x53, std::u16string(7000, u'x'));
    // The length is filled in last, once the elements are in place: 5 + 5 + 3 + 7,000 = 7,013. The
    // state and the title are enough for parseEvent; the other elements may be absent.
    compat::putLe32(record, 1, static_cast<std::uint32_t>(record.size()));
    CCalendarInfo cut;
    ASSERT_TRUE(parseEvent(record, cut));
    EXPECT_EQ(std::u16string(cut.m_szSubject).size(), 6000u);

    CCalendarInfo empty;
    Bytes none;
    EXPECT_FALSE(putEvent(none, empty));
}

// A recurrence the phone keeps as a rule (the second Thursday of each month)
// has a repeat code that says only "by rule": the rule travels in the
// record, or the event comes back from a restore as a single one. An event
// without a rule is written as before, without the element.
TEST(SafekeepFormat, AnEventsRecurrenceRuleTravelsWithItsRecord)
{
    struct Case
    {
        const char16_t* rule;
        std::size_t extra; // bytes beyond the record of an event without a rule
    };
    // The extra bytes are a 3-byte head and the letters of the rule, 22 for the monthly one and 49
    // for the weekly one. The empty rule adds nothing, although putText writes a head even for
    // empty text, so putEvent has to leave that element out itself.
    const Case cases[] = {
        {u"", 0},
        {u"FREQ=MONTHLY;BYDAY=2TH", 3 + 22},
        {u"FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20270101T000000Z", 3 + 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        CCalendarInfo event;
        event.Empty();
        event.m_dwState = 1;
        event.m_dwRepeat = 0x70000000;
        event.m_Start = ME_CAL_DATE(2026, 1, 8, 19, 0, 0);
        event.m_End = ME_CAL_DATE(2026, 1, 8, 21, 0, 0);
        event.m_szSubject[0] = u'B';
        event.m_sRecurRule = c.rule;
        Bytes out;
        ASSERT_TRUE(putEvent(out, event));
        EXPECT_EQ(out.size(), 138u + 9 * 3 + 1 + c.extra);
        EXPECT_EQ(compat::getLe32(out, 1), out.size());

        CCalendarInfo back;
        ASSERT_EQ(parseEvent(out, back), out.size());
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(back.m_sRecurRule)), c.rule);
        EXPECT_EQ(back.m_dwRepeat, 0x70000000u);
    }
}

// The file keeps dates as local time numbers. Where daylight saving starts
// at midnight (Santiago on 6 September 2026), that midnight has no number
// of its own: an all-day event starting or ending there still comes back
// as it went in, so a restore finds it on the phone and does not add it
// a second time.
TEST(SafekeepFormat, AllDayEventsAroundAMidnightTheClocksSkipComeBackAsTheyWent)
{
    verdigo::test::ZoneForTest inZone("America/Santiago");
    std::vector<CCalendarInfo> phone(3);
    // The event of the 5th ends at the skipped midnight, that of the 6th starts there, and that of
    // the 7th touches it at neither end. The repeats run until 5 September 2026, 6 September 2030
    // and 7 September 2034.
    for (int day = 5; day <= 7; ++day) {
        CCalendarInfo& e = phone[std::size_t(day - 5)];
        e.m_dwState = CCalendarInfoRaw::kStateFromPhone;
        e.m_dwAllDay = 1;
        e.m_dwHandle = static_cast<DWORD>(day);
        e.m_Start = ME_CAL_DATE(2026, 9, day, 0, 0, 0);
        e.m_End = ME_CAL_DATE(2026, 9, day + 1, 0, 0, 0);
        e.m_dwRepeat = CCalendarInfoRaw::kRepeatYearly;
        e.m_RepeatUntil = ME_CAL_DATE(2026 + 4 * (day - 5), 9, day, 0, 0, 0);
    }
    // A timed event at 01:00 that day is no midnight and stays as it is.
    CCalendarInfo timed = phone[1];
    // The copy differs from the event of the 6th in its all-day mark, handle and start. With the
    // clocks going from 00:00 to 01:00, this start is the first moment of the day, so moving such
    // a start back to midnight is right for an all-day event and wrong for this one.
    timed.m_dwAllDay = 0;
    timed.m_dwHandle = 9;
    timed.m_Start = ME_CAL_DATE(2026, 9, 6, 1, 0, 0);
    phone.push_back(timed);
    std::vector<CCalendarInfo> file;
    for (const CCalendarInfo& e : phone) {
        Bytes record;
        ASSERT_TRUE(putEvent(record, e));
        CCalendarInfo back;
        ASSERT_EQ(parseEvent(record, back), record.size());
        SCOPED_TRACE(back.m_dwHandle);
        EXPECT_EQ(back.m_Start.Compare(e.m_Start), 0);
        EXPECT_EQ(back.m_End.Compare(e.m_End), 0);
        EXPECT_EQ(back.m_RepeatUntil.Compare(e.m_RepeatUntil), 0);
        file.push_back(back);
    }
    EXPECT_TRUE(mergeEvents(file, phone).empty());
}

TEST(SafekeepFormat, FileRecordsOfAFolderAndAnEmptyFile)
{
    FileEntry folder{2, u"/sdcard/A", u"A", u"A", 0x17};
    const Bytes folderBytes = fileRecordHead(folder, 0);
    // The 9-byte head, the u16 kind, the 9-letter path, two one-letter names and a u32 make 41
    // bytes. A folder's record ends there, without a content element, and hasContent reports that
    // absence.
    const std::uint64_t folderLength = 9 + 5 + (3 + 9) + (3 + 1) + (3 + 1) + 7;
    EXPECT_EQ(folderBytes.size(), folderLength);
    EXPECT_EQ(Bytes(folderBytes.begin(), folderBytes.begin() + 14),
        hex({0x61, int(folderLength), 0, 0, 0, 0, 0, 0, 0, 0x62, 5, 0, 2, 0}));
    FileEntry back;
    ASSERT_EQ(parseFileRecord(folderBytes, back), folderLength);
    EXPECT_FALSE(back.hasContent);
    EXPECT_EQ(back.path, u"/sdcard/A");

    FileEntry empty{1, u"/sdcard/A/e", u"e", u"e", 7};
    const Bytes emptyBytes = fileRecordHead(empty, 0);
    EXPECT_EQ(emptyBytes.size(), fileRecordLength(empty, 0));
    // The last 9 bytes are a content element with nothing in it, which is what tells an empty file
    // from a folder.
    EXPECT_EQ(Bytes(emptyBytes.end() - 9, emptyBytes.end()), hex({0x69, 9, 0, 0, 0, 0, 0, 0, 0}));
    FileEntry emptyBack;
    ASSERT_TRUE(parseFileRecord(emptyBytes, emptyBack));
    EXPECT_TRUE(emptyBack.hasContent);
    EXPECT_TRUE(emptyBack.content.empty());

    // Lengths above 4 GiB travel whole in the record, its content and the section.
    const std::uint64_t fiveGiB = 5ull << 30;
    const Bytes bigHead = fileRecordHead(empty, fiveGiB);
    const std::uint64_t bigLength = fileRecordLength(empty, fiveGiB);
    // fileRecordHead gives the record up to its content, while the length inside already counts
    // the content to follow. That is why no 5 GiB are needed here.
    EXPECT_EQ(bigLength, bigHead.size() + fiveGiB);
    auto le64 = [](const Bytes& b, std::size_t at) {
        return std::uint64_t{compat::getLe32(b, at)} | std::uint64_t{compat::getLe32(b, at + 4)} << 32;
    };
    EXPECT_EQ(le64(bigHead, 1), bigLength);
    // The head ends with the 64-bit length of the content element, hence the last 8 bytes; the 9
    // is that element's own head. The section adds 9 more for its head.
    EXPECT_EQ(le64(bigHead, bigHead.size() - 8), 9 + fiveGiB);
    EXPECT_EQ(le64(sectionHead(kTagFiles, bigLength), 1), 9 + bigLength);
    // Such a record in a span that lacks its bytes is refused, not read past.
    FileEntry cut;
    EXPECT_FALSE(parseFileRecord(bigHead, cut));

    // Another kind is the 9-byte head alone.
    EXPECT_EQ(fileRecordHead(FileEntry{3, u"/x"}, 0), hex({0x61, 9, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SafekeepFormat, PhonePathsStayBelowTheStorageRoot)
{
    // Roots are matched as whole path parts: /sdcardx/b begins with the letters of /sdcard but is
    // not below it. The root itself does not count as below, and dot parts, empty parts and
    // backslashes are refused, not resolved.
    const std::vector<std::u16string> roots{u"/sdcard", u"/mnt/sdcard"};
    struct Case
    {
        std::u16string path;
        bool below;
    };
    const Case cases[] = {
        {u"/sdcard/A", true},
        {u"/mnt/sdcard/DCIM/x.jpg", true},
        {u"/sdcard", false},
        {u"/sdcard/", false},
        {u"/sdcard/../etc/passwd", false},
        {u"/sdcard/A/./b", false},
        {u"/sdcard//b", false},
        {u"/sdcardx/b", false},
        {u"/etc/passwd", false},
        {u"sdcard/a", false},
        {u"/sdcard/a\\..\\..\\b", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBelowRoot(c.path, roots), c.below) << std::string(c.path.begin(), c.path.end());
    EXPECT_TRUE(isStorageRootPath(u"/MNT/SDCARD"));
    EXPECT_FALSE(isStorageRootPath(u"/sdcard/a"));
}

TEST(SafekeepFormat, PhoneBookmarkFileTurnsIntoASectionAndBack)
{
    // The phone's file: a bookmarks section in network byte order.
    const Bytes file = hex({0xB0, 0, 0, 0, 5 + 27 + 19, //
        0xB1, 0, 0, 0, 27, 0xB2, 0, 7, 0, 0, 0, 3, 0xB3, 0, 4, 'a', 0xB4, 0, 5, 'h', 'i', 0xB5, 0, 0, 0, 6, 0x42, //
        0xB1, 0, 0, 0, 19, 0xB2, 0, 7, 0, 0, 1, 0, 0xB3, 0, 3, 0xB4, 0, 4, 'x'});
    bool damaged = true;
    std::size_t length = 0;
    // The first record is 5 + 7 + 4 + 5 + 6 = 27 bytes and the second 5 + 7 + 3 + 4 = 19: its
    // empty text keeps a head, while its empty blob has no element at all. The section's head
    // brings the total to 51.
    const auto records = parseBookmarkSection(file, true, &length, &damaged);
    ASSERT_TRUE(records);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(length, file.size());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].number, 3u);
    EXPECT_EQ((*records)[0].second, "hi");
    EXPECT_EQ((*records)[0].data, hex({0x42}));
    EXPECT_EQ((*records)[1].number, 0x100u);

    // Written little-endian as in a backup. The other byte order moves bytes but adds none, so the
    // length stays, and turning the section back must give the phone's file byte for byte.
    const Bytes backup = bookmarkSection(*records, false);
    EXPECT_EQ(Bytes(backup.begin(), backup.begin() + 5), hex({0xB0, int(file.size()), 0, 0, 0}));
    const auto fromBackup = parseBookmarkSection(backup, false);
    ASSERT_TRUE(fromBackup);
    EXPECT_EQ(*fromBackup, *records);
    EXPECT_EQ(bookmarkSection(*fromBackup, true), file);
}

namespace {

// The information record with its empty note is 3 + 7 + 7 + 3 = 20 bytes and the header 12, so the
// first section starts at 32; the damage cases rely on that sum. The mask is not derived from the
// sections, which lets a test promise a section it leaves out.
Bytes backupOf(std::uint32_t mask, const std::vector<Bytes>& sections)
{
    Bytes body = infoRecord({1, mask, u""});
    for (const Bytes& s : sections)
        body.insert(body.end(), s.begin(), s.end());
    Bytes file = headerBytes(kHeaderSize + body.size());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes contactsSection(std::initializer_list<const char16_t*> names)
{
    Bytes records;
    for (const char16_t* name : names) {
        CPersonalInfo c;
        c.SetName(name);
        putContact(records, c);
    }
    Bytes section = sectionHead(kTagContacts, records.size());
    section.insert(section.end(), records.begin(), records.end());
    return section;
}

Bytes eventsSection()
{
    CCalendarInfo e;
    e.m_dwState = 1;
    Bytes records;
    putEvent(records, e);
    Bytes section = sectionHead(kTagCalendar, records.size());
    section.insert(section.end(), records.begin(), records.end());
    return section;
}

} // namespace

TEST(SafekeepFormat, WholeFilesInAnyOrderAndDamagedOnes)
{
    ParsedBackup writerOrder;
    ASSERT_EQ(
        parseBackup(backupOf(3, {contactsSection({u"A", u"B"}), eventsSection()}), writerOrder), ParseResult::Complete);
    ParsedBackup otherOrder;
    ASSERT_EQ(
        parseBackup(backupOf(3, {eventsSection(), contactsSection({u"A", u"B"})}), otherOrder), ParseResult::Complete);
    EXPECT_EQ(otherOrder.contacts.size(), 2u);
    EXPECT_EQ(otherOrder.events.size(), 1u);
    // sections tells which modules the file has, whole which of them were read to their end; in an
    // undamaged file the two agree.
    EXPECT_EQ(otherOrder.sections, writerOrder.sections);
    EXPECT_EQ(writerOrder.whole, writerOrder.sections);
    EXPECT_NE(otherOrder.contacts[0].GetCheckSumHandle(), 0u);

    ParsedBackup nothing;
    EXPECT_EQ(parseBackup(backupOf(0, {}), nothing), ParseResult::Complete);
    // An empty mask without sections is a complete backup of nothing, but a mask that names a
    // module with no section behind it is refused.
    EXPECT_EQ(parseBackup(backupOf(1, {}), nothing), ParseResult::Refused);

    // Damage: what is complete before it is kept, or the file is refused.
    const Bytes good = backupOf(3, {contactsSection({u"A", u"B"}), eventsSection()});
    struct Case
    {
        const char* what;
        // Takes its bytes by value, so each case damages a copy and good stays intact for the next
        // one.
        Bytes (*damage)(Bytes);
        ParseResult result;
        std::size_t contacts;
        std::uint32_t whole; // the sections read to their end
    };
    // The offsets are sums of parts: 12 for the header, 20 for the information record and 5 for a
    // section's head. In these cases Refused goes with no contacts kept and Damaged with both.
    const Case cases[] = {
        {"bad magic",
            [](Bytes f) {
                f[0] = 0;
                return f;
            },
            ParseResult::Refused, 0, 0},
        {"cut inside the first contact",
            [](Bytes f) {
                // Leaves 13 bytes of the first contact, so no record is complete and there is
                // nothing to keep.
                f.resize(12 + 20 + 5 + 13);
                return f;
            },
            ParseResult::Refused, 0, 0},
        {"cut inside the events",
            [](Bytes f) {
                f.resize(f.size() - 10);
                return f;
            },
            ParseResult::Damaged, 2, kModuleContacts},
        {"an unknown section after the contacts",
            [](Bytes f) {
                // The section's length stands at offset 33 and counts its own head, so 32 plus
                // that length is the tag of the events section.
                const std::size_t events = 12 + 20 + compat::getLe32(f, 12 + 20 + 1);
                f[events] = 0x77;
                return f;
            },
            ParseResult::Damaged, 2, kModuleContacts},
        {"a repeated section",
            [](Bytes f) {
                const std::size_t events = 12 + 20 + compat::getLe32(f, 12 + 20 + 1);
                f[events] = kTagContacts;
                return f;
            },
            ParseResult::Damaged, 2, kModuleContacts},
        {"a section length patched huge",
            [](Bytes f) {
                // Both contacts still parse, but the end the section claims lies far past the
                // file, so they are kept while no section counts as whole.
                compat::putLe32(f, 12 + 20 + 1, 0xFFFFFFF0u);
                return f;
            },
            ParseResult::Damaged, 2, 0},
        {"a record length patched below its head",
            [](Bytes f) {
                // Offset 38 is the length of the first contact record. 2 is less than its 5-byte
                // head, so reading fails before any contact is complete.
                compat::putLe32(f, 12 + 20 + 5 + 1, 2);
                return f;
            },
            ParseResult::Refused, 0, 0},
        {"the header's size larger than the file",
            [](Bytes f) {
                // Offset 4 is the low half of the 64-bit size. Both sections are read to their
                // end, yet the 100 bytes that are not there still make the result Damaged.
                compat::putLe32(f, 4, static_cast<std::uint32_t>(f.size() + 100));
                return f;
            },
            ParseResult::Damaged, 2, kModuleContacts | kModuleCalendar},
        {"the header's size below the information record",
            [](Bytes f) {
                compat::putLe32(f, 4, 14);
                return f;
            },
            ParseResult::Refused, 0, 0},
    };
    for (const Case& c : cases) {
        ParsedBackup parsed;
        EXPECT_EQ(parseBackup(c.damage(good), parsed), c.result) << c.what;
        EXPECT_EQ(parsed.contacts.size(), c.contacts) << c.what;
        EXPECT_EQ(parsed.whole, c.whole) << c.what;
    }
    // Bytes appended after the header's size are not read.
    Bytes appended = good;
    appended.push_back(0x20);
    ParsedBackup parsed;
    EXPECT_EQ(parseBackup(appended, parsed), ParseResult::Complete);
}

TEST(SafekeepFormat, StorageRootsAreNotRestored)
{
    Bytes records;
    // Leaving out the two roots is not damage: the result is Complete, with one folder instead of
    // three. The second spelling shows that letter case is ignored.
    for (const char16_t* path : {u"/sdcard", u"/MNT/SDCARD", u"/sdcard/A"}) {
        const Bytes r = fileRecordHead(FileEntry{2, path, u"n", u"n", 0}, 0);
        records.insert(records.end(), r.begin(), r.end());
    }
    Bytes section = sectionHead(kTagFiles, records.size());
    section.insert(section.end(), records.begin(), records.end());
    ParsedBackup parsed;
    ASSERT_EQ(parseBackup(backupOf(kModuleFiles, {section}), parsed), ParseResult::Complete);
    ASSERT_EQ(parsed.files.size(), 1u);
    EXPECT_EQ(parsed.files[0].path, u"/sdcard/A");
}
