// The message store byte for byte, read back, and the damaged stores; the
// contacts store read for names.
#include "modules/Postwise/store/MessageStore.h"
#include "compat/mfc/CArchive.h"
#include "compat/mfc/CMemFile.h"
#include "compat/win/HostClock.h"
#include "compat/win/Paths.h"
#include "datamodel/CSmText.h"
#include "modules/Postwise/store/ContactsReader.h"
#include "modules/Postwise/tests/PostwiseTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace postwise;
using namespace postwise::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds the message store to its exact bytes, then to its behaviour on disk, and reads a contacts
// store for names. A store built by hand from one sample entry is the yardstick: the writer must
// give those bytes, the reader must give the entry back, and the damaged stores are mostly copies
// of it with bytes changed or cut. The file tests save and load through MessageStoreFile in the
// Message folder and compare the store, its backup and what else lies there. Some tests set the
// time zone of the process and restore it, because stored times depend on it.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// Writes FF FE FF, a one-byte count of units and the units, low byte first: "Hi" becomes FF FE FF
// 02 48 00 69 00. The single count byte serves only texts below 255 units, which is enough for the
// sample.
void putText(Bytes& b, const std::u16string& t)
{
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, std::uint8_t(t.size())});
    for (char16_t c : t) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
    }
}

// The counterpart of sampleBytes: a value changed here has to be changed there too.
MessageEntry sampleEntry()
{
    MessageEntry e = MakeEntry(u"123", u"Hi", BaseTime());
    e.SetMemory(1);
    e.SetHandle(0x102);
    e.SetExtraAttributes(SMS_CLASS_1, 255, false);
    e.SetParamWord(2);
    e.SetServiceCenterNum(CGsmPhoneNo(u"+1"));
    // Clears whatever MakeEntry has set, so that the flags word is exactly 1.
    e.ClearFlags(0xFFFFFFFF);
    e.AddFlags(1);
    e.SetConversationId(7);
    e.SetListFlags(kNew);
    e.SetHandsetId(u"IM");
    return e;
}

// A header of 12 bytes and one record of 83, in the order the writer uses. Other tests reach into
// it by offsets counted from its start or its end, so a field added here moves them.
Bytes sampleBytes()
{
    Bytes b;
    put32(b, 0x05010103);
    put32(b, 1);
    put32(b, 0);
    b.push_back(1); // memory
    put32(b, 0x102); // handle
    b.push_back(1); // class
    put32(b, 255); // validity period
    put32(b, 2); // parameter word
    putText(b, u"+1");
    put32(b, std::uint32_t(BaseTime()));
    put32(b, 0); // store type: received
    put32(b, 1); // read
    put32(b, 7); // conversation
    put32(b, 1);
    putText(b, u"123");
    put32(b, kNew);
    putText(b, u"IM");
    put32(b, 1); // one content item
    b.push_back(0); // text
    put32(b, 0); // at 0
    put32(b, 3); // two characters and the zero
    b.insert(b.end(), {'H', 0, 'i', 0, 0, 0});
    return b;
}

// A file that cannot be opened gives an empty result, not a failure, so a caller that needs to
// tell the two apart asks for the file first.
Bytes fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST(MessageStoreBytes, OneMessageExactlyAndBack)
{
    MessageList list{sampleEntry()};
    const Bytes written = MessageStore::WriteStore(list);
    EXPECT_EQ(written, sampleBytes());

    MessageList back;
    ASSERT_EQ(MessageStore::ReadStore(written, back, nullptr), MessageStore::Result::Ok);
    ASSERT_EQ(back.size(), 1u);
    const MessageEntry& e = back.front();
    EXPECT_EQ(e.GetMemory(), 1);
    EXPECT_EQ(e.GetHandle(), 0x102u);
    EXPECT_EQ(e.GetParamWord(), 2u);
    EXPECT_EQ(e.GetTimeT(), BaseTime());
    EXPECT_EQ(e.GetStoreType(), MSG_STORE_INBOX);
    EXPECT_EQ(e.GetFlags(), 1u);
    EXPECT_EQ(e.GetConversationId(), 7u);
    EXPECT_EQ(e.FirstParty(), u"123");
    EXPECT_EQ(e.GetListFlags(), std::uint32_t(kNew));
    EXPECT_EQ(e.GetHandsetId(), u"IM");
    EXPECT_EQ(e.FullText(), u"Hi");
    // Written again it gives the same bytes.
    EXPECT_EQ(MessageStore::WriteStore(back), written);
}

