// The store format byte for byte: the writer's exact bytes, the reader on
// each version, and every damaged case ending cleanly.
#include "modules/Rolodeck/store/ContactStore.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace rolodeck;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Appends the value low byte first whatever the host's byte order, so 0x0603010B goes in as 0B 01
// 03 06.
void u32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The Unicode string form with a one-byte length.
void str(Bytes& b, std::u16string_view s)
{
    // The count is in UTF-16 units, not bytes, and no terminator follows the text. One count byte
    // holds lengths up to 254 only: 0xFF in that place announces a wider count, so longer texts
    // need a prefix built by hand, as the boundary test does.
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(s.size())});
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c & 0xFF));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

ContactStore::Result read(const Bytes& bytes, ContactList& contacts, AccountList& accounts, GroupList& groups)
{
    return ContactStore::ReadStore(bytes, contacts, accounts, groups);
}

// The bytes read whole, or streamed as a file is.
ContactStore::Result readEither(bool streamed, const Bytes& bytes, ContactList& contacts, AccountList& accounts,
    GroupList& groups, std::string* why)
{
    // Both branches must get the same bytes and the same `why`, so that a case can be run through
    // either reader and held to one expectation.
    if (!streamed)
        return ContactStore::ReadStore(bytes, contacts, accounts, groups, why);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return ContactStore::ReadStore(in, bytes.size(), contacts, accounts, groups, why);
}

} // namespace

