/*
 * Checks the four merges of a backup file's records with a phone's: contacts, messages, events and
 * bookmarks. Each table row holds the file's records, the phone's records and the expected outcome
 * as a short text; expectMerges runs the merge on the row and compares its described result with
 * that text. The builders give fixed values to what their arguments leave out, so the records of a
 * row differ just where the row needs it. A phone record is used up by the file record it matches,
 * which is why duplicates have rows of their own.
 */
#include "backup/merge/MergeRules.h"

#include "datamodel/Checksums.h"

#include <gtest/gtest.h>

#include <string>

using namespace safekeep;

namespace {

// One row of a merge table: the records of the backup file and of the
// phone, and what the merge gives, as the table's describe writes it.
template<class Record, class Description = std::u16string>
struct MergeCase
{
    const char* what;
    std::vector<Record> file;
    std::vector<Record> phone;
    Description expected;
};

// The merge is called with the file's records first and the phone's second. Its result is turned
// into text so that a failing row prints both sides readably, and EXPECT lets the remaining rows
// run.
template<class Cases, class Merge, class Describe>
void expectMerges(const Cases& cases, Merge merge, Describe describe)
{
    for (const auto& c : cases)
        EXPECT_EQ(describe(merge(c.file, c.phone)), c.expected) << c.what;
}

// The handles of the records in order, a digit each.
template<class Record>
std::u16string handles(const std::vector<Record>& queue)
{
    // One character a record keeps the rows short, so the handles used here have to stay within 0
    // to 9: handles 1 and 2 give "12".
    std::u16string out;
    for (const Record& r : queue)
        out += char16_t(u'0' + r.GetHandle());
    return out;
}

CPersonalInfo contact(const char16_t* name, DWORD handle, const char16_t* phone = u"123")
{
    CPersonalInfo c;
    c.SetName(name);
    c.SetHandle(handle);
    c.SetMemory(1);
    c.AddPhone(0x0B03, phone, u"", nullptr, 0, 0);
    // Refreshed last, over the finished name and number. It is what lets file handle 7 meet phone
    // handle 2 when both contacts are A with the number 123.
    c.UpdateCheckSumHandle();
    return c;
}

// Works on a copy, so the contact passed in keeps no note. The result still matches by checksum
// handle but counts as changed: file handle 7 with a note against phone handle 2 gives "A:9:2! ".
CPersonalInfo withNote(CPersonalInfo c, const char16_t* note)
{
    c.Add(0x0701, note, u"", 0, 0);
    c.UpdateCheckSumHandle();
    return c;
}

std::u16string describe(const std::vector<ContactWrite>& queue)
{
    std::u16string out;
    // Action and handle are one digit each: A to be added under handle 1 reads "A:8:1 ", and A to
    // be updated there reads "A:9:1! ", the mark standing for flag 65.
    for (const ContactWrite& w : queue)
        out += std::u16string(w.contact.GetName()) + u":" + char16_t(u'0' + w.action) + u":"
            + std::u16string(1, char16_t(u'0' + w.contact.GetHandle())) + (w.contact.GetFlag() == 65 ? u"!" : u"")
            + u" ";
    return out;
}

} // namespace

TEST(SafekeepMerge, ContactRules)
{
    // The queue as name:action:handle, "!" for the updated flag.
    const MergeCase<CPersonalInfo> cases[] = {
        {"same handle, same content", {contact(u"A", 1)}, {contact(u"A", 1)}, u""},
        {"same handle, other content: updated with the flag", {contact(u"A", 1)}, {withNote(contact(u"A", 1), u"x")},
            u"A:9:1! "},
        {"checksum handle matches: takes the phone's handle, nothing else differs", {contact(u"A", 7)},
            {contact(u"A", 2)}, u""},
        {"checksum handle matches, a note differs: updated under the phone's handle",
            {withNote(contact(u"A", 7), u"n")}, {contact(u"A", 2)}, u"A:9:2! "},
        {"two identical in the file, one on the phone: the second is added", {contact(u"A", 1), contact(u"A", 1)},
            {contact(u"A", 1)}, u"A:8:1 "},
        {"an empty phone: everything added", {contact(u"A", 1), contact(u"B", 2)}, {}, u"A:8:1 B:8:2 "},
        {"empty phone contacts are left out", {contact(u"A", 1)}, {CPersonalInfo()}, u"A:8:1 "},
        {"a phone contact matches only once, by handle first", {contact(u"A", 3), contact(u"B", 1)},
            {contact(u"B", 1), contact(u"A", 2)}, u""},
        {"no file contacts", {}, {contact(u"A", 1)}, u""},
    };
    // In the row with the file's A as 3 and B as 1, B meets the phone's B by handle and A finds
    // the phone's A by checksum, so the queue stays empty.
    expectMerges(cases, mergeContacts, describe);
}

