// The phone object's calendar, message and bookmark operations against the
// real verdigo-agent: everything read as the agent's tables hold it, written
// and deleted there, and each agent failure mapped to its last error.
#include "AgentLauncher.h"
#include "AgentStore.h"

#include "compat/win/TextCodec.h"
#include "engine/CalendarWire.h"
#include "engine/MessageWire.h"
#include "sdk/tests/support/BookmarkFileBytes.h"
#include "sdk/tests/support/ZoneForTest.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>

using namespace engine;
using enginetest::AgentLauncher;
using enginetest::LinkedPhone;
using enginetest::query;
using enginetest::Rows;
using enginetest::slurp;
namespace fs = std::filesystem;

namespace {

std::string utf8(const char16_t* text)
{
    return compat::utf16ToUtf8(text);
}

// The tables hold ids in decimal while the phone object's handles are lower-case hex without
// padding, so id 26 has to compare equal to "1a". Sixteen chars hold the longest result, eight
// digits and the terminator. The text "NULL" makes stoul throw, so pass a column that has a value.
std::string hex(const std::string& decimal)
{
    char out[16];
    std::snprintf(out, sizeof out, "%x", static_cast<unsigned>(std::stoul(decimal)));
    return out;
}

// Copies without checking the size of the target: the text must be at least one character shorter
// than the array, because the terminator goes right after the last character copied.
void setText(char16_t* target, const std::u16string& text)
{
    std::copy(text.begin(), text.end(), target);
    target[text.size()] = 0;
}

} // namespace