TEST(ContactStore, EmptyDocumentIsSixteenBytes)
{
    const Bytes bytes = ContactStore::WriteStore({}, {}, {});
    // The version word 0x0603010B comes first, then three zero counts for accounts, groups and
    // contacts: 4 + 3 * 4 = 16 bytes. Later tests lean on this 16 to find where the first contact
    // record starts.
    EXPECT_EQ(bytes, (Bytes{0x0B, 0x01, 0x03, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Builds the expected bytes by hand instead of taking them from the writer, so a change made alike
// in writer and reader still fails here. The same bytes are then read back, which ties both
// directions to one layout.
TEST(ContactStore, OneContactWithAccountAndGroupByteForByte)
{
    Pim::CAccount account(u"Me", u"com.google");
    account.SetHandle(u"a1");
    Pim::CGroup group(u"Friends", 7);
    group.SetHandle(u"g1");
    // The link from group to account is the account's handle text, stored as the group's second
    // string.
    group.SetAccountHandle(CxString(u"a1"));
    CPersonalInfo contact;
    contact.SetName(u"Ann");
    contact.SetGroup(-1);
    contact.SetMemory(1);
    contact.SetHandle(0x1234);
    contact.SetFlag(0x41);
    // `Add` takes the value before the label, while the store puts the label first, as the
    // expected bytes below show. The null label given here is stored as an empty string.
    contact.Add(0x0701, u"Ann", nullptr, 0, 0);
    contact.Add(0x0B03, u"123", u"Mob", 5, 1);

    Bytes expected;
    u32(expected, 0x0603010B);
    u32(expected, 1);
    str(expected, u"a1");
    str(expected, u"Me");
    str(expected, u"com.google");
    u32(expected, 1);
    str(expected, u"g1");
    str(expected, u"a1");
    str(expected, u"Friends"); // group flags are not stored
    u32(expected, 1);
    str(expected, u"Ann");
    u32(expected, 0xFFFFFFFF); // group -1
    u32(expected, 1); // memory
    u32(expected, 0x1234); // handle
    u32(expected, 0x41); // flag
    u32(expected, 2); // fields
    u32(expected, 0x0701);
    str(expected, u"");
    str(expected, u"Ann");
    u32(expected, 0);
    u32(expected, 0);
    u32(expected, 0x0B03);
    str(expected, u"Mob");
    str(expected, u"123");
    // The fourth argument of `Add` is stored as it is, in the first of the two words that end a
    // field. The last argument, 1, becomes bit 0x100 of the second word.
    u32(expected, 5);
    u32(expected, 0x100);
    EXPECT_EQ(ContactStore::WriteStore({account}, {group}, {contact}), expected);

    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    ASSERT_EQ(read(expected, contacts, accounts, groups), ContactStore::Result::Ok);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts.front(), contact);
    // Flag and handle are compared by themselves, so the test does not depend on whether the
    // contact's equality covers them.
    EXPECT_EQ(contacts.front().GetFlag(), 0x41u);
    EXPECT_EQ(contacts.front().GetHandle(), 0x1234u);
    EXPECT_EQ(contacts.front().GetContactInfo(1).GetFlags() & 0x100, 0x100u);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts.front().GetHandle(), CxString(u"a1"));
    EXPECT_EQ(std::u16string(accounts.front().GetType()), u"com.google");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::u16string(groups.front().GetName()), u"Friends");
    EXPECT_EQ(groups.front().GetAccountHandle(), CxString(u"a1"));
}

TEST(ContactStore, StringLengthPrefixesAtTheirBoundaries)
{
    struct Case
    {
        std::size_t length;
        Bytes prefix;
    };
    // Lengths up to 254 take one byte, 255 to 0xFFFD take 0xFF and a 16-bit count, and longer ones
    // take 0xFF, 0xFFFF and a 32-bit count. The 16-bit form stops short of 0xFFFE because 0xFF
    // followed by that word is the Unicode marker FF FE FF itself, so 0xFFFE already needs the
    // widest form.
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // A group's name is written as it is, whatever its length.
        const std::u16string text(c.length, u'x');
        Bytes expected = c.prefix;
        for (char16_t unit : text) {
            expected.push_back(std::uint8_t(unit));
            expected.push_back(std::uint8_t(unit >> 8));
        }
        const Bytes bytes = ContactStore::WriteStore({}, {Pim::CGroup(text.c_str(), 0)}, {});
        // Only the name's prefix and text are built here, so they are searched for inside the
        // store instead of being compared with all of it.
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());
        ContactList contacts;
        AccountList accounts;
        GroupList groups;
        ASSERT_EQ(read(bytes, contacts, accounts, groups), ContactStore::Result::Ok);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(std::u16string(groups.front().GetName()), text);

        // A note of that length survives the round trip too (the record
        // itself caps long values, so only the short forms go through).
        if (c.length > 0xFF)
            continue;
        // Lengths 0, 254 and 255 get this far, so a field value is tried on both sides of the step
        // from a one-byte to a 16-bit count.
        CPersonalInfo contact = test::MakeContact(u"N");
        contact.Add(0x0A00, text.c_str());
        ContactList back;
        ASSERT_EQ(read(ContactStore::WriteStore({}, {}, {contact}), back, accounts, groups), ContactStore::Result::Ok);
        // A missing note counts as an empty one, so the length 0 case passes whether or not the
        // field exists after the read.
        const char16_t* note = back.front().FindContactInfo(0x0A00);
        EXPECT_EQ(std::u16string(note ? note : u""), text);
    }
}

TEST(ContactStore, ReadsEightBitStringsAsUtf8)
{
    Bytes bytes;
    u32(bytes, 0x06030108);
    // In this version the contact count follows the version word directly, with no account or
    // group counts between them.
    u32(bytes, 1);
    // A first byte other than 0xFF is a plain length for an eight-bit string. It counts bytes, not
    // characters: 4 here for three letters, since the second one takes two bytes in UTF-8.
    bytes.insert(bytes.end(), {4, 'J', 0xC3, 0xBC, 'r'}); // "Jür"
    u32(bytes, 0xFFFFFFFF);
    u32(bytes, 0);
    u32(bytes, 9);
    u32(bytes, 1); // one field, no flag word in 0108
    u32(bytes, 0x0B03);
    bytes.push_back(0);
    // The field ends with its value. The two trailing words that 0x0603010B stores for each field
    // are absent here, and in 0x06030109 as well.
    bytes.insert(bytes.end(), {3, '1', '2', '3'});
    ContactList contacts;
    AccountList accounts{Pim::CAccount(u"kept", u"t")};
    GroupList groups;
    ASSERT_EQ(read(bytes, contacts, accounts, groups), ContactStore::Result::Ok);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(std::u16string(contacts.front().GetName()), u"Jür");
    EXPECT_EQ(contacts.front().GetFlag(), 0u);
    EXPECT_EQ(std::u16string(contacts.front().FindContactInfo(0x0B03)), u"123");
    EXPECT_EQ(accounts.size(), 1u) << "0108 has no accounts: the list stays";
}

