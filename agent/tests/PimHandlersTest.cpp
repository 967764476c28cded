// The calendar, message and bookmark families on an image: damaged writes
// change nothing, list positions pass over deleted rows, and the sample's
// tables are as the demo shows them.
#include "agent/BookmarkFile.h"
#include "agent/BookmarksHandler.h"
#include "agent/CalendarHandler.h"
#include "agent/MessagesHandler.h"
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "agent/SampleData.h"
#include "agent/Wire.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using namespace agent;

namespace {

// Gives a test an image filled with a sample phone of two contacts and passes requests straight to
// the command handlers, with no socket between. VERDIGO_ROOT has to be new for each test:
// makeSamplePhone refuses an image that already holds contacts, so a second SetUp on the same
// folder would fail.
class PimHandlers : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_image = PhoneImage::open(fs::path(std::getenv("VERDIGO_ROOT")) / "image", error);
        ASSERT_TRUE(m_image) << error;
        ASSERT_TRUE(makeSamplePhone(*m_image, 2, error)) << error;
    }

    // Handles one request as if it had arrived whole. Only the command and the payload are set.
    // List positions live on between calls, so tests that read a list must use the same handler
    // object throughout.
    Reply run(CommandFamily& family, std::uint16_t command, Bytes payload = {})
    {
        Request request;
        request.command = command;
        request.payload = std::move(payload);
        return family.handle(request, *m_image);
    }

    // Asks the table itself and not a handler, so a check does not rest on the code it is
    // checking. The table name is joined into the SQL because a name cannot be bound; the callers
    // pass fixed names. A failed query gives -1, which COUNT cannot return.
    std::int64_t count(const char* table)
    {
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
        Sql q(m_image->database(), sql.c_str());
        return q.step() == SQLITE_ROW ? q.integer(0) : -1;
    }

    std::unique_ptr<PhoneImage> m_image;
};

// The count is written as given and not taken from the elements, so a test can make the two
// disagree: event(2, {subject}) announces two elements and carries one.
Bytes event(std::uint16_t count, const std::vector<Bytes>& elements)
{
    Writer w;
    w.u16(count);
    for (const auto& e : elements)
        w.bytes(e);
    return w.take();
}

Bytes element(std::uint16_t type, Bytes value)
{
    Writer w;
    w.tlv(type, value);
    return w.take();
}

} // namespace