TEST(PimProcess, CalendarReadAsTheAgentHoldsIt)
{
    AgentLauncher agent;
    int connected = 0;
    auto phone = LinkedPhone(agent, &connected);
    ASSERT_EQ(connected, 1) << "last error " << phone->GetLastError();
    // The query has no ORDER BY, so its rows cannot be matched to the events by position; the
    // comparison further down looks them up by id.
    const Rows events = query(agent.database(),
        "SELECT id, subject, description, location, repeat_kind, rule, all_day, access, reminder_minutes, "
        "calendar_id FROM events");
    ASSERT_EQ(events.size(), 12u);

    CalendarStatus status{};
    ASSERT_EQ(phone->OpenCalendarSession(0, status, CxString(), 0, 0), 1);
    // The expected status follows from the 12 sample events: a fixed total of 99999, then 99999 -
    // 12 = 99987 free, then the 12 in use.
    EXPECT_EQ(status, (CalendarStatus{99999, 99999 - 12, 12, 0}));

    Pim::CAccounts accounts;
    ASSERT_EQ(phone->ReadCalendarAccounts(accounts), 1);
    // Accounts and calendars are compared by index, so the sort by id is part of the expectation:
    // the phone object has to list them in id order too.
    const Rows accountRows = query(agent.database(), "SELECT id, name, type FROM accounts ORDER BY id");
    ASSERT_EQ(accounts.GetCount(), static_cast<int>(accountRows.size()));
    for (int i = 0; i < accounts.GetCount(); ++i) {
        EXPECT_EQ(utf8(accounts.GetItem(i)->GetHandle()), hex(accountRows[std::size_t(i)][0]));
        EXPECT_EQ(utf8(accounts.GetItem(i)->GetName()), accountRows[std::size_t(i)][1]);
    }
    Calendar::CCalendars calendars;
    ASSERT_EQ(phone->ReadCalendars(calendars), 1);
    const Rows calendarRows = query(agent.database(), "SELECT id, account_id, name FROM calendars ORDER BY id");
    ASSERT_EQ(calendars.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& row = calendarRows[std::size_t(i)];
        EXPECT_EQ(utf8(calendars.GetItem(i)->GetHandle()), hex(row[0]));
        EXPECT_EQ(utf8(calendars.GetItem(i)->GetAccountHandle()), hex(row[1]));
        EXPECT_EQ(utf8(calendars.GetItem(i)->GetName()), row[2]);
        EXPECT_EQ(utf8(calendars.GetItem(i)->GetTimeZone()), "Europe/London");
    }

    // Keyed by the handle in decimal, the form in which the rows give their id, so that a row
    // finds its event whatever order the agent sent them in.
    std::map<std::string, CCalendarInfo> read;
    auto event = std::make_unique<CCalendarInfo>();
    // Zero ends the loop both at the end of the list and on a failed read. The two differ in the
    // last error alone, which is why 51 is checked right after the loop.
    for (int ok = phone->ReadFirstCalendarEvent(*event); ok; ok = phone->ReadNextCalendarEvent(0, *event))
        read[std::to_string(event->GetHandle())] = *event;
    EXPECT_EQ(phone->GetLastError(), 51);
    // With this size equal and each row's id found below, the two sets are the same: an event
    // missing or one too many would break one of the two checks.
    ASSERT_EQ(read.size(), events.size());
    for (const auto& row : events) {
        SCOPED_TRACE(row[1]);
        ASSERT_TRUE(read.count(row[0]));
        const CCalendarInfo& e = read[row[0]];
        EXPECT_EQ(utf8(e.m_szSubject), row[1]);
        EXPECT_EQ(utf8(e.m_szDescription), row[2]);
        EXPECT_EQ(utf8(e.m_szLocation), row[3]);
        EXPECT_EQ(e.m_dwRepeat, RepeatCodeOfKind(static_cast<std::uint16_t>(std::stoi(row[4]))));
        EXPECT_EQ(utf8(e.m_sRecurRule), row[5]);
        EXPECT_EQ(e.m_dwAllDay, std::stoul(row[6]));
        // Access 0 and 3 read as not private and the other values as private. In the other
        // direction, the add test below finds a private event stored with access 2.
        EXPECT_EQ(e.m_dwPrivate, (row[7] == "0" || row[7] == "3") ? 0u : 1u);
        EXPECT_EQ(utf8(e.m_hCalendar), hex(row[9]));
        // The query helper gives a missing value as the text "NULL". An event without a reminder
        // must have an invalid alarm. With one, the alarm is a moment of its own, so a reminder of
        // 15 minutes has to lie 15 * 60 = 900 seconds before the start.
        if (row[8] == "NULL") {
            EXPECT_FALSE(e.m_Alarm.IsValid());
        } else {
            EXPECT_EQ(e.m_Start.ToTimeT() - e.m_Alarm.ToTimeT(), std::stol(row[8]) * 60);
        }
        if (e.m_dwAllDay) {
            // Hour and minute are not negative, so a sum of 0 means that both are 0: an all-day
            // event starts at midnight in the PC's own time.
            EXPECT_EQ(e.m_Start.m_nHour + e.m_Start.m_nMinute, 0);
        }
    }

    // A session on one calendar lists that calendar's events only.
    const CxString work = calendars.GetItem(1)->GetHandle();
    ASSERT_EQ(phone->OpenCalendarSession(0, status, work, 0, 0), 1);
    int inWork = 0;
    for (int ok = phone->ReadFirstCalendarEvent(*event); ok; ok = phone->ReadNextCalendarEvent(0, *event)) {
        EXPECT_EQ(event->m_hCalendar, work);
        ++inWork;
    }
    // The loop shows that no foreign event came, and this count that none of the calendar's own is
    // missing. The query names calendar 2 outright, so it relies on the second item of the
    // id-ordered list having that id.
    EXPECT_EQ(
        std::to_string(inWork), query(agent.database(), "SELECT COUNT(*) FROM events WHERE calendar_id = 2")[0][0]);
    EXPECT_EQ(phone->CloseCalendarSession(), 1);
    // Reading to the end of a list sets the last error to 51, and the successful close must clear
    // it.
    EXPECT_EQ(phone->GetLastError(), 0);
}