TEST(ContactStore, Version0109MapsOldFieldTypes)
{
    Bytes bytes;
    u32(bytes, 0x06030109);
    u32(bytes, 1);
    str(bytes, u"Old");
    u32(bytes, 0xFFFFFFFF);
    u32(bytes, 1);
    u32(bytes, 3);
    u32(bytes, 1); // flag
    u32(bytes, 2);
    // Old type numbers are replaced on reading: 0x0930 becomes 0x0913 and 0x0700 becomes 0x0701.
    // Label and field order are kept.
    u32(bytes, 0x0930);
    str(bytes, u"Lbl");
    str(bytes, u"Main St");
    u32(bytes, 0x0700);
    str(bytes, u"");
    str(bytes, u"Old");
    ContactList contacts;
    AccountList accounts;
    GroupList groups;
    ASSERT_EQ(read(bytes, contacts, accounts, groups), ContactStore::Result::Ok);
    const auto& contact = contacts.front();
    // A count of 2 also means that no extra given name was added beside the two stored fields.
    ASSERT_EQ(contact.GetContactInfoCount(), 2);
    EXPECT_EQ(contact.GetContactInfo(0).GetType(), 0x0913u);
    EXPECT_EQ(std::u16string(contact.GetContactInfo(0).GetLabelName()), u"Lbl");
    EXPECT_EQ(contact.GetContactInfo(1).GetType(), 0x0701u);
}

// The store written here has no 0x0701 field. The reader adds one from the contact's name and
// marks it with `kNameFixFlag`, and `WithoutNameFix` gives back a contact without it, leaving
// name, handle, flag and the phone field as they were.
TEST(ContactStore, PhoneOnlyContactGainsGivenName)
{
    CPersonalInfo contact;
    contact.SetName(u"Bob");
    contact.Add(0x0B03, u"555");
    ContactList back;
    AccountList accounts;
    GroupList groups;
    ASSERT_EQ(read(ContactStore::WriteStore({}, {}, {contact}), back, accounts, groups), ContactStore::Result::Ok);
    EXPECT_EQ(std::u16string(back.front().FindContactInfo(0x0701)), u"Bob");

    // The added field is known as the name fix in memory; the phone's own
    // fields are not.
    const CContactInfo* fix = back.front().FindContactInfoAddr(0x0701);
    ASSERT_NE(fix, nullptr);
    EXPECT_TRUE(fix->HasFlags(ContactStore::kNameFixFlag));
    EXPECT_FALSE(back.front().FindContactInfoAddr(0x0B03)->HasFlags(ContactStore::kNameFixFlag));
    CPersonalInfo sent = ContactStore::WithoutNameFix(back.front());
    EXPECT_EQ(sent.FindContactInfo(0x0701), nullptr);
    EXPECT_EQ(std::u16string(sent.FindContactInfo(0x0B03)), u"555");
    EXPECT_EQ(std::u16string(sent.GetName()), u"Bob");
    EXPECT_EQ(sent.GetHandle(), back.front().GetHandle());
    EXPECT_EQ(sent.GetFlag(), back.front().GetFlag());

    // Written again, the store gains the given name with no flag bits (only
    // the primary bit is ever written): the file of a contact that always
    // had that field.
    CPersonalInfo withName = contact;
    // Added after the phone field on purpose: the byte comparison below holds only if the reader
    // also puts its added field last.
    withName.Add(0x0701, u"Bob", u"", 0, 0);
    const auto rewritten = ContactStore::WriteStore({}, {}, back);
    EXPECT_EQ(rewritten, ContactStore::WriteStore({}, {}, {withName}));
    ContactList again;
    ASSERT_EQ(read(rewritten, again, accounts, groups), ContactStore::Result::Ok);
    ASSERT_EQ(again.front().GetContactInfoCount(), 2);
    // The mark does not survive a save. After the second read the given name is an ordinary field,
    // and a further write changes nothing.
    EXPECT_FALSE(again.front().FindContactInfoAddr(0x0701)->HasFlags(ContactStore::kNameFixFlag));
    EXPECT_EQ(ContactStore::WriteStore({}, {}, again), rewritten);
}

