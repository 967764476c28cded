/*
 * Pins down the behaviour of a single message: its handle, header lookup, numbers, flags, folder,
 * reference count, checksum and package form. Tests fill a message through its setters and read it
 * back directly, through a copy, or through a package written under a prefix. The expected package
 * lists spell out key names, order and bytes, so a change to the stored format shows up here.
 * Unpacking tests start from a message with old values in it, since reading a package has to
 * replace what was there.
 */
#include "datamodel/CSmAnimation.h"
#include "datamodel/CSmContext.h"
#include "datamodel/CSmSound.h"
#include "datamodel/CSmTextFormat.h"
#include "datamodel/Checksums.h"
#include "datamodel/tests/RecordPackages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace verdigo::test;

namespace {

// Copies the numbers out of the list, so the result stays valid after the message changes.
std::vector<std::u16string> parties(const CSmContext& sms)
{
    std::vector<std::u16string> out;
    const auto& list = sms.GetPartyPhones();
    // GetNext returns the current element and moves pos on. pos is null after the last one, and
    // from the start for an empty list.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.emplace_back(static_cast<const char16_t*>(*list.GetNext(pos)));
    return out;
}

// Type and text (or position for objects) of every content object.
std::string describe(const CSmContent& content)
{
    // For example, the text x, a sound at position 5 and the text y give x|<2@5>|y|.
    std::string out;
    for (int i = 0; i < content.GetItemCount(); ++i) {
        const CSmMedia* object = content.GetItem(i);
        if (object->GetType() == SMOBJ_TEXT) {
            // Narrowing to char is enough for the plain ASCII texts used here; other characters
            // would be mangled.
            for (const char16_t* t = static_cast<const CSmText*>(object)->GetText(); *t; ++t)
                out += static_cast<char>(*t);
            out += "|";
        } else {
            out += "<" + std::to_string(object->GetType()) + "@" + std::to_string(object->GetPosition()) + ">|";
        }
    }
    return out;
}

TEST(SmContext, Handles)
{
    struct Case
    {
        int storage;
        int index;
        bool isLong;
        DWORD handle;
    };
    // Bits 0 to 11 hold the index, bit 12 marks a long message, and the upper half is 0xAABB for
    // storage 0 and zero otherwise. Storage 0, index 5, long gives 0xAABB0000 + 0x1000 + 5 =
    // 0xAABB1005.
    const Case cases[] = {
        {0, 5, true, 0xAABB1005u},
        {1, 5, false, 5u},
        {0, 1024, false, 0xAABB0400u},
        {1, 4095, true, 0x1FFFu},
        {0, 4096 + 7, false, 0xAABB0007u}, // an index above 4095 loses its high bits
        {2, 1, false, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const DWORD h = CSmContext::MakeSmHandle(c.storage, c.index, c.isLong);
        EXPECT_EQ(c.handle, h);
        // Storage 2 leaves no mark of its own in the handle and reads back as 1.
        EXPECT_EQ(c.storage == 0 ? 0 : 1, CSmContext::GetStorage(h));
        EXPECT_EQ(c.index & 0xFFF, CSmContext::GetIndex(h));
        EXPECT_EQ(c.isLong, CSmContext::IsLongSMS(h));
    }
    // Without 0xAABB in its upper half a handle counts as storage 1, and that includes 0xFFFFFFFF,
    // the handle of a default message.
    EXPECT_EQ(1, CSmContext::GetStorage(0xFFFFFFFFu));
    // The question can be asked by state or by folder. Folder value 5 counts as not outgoing.
    EXPECT_EQ(1, CSmContext::IsOutgoingFolder(SMS_STAT_STO_UNSENT));
    EXPECT_EQ(1, CSmContext::IsOutgoingFolder(SMS_STAT_STO_SENT));
    EXPECT_EQ(0, CSmContext::IsOutgoingFolder(SMS_STAT_REC_READ));
    EXPECT_EQ(0, CSmContext::IsOutgoingFolder(MSG_STORE_INBOX));
    EXPECT_EQ(1, CSmContext::IsOutgoingFolder(MSG_STORE_FAILED));
    EXPECT_EQ(0, CSmContext::IsOutgoingFolder(static_cast<EMsgStoreType>(5)));
}

TEST(SmContext, FindInfoElementWalksWithinTheHeader)
{
    // The first byte says that 11 bytes follow: elements of 5, 4 and 2 bytes, the last one without
    // data. 0xEE lies outside the header.
    const unsigned char header[] = {11, 0x00, 0x03, 0x2A, 0x02, 0x01, 0x0B, 0x02, 0x00, 0x03, 0x0D, 0x00, 0xEE};
    EXPECT_EQ(header + 1, CSmContext::FindInfoElement(header, SM_IE_CONCAT_8BIT));
    EXPECT_EQ(header + 6, CSmContext::FindInfoElement(header, SM_IE_PREDEF_SOUND));
    EXPECT_EQ(header + 10, CSmContext::FindInfoElement(header, SM_IE_PREDEF_ANIMATION));
    EXPECT_EQ(nullptr, CSmContext::FindInfoElement(header, SM_IE_TEXT_FORMAT));
    // An element whose length runs past the header is not walked into.
    const unsigned char cut[] = {4, 0x0B, 0x02, 0x00, 0x03, 0x0D};
    // The sound element fills the 4 bytes of the header, so the 0x0D behind it does not belong to
    // it and must not be found.
    EXPECT_EQ(nullptr, CSmContext::FindInfoElement(cut, SM_IE_PREDEF_ANIMATION));
    // The element claims 9 data bytes where 1 is left, and the 0x0B lies behind the 3 bytes that
    // count.
    const unsigned char lying[] = {3, 0x0A, 0x09, 0x00, 0x0B};
    EXPECT_EQ(nullptr, CSmContext::FindInfoElement(lying, SM_IE_PREDEF_SOUND));
    EXPECT_EQ(nullptr, CSmContext::FindInfoElement(nullptr, SM_IE_CONCAT_8BIT));
}

TEST(SmContext, PhoneNumbers)
{
    // A stored number holds 64 characters; the rest is cut off.
    const std::u16string longText(70, u'9');
    CGsmPhoneNo longNo(longText.c_str());
    EXPECT_EQ(std::u16string(64, u'9'), static_cast<const char16_t*>(longNo));
    // With 1 as second argument the number is reduced to plus sign and digits; without it the text
    // is stored as given.
    EXPECT_EQ(u"+4912345", std::u16string(CGsmPhoneNo(u"+49 (123) 45-x", 1)));
    EXPECT_EQ(u"+49 (123) 45-x", std::u16string(CGsmPhoneNo(u"+49 (123) 45-x")));
    EXPECT_TRUE(CGsmPhoneNo(nullptr).IsEmpty());
    CGsmPhoneNo a(u"123");
    // The cast picks the pointer overload, and null then means an empty number.
    a = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(a.IsEmpty());
    a = u"555";
    // An assignment through a second name for the same object; clearing before copying would lose
    // 555.
    const CGsmPhoneNo& self = a;
    a = self;
    EXPECT_TRUE(a == CGsmPhoneNo(u"555"));
    EXPECT_FALSE(a == CGsmPhoneNo(u"5556"));
    std::u16string digits;
    // 160 characters with 80 digits: the limit applies to the digits kept, not to the characters
    // read. Stopping after 64 input characters would give just 32 digits.
    for (int i = 0; i < 80; ++i)
        digits += u"1-";
    EXPECT_EQ(std::u16string(64, u'1'), CGsmPhoneNo::Normalize(digits.c_str()));
    EXPECT_EQ(u"", std::u16string(CGsmPhoneNo::Normalize(nullptr)));
}

TEST(SmContext, DefaultsAndFolders)
{
    CSmContext sms;
    EXPECT_EQ(0, sms.GetMemory());
    EXPECT_EQ(0xFFFFFFFFu, sms.GetHandle());
    // Counts are kept per memory, and a new message counts as one part in the memory it was
    // created for.
    EXPECT_EQ(1, sms.GetCompoundCount(0));
    EXPECT_EQ(0, sms.GetCompoundCount(1));
    EXPECT_FALSE(sms.IsLongSMS());
    EXPECT_TRUE(sms.IsEmpty());
    EXPECT_EQ(0xFFFFFFFFu, sms.GetConversationId());
    // Preset to values other than the defaults, so a getter that writes nothing fails the test.
    ESmClass cls = SMS_CLASS_0;
    int vp = 0;
    bool flag = true;
    sms.GetExtraAttributes(&cls, &vp, &flag);
    EXPECT_EQ(SMS_CLASS_2, cls);
    EXPECT_EQ(255, vp);
    EXPECT_FALSE(flag);
    CSmContext second(1, 7);
    EXPECT_EQ(0, second.GetCompoundCount(0));
    EXPECT_EQ(1, second.GetCompoundCount(1));
    // Index 2 asks for the sum: 2 in memory 0 and 1 in memory 1 give 3, and the message becomes a
    // long one.
    second.SetCompoundCount(0, 2);
    EXPECT_TRUE(second.IsLongSMS());
    EXPECT_EQ(3, second.GetCompoundCount(2));
    // Setting the memory starts the counts again at one part, so other counts have to be set after
    // this call.
    second.SetMemory(0);
    EXPECT_EQ(1, second.GetCompoundCount(2));

    struct Case
    {
        ME_SMS_STAT before;
        EMsgStoreType type;
        ME_SMS_STAT after;
        int read;
    };
    // Setting the folder also corrects the state. In the inbox a received state stays and a stored
    // one becomes received and unread. The sent folder forces STO_SENT; outbox, drafts and failed
    // force STO_UNSENT, and these four mark the message as read. Folder value 9 leaves the state
    // alone.
    const Case cases[] = {
        {SMS_STAT_REC_READ, MSG_STORE_INBOX, SMS_STAT_REC_READ, 0},
        {SMS_STAT_STO_SENT, MSG_STORE_INBOX, SMS_STAT_REC_UNREAD, 0},
        {SMS_STAT_NONE, MSG_STORE_SENT, SMS_STAT_STO_SENT, 1},
        {SMS_STAT_REC_UNREAD, MSG_STORE_OUTBOX, SMS_STAT_STO_UNSENT, 1},
        {SMS_STAT_STO_SENT, MSG_STORE_DRAFTS, SMS_STAT_STO_UNSENT, 1},
        {SMS_STAT_STO_SENT, MSG_STORE_FAILED, SMS_STAT_STO_UNSENT, 1},
        {SMS_STAT_REC_READ, static_cast<EMsgStoreType>(9), SMS_STAT_REC_READ, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSmContext m;
        // State first, folder second: SetStoreType works on the state it finds.
        m.SetStoreState(c.before);
        m.SetStoreType(c.type);
        ME_SMS_STAT state = SMS_STAT_NONE;
        m.GetStoreState(&state);
        EXPECT_EQ(c.after, state);
        EXPECT_EQ(c.read, m.HasRead());
    }

    CSmContext flags;
    flags.SetRead(1);
    flags.SetLocked(1);
    // Read is bit 0x01 and locked is bit 0x02; with 0x40 that makes 0x43.
    flags.AddFlags(0x40);
    EXPECT_EQ(0x43u, flags.GetFlags());
    EXPECT_EQ(1, flags.HasFlags(0x41));
    flags.SetRead(0);
    EXPECT_EQ(0, flags.HasRead());
    // HasFlags wants all the bits asked for: 0x40 is still set, but without 0x01 the answer is 0.
    EXPECT_EQ(0, flags.HasFlags(0x41));
    EXPECT_EQ(1, flags.IsLocked());
    flags.ClearFlags(0x42);
    EXPECT_EQ(0u, flags.GetFlags());
    flags.SetExtraAttributes(SMS_CLASS_1, 10, true);
    // Outputs that are not wanted may be null.
    flags.GetExtraAttributes(nullptr, nullptr, &flag);
    EXPECT_TRUE(flag);
}

TEST(SmContext, PartiesFromTextAndLists)
{
    CSmContext sms;
    // The space before 456 is trimmed and the empty entry between the two commas is dropped, so
    // four fields give three parties.
    sms.SetPartyPhones(CxString(u"123, 456,,789"), u",");
    EXPECT_EQ((std::vector<std::u16string>{u"123", u"456", u"789"}), parties(sms));
    CGsmPhoneNo first;
    // The single-number getter returns the first party of the list.
    sms.GetPartyNum(&first);
    EXPECT_EQ(u"123", std::u16string(first));
    // Replaces the whole list, not just its first entry. The space inside the number stays.
    sms.SetPartyNum(CGsmPhoneNo(u"+1 555"));
    EXPECT_EQ((std::vector<std::u16string>{u"+1 555"}), parties(sms));
    CSmContext other;
    other.SetPartyPhones(sms.GetPartyPhones());
    // Changing the source afterwards shows that other holds a list of its own.
    sms.SetPartyNum(CGsmPhoneNo(u"0"));
    EXPECT_EQ((std::vector<std::u16string>{u"+1 555"}), parties(other));
    // The list passed in is the one being replaced, so emptying it before copying would lose the
    // numbers.
    other.SetPartyPhones(other.GetPartyPhones());
    EXPECT_EQ((std::vector<std::u16string>{u"+1 555"}), parties(other));
    EXPECT_FALSE(other.IsEmpty());
}

TEST(SmContext, CopiesAreDeepAndCountsAreOwn)
{
    // On the heap, because Release deletes the object when the count reaches 0. The count starts
    // at 1, so two AddRef calls give 3.
    auto* sms = new CSmContext(1, 0x22);
    sms->SetPartyNum(CGsmPhoneNo(u"111"));
    sms->GetContent().AddItem(new CSmText(u"hello"), false, true);
    sms->SetStoreType(MSG_STORE_SENT);
    sms->SetConversationId(9);
    sms->AddRef();
    EXPECT_EQ(3, sms->AddRef());

    CSmContext copy(*sms);
    EXPECT_EQ(1, copy.GetMemory());
    EXPECT_EQ(0x22u, copy.GetHandle());
    EXPECT_EQ(9u, copy.GetConversationId());
    EXPECT_EQ(MSG_STORE_SENT, copy.GetStoreType());
    EXPECT_EQ("hello|", describe(copy.GetContent()));
    EXPECT_EQ((std::vector<std::u16string>{u"111"}), parties(copy));
    EXPECT_EQ(2, copy.AddRef()); // a copy starts with its own count of 1

    CSmContext assigned;
    // An old party that the assignment has to remove rather than add to.
    assigned.SetPartyNum(CGsmPhoneNo(u"999"));
    assigned = *sms;
    // Source and target are the same object here, and its parties and content must survive.
    assigned = assigned;
    EXPECT_EQ((std::vector<std::u16string>{u"111"}), parties(assigned));
    // Changes to the source must not reach the copies, neither in the parties nor in the content
    // objects.
    sms->SetPartyNum(CGsmPhoneNo(u"222"));
    sms->GetContent().Reset();
    EXPECT_EQ((std::vector<std::u16string>{u"111"}), parties(assigned));
    EXPECT_EQ("hello|", describe(assigned.GetContent()));

    EXPECT_EQ(2, sms->Release());
    EXPECT_EQ(1, sms->Release());
    EXPECT_EQ(0, sms->Release()); // deleted here; ASan reports a leak or double free otherwise
}

TEST(SmContext, PackWritesTheKeysInOrder)
{
    CSmContext sms(1, 0xAABB1005u);
    // The flag given as true is stored as 2 in m_dwParam, as the expected list shows.
    sms.SetExtraAttributes(SMS_CLASS_1, 167, true);
    sms.SetServiceCenterNum(CGsmPhoneNo(u"+4917"));
    sms.SetTime(ME_CAL_DATE(2026, 12, 14, 9, 30, 5));
    sms.SetStoreType(MSG_STORE_INBOX);
    sms.SetStoreState(SMS_STAT_REC_READ);
    sms.GetContent().AddItem(new CSmText(u"Hi"), false, true);
    sms.SetRead(1);
    sms.SetConversationId(42);
    sms.SetPartyPhones(CxString(u"12;34"), u";");
    CPackageBlk package;
    ASSERT_TRUE(sms.PackData(CxString(u"P"), package));

    Bytes time;
    // The time is packed as six 32-bit fields from year to second, 24 bytes in one item.
    for (int v : {2026, 12, 14, 9, 30, 5})
        putU32(time, static_cast<std::uint32_t>(v));
    // Order counts as well as content, and a count such as ObjCount or PartyCount comes before the
    // entries it announces. One part in memory 1 gives the compound counts 0 and 1; m_nUsePos is 2
    // because Hi takes two places.
    const std::vector<PackedItem> expected = {
        {u"P.m_nMem", u32Bytes(1)},
        {u"P.m_hHandle", u32Bytes(0xAABB1005u)},
        {u"P.m_eClass", u32Bytes(1)},
        {u"P.m_nVP", u32Bytes(167)},
        {u"P.m_dwParam", u32Bytes(2)},
        {u"P.m_SmscNo", textBytes(u"+4917")},
        {u"P.m_calTime", time},
        {u"P.m_eStoState", u32Bytes(1)},
        {u"P.m_nCompoundCount[0]", u32Bytes(0)},
        {u"P.m_nCompoundCount[1]", u32Bytes(1)},
        {u"P.m_smMatter.ObjCount", u32Bytes(1)},
        {u"P.m_smMatter[0].ClassID", u32Bytes(0)},
        {u"P.m_smMatter[0].m_eType", u32Bytes(0)},
        {u"P.m_smMatter[0].m_nBeginPos", u32Bytes(0)},
        {u"P.m_smMatter[0].m_nUsePos", u32Bytes(2)},
        {u"P.m_smMatter[0].m_pvRawData", textBytes(u"Hi")},
        {u"P.m_smMatter[0].m_nUserAnchor", u32Bytes(0)},
        {u"P.m_eStoType", u32Bytes(0)},
        {u"P.m_dwFlags", u32Bytes(1)},
        {u"P.m_dwConvThreadId", u32Bytes(42)},
        {u"P.PartyCount", u32Bytes(2)},
        {u"P.Party[0]", textBytes(u"12")},
        {u"P.Party[1]", textBytes(u"34")},
    };
    expectPackedItems(package, expected);

    Unpacker in(package);
    // Memory and handle start out different from the packed values, and the old party must not
    // survive the reading.
    CSmContext back(0, 0);
    back.SetPartyNum(CGsmPhoneNo(u"stale"));
    ASSERT_TRUE(back.UnpackData(CxString(u"P"), in.reader));
    EXPECT_EQ(1, back.GetMemory());
    EXPECT_EQ(0xAABB1005u, back.GetHandle());
    // Time, folder and text enter the checksum, so one comparison covers the three.
    EXPECT_EQ(back.GetCheckSum(), sms.GetCheckSum());
    EXPECT_EQ((std::vector<std::u16string>{u"12", u"34"}), parties(back));
    EXPECT_EQ("Hi|", describe(back.GetContent()));
    CGsmPhoneNo smsc;
    back.GetServiceCenterNum(&smsc);
    EXPECT_EQ(u"+4917", std::u16string(smsc));
    ME_CAL_DATE t;
    back.GetTime(&t);
    EXPECT_EQ(0, t.Compare(ME_CAL_DATE(2026, 12, 14, 9, 30, 5)));
    EXPECT_EQ(0, back.GetCompoundCount(0));
    EXPECT_EQ(1, back.GetCompoundCount(1));
    EXPECT_EQ(42u, back.GetConversationId());
    // The flags value 1 must come back as one flag set, not both.
    EXPECT_EQ(1, back.IsLocked() + back.HasRead());
}

TEST(SmContext, UnpackOfPartialAndDamagedPackages)
{
    struct Case
    {
        const char* name;
        // The items to put in the package. A key left out here is absent when reading, which is
        // how the cases show what a missing key does.
        std::vector<std::pair<std::u16string, Bytes>> items;
        std::vector<std::u16string> parties;
        std::u16string smsc;
        int vp;
        int year;
    };
    // An unusable item counts as missing: 2 bytes are no integer and 23 bytes are no time, so the
    // defaults 255 and 0 remain. A party count is a limit, not a promise: 4 announced with one
    // usable give one party. The three bytes '4', 0, '2' hold one whole character, so that party
    // is 4.
    const Case cases[] = {
        {"no keys: reset values", {}, {}, u"", 255, 0},
        {"no party count: no parties", {{u"P.Party[0]", textBytes(u"1")}}, {}, u"", 255, 0},
        {"empty, NUL-only and absent parties are skipped",
            {{u"P.PartyCount", u32Bytes(4)}, {u"P.Party[0]", {}}, {u"P.Party[1]", textBytes(u"")},
                {u"P.Party[3]", textBytes(u"77")}},
            {u"77"}, u"", 255, 0},
        {"huge party count", {{u"P.PartyCount", u32Bytes(0x7FFFFFFF)}, {u"P.Party[0]", textBytes(u"5")}}, {u"5"}, u"",
            255, 0},
        {"negative party count", {{u"P.PartyCount", u32Bytes(0xFFFFFFFF)}, {u"P.Party[0]", textBytes(u"5")}}, {}, u"",
            255, 0},
        {"party text without NUL and odd length", {{u"P.PartyCount", u32Bytes(1)}, {u"P.Party[0]", {'4', 0, '2'}}},
            {u"4"}, u"", 255, 0},
        {"long service centre is cut to 64 units", {{u"P.m_SmscNo", textBytes(std::u16string(100, u'8'))}}, {},
            std::u16string(64, u'8'), 255, 0},
        {"short integer and short time are ignored", {{u"P.m_nVP", {1, 2}}, {u"P.m_calTime", Bytes(23, 1)}}, {}, u"",
            255, 0},
        {"time of 24 bytes", {{u"P.m_calTime", u32Bytes(1999) + Bytes(20, 0)}}, {}, u"", 255, 1999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unpacker in(handPackage(c.items));
        CSmContext sms;
        // Old values in fields that the cases check; UnpackData has to clear them even when the
        // package is empty.
        sms.SetPartyNum(CGsmPhoneNo(u"stale"));
        sms.SetServiceCenterNum(CGsmPhoneNo(u"stale"));
        sms.SetTime(ME_CAL_DATE(2000, 1, 1, 0, 0, 0));
        // Succeeds for damaged packages as well, so a true result does not tell a caller that
        // everything was read.
        ASSERT_TRUE(sms.UnpackData(CxString(u"P"), in.reader));
        EXPECT_EQ(c.parties, parties(sms));
        CGsmPhoneNo smsc;
        sms.GetServiceCenterNum(&smsc);
        EXPECT_EQ(c.smsc, std::u16string(smsc));
        int vp = 0;
        sms.GetExtraAttributes(nullptr, &vp, nullptr);
        EXPECT_EQ(c.vp, vp);
        ME_CAL_DATE t;
        sms.GetTime(&t);
        EXPECT_EQ(c.year, t.m_nYear);
    }
}

TEST(SmContext, CheckSumCoversTimeFolderAndText)
{
    CSmContext sms;
    sms.SetTime(ME_CAL_DATE(2026, 1, 2, 3, 4, 5));
    sms.SetStoreType(MSG_STORE_SENT);
    // The checksum is a CRC32 over a text: the seconds, a comma, the folder number and, if the
    // message has text, another comma and that text. Taking the seconds from the same conversion
    // saves a fixed number here.
    const std::string seconds = std::to_string(ME_CAL_DATE(2026, 1, 2, 3, 4, 5).ToTimeT());
    // The digits are ASCII, so widening them one by one is enough.
    const std::u16string empty(seconds.begin(), seconds.end());
    EXPECT_EQ(ComputeTextCRC32((empty + u",2").c_str()), sms.GetCheckSum());
    sms.GetContent().AddItem(new CSmText(u"ab"), false, true);
    // The sound adds nothing to the checksum, so the texts before and after it are joined
    // directly.
    sms.GetContent().AddItem(new CSmSound(3), false, true);
    sms.GetContent().AddItem(new CSmText(u"c\u20AC"), false, true);
    EXPECT_EQ(ComputeTextCRC32((empty + u",2,abc\u20AC").c_str()), sms.GetCheckSum());
    const DWORD before = sms.GetCheckSum();
    // The folder number goes from 2 to 0, so a checksum taken earlier no longer matches once a
    // message changes folder.
    sms.SetStoreType(MSG_STORE_INBOX);
    EXPECT_NE(before, sms.GetCheckSum());
    // Parties and flags are not part of it.
    const DWORD inbox = sms.GetCheckSum();
    sms.SetPartyNum(CGsmPhoneNo(u"1"));
    sms.SetRead(1);
    EXPECT_EQ(inbox, sms.GetCheckSum());
}

TEST(SmContext, ConstructContentPlacesObjectsInTheText)
{
    // Objects at positions 0 and 10 of a 20-character text.
    const unsigned char twoSounds[] = {8, 0x0B, 0x02, 0x00, 0x01, 0x0B, 0x02, 0x0A, 0x02};
    const char16_t* twenty = u"abcdefghijKLMNOPQRST";
    struct Case
    {
        const char* name;
        std::vector<unsigned char> header; // empty: none
        const char16_t* text;
        bool ok;
        std::string content;
    };
    // Header positions count text characters, while positions in the content count objects too.
    // The second sound is at 10 in the header but at 11 in the content, since the first sound
    // takes one place. A position past the text is pulled back to its end: 0x30 becomes 3 behind
    // abc, and 5 becomes 0 when there is no text.
    const Case cases[] = {
        {"no header", {}, u"plain", true, "plain|"},
        {"no header, no text", {}, u"", true, ""},
        {"header of length 0", {0}, u"plain", true, "plain|"},
        {"objects at 0 and 10", std::vector<unsigned char>(twoSounds, twoSounds + sizeof twoSounds), twenty, true,
            "<2@0>|abcdefghij|<2@11>|KLMNOPQRST|"},
        {"object beyond the text", {4, 0x0D, 0x02, 0x30, 0x01}, u"abc", true, "abc|<5@3>|"},
        {"object without text", {4, 0x0D, 0x02, 0x05, 0x01}, u"", true, "<5@0>|"},
        {"concatenation element makes no object", {5, 0x00, 0x03, 0x01, 0x02, 0x01}, u"part", true, "part|"},
        {"damaged element ends the walk", {4, 0x0B, 0x09, 0x00, 0x01}, u"xy", true, "xy|"},
        {"header too long: text only", std::vector<unsigned char>(141, 0x8C), u"text", true, "text|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSmContext sms;
        // An exact-size header, so a read past it trips ASan.
        std::unique_ptr<unsigned char[]> header;
        // For an empty header the pointer stays null, which stands for no header at all.
        if (!c.header.empty()) {
            header.reset(new unsigned char[c.header.size()]);
            std::copy(c.header.begin(), c.header.end(), header.get());
        }
        // The result is true for bad headers too: the text is kept and the objects that cannot be
        // read are left out.
        EXPECT_EQ(c.ok, sms.ConstructContent(header.get(), c.text));
        EXPECT_EQ(c.content, describe(sms.GetContent()));
    }

    // Segments append: a second part continues behind the first.
    CSmContext sms;
    // These four characters come first, so position 1 in the second part becomes 4 + 1 = 5, and
    // the sound splits xy.
    sms.ConstructContent(nullptr, u"one ");
    const unsigned char sound[] = {4, 0x0B, 0x02, 0x01, 0x04};
    sms.ConstructContent(sound, u"xy");
    EXPECT_EQ("one |x|<2@5>|y|", describe(sms.GetContent()));
    // A single sound among the texts is enough to make the message an enhanced one.
    EXPECT_EQ(SM_TYPE_ENHANCED, sms.GetMessageType());
}

} // namespace

namespace {

TEST(SmContext, ContentObjectsWriteTheirKeysInOrder)
{
    CSmContext sms;
    CSmContent& content = sms.GetContent();
    // The format takes no place in the text, so the melody behind it also begins at 0. The melody
    // and the predefined sound take one place each, which puts the animation at 2.
    auto* format = new CSmTextFormat();
    format->m_cFormat = 0x21;
    format->m_cColor = 0x45;
    format->m_nEffectLen = 3;
    format->SetAnchor(8);
    content.AddItem(format, false, true);
    auto* melody = new CSmSound();
    // The melody text is stored as given; the setter does not ask for BEGIN and END lines.
    melody->SetData(u"M");
    content.AddItem(melody, false, true);
    content.AddItem(new CSmSound(6), false, true);
    content.AddItem(new CSmAnimation(11), false, true);
    CPackageBlk package;
    ASSERT_TRUE(content.PackData(CxString(u"E"), package));

    // The keys depend on the kind of object. The melody has m_pvRawData, written between m_nUsePos
    // and m_nUserAnchor, and a sound number of -1, which appears as 0xFFFFFFFF. The predefined
    // sound has its number and no raw data key at all.
    const std::vector<PackedItem> expected = {
        {u"E.ObjCount", u32Bytes(4)},
        {u"E[0].ClassID", u32Bytes(1)},
        {u"E[0].m_eType", u32Bytes(1)},
        {u"E[0].m_nBeginPos", u32Bytes(0)},
        {u"E[0].m_nUsePos", u32Bytes(0)},
        {u"E[0].m_nUserAnchor", u32Bytes(8)},
        {u"E[0].m_cFormat", u32Bytes(0x21)},
        {u"E[0].m_cColor", u32Bytes(0x45)},
        {u"E[0].m_nEffectLen", u32Bytes(3)},
        {u"E[1].ClassID", u32Bytes(3)},
        {u"E[1].m_eType", u32Bytes(3)},
        {u"E[1].m_nBeginPos", u32Bytes(0)},
        {u"E[1].m_nUsePos", u32Bytes(1)},
        {u"E[1].m_pvRawData", textBytes(u"M")},
        {u"E[1].m_nUserAnchor", u32Bytes(0)},
        {u"E[1].m_nSoundIdx", u32Bytes(0xFFFFFFFF)},
        {u"E[2].ClassID", u32Bytes(2)},
        {u"E[2].m_eType", u32Bytes(2)},
        {u"E[2].m_nBeginPos", u32Bytes(1)},
        {u"E[2].m_nUsePos", u32Bytes(1)},
        {u"E[2].m_nUserAnchor", u32Bytes(0)},
        {u"E[2].m_nSoundIdx", u32Bytes(6)},
        {u"E[3].ClassID", u32Bytes(5)},
        {u"E[3].m_eType", u32Bytes(5)},
        {u"E[3].m_nBeginPos", u32Bytes(2)},
        {u"E[3].m_nUsePos", u32Bytes(1)},
        {u"E[3].m_nUserAnchor", u32Bytes(0)},
        {u"E[3].m_nAnmIdx", u32Bytes(11)},
    };
    expectPackedItems(package, expected);
}

} // namespace