// The sample phone's events, read on a PC in another zone than UTC and
// written back unchanged: all-day events are the days the phone holds them
// for, timed ones its moments in the PC's local time, and the phone's rows
// keep their numbers. A repeat end may move within its day, but no
// occurrence comes or goes.
TEST(PimProcess, CalendarEventsKeepTheirDaysAndTimesBothWaysInAnyZone)
{
    AgentLauncher agent;
    auto phone = LinkedPhone(agent);
    const char* columns = "SELECT id, subject, all_day, start_time, end_time, repeat_kind, repeat_end, "
                          "reminder_minutes FROM events ORDER BY id";
    // Taken once, before any write. The passes below write to the same agent one after another and
    // compare with this first state, so a shift that one zone brings in cannot become the next
    // zone's expectation.
    const Rows sample = query(agent.database(), columns);
    ASSERT_EQ(sample.size(), 12u);
    // Splits Unix seconds into UTC calendar fields without the PC's zone playing a part: 90000 is
    // one day and 3600 seconds, so it gives 2 January 1970, 01:00:00.
    auto utcFields = [](std::uint32_t seconds) {
        using namespace std::chrono;
        const sys_seconds when{std::chrono::seconds(seconds)};
        const sys_days day = floor<days>(when);
        const year_month_day date(day);
        const hh_mm_ss time(when - day);
        return ME_CAL_DATE(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())),
            int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count()));
    };
    // The zones lie on both sides of UTC. Midnight UTC is still the evening before in New York,
    // while Kiritimati, at UTC+14, already has 14:00, so a day shifted in either direction shows
    // up.
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        // Lives for one pass of the loop, so the reading and the writing back of that pass both
        // run in this zone.
        verdigo::test::ZoneForTest inZone(zone);
        CalendarStatus status{};
        ASSERT_EQ(phone->OpenCalendarSession(0, status, CxString(), 0, 0), 1);
        std::map<std::string, CCalendarInfo> read;
        auto event = std::make_unique<CCalendarInfo>();
        for (int ok = phone->ReadFirstCalendarEvent(*event); ok; ok = phone->ReadNextCalendarEvent(0, *event))
            read[std::to_string(event->GetHandle())] = *event;
        ASSERT_EQ(read.size(), sample.size());
        for (const auto& row : sample) {
            SCOPED_TRACE(row[1]);
            const CCalendarInfo& e = read[row[0]];
            const auto start = static_cast<std::uint32_t>(std::stoul(row[3]));
            const auto end = static_cast<std::uint32_t>(std::stoul(row[4]));
            // The agent keeps all-day events at midnight UTC. One starting on 1 July 2026 at 00:00
            // UTC must read as 1 July in New York too, although that moment is 20:00 on 30 June
            // there; hence the comparison with UTC fields. A timed event is compared as a moment,
            // converted to local time from its seconds.
            if (row[2] == "1") {
                EXPECT_EQ(e.m_Start.Compare(utcFields(start)), 0) << "the phone's first day";
                EXPECT_EQ(e.m_End.Compare(utcFields(end)), 0) << "the midnight after the phone's last day";
            } else {
                EXPECT_EQ(e.m_Start.Compare(ME_CAL_DATE(static_cast<LONG>(start))), 0);
                EXPECT_EQ(e.m_End.Compare(ME_CAL_DATE(static_cast<LONG>(end))), 0);
            }
        }

        // The first argument switches from reading (0) to writing (1), so the session has to be
        // opened again before the events can be changed.
        ASSERT_EQ(phone->OpenCalendarSession(1, status, CxString(), 0, 0), 1);
        for (auto& [handle, e] : read)
            ASSERT_EQ(phone->ModifyCalendarEvent(e), 1) << handle << ": last error " << phone->GetLastError();
        const Rows written = query(agent.database(), columns);
        ASSERT_EQ(written.size(), sample.size());
        for (std::size_t i = 0; i < sample.size(); ++i) {
            const auto& before = sample[i];
            const auto& after = written[i];
            SCOPED_TRACE(before[1]);
            // Column 6, the repeat end, is left out because it may legitimately move; it is judged
            // on its own below.
            for (const std::size_t column : {2u, 3u, 4u, 5u, 7u})
                EXPECT_EQ(after[column], before[column]) << column;
            // An unchanged repeat end needs no further look, and with repeat kind 0 there are no
            // occurrences that a moved end could add or drop.
            if (before[6] == after[6] || before[5] == "0")
                continue;
            // Occurrences start a whole number of days after the first one.
            const auto first = std::stoll(before[3]);
            const auto low = std::min(std::stoll(before[6]), std::stoll(after[6]));
            const auto high = std::max(std::stoll(before[6]), std::stoll(after[6]));
            // The first daily slot after the earlier of the two ends. With a first start at 36000
            // and a low end of 86400, the difference of 50400 holds no whole day, so next is 36000
            // + 86400 = 122400. A high end below that spans no slot, so it cannot let in another
            // occurrence. Daily slots are the densest case, so longer repeats are covered as well.
            const auto next = first + (std::max(low - first, 0LL) / 86400 + 1) * 86400;
            EXPECT_TRUE(low >= first && next > high) << "repeat end " << before[6] << " became " << after[6];
        }
        EXPECT_EQ(phone->CloseCalendarSession(), 1);
    }
}