TEST(ContactStore, DamagedStoresEndCleanly)
{
    // Two equal contacts make the record size computable: take off the 16 bytes of version and
    // counts and halve the rest.
    const CPersonalInfo contact = test::MakeContact(u"Ann", u"123", 5, 0);
    const Bytes good = ContactStore::WriteStore({}, {}, {contact, contact});
    const std::size_t oneContact = (good.size() - 16) / 2;

    struct Case
    {
        const char* name;
        Bytes bytes;
        ContactStore::Result result;
        // The caller's list starts with 9 contacts, a number that no case's bytes could yield. So
        // 9 means the read failed before touching the list, while 0 or 1 means the list was
        // replaced and holds just the contacts read completely before the damage.
        std::size_t contactsKept;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        u32(b, 0x0603010A);
        cases.push_back({"unknown version", b, ContactStore::Result::UnknownVersion, 9});
    }
    cases.push_back({"empty file", {}, ContactStore::Result::UnknownVersion, 9});
    {
        Bytes b;
        u32(b, 0x0603010B);
        u32(b, 0);
        u32(b, 0);
        u32(b, 0x7FFFFFFF);
        cases.push_back({"huge contact count", b, ContactStore::Result::Damaged, 9});
    }
    {
        Bytes b;
        u32(b, 0x0603010B);
        u32(b, 0xFFFFFFFF);
        cases.push_back({"negative account count", b, ContactStore::Result::Damaged, 9});
    }
    {
        // Dropping half a record from the end leaves the first contact whole and the second one
        // incomplete, and the incomplete one must not be kept.
        Bytes b(good.begin(), good.end() - std::ptrdiff_t(oneContact / 2));
        cases.push_back({"cut inside the second contact", b, ContactStore::Result::Damaged, 1});
    }
    {
        Bytes b;
        u32(b, 0x0603010B);
        u32(b, 0);
        u32(b, 0);
        u32(b, 1);
        // The widest length form, claiming 0x7FFFFFFF units with only 20 bytes behind it. The
        // contact count of 1 is plausible, so the failure comes inside the record and the list
        // ends with 0 contacts, not 9.
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
        b.resize(b.size() + 20, 0);
        cases.push_back({"string length past the end", b, ContactStore::Result::Damaged, 0});
    }
    {
        // Name, four words and a field count of 2 with nothing after it.
        Bytes b(good.begin(), good.begin() + 16 + 30);
        b[12] = 1; // one contact
        cases.push_back({"field count larger than the rest", b, ContactStore::Result::Damaged, 0});
    }
    for (const auto& c : cases) {
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", whole"));
            ContactList contacts(9, contact);
            AccountList accounts;
            GroupList groups;
            std::string why;
            EXPECT_EQ(readEither(streamed, c.bytes, contacts, accounts, groups, &why), c.result);
            EXPECT_EQ(contacts.size(), c.contactsKept);
            // Each failure must give a reason, an unknown version as much as damage.
            EXPECT_FALSE(why.empty());
        }
    }
}