namespace {

CSmContext message(DWORD handle, const char16_t* text, int hour = 10)
{
    // Sender, date and store are the same in each message, so two of them differ by handle, text
    // or hour alone.
    CSmContext m(1, handle);
    m.ConstructContent(nullptr, text);
    m.SetPartyPhones(CxString(u"5"), u",");
    m.SetTime(ME_CAL_DATE(2026, 1, 2, hour, 0, 0));
    m.SetStoreType(MSG_STORE_INBOX);
    return m;
}

} // namespace

TEST(SafekeepMerge, MessageRules)
{
    // The handles of the messages saved.
    const MergeCase<CSmContext> cases[] = {
        {"same handle and content", {message(1, u"a")}, {message(1, u"a")}, u""},
        {"same content under another handle", {message(1, u"a")}, {message(2, u"a")}, u""},
        {"same handle, other text: saved beside it", {message(1, u"a")}, {message(1, u"b")}, u"1"},
        {"same text at another time: saved", {message(1, u"a", 10)}, {message(1, u"a", 11)}, u"1"},
        {"duplicates in the file: one matches", {message(1, u"a"), message(2, u"a")}, {message(3, u"a")}, u"2"},
        {"the same-handle match is preferred", {message(2, u"a"), message(1, u"a")},
            {message(1, u"a"), message(2, u"a")}, u""},
        {"an empty phone", {message(1, u"a"), message(2, u"b")}, {}, u"12"},
    };
    // A message is either saved or skipped, with no update: one handle with text a in the file and
    // b on the phone gives "1".
    expectMerges(cases, mergeMessages, handles<CSmContext>);
}

namespace {

CCalendarInfo event(DWORD handle, const char16_t* title, int hour = 9)
{
    CCalendarInfo e;
    e.m_dwState = 1;
    e.SetHandle(handle);
    e.m_Start = ME_CAL_DATE(2026, 3, 1, hour, 0, 0);
    // Copies at most ten characters, plenty for the one-letter titles of the table.
    std::u16string(title).copy(e.m_szSubject, 10);
    return e;
}

// The phone's event keeps its recurrence rule; a backup file carries none.
CCalendarInfo withRule(CCalendarInfo e)
{
    e.m_sRecurRule = u"FREQ=MONTHLY;BYDAY=2TH";
    return e;
}

} // namespace

TEST(SafekeepMerge, EventRules)
{
    // The handles of the events added.
    const MergeCase<CCalendarInfo> cases[] = {
        {"same handle and content", {event(1, u"a")}, {event(1, u"a")}, u""},
        {"same handle, changed time: added as new", {event(1, u"a", 9)}, {event(1, u"a", 10)}, u"1"},
        {"same content under another handle", {event(1, u"a")}, {event(2, u"a")}, u""},
        {"handle matches other content, content matches another event", {event(1, u"a")},
            {event(1, u"b"), event(2, u"a")}, u""},
        {"duplicates in the file: the second is added", {event(1, u"a"), event(1, u"a")}, {event(1, u"a")}, u"1"},
        {"an empty phone", {event(1, u"a"), event(2, u"b")}, {}, u"12"},
        {"empty phone events are left out", {event(1, u"a")}, {CCalendarInfo()}, u"1"},
        {"the phone's recurrence rule is not compared", {event(1, u"a")}, {withRule(event(1, u"a"))}, u""},
        {"nor under another handle", {event(1, u"a")}, {withRule(event(2, u"a"))}, u""},
    };
    // A matching handle does not settle an event: file event 1 titled a passes over the phone's 1
    // titled b and matches the phone's 2 titled a, so nothing is added.
    expectMerges(cases, mergeEvents, handles<CCalendarInfo>);
}

namespace {

BookmarkRecord bookmark(const char* url, const char* title, std::uint32_t number = 1)
{
    return {number, url, title, {}};
}

std::string urls(const std::vector<BookmarkRecord>& records)
{
    std::string out;
    for (const BookmarkRecord& r : records)
        out += r.first + " ";
    return out;
}

} // namespace

TEST(SafekeepMerge, BookmarkRules)
{
    // The addresses of the bookmarks the phone misses.
    const MergeCase<BookmarkRecord, std::string> cases[] = {
        {"all on the phone", {bookmark("a", "A"), bookmark("b", "B")}, {bookmark("b", "B"), bookmark("a", "A")}, ""},
        {"an empty phone", {bookmark("a", "A"), bookmark("b", "B")}, {}, "a b "},
        {"the phone's own are no concern", {bookmark("a", "A")}, {bookmark("z", "Z"), bookmark("a", "A")}, ""},
        {"another title is another bookmark", {bookmark("a", "A")}, {bookmark("a", "Other")}, "a "},
        {"the number does not count", {bookmark("a", "A", 1)}, {bookmark("a", "A", 7)}, ""},
        {"duplicates in the file: one matches", {bookmark("a", "A"), bookmark("a", "A")}, {bookmark("a", "A")}, "a "},
    };
    // Address and title together decide a match. The same address with the title Other on the
    // phone still leaves "a " to be added, while numbers 1 and 7 make no difference.
    expectMerges(cases, missingBookmarks, urls);
}