TEST(PimProcess, CalendarAddModifyDelete)
{
    AgentLauncher agent;
    auto phone = LinkedPhone(agent);
    CalendarStatus status{1, 2, 3, 4};
    // The session is opened on calendar 1 while the event names calendar 2. The row read below
    // must carry 2: the event's own handle decides where it is stored, not the session's.
    ASSERT_EQ(phone->OpenCalendarSession(1, status, CxString(u"1"), 0, 0), 1);
    EXPECT_EQ(status, (CalendarStatus{1, 2, 3, 4})) << "a writing session keeps the client's status";

    auto e = std::make_unique<CCalendarInfo>();
    e->m_hCalendar = u"2";
    e->m_Start = ME_CAL_DATE(2026, 7, 1, 9, 30, 0);
    e->m_End = ME_CAL_DATE(2026, 7, 1, 10, 0, 0);
    // The alarm is set as a time, but stored as a distance: 09:15 before a 09:30 start becomes
    // reminder_minutes 15.
    e->m_Alarm = ME_CAL_DATE(2026, 7, 1, 9, 15, 0);
    e->m_dwRepeat = CCalendarInfoRaw::kRepeatWeekly;
    e->m_RepeatUntil = ME_CAL_DATE(2026, 9, 30, 0, 0, 0);
    e->m_dwPrivate = 1;
    setText(e->m_szSubject, u"Planning \u00e9t\u00e9");
    setText(e->m_szDescription, u"agenda\r\n1. budget");
    setText(e->m_szLocation, u"Room 9");
    ASSERT_EQ(phone->AddCalendarEvent(*e), 1) << "last error " << phone->GetLastError();
    // The add puts the handle of the new row into the event passed to it; the queries and later
    // calls find the event through that.
    const std::string id = std::to_string(e->GetHandle());
    Rows row = query(agent.database(),
        "SELECT calendar_id, subject, description, location, repeat_kind, reminder_method, reminder_minutes, access, "
        "repeat_end > 0 FROM events WHERE id = "
            + id);
    ASSERT_EQ(row.size(), 1u);
    // In the order of the columns: calendar 2, the three texts with the line break reduced to a
    // bare newline, weekly as repeat kind 3, reminder method 1, 15 minutes, private as access 2,
    // and a repeat end that is set. Its exact value is not compared.
    EXPECT_EQ(row[0],
        (std::vector<std::string>{
            "2", "Planning \xC3\xA9t\xC3\xA9", "agenda\n1. budget", "Room 9", "3", "1", "15", "2", "1"}));
    // The event comes back as the phone stored it.
    EXPECT_EQ(std::u16string(e->m_szDescription), u"agenda\n1. budget");
    EXPECT_TRUE(e->m_Alarm.IsValid());
    EXPECT_EQ(e->m_dwState, CCalendarInfoRaw::kStateFromPhone);

    setText(e->m_szSubject, u"Planning, moved");
    // Clearing the alarm has to remove the stored reminder, so its method reads NULL afterwards;
    // leaving the old one in place would fail here. The handle and the times stay those of the
    // add.
    e->m_Alarm.Reset();
    e->m_dwRepeat = CCalendarInfoRaw::kRepeatNone;
    ASSERT_EQ(phone->ModifyCalendarEvent(*e), 1) << "last error " << phone->GetLastError();
    row = query(agent.database(), "SELECT subject, reminder_method, repeat_kind FROM events WHERE id = " + id);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (std::vector<std::string>{"Planning, moved", "NULL", "0"}));

    // Kept apart from the event so that the calls after the delete surely name the row that is
    // gone. Each kind of operation has its own code for that: 36 for the delete, 34 for the read
    // and 35 for the change.
    const std::uint32_t handle = e->GetHandle();
    ASSERT_EQ(phone->DeleteCalendarEvent(handle), 1);
    EXPECT_TRUE(query(agent.database(), "SELECT id FROM events WHERE id = " + id).empty());
    EXPECT_EQ(phone->DeleteCalendarEvent(handle), 0);
    EXPECT_EQ(phone->GetLastError(), 36);
    EXPECT_EQ(phone->ReadCalendarEvent(handle, *e), 0);
    EXPECT_EQ(phone->GetLastError(), 34);
    EXPECT_EQ(phone->ModifyCalendarEvent(*e), 0);
    EXPECT_EQ(phone->GetLastError(), 35);
    EXPECT_EQ(query(agent.database(), "SELECT COUNT(*) FROM events")[0][0], "12") << "nothing else changed";
}