// A streamed read goes through a 64 KiB window: texts and numbers that
// straddle its edges, a text longer than the window, and a stream that ends
// before the size it was given (a file cut while it is read).
TEST(ContactStore, StreamedReadsCrossTheWindowLikeWholeReads)
{
    // 40000 units take 80000 bytes, more than the 65536 of one window, so this single text cannot
    // be read without a refill.
    Pim::CAccount account(std::u16string(40000, u'a').c_str(), u"com.example");
    account.SetHandle(u"acc");
    const ContactList book = test::MakeBook(3000, 0x100);
    const Bytes bytes = ContactStore::WriteStore({account}, {}, book);
    ASSERT_GT(bytes.size(), 3u * 64 * 1024);

    // The name's text starts at byte 24, after version, count, a 10-byte handle and a 6-byte
    // prefix, and ends at 80024. A cut at 70000 therefore falls inside it and beyond the first
    // window. The size asserted above puts the middle of the store past 98304, well among the
    // contacts.
    const struct
    {
        const char* name;
        std::size_t held; // bytes the stream really has
        ContactStore::Result result;
    } cases[] = {
        {"whole", bytes.size(), ContactStore::Result::Ok},
        {"ends inside the long account name", 70000, ContactStore::Result::Damaged},
        {"ends among the contacts", bytes.size() / 2 + 5, ContactStore::Result::Damaged},
        {"ends one byte short", bytes.size() - 1, ContactStore::Result::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes held(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.held));
        ContactList whole;
        ContactList streamed;
        AccountList accounts;
        AccountList streamedAccounts;
        GroupList groups;
        std::string why;
        std::string streamedWhy;
        // The whole read sees the cut bytes; the streamed one is told the full size.
        const auto wholeResult = ContactStore::ReadStore(held, whole, accounts, groups, &why);
        std::istringstream in(std::string(held.begin(), held.end()));
        EXPECT_EQ(
            ContactStore::ReadStore(in, bytes.size(), streamed, streamedAccounts, groups, &streamedWhy), c.result);
        EXPECT_EQ(wholeResult, c.result);
        // Writing both results out compares everything stored about them at once. In the cut cases
        // this requires the streamed read to keep exactly the contacts that the whole read keeps.
        EXPECT_EQ(
            ContactStore::WriteStore(streamedAccounts, {}, streamed), ContactStore::WriteStore(accounts, {}, whole));
        EXPECT_EQ(streamedWhy.empty(), c.result == ContactStore::Result::Ok);
        if (c.result == ContactStore::Result::Ok) {
            EXPECT_EQ(ContactStore::WriteStore(streamedAccounts, {}, streamed), bytes);
        }
    }
}

// The writer hands its bytes on in runs: the same bytes as one buffer, and a
// sink that refuses ends the write as failed.
TEST(ContactStore, WritingInRunsGivesTheSameBytesAndStopsAtARefusal)
{
    const ContactList book = test::MakeBook(1500, 0x100);
    const Bytes whole = ContactStore::WriteStore({}, {}, book);
    Bytes runs;
    int calls = 0;
    EXPECT_TRUE(ContactStore::WriteStore({}, {}, book, [&](std::span<const std::uint8_t> run) {
        EXPECT_LE(run.size(), 32u * 1024);
        // The span is only a view of the writer's bytes, so the sink copies each run before
        // returning.
        runs.insert(runs.end(), run.begin(), run.end());
        ++calls;
        return true;
    }));
    EXPECT_EQ(runs, whole);
    // More than two calls shows that the store really was split, without which the comparison
    // above would prove little.
    EXPECT_GT(calls, 2);

    int after = 0;
    // The sink refuses its very first run, so a writer that still flushed a remainder at the end
    // would raise the count to 2.
    EXPECT_FALSE(ContactStore::WriteStore({}, {}, book, [&](std::span<const std::uint8_t>) {
        ++after;
        return false;
    }));
    EXPECT_EQ(after, 1) << "nothing is handed on after a refusal";
}

TEST(ContactStore, ThousandContactsRoundTripToTheSameBytes)
{
    const ContactList book = test::MakeBook(1000, 0x5000);
    const Bytes bytes = ContactStore::WriteStore({}, {}, book);
    ContactList back;
    AccountList accounts;
    GroupList groups;
    ASSERT_EQ(read(bytes, back, accounts, groups), ContactStore::Result::Ok);
    // Equal sizes must be asserted before the loop, because `it` moves through `back` in step with
    // `book` and is not checked against the end.
    ASSERT_EQ(back.size(), book.size());
    auto it = back.begin();
    for (const auto& contact : book) {
        ASSERT_EQ(*it, contact);
        EXPECT_EQ(it->GetHandle(), contact.GetHandle());
        ++it;
    }
    // The second write also catches a difference in stored data that the contact's equality might
    // not look at.
    EXPECT_EQ(ContactStore::WriteStore({}, {}, back), bytes);
}