TEST_F(PimHandlers, DamagedWritesChangeNothing)
{
    CalendarHandler calendar;
    MessagesHandler messages;
    // Taken once before the cases. As no case may add or remove a row, the same two numbers hold
    // for the whole loop.
    const auto events = count("events");
    const auto stored = count("messages");
    const Bytes subject = element(521, {'h', 'i'});
    Bytes record;
    {
        Writer w;
        w.u32(0);
        w.u16(1);
        w.u16(0);
        w.u32(0);
        w.u32(100);
        w.u32(0);
        w.u64(0);
        w.text("+1");
        w.text("body");
        record = w.take();
    }
    // The box is the u16 behind the leading u32, high byte first, so its low byte is at index 5.
    // The record itself is whole with box 1; only the copy is changed, which leaves the box as the
    // one thing to refuse.
    auto withBox = [&](std::uint16_t box) {
        Bytes r = record;
        r[5] = static_cast<std::uint8_t>(box);
        return r;
    };
    struct Case
    {
        const char* name;
        CommandFamily* family;
        std::uint16_t command;
        Bytes payload;
        std::uint8_t status;
    };
    // An add (217) starts with the element count, while a change (218) and a delete (219) start
    // with a 4-byte handle. So {0, 0} sent to 218 ends inside the handle and is malformed, but {0,
    // 0, 0x7F, 0} sent to 219 is whole and merely names an event that does not exist.
    const Case cases[] = {
        {"event count larger than its elements", &calendar, 217, event(2, {subject}), status::kMalformed},
        {"event count smaller than its elements", &calendar, 217, event(0, {subject}), status::kMalformed},
        {"element past the end", &calendar, 217,
            [&] {
                // The count of 1 still fits, but the element's value now ends one byte before its
                // stated length.
                Bytes e = event(1, {subject});
                e.pop_back();
                return e;
            }(),
            status::kMalformed},
        {"start of the wrong width", &calendar, 217, event(1, {element(515, {1, 2})}), status::kMalformed},
        {"repeat kind 8", &calendar, 217, event(1, {element(517, {0, 8})}), status::kMalformed},
        {"modify without a handle", &calendar, 218, {0, 0}, status::kMalformed},
        {"modify of no event", &calendar, 218,
            [&] {
                // The event behind the handle is well formed, so the missing row is the only
                // reason left to refuse it: kNotFound and not kMalformed.
                Bytes e = {0, 0, 0x7F, 0};
                const Bytes rest = event(1, {subject});
                e.insert(e.end(), rest.begin(), rest.end());
                return e;
            }(),
            status::kNotFound},
        {"delete of no event", &calendar, 219, {0, 0, 0x7F, 0}, status::kNotFound},
        {"open cut short", &calendar, 210, {0, 0, 0}, status::kMalformed},
        {"save into box 0", &messages, 304, withBox(0), status::kMalformed},
        {"save into box 7", &messages, 304, withBox(7), status::kMalformed},
        {"save cut short", &messages, 304, Bytes(record.begin(), record.end() - 1), status::kMalformed},
        {"send without a recipient", &messages, 303, {0, 0, 0, 1, 'x'}, status::kMalformed},
        {"read state 2", &messages, 307, {0, 0, 0, 1, 0, 2}, status::kMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status alone would not show a row written before the refusal, so both tables are
        // counted after each case, whichever family handled it.
        EXPECT_EQ(run(*c.family, c.command, c.payload).status, c.status);
        EXPECT_EQ(count("events"), events);
        EXPECT_EQ(count("messages"), stored);
    }
}

TEST_F(PimHandlers, ListsPassOverWhatWasDeleted)
{
    CalendarHandler calendar;
    Reply first = run(calendar, 215); // without 214: from the top
    ASSERT_EQ(first.status, status::kOk);
    // Three u16 values stand before the handle in this reply and have to be read past to reach it.
    Reader r(first.payload);
    r.u16();
    r.u16();
    r.u16();
    const std::uint32_t firstId = r.u32();
    // 214 starts the list again and itself answers with the first event, so the next 215 goes on
    // with the second.
    Reply again = run(calendar, 214);
    ASSERT_EQ(again.payload, first.payload);
    // Delete the next one in the list; the reading passes over it.
    Sql next(m_image->database(), "SELECT id FROM events ORDER BY start_time, id LIMIT 1 OFFSET 1");
    // The query above has to sort as the calendar's list does, by start time and then id;
    // otherwise its second row would not be the one the next 215 is about to reach.
    ASSERT_EQ(next.step(), SQLITE_ROW);
    const auto gone = static_cast<std::uint32_t>(next.integer(0));
    Writer id;
    id.u32(gone);
    ASSERT_EQ(run(calendar, 219, id.take()).status, status::kOk);
    // Starts at 1 for the event that 214 gave. If five events were stored and one deleted, three
    // more are read here and the total is 4, the same as the table then holds. A row left out or
    // given twice would break that.
    int read = 1;
    for (Reply e = run(calendar, 215); e.status == status::kOk; e = run(calendar, 215)) {
        Reader er(e.payload);
        er.u16();
        er.u16();
        er.u16();
        const std::uint32_t handle = er.u32();
        EXPECT_NE(handle, gone);
        EXPECT_NE(handle, firstId);
        ++read;
    }
    EXPECT_EQ(read, count("events"));
    // The loop has already met the end once; asking again must give the same answer and not start
    // over.
    EXPECT_EQ(run(calendar, 215).status, status::kEndOfList);

    MessagesHandler messages;
    int listed = 0;
    // No 300 has been sent yet, so the message list too begins at the top without being opened.
    while (run(messages, 306).status == status::kOk)
        ++listed;
    EXPECT_EQ(listed, count("messages"));
    ASSERT_EQ(run(messages, 300, {1}).status, status::kOk); // open starts the list again
    EXPECT_EQ(run(messages, 306).status, status::kOk);
}

// A client that names no calendar (a restore from a backup file, which keeps
// none) writes into the phone's first calendar, and a change that names none
// leaves the event where it is: no event ends up in a calendar the phone does
// not have.
TEST_F(PimHandlers, EventsWrittenWithoutACalendarStayInOne)
{
    CalendarHandler calendar;
    // Reads the event's row and not a reply. An event that is gone gives -1, so a lost row fails
    // the comparison as well.
    const auto calendarOf = [&](std::uint32_t id) {
        Sql q(m_image->database(), "SELECT calendar_id FROM events WHERE id = ?1");
        q.bind(1, id);
        return q.step() == SQLITE_ROW ? q.integer(0) : -1;
    };
    Sql first(m_image->database(), "SELECT MIN(id) FROM calendars");
    ASSERT_EQ(first.step(), SQLITE_ROW);
    const std::int64_t firstCalendar = first.integer(0);
    // The event to change must lie outside the first calendar. For one already in it, staying
    // where it is and being moved to the first calendar would look the same.
    Sql other(m_image->database(), "SELECT id, calendar_id FROM events WHERE calendar_id <> ?1 LIMIT 1");
    other.bind(1, firstCalendar);
    ASSERT_EQ(other.step(), SQLITE_ROW) << "the sample keeps events in more than one calendar";
    const auto moved = static_cast<std::uint32_t>(other.integer(0));
    const std::int64_t itsCalendar = other.integer(1);

    const Bytes subject = element(521, {'R', 'e', 's', 't', 'o', 'r', 'e', 'd'});
    // A calendar element with the value 0 is how a client names none.
    const Bytes none = element(513, {0, 0, 0, 0});
    // Times are 4 bytes, high byte first. The end, 0x695B7850, is 0xE10 or 3600 above the start,
    // 0x695B6A40, so the event does not end before it begins.
    const Bytes start = element(515, {0x69, 0x5B, 0x6A, 0x40});
    const Bytes end = element(516, {0x69, 0x5B, 0x78, 0x50});
    Reply added = run(calendar, 217, event(4, {none, start, end, subject}));
    ASSERT_EQ(added.status, status::kOk);
    // The reply to an add begins with the new event's handle.
    Reader a(added.payload);
    EXPECT_EQ(calendarOf(a.u32()), firstCalendar);

    Writer change;
    change.u32(moved);
    change.bytes(event(4, {none, start, end, subject}));
    ASSERT_EQ(run(calendar, 218, change.take()).status, status::kOk);
    EXPECT_EQ(calendarOf(moved), itsCalendar);

    // A calendar named is kept as named.
    std::uint8_t named[4];
    const auto id = static_cast<std::uint32_t>(itsCalendar);
    // Writes the id high byte first: the shift goes 24, 16, 8, 0, so an id of 2 becomes 0, 0, 0,
    // 2.
    for (int k = 0; k < 4; ++k)
        named[k] = static_cast<std::uint8_t>(id >> (24 - 8 * k));
    // The two pointers are a range here, so the element's value is the four bytes of named.
    Reply placed = run(calendar, 217, event(4, {element(513, {named, named + 4}), start, end, subject}));
    ASSERT_EQ(placed.status, status::kOk);
    Reader p(placed.payload);
    EXPECT_EQ(calendarOf(p.u32()), itsCalendar);
}

TEST_F(PimHandlers, BookmarksWholeFileInAndOut)
{
    BookmarksHandler bookmarks;
    Reply all = run(bookmarks, 700, {0, 0});
    ASSERT_EQ(all.status, status::kOk);
    Reader r(all.payload);
    // The reply is a u32 count followed by the file itself, so what is left after the count must
    // parse as a bookmark file.
    EXPECT_EQ(r.u32(), count("bookmarks"));
    const auto sample = readBookmarkFile(r.bytes(r.left()));
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->size(), std::size_t(count("bookmarks")));
    EXPECT_EQ((*sample)[0], (Bookmark{1, "https://www.example.com/", "Example home", ""}));

    // What the PC sends back comes out byte for byte: numbers, raw texts
    // (bound, never spliced into the SQL) and binary data.
    const std::vector<Bookmark> mine = {
        {7, "https://x.example/", "X \xE2\x80\x93 title", std::string("\x00\x01\xFF", 3)},
        {0, "https://y.example/'; DROP TABLE bookmarks;--", "", ""},
    };
    // The binary data above is built with its length of 3, because it begins with a zero byte,
    // where a plain C string would end. The file's bytes are kept for comparing with what 700
    // gives back.
    const auto file = writeBookmarkFile(mine);
    Writer w;
    w.text("C:\\ignored.bmk");
    w.bytes(file);
    ASSERT_EQ(run(bookmarks, 701, w.take()).status, status::kOk);
    // A write replaces the whole table: two rows, not the sample's plus two.
    EXPECT_EQ(count("bookmarks"), 2);
    Reply back = run(bookmarks, 700, {0, 0});
    ASSERT_EQ(back.status, status::kOk);
    // The first 4 bytes are the count; the rest must equal the file that was sent.
    EXPECT_EQ(std::vector<std::uint8_t>(back.payload.begin() + 4, back.payload.end()), file);

    // A damaged file is refused whole and changes nothing.
    for (std::size_t cut : {std::size_t(3), std::size_t(12), file.size() - 1}) {
        // The cuts fall in different places: 3 is inside the section's 5-byte header, 12 is inside
        // the first record's number element, which takes bytes 10 to 16, and size - 1 takes the
        // last byte of the data.
        Writer damaged;
        damaged.text("");
        damaged.bytes(std::span(file).first(cut));
        EXPECT_EQ(run(bookmarks, 701, damaged.take()).status, status::kMalformed) << cut;
    }
    auto foreign = file;
    // The section and the record have headers of 5 bytes each, so index 10 is the tag of the
    // number element, 0xB2 in a good file.
    foreign[5 + 5] = 0xC7; // an unknown element where the number is
    Writer unknown;
    unknown.text("");
    unknown.bytes(foreign);
    EXPECT_EQ(run(bookmarks, 701, unknown.take()).status, status::kMalformed);
    EXPECT_EQ(count("bookmarks"), 2);
    // An empty text with no file bytes behind it. No bytes at all are a valid file without
    // bookmarks, so this is accepted and clears the table.
    ASSERT_EQ(run(bookmarks, 701, {0, 0}).status, status::kOk);
    EXPECT_EQ(run(bookmarks, 700, {0, 0}).status, 7) << "no bookmarks";
}