TEST(PimProcess, MessagesReadWriteDelete)
{
    AgentLauncher agent;
    auto phone = LinkedPhone(agent);
    const Rows rows = query(agent.database(), "SELECT id, box, flags, parties, body, conversation FROM messages");
    ASSERT_EQ(rows.size(), 12u);

    MessageStatus status{};
    ASSERT_EQ(phone->OpenMessageSession(0, 0, status), 1);
    // The total stands second, the free places fourth (99999 - 12 = 99987) and the messages in use
    // sixth. The remaining fields stay 0.
    EXPECT_EQ(status, (MessageStatus{0, 99999, 0, 99999 - 12, 0, 12, 0, 0}));

    std::map<std::string, std::unique_ptr<CSmContext>> read;
    // Starts with the next message and never asks for the first: opening the session sets the
    // position to the start, and each read moves it on. As with events, 0 means either end or
    // failure, and 51 tells the end.
    for (;;) {
        auto m = std::make_unique<CSmContext>();
        if (!phone->ReadNextMessage(0, *m))
            break;
        read[std::to_string(m->GetHandle())] = std::move(m);
    }
    EXPECT_EQ(phone->GetLastError(), 51);
    CSmContext after;
    EXPECT_EQ(phone->ReadFirstMessage(after), 0) << "the agent keeps the position";
    EXPECT_EQ(phone->GetLastError(), 51);
    ASSERT_EQ(read.size(), rows.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        ASSERT_TRUE(read.count(row[0]));
        const CSmContext& m = *read[row[0]];
        EXPECT_EQ(m.GetStoreType(), StoreTypeOfBox(static_cast<std::uint16_t>(std::stoi(row[1]))));
        // Bit 1 of the flags is the lock and bit 0 the read mark, so flags 3 is a message both
        // locked and read. The read mark is compared for box 1 alone.
        EXPECT_EQ(m.IsLocked(), (std::stoi(row[2]) & 2) ? 1 : 0);
        if (row[1] == "1") {
            EXPECT_EQ(m.HasRead(), std::stoi(row[2]) & 1);
        }
        EXPECT_EQ(compat::utf16ToUtf8(JoinedParties(m)), row[3]);
        EXPECT_EQ(compat::utf16ToUtf8(FullText(m)), row[4]) << "long messages arrive whole";
        EXPECT_EQ(std::to_string(m.GetConversationId()), row[5]);
        EXPECT_EQ(m.GetMemory(), 1);
    }

    ASSERT_EQ(phone->OpenMessageSession(1, 0, status), 1);
    CSmContext draft;
    draft.SetStoreType(MSG_STORE_DRAFTS);
    draft.SetPartyPhones(CxString(u"+447700900123"), u",");
    draft.ConstructContent(nullptr, u"Saved on the PC");
    // The number passed beside the draft must not end up as its party: the row below holds the
    // number set on the draft itself, not "+1".
    ASSERT_EQ(phone->SaveMessage(CGsmPhoneNo(u"+1"), draft), 1) << "last error " << phone->GetLastError();
    const std::string id = std::to_string(draft.GetHandle());
    Rows saved
        = query(agent.database(), "SELECT box, parties, body, conversation, flags FROM messages WHERE id = " + id);
    ASSERT_EQ(saved.size(), 1u);
    // Drafts are box 3. The conversation expected is that of the first row queried, so the
    // sample's first message has to be one with this same number.
    EXPECT_EQ(saved[0], (std::vector<std::string>{"3", "+447700900123", "Saved on the PC", rows[0][5], "1"}))
        << "the conversation of the same party, and drafts count as read";
    EXPECT_EQ(std::to_string(draft.GetConversationId()), rows[0][5]);

    ASSERT_EQ(phone->SetMessageReadState(draft.GetHandle(), 0), 1);
    EXPECT_EQ(query(agent.database(), "SELECT flags FROM messages WHERE id = " + id)[0][0], "0");
    ASSERT_EQ(phone->DeleteMessage(draft.GetHandle()), 1);
    EXPECT_TRUE(query(agent.database(), "SELECT id FROM messages WHERE id = " + id).empty());
    // Once the message is gone the two calls fail with different codes, 46 for the delete and 15
    // for the read state.
    EXPECT_EQ(phone->DeleteMessage(draft.GetHandle()), 0);
    EXPECT_EQ(phone->GetLastError(), 46);
    EXPECT_EQ(phone->SetMessageReadState(draft.GetHandle(), 1), 0);
    EXPECT_EQ(phone->GetLastError(), 15);

    CSmContext outgoing;
    // At 400 characters the text is longer than a single 160-character message; the agent must
    // still be handed it in one piece.
    outgoing.ConstructContent(nullptr, std::u16string(400, u'x').c_str());
    EXPECT_EQ(phone->SendShortMessage(CGsmPhoneNo(u""), outgoing), 0);
    EXPECT_EQ(phone->GetLastError(), 23);
    ASSERT_EQ(phone->SendShortMessage(CGsmPhoneNo(u"+15550123"), outgoing), 1);
    // One row in all: the attempt without a recipient transmitted nothing, and the long text was
    // not split.
    EXPECT_EQ(query(agent.database(), "SELECT recipient, length(body) FROM transmitted"), (Rows{{"+15550123", "400"}}));
    // The sent folder's copy is the client's to save.
    EXPECT_TRUE(query(agent.database(), "SELECT id FROM messages WHERE parties = '+15550123'").empty());

    // A signature that is too long is accepted and cut, here from 200 characters to 160, rather
    // than refused.
    EXPECT_EQ(phone->SetMessageSignature(std::u16string(200, u's').c_str()), 1);
    EXPECT_EQ(phone->messageSignature(), std::u16string(160, u's'));
    EXPECT_EQ(phone->CloseMessageSession(), 1);
}