TEST(MessageStoreBytes, LengthPrefixesAtTheirBoundaries)
{
    struct Case
    {
        std::size_t length;
        Bytes prefix;
    };
    // Up to 254 units the count is one byte. 255 and above put FF there and use 16 bits, so 255 is
    // FF, FF 00, and 0xFFFD is the last that fits. From 0xFFFE on, FF FF follows the first FF and
    // the count takes 32 bits.
    for (const Case& c : std::vector<Case>{{254, {0xFF, 0xFE, 0xFF, 0xFE}}, {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
             {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
             {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}}}) {
        MessageEntry e = sampleEntry();
        e.SetHandsetId(std::u16string(c.length, u'x'));
        const Bytes bytes = MessageStore::WriteStore(MessageList{e});
        // The handset identity follows the list flags, after the party "123".
        Bytes lead = sampleBytes();
        // Counted back from the end: "IM" with its prefix is 8 bytes, the item count 4, type 1,
        // position 4, length 4 and "Hi" with its zero 6, so the identity starts 27 bytes before
        // the end.
        const std::size_t at = lead.size() - (8 + 4 + 1 + 4 + 4 + 6);
        ASSERT_GE(bytes.size(), at + c.prefix.size());
        EXPECT_EQ(
            Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + c.prefix.size())), c.prefix)
            << c.length;
        MessageList back;
        ASSERT_EQ(MessageStore::ReadStore(bytes, back, nullptr), MessageStore::Result::Ok) << c.length;
        EXPECT_EQ(back.front().GetHandsetId().size(), c.length);
    }
}

TEST(MessageStoreBytes, RemovedEntriesAndEmptyParties)
{
    MessageEntry removed = MakeEntry(u"1", u"gone", BaseTime(1), MSG_STORE_INBOX, kRemoved);
    // The draft flag keeps a removed entry in the store; without it the entry is lost on the round
    // trip, so two of the three come back.
    MessageEntry draftRemoved = MakeEntry(u"2", u"kept", BaseTime(2), MSG_STORE_INBOX, kRemoved | kDraft);
    MessageEntry noParty = MakeEntry(u"", u"none", BaseTime(3));
    // An empty list in place of the party MakeEntry made: zero parties must survive the round
    // trip.
    noParty.SetPartyPhones(CxTypedPtrList<CGsmPhoneNo*>());
    MessageList back;
    ASSERT_EQ(MessageStore::ReadStore(MessageStore::WriteStore({removed, draftRemoved, noParty}), back, nullptr),
        MessageStore::Result::Ok);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.front().FullText(), u"kept");
    EXPECT_EQ(back.back().GetPartyPhones().GetCount(), 0);
}