TEST(AgentBookmarkFile, BytesInNetworkOrder)
{
    const auto file = writeBookmarkFile({{1, "ab", "c", std::string("\x09", 1)}});
    // Each length counts its own header. The number takes 1 + 2 + 4 = 7, "ab" 3 + 2 = 5, "c" 3 + 1
    // = 4 and the data 5 + 1 = 6. The record is 5 + 7 + 5 + 4 + 6 = 27, or 0x1B, and the section 5
    // + 27 = 32, or 0x20.
    const std::vector<std::uint8_t> expected = {0xB0, 0, 0, 0, 0x20, // section
        0xB1, 0, 0, 0, 0x1B, // record
        0xB2, 0, 7, 0, 0, 0, 1, // number
        0xB3, 0, 5, 'a', 'b', // first text
        0xB4, 0, 4, 'c', // second text
        0xB5, 0, 0, 0, 6, 9}; // data
    EXPECT_EQ(file, expected);
    EXPECT_EQ(readBookmarkFile(file), (std::vector<Bookmark>{{1, "ab", "c", std::string("\x09", 1)}}));
    EXPECT_EQ(readBookmarkFile({}), std::vector<Bookmark>{});
    // The section still says 32 bytes while the file now has 33.
    auto longer = file;
    longer.push_back(0);
    EXPECT_FALSE(readBookmarkFile(longer)) << "the section must fill the file";
}