TEST(PimProcess, BookmarksIntoAFileAndBack)
{
    AgentLauncher agent;
    auto phone = LinkedPhone(agent);
    std::vector<verdigo::test::Bookmark> rows;
    // The order by id matters because the expected file is compared byte for byte with the one the
    // phone object writes.
    for (const auto& row : query(agent.database(), "SELECT url, title, number FROM bookmarks ORDER BY id"))
        rows.push_back({row[0], row[1], static_cast<std::uint32_t>(std::stoul(row[2])), {}});
    // The phone's bookmark file, as the backup reads it.
    const std::string expected = verdigo::test::BookmarkFileOf(rows);

    CxString first, second;
    ASSERT_EQ(phone->ReadAllBookmarks(first), 1) << "last error " << phone->GetLastError();
    ASSERT_EQ(phone->ReadAllBookmarks(second), 1);
    // Two reads must give two names. If the second reused the first one's file, a caller still
    // working on the first would lose it.
    EXPECT_NE(first, second);
    const fs::path a(std::u16string(static_cast<const char16_t*>(first)));
    const fs::path b(std::u16string(static_cast<const char16_t*>(second)));
    EXPECT_EQ(a.parent_path(), phone->TempFolder());
    EXPECT_EQ(a.filename().string().substr(0, 3), "eng");
    EXPECT_EQ(slurp(a), expected);
    EXPECT_EQ(slurp(b), expected) << "both files stay";

    // Placed beside the temp folder, not in it, so it cannot be confused with the files the reads
    // create.
    const fs::path mine = phone->TempFolder().parent_path() / "bookmarks.bmk";
    std::ofstream(mine, std::ios::binary)
        << verdigo::test::BookmarkFileOf({{"https://a.example/", "First", 3, {}}, {"https://b.example/", "", 0, {}}});
    ASSERT_EQ(phone->UpdateAllBookmarks(CxString(mine.u16string().c_str())), 1)
        << "last error " << phone->GetLastError();
    // The upload replaces the phone's list instead of adding to it: the two bookmarks of the file
    // are all that is left. An empty title is allowed.
    EXPECT_EQ(query(agent.database(), "SELECT url, title FROM bookmarks ORDER BY id"),
        (Rows{{"https://a.example/", "First"}, {"https://b.example/", ""}}));

    EXPECT_EQ(phone->UpdateAllBookmarks(CxString((mine.u16string() + u".missing").c_str())), 0);
    EXPECT_EQ(phone->GetLastError(), 65);
    EXPECT_EQ(phone->CloseMessageSession(), 1);
    // The failure above left 65. Without an error of 0 at this point, the check after the empty
    // name could not tell an untouched error from a cleared one.
    ASSERT_EQ(phone->GetLastError(), 0);
    EXPECT_EQ(phone->UpdateAllBookmarks(CxString()), 0);
    EXPECT_EQ(phone->GetLastError(), 0) << "an empty name fails without an error of its own";

    // Opening the stream truncates the file to nothing. Uploading an empty file is valid and
    // removes the bookmarks, so the read after it fails with 51 and leaves the name empty.
    std::ofstream(mine, std::ios::binary).flush();
    ASSERT_EQ(phone->UpdateAllBookmarks(CxString(mine.u16string().c_str())), 1);
    CxString none;
    EXPECT_EQ(phone->ReadAllBookmarks(none), 0);
    EXPECT_EQ(phone->GetLastError(), 51);
    EXPECT_TRUE(none.IsEmpty());
}