TEST(MessageStoreBytes, DamagedStoresEndWithAClearOutcome)
{
    const Bytes good = sampleBytes();
    // Copies the good store and writes a 32-bit value over it, low byte first, at an offset that
    // must leave four bytes before the end.
    auto with = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return b;
    };
    // The header's 12 bytes, then memory, handle, class, validity, parameter, "+1" with its prefix
    // (8), time, store type, flags and conversation: 50 in all.
    const std::size_t partyCountAt = 12 + 1 + 4 + 1 + 4 + 4 + 8 + 4 + 4 + 4 + 4;
    struct Case
    {
        const char* name;
        Bytes bytes;
        MessageStore::Result result;
        std::size_t kept;
    };
    // The list goes in with 9 entries. A store refused at its header leaves them alone; once the
    // header is accepted the list holds the records read whole, so a false count keeps the one
    // good record and a broken first record keeps none.
    std::vector<Case> cases = {
        {"another version", with(0, 0x05010102), MessageStore::Result::OtherVersion, 9},
        {"a count far above the records", with(4, 0x7FFFFFFF), MessageStore::Result::Damaged, 1},
        {"a party count far above the bytes", with(partyCountAt, 0xFFFFFFF0), MessageStore::Result::Damaged, 0},
        {"a content type above 5", good, MessageStore::Result::Damaged, 0},
        {"empty", {}, MessageStore::Result::Damaged, 9},
    };
    // The type byte of the only content item is followed by position, length and 6 text bytes, 14
    // in all, which puts it 15 from the end.
    cases[3].bytes[good.size() - 15] = 9;
    // Cuts at 1, 8, 15 and so on up to 92 of 95 bytes. The first two fall inside the 12-byte
    // header and leave the 9 entries; the later ones leave an empty list.
    for (std::size_t cut = 1; cut < good.size(); cut += 7)
        cases.push_back({"cut short", Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut)),
            MessageStore::Result::Damaged, cut < 12 ? 9u : 0u});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageList list(9);
        std::string why;
        EXPECT_EQ(MessageStore::ReadStore(c.bytes, list, &why), c.result);
        EXPECT_EQ(list.size(), c.kept);
        if (c.result != MessageStore::Result::Ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(MessageStoreFiles, DamagedOrForeignStoreIsMovedAsideNeverSavedOver)
{
    // Three bytes are too few for a header; the second store has a whole header with the version
    // word 0x04010103 instead of 0x05010103.
    for (const Bytes& bad : {Bytes{1, 2, 3}, Bytes{3, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0}}) {
        const fs::path folder = compat::dataFolder() / "Message";
        fs::remove_all(folder);
        MessageStoreFile file(folder);
        writeFile(file.storePath(), bad);
        MessageList list;
        const auto outcome = file.Load(list);
        ASSERT_EQ(outcome.kind, MessageStoreFile::LoadKind::MovedAside);
        EXPECT_EQ(fileBytes(outcome.movedTo), bad);
        EXPECT_FALSE(outcome.why.empty());
        ASSERT_TRUE(file.Save(MessageList{sampleEntry()}, nullptr));
        EXPECT_EQ(fileBytes(file.storePath()), sampleBytes());
        EXPECT_EQ(fileBytes(outcome.movedTo), bad);
    }
}

// The time word is the calendar conversion's number in every zone, across its
// changes of offset (the gap, the hour met twice, half-hour changes) and for
// fields out of their ranges.
TEST(MessageStoreBytes, TimeWordIsTheCalendarConversionInEveryZone)
{
    // Memory, handle, class, validity and parameter, then "+1" with its prefix.
    constexpr std::size_t kTimeAt = 12 + 1 + 4 + 1 + 4 + 4 + 4 + 2 * 2;
    // Puts the four bytes at offset 34 together, low byte first; the offset holds only while the
    // service center number is "+1".
    auto timeWord = [](const Bytes& b) {
        return std::uint32_t(b[kTimeAt]) | std::uint32_t(b[kTimeAt + 1]) << 8 | std::uint32_t(b[kTimeAt + 2]) << 16
            | std::uint32_t(b[kTimeAt + 3]) << 24;
    };
    const Bytes sample = sampleBytes();
    ASSERT_EQ(timeWord(sample), DWORD(BaseTime()));

    const char* saved = std::getenv("TZ");
    // Copied because setenv may overwrite the string getenv points to; saved itself is later
    // tested only for null, to tell an unset variable from an empty one.
    const std::string before = saved ? saved : "";
    // Rules with a summer hour, with changes of half an hour, without any change, and with changes
    // given as negative hours, which fall on the day before.
    std::vector<std::string> zones = {"UTC0", "GMT0BST,M3.5.0/1,M10.5.0", "EST5EDT,M3.2.0,M11.1.0",
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "IST-5:30", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1"};
    // A zone counting leap seconds, where local fields are not UTC's plus the
    // offset; only where the system has one.
    if (fs::exists("/usr/share/zoneinfo/right/Europe/London"))
        zones.push_back(":right/Europe/London");
    // The months in which those rules change their offset, stepped by 17 minutes: 85 times a day,
    // 10200 in all.
    std::vector<ME_CAL_DATE> times;
    for (int month : {3, 4, 10, 11})
        for (int day = 1; day <= 30; ++day)
            for (int minute = 0; minute < 24 * 60; minute += 17)
                times.emplace_back(2024, month, day, minute / 60, minute % 60, (minute * 7) % 60);
    // 2106-02-07 06:28:15 UTC is 4294967295, the last second 32 bits hold, and the row after it
    // lies beyond; both sides of the comparison are 32 bits wide.
    const ME_CAL_DATE odd[] = {{2024, 13, 1, 0, 0, 0}, {2024, 2, 30, 12, 0, 0}, {2023, 2, 29, 12, 0, 0},
        {2024, 2, 29, 12, 0, 0}, {2024, 5, 0, 0, 0, 0}, {2024, 5, 6, 24, 0, 0}, {2024, 5, 6, 7, 60, 0},
        {2024, 5, 6, 7, 8, -1}, {1969, 12, 31, 23, 59, 59}, {1970, 1, 1, 0, 0, 0}, {1971, 1, 1, 0, 0, 0},
        {2105, 12, 31, 23, 59, 59}, {2106, 2, 7, 6, 28, 15}, {2106, 3, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    times.insert(times.end(), std::begin(odd), std::end(odd));
    // A time of 1971, when that zone counted no leap second yet, then later ones.
    times.emplace_back(1971, 6, 1, 12, 0, 0);
    times.emplace_back(2024, 6, 1, 12, 0, 0);
    times.emplace_back(2024, 6, 1, 12, 30, 5);
    for (const std::string& zone : zones) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
        int wrong = 0;
        // Counts each mismatch but prints only the first five of a zone, so that one wrong rule
        // does not flood the output.
        auto check = [&](const ME_CAL_DATE& t, std::uint32_t word) {
            if (word != DWORD(t.ToTimeT()) && ++wrong <= 5)
                ADD_FAILURE() << t.m_nYear << "-" << t.m_nMonth << "-" << t.m_nDay << " " << t.m_nHour << ":"
                              << t.m_nMinute << ":" << t.m_nSecond << " stored as " << word << ", not "
                              << DWORD(t.ToTimeT());
        };
        MessageList all;
        for (const ME_CAL_DATE& t : times) {
            MessageEntry e = sampleEntry();
            e.SetTime(t);
            check(t, timeWord(MessageStore::WriteStore(MessageList{e})));
            all.push_back(e);
        }
        // All in one store, each time converted after the one before it:
        // the same words, but for the hour met twice, which follows the
        // time before it.
        const Bytes store = MessageStore::WriteStore(all);
        // Only the time differs between the entries, so every record has the sample's 83 bytes and
        // can be found by its index.
        ASSERT_EQ(store.size(), 12 + all.size() * (sample.size() - 12));
        std::size_t at = 0;
        for (const ME_CAL_DATE& t : times) {
            Bytes record(store.begin() + std::ptrdiff_t(12 + at * (sample.size() - 12)),
                store.begin() + std::ptrdiff_t(12 + (at + 1) * (sample.size() - 12)));
            // The sample's header goes in front so that timeWord finds the time at its usual
            // offset.
            record.insert(record.begin(), sample.begin(), sample.begin() + 12);
            ++at;
            const std::uint32_t word = timeWord(record);
            if (compat::localFieldsMeanTwo(std::int32_t(word)))
                continue;
            check(t, word);
        }
        EXPECT_EQ(wrong, 0);
    }
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// After every save the backup holds what the store held before it, read and
// written again: over saves of one session, another session, a store
// changed by someone else, and records that do not read back to their own
// bytes (a content holding an empty text, which a read drops).
TEST(MessageStoreFiles, BackupIsThePreviousStoreReadAndWrittenAgain)
{
    // The test runs in a zone of fixed rules, so that 27 October 2024 from 1 to 2 is the hour met
    // twice whatever machine runs it.
    const char* saved = std::getenv("TZ");
    const std::string zoneBefore = saved ? saved : "";
    ::setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
    ::tzset();

    // The fields come from i alone, so the same number gives the same entry: 11 has the number
    // 07700901, the text "text lllll" and, as 11 % 9 is 2, a time out of range. Where both time
    // rules apply, as for 29, the later one wins.
    auto entry = [](int i) {
        MessageEntry e = MakeEntry(u"0770090" + std::u16string(1, char16_t(u'0' + i % 10)),
            u"text " + std::u16string(std::size_t(1 + i % 7), char16_t(u'a' + i % 26)), BaseTime(i * 3571),
            i % 3 == 0 ? MSG_STORE_SENT : MSG_STORE_INBOX, i % 5 == 0 ? kNew : 0);
        e.SetHandle(DWORD(i));
        e.SetConversationId(DWORD(i % 4));
        if (i % 4 == 1)
            e.SetTime(ME_CAL_DATE(2024, 10, 27, 1, i % 60, 0)); // the hour met twice
        if (i % 9 == 2)
            e.SetTime(ME_CAL_DATE(2024, 13, 40, 25, 0, 0)); // out of range
        return e;
    };
    auto withEmptyText = [&](int i) {
        MessageEntry e = entry(i);
        static_cast<CSmText*>(e.GetContent().GetItem(0))->SetData(u"");
        return e;
    };
    MessageList first;
    for (int i = 0; i < 40; ++i)
        first.push_back(entry(i));
    MessageList more = first;
    for (int i = 40; i < 45; ++i)
        more.push_back(entry(i));
    // 45 entries less the one at index 10, and the last of the rest moved to the front: 44 in
    // another order.
    MessageList reordered = more;
    reordered.erase(std::next(reordered.begin(), 10));
    reordered.splice(reordered.begin(), reordered, std::prev(reordered.end()));
    MessageList unstable = more;
    unstable.push_back(withEmptyText(50));
    unstable.insert(std::next(unstable.begin(), 3), withEmptyText(51));
    auto readBack = [](const Bytes& bytes) {
        MessageList list;
        EXPECT_EQ(MessageStore::ReadStore(bytes, list, nullptr), MessageStore::Result::Ok);
        return MessageStore::WriteStore(list);
    };
    // If these records came back to their own bytes, the steps that use them would prove nothing.
    ASSERT_NE(readBack(MessageStore::WriteStore(unstable)), MessageStore::WriteStore(unstable));
    // Without the hour met twice: a store of these is its own backup.
    MessageList plain;
    for (int i = 0; i < 40; ++i)
        if (i % 4 != 1)
            plain.push_back(entry(i));
    // Three records, the middle one not stable, and four bytes past the last record, which a read
    // ignores.
    Bytes foreign = MessageStore::WriteStore(MessageList{entry(7), withEmptyText(8), entry(9)});
    foreign.insert(foreign.end(), {9, 9, 9, 9});
    // The plain store changed in place to the same size: a text cut by a zero
    // unit, which a read ends there, so it does not read back to itself.
    Bytes cutPlain = MessageStore::WriteStore(plain);
    const Bytes textUnits = {'t', 0, 'e', 0, 'x', 0, 't', 0, ' ', 0};
    const auto cut = std::search(cutPlain.begin() + 12, cutPlain.end(), textUnits.begin(), textUnits.end());
    ASSERT_NE(cut, cutPlain.end());
    // Zeroes the low byte of the "e", whose high byte is 0 already, so the text ends after "t"
    // while the file keeps its size.
    cut[2] = 0;
    ASSERT_NE(readBack(cutPlain), cutPlain);

    const fs::path folder = compat::dataFolder() / "Message";
    // From here on kNew means the session kind and hides the list flag of that name, which the
    // entry lambda above still uses.
    enum Session { kSame, kNew, kNewLoaded }; // kNewLoaded: loaded first, as the module does
    struct Step
    {
        const char* what;
        const MessageList* list;
        Session session;
        const Bytes* storeBefore; // written over the store first (after the load)
    };
    // The order matters: each step starts from the store and backup the one before it left, and
    // from the same file object unless a new session is asked for.
    const Step steps[] = {
        {"first save", &first, kSame, nullptr},
        {"more messages", &more, kSame, nullptr},
        {"the same again", &more, kSame, nullptr},
        {"one removed, one moved", &reordered, kSame, nullptr},
        {"store changed by another", &more, kSame, &foreign},
        {"records that read back otherwise", &unstable, kSame, nullptr},
        {"the same again", &unstable, kSame, nullptr},
        {"back to plain records", &more, kSame, nullptr},
        {"the same again", &more, kSame, nullptr},
        {"a new session", &first, kNew, nullptr},
        {"the same again", &first, kSame, nullptr},
        {"a loaded session over the hour met twice", &plain, kNewLoaded, nullptr},
        {"a loaded session over plain records", &plain, kNewLoaded, nullptr},
        {"the same session, more messages", &more, kSame, nullptr},
        {"records that read back otherwise", &unstable, kSame, nullptr},
        {"a loaded session over those", &plain, kNewLoaded, nullptr},
        {"the store changed in place to the same size", &plain, kSame, &cutPlain},
        {"the same again", &plain, kSame, nullptr},
        {"a loaded session, the store changed in place to the same size after the load", &plain, kNewLoaded, &cutPlain},
        {"a loaded session, the store changed by another after the load", &plain, kNewLoaded, &foreign},
        {"a loaded session over plain records again", &more, kNewLoaded, nullptr},
    };
    auto file = std::make_unique<MessageStoreFile>(folder);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.session != kSame)
            file = std::make_unique<MessageStoreFile>(folder);
        if (step.session == kNewLoaded) {
            MessageList loaded;
            ASSERT_EQ(file->Load(loaded).kind, MessageStoreFile::LoadKind::Loaded);
        }
        // Written after the load, so that what the session knows of the store is out of date and
        // only a look at the file itself shows the change.
        if (step.storeBefore)
            writeFile(file->storePath(), *step.storeBefore);
        // With a store in place the backup must be that store read back; with none, the backup
        // must stay as it was.
        const bool had = fs::exists(file->storePath());
        const Bytes before = had ? fileBytes(file->storePath()) : Bytes();
        const Bytes backupBefore = fs::exists(file->backupPath()) ? fileBytes(file->backupPath()) : Bytes();
        std::string why;
        ASSERT_TRUE(file->Save(*step.list, &why)) << why;
        EXPECT_EQ(fileBytes(file->storePath()), MessageStore::WriteStore(*step.list));
        if (had)
            EXPECT_EQ(fileBytes(file->backupPath()), readBack(before));
        else
            EXPECT_EQ(fs::exists(file->backupPath()) ? fileBytes(file->backupPath()) : Bytes(), backupBefore);
    }
    // Only the store and its backup are left.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 2);

    if (saved)
        ::setenv("TZ", zoneBefore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The store on disk is checked against the one last written as it is read a
// block at a time: over several blocks and a record longer than one it is
// known unchanged (the store itself becomes the backup), and a change in
// place far into it is seen.
TEST(MessageStoreFiles, AStoreOfManyBlocksIsCheckedWhole)
{
    const char* saved = std::getenv("TZ");
    const std::string zoneBefore = saved ? saved : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();

    MessageStoreFile file(compat::dataFolder() / "Message");
    fs::remove_all(file.folder());
    MessageList list;
    for (int i = 0; i < 1500; ++i)
        list.push_back(MakeEntry(u"07700900" + std::u16string(1, char16_t(u'0' + i % 10)),
            u"message number " + std::u16string(std::size_t(20 + i % 50), char16_t(u'a' + i % 26)), BaseTime(i * 61)));
    // A text of 40000 units takes 80000 bytes, more than the 65536 the sizes below are counted in.
    list.insert(std::next(list.begin(), 700), MakeEntry(u"1", std::u16string(40000, u'x'), BaseTime(5)));
    // The inode tells a file moved or linked under another name from a copy with equal bytes; 0
    // stands for a missing file.
    auto inode = [](const fs::path& path) {
        struct stat st
        { };
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto readBack = [](const Bytes& bytes) {
        MessageList read;
        EXPECT_EQ(MessageStore::ReadStore(bytes, read, nullptr), MessageStore::Result::Ok);
        return MessageStore::WriteStore(read);
    };

    ASSERT_TRUE(file.Save(list, nullptr));
    const Bytes written = fileBytes(file.storePath());
    ASSERT_GT(written.size(), std::size_t(4) << 16);
    const auto before = inode(file.storePath());
    ASSERT_TRUE(file.Save(list, nullptr));
    // The same inode: the second save turned the old store itself into the backup and did not
    // write its bytes again.
    EXPECT_EQ(inode(file.backupPath()), before);
    EXPECT_EQ(fileBytes(file.backupPath()), written);

    // A text near the end cut by a zero unit: the same size, but it reads
    // back shorter, so the backup must be the store read and written again.
    Bytes cut = fileBytes(file.storePath());
    const Bytes textUnits = {'m', 0, 'e', 0, 's', 0, 's', 0};
    const auto last = std::find_end(cut.begin(), cut.end(), textUnits.begin(), textUnits.end());
    ASSERT_NE(last, cut.end());
    // The change lies in the last 65536 bytes, so a check that stopped early would miss it.
    ASSERT_GT(std::size_t(last - cut.begin()), cut.size() - (std::size_t(1) << 16));
    last[2] = 0;
    writeFile(file.storePath(), cut);
    ASSERT_NE(readBack(cut), cut);
    // Saves through the same object that wrote the unchanged store; the file now on disk has the
    // same size and must not be taken for that one.
    ASSERT_TRUE(file.Save(list, nullptr));
    EXPECT_EQ(fileBytes(file.backupPath()), readBack(cut));
    EXPECT_EQ(fileBytes(file.storePath()), written);

    if (saved)
        ::setenv("TZ", zoneBefore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(MessageStoreFiles, SaveKeepsThePreviousStoreAsBackup)
{
    MessageStoreFile file(compat::dataFolder() / "Message");
    MessageList list{sampleEntry()};
    ASSERT_TRUE(file.Save(list, nullptr));
    const Bytes first = fileBytes(file.storePath());
    list.push_back(MakeEntry(u"9", u"second", BaseTime(9)));
    ASSERT_TRUE(file.Save(list, nullptr));
    EXPECT_EQ(fileBytes(file.backupPath()), first);
    MessageList back;
    EXPECT_EQ(file.Load(back).kind, MessageStoreFile::LoadKind::Loaded);
    EXPECT_EQ(back.size(), 2u);
    // No temporary file is left beside the store.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.folder()))
        ++files;
    EXPECT_EQ(files, 2);
}

TEST(MessageStoreFiles, BytesPastTheLastRecordAreNeitherReadNorKept)
{
    MessageStoreFile file(compat::dataFolder() / "Message");
    fs::remove_all(file.folder());
    Bytes planted = sampleBytes();
    // 4 MiB of filler behind the record while the count stays 1: the store is still good and
    // loads.
    planted.resize(planted.size() + (4u << 20), 0xA5);
    writeFile(file.storePath(), planted);

    MessageList list;
    ASSERT_EQ(file.Load(list).kind, MessageStoreFile::LoadKind::Loaded);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().FullText(), u"Hi");
    list.push_back(MakeEntry(u"9", u"second", BaseTime(9)));
    ASSERT_TRUE(file.Save(list, nullptr));
    // The backup is the store's records, without what trailed them.
    EXPECT_EQ(fileBytes(file.backupPath()), sampleBytes());
}

TEST(MessageStoreFiles, ASaveCutShortLeavesNothingTheNextLoadKeeps)
{
    MessageStoreFile file(compat::dataFolder() / "Message");
    fs::remove_all(file.folder());
    ASSERT_TRUE(file.Save(MessageList{sampleEntry()}, nullptr));
    // What a save killed between its write and its rename leaves beside the
    // store and its backup: a process id that no longer runs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running exit handlers or flushing the buffers copied from the
    // parent.
    if (child == 0)
        _exit(0);
    // Waiting for the child removes it from the process table; until then its id would still count
    // as in use.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const fs::path left[]
        = {file.folder() / (".MessageU.mgf." + dead + ".0.new"), file.folder() / (".BackupU.mgf." + dead + ".1.new")};
    for (const fs::path& path : left)
        writeFile(path, Bytes(100, 7));

    MessageList list;
    ASSERT_EQ(file.Load(list).kind, MessageStoreFile::LoadKind::Loaded);
    EXPECT_EQ(list.size(), 1u);
    for (const fs::path& path : left)
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(fileBytes(file.storePath()), sampleBytes());
}

TEST(ContactsStoreRead, NamesGroupsAndDeletedContacts)
{
    CMemFile memory;
    {
        CArchive ar(&memory, CArchive::store);
        ar << DWORD(0x0603010B) << int(1) << u"acc" << u"Phone" << u"local";
        // A group is its handle, its account's handle and its name, as the
        // contacts module writes it.
        ar << int(1) << u"g1" << u"acc" << u"Friends";
        ar << int(2);
        // The flag word 32 is what makes the second contact a deleted one, so one of the two comes
        // back.
        for (const auto& [name, flag] : {std::pair{u"Ada", DWORD(0)}, std::pair{u"Gone", DWORD(32)}}) {
            ar << name << DWORD(0) << DWORD(0) << DWORD(5) << flag << DWORD(2);
            ar << DWORD(0x0B03) << u"Mobile" << u"+447700900001" << DWORD(0) << DWORD(0x100);
            ar << DWORD(0x0701) << u"" << name << DWORD(0) << DWORD(0);
        }
        // Closing flushes what the archive still buffers; the bytes are read from memory
        // afterwards.
        ar.Close();
    }
    ContactList contacts;
    GroupList groups;
    ASSERT_TRUE(ReadContactsBytes(memory.Bytes(), contacts, groups));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(std::u16string(contacts.front().GetName()), u"Ada");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::u16string(groups.front().GetName()), u"Friends");
    EXPECT_EQ(groups.front().GetAccountHandle(), CxString(u"acc"));

    Bytes other = memory.Bytes();
    // Changes the low byte of the version from 0B to 0A. The store is refused and the contact read
    // before is cleared from the list.
    other[0] = 0x0A;
    EXPECT_FALSE(ReadContactsBytes(other, contacts, groups));
    EXPECT_TRUE(contacts.empty());
    // Three bytes short, the store ends inside the last item of the deleted contact: the read
    // fails, yet the contact read whole before it stays in the list.
    const Bytes cut(memory.Bytes().begin(), memory.Bytes().end() - 3);
    EXPECT_FALSE(ReadContactsBytes(cut, contacts, groups));
    EXPECT_EQ(contacts.size(), 1u);
}