namespace {

// One agent failure and what becomes of it: the operation runs once against the fault, must return
// 0 and must leave the given last error.
struct FailureCase
{
    // The kind of failure, then after the @ the command it strikes. A number after a colon, as in
    // busy:2@701, is how many times it strikes.
    const char* fault;
    int lastError;
    std::function<int(C_AndroidME&)> op;
    // False where the fault costs the connection. The operation is then not run a second time,
    // since it could not succeed on that link.
    bool linkSurvives = true;
};

// Writes the file anew on each call. It has to exist, because a missing file also fails with 65
// and would hide whether the agent's answer was handled at all. VERDIGO_ROOT must be set: a path
// cannot be made from a null pointer.
std::u16string bookmarkFile()
{
    const auto file = fs::path(std::getenv("VERDIGO_ROOT")) / "marks.bmk";
    std::ofstream(file, std::ios::binary) << verdigo::test::BookmarkFileOf({{"https://c.example/", "C"}});
    return file.u16string();
}

// The command in a fault must be one that its operation sends, otherwise the fault never strikes
// and the operation returns 1.
const FailureCase kFailures[] = {
    {"busy@210", 0,
        [](C_AndroidME& p) {
            // A refused open returns 0 but, unlike the reads and writes below, sets no last error.
            CalendarStatus cal{};
            return p.OpenCalendarSession(0, cal, CxString(), 0, 0);
        }},
    {"busy@214", 34,
        [](C_AndroidME& p) {
            CCalendarInfo e;
            return p.ReadFirstCalendarEvent(e);
        }},
    {"drop-mid-reply@215", 34,
        [](C_AndroidME& p) {
            // Next is called without a first: it sends a request of its own, and a reply broken
            // off halfway counts as a failed read, 34, not as the end of the list.
            CCalendarInfo e;
            return p.ReadNextCalendarEvent(0, e);
        },
        false},
    {"busy@211", 34,
        [](C_AndroidME& p) {
            Pim::CAccounts a;
            return p.ReadCalendarAccounts(a);
        }},
    {"busy@212", 34,
        [](C_AndroidME& p) {
            Calendar::CCalendars c;
            return p.ReadCalendars(c);
        }},
    {"bad-header@217", 35,
        [](C_AndroidME& p) {
            CCalendarInfo e;
            return p.AddCalendarEvent(e);
        },
        false},
    {"busy@219", 36, [](C_AndroidME& p) { return p.DeleteCalendarEvent(1); }},
    {"busy@306", 45,
        [](C_AndroidME& p) {
            CSmContext m;
            return p.ReadFirstMessage(m);
        }},
    {"drop-mid-reply@306", 45,
        [](C_AndroidME& p) {
            CSmContext m;
            return p.ReadNextMessage(0, m);
        },
        false},
    {"busy@303", 12,
        [](C_AndroidME& p) {
            CSmContext m;
            return p.SendShortMessage(CGsmPhoneNo(u"+1"), m);
        }},
    {"busy@304", 15,
        [](C_AndroidME& p) {
            // Saving a message and changing its read state share the code 15, so the last error
            // alone does not tell the two apart.
            CSmContext m;
            m.SetStoreType(MSG_STORE_INBOX);
            return p.SaveMessage(CGsmPhoneNo(), m);
        }},
    {"busy@305", 46, [](C_AndroidME& p) { return p.DeleteMessage(1); }},
    {"busy@307", 15, [](C_AndroidME& p) { return p.SetMessageReadState(1, 1); }},
    {"busy@700", 62,
        [](C_AndroidME& p) {
            CxString n;
            return p.ReadAllBookmarks(n);
        }},
    {"bad-header@700", 51,
        [](C_AndroidME& p) {
            CxString n;
            return p.ReadAllBookmarks(n);
        },
        false},
    // The upload is tried twice.
    {"busy:2@701", 65, [](C_AndroidME& p) { return p.UpdateAllBookmarks(CxString(bookmarkFile().c_str())); }},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.fault;
}

class PimFailure : public testing::TestWithParam<FailureCase>
{ };

} // namespace

TEST_P(PimFailure, BecomesTheFamilysLastError)
{
    const FailureCase& c = GetParam();
    AgentLauncher agent({.extra = {"--fault", c.fault}});
    auto phone = LinkedPhone(agent);
    MessageStatus sms{};
    // Settles the last error at 0 before the operation runs, so the code found afterwards is the
    // operation's own, including the 0 expected for a refused calendar open.
    phone->OpenMessageSession(1, 0, sms);
    ASSERT_EQ(phone->GetLastError(), 0) << "the open leaves no error of its own";
    // Counted after connecting, as the baseline for the check that a failed operation leaves
    // nothing in the temp folder.
    const auto files = std::distance(fs::directory_iterator(phone->TempFolder()), fs::directory_iterator());
    EXPECT_EQ(c.op(*phone), 0);
    EXPECT_EQ(phone->GetLastError(), c.lastError);
    EXPECT_EQ(std::distance(fs::directory_iterator(phone->TempFolder()), fs::directory_iterator()), files)
        << "no file is left behind";
    if (c.linkSurvives) {
        // The fault is used up by now, so the same request must reach real data and succeed. The
        // sample therefore needs an event and a message with id 1 for the deletes and the read
        // state.
        EXPECT_EQ(c.op(*phone), 1) << "the next request succeeds; last error " << phone->GetLastError();
    }
}

// Test names may hold letters, digits and underscores, so "drop-mid-reply@215" becomes
// drop_mid_reply_215. They must also be unique, so two cases cannot use the same fault text. The
// cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Faults, PimFailure, testing::ValuesIn(kFailures), [](const auto& info) {
    std::string name = info.param.fault;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});
