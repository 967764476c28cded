/*
 * Fills an image's calendar, message and bookmark tables from constant rows. The rows hold times
 * as offsets in seconds from one fixed Monday, and makeSamplePim adds that base as it binds them.
 * It makes the tables, checks that there are accounts to own the calendars, then inserts
 * calendars, events, messages and bookmarks inside one SqlTransaction; events follow calendars
 * because they need the new row ids. An early return after the transaction opens leaves it
 * uncommitted, so its destructor undoes the rows.
 */
#include "agent/PimSample.h"

#include "agent/PhoneImage.h"
#include "agent/PimSql.h"

#include <cstdint>
#include <iterator>

namespace agent {

namespace {

// Monday 5 January 2026, 00:00 UTC: the sample's calendar starts there.
constexpr std::uint32_t kWeekStart = 1767571200;
constexpr std::uint32_t kHour = 3600;
constexpr std::uint32_t kDay = 24 * kHour;

struct SampleEvent
{
    // Must be 0 or 1: it indexes a two-entry array of row ids with no range check.
    int calendar; // index into the sample calendars
    std::uint32_t start; // from kWeekStart
    // Seconds, added to start to give the stored end; the all-day rows use whole days.
    std::uint32_t length;
    bool allDay;
    std::uint16_t repeatKind;
    std::uint32_t repeatEnd; // from kWeekStart, 0 none
    // Empty rather than null where there is no rule, as the column is NOT NULL.
    const char* rule;
    int reminder; // minutes, -1 none
    std::uint16_t access;
    const char* subject;
    const char* description;
    const char* location;
};

// Between them the rows use each repeatKind from 0 to 7, and reminders that are absent, at the
// start itself (0) and a day ahead (1440). Descriptions come empty, with \n and with \r\n, so both
// line endings get stored.
constexpr SampleEvent kEvents[] = {
    {0, 9 * kHour, kHour, false, 3, 70 * kDay, "", 15, 0, "Team stand-up", "Daily round of the project.", "Room 2.14"},
    {0, kDay + 12 * kHour, kHour, false, 0, 0, "", 30, 0, "Lunch with Ana", "", "Cafe Lumen"},
    {1, 2 * kDay, kDay, true, 6, 0, "", -1, 0, "Sam's birthday", "Buy a card.\nBook the table.", ""},
    {0, 3 * kDay + 18 * kHour, 2 * kHour, false, 1, 14 * kDay, "", 10, 2, "Piano practice", "", "Home"},
    {0, 4 * kDay + 8 * kHour, kHour / 2, false, 2, 30 * kDay, "", -1, 0, "Morning run", "", "River path"},
    {1, 7 * kDay + 10 * kHour, 3 * kHour, false, 0, 0, "", 60, 0, "Dentist", "Bring the insurance card.",
        "12 Harbour Street"},
    {1, 9 * kDay + 19 * kHour, 2 * kHour, false, 7, 0, "FREQ=MONTHLY;BYDAY=2TH", 120, 0, "Book club",
        "This month: a long novel.", "Library, first floor"},
    {0, 10 * kDay + 14 * kHour, kHour, false, 4, 0, "", 5, 0, "Budget review", "", "Video call"},
    {0, 14 * kDay, 3 * kDay, true, 0, 0, "", -1, 0, "Conference", "Three days of talks.", "Lisbon"},
    {1, 20 * kDay + 16 * kHour, kHour, false, 5, 0, "", 0, 3, "Pay the rent", "", ""},
    {0, 22 * kDay + 11 * kHour, kHour, false, 0, 0, "", -1, 2, "Private appointment", "", ""},
    {1, 25 * kDay + 9 * kHour, 8 * kHour, false, 0, 0, "", 1440, 0, "Day trip",
        "Train at 09:12 from platform 4.\r\nReturn at 18:40.", "Coastal line"},
};

struct SampleMessage
{
    std::uint16_t box; // 1 inbox, 2 sent, 3 drafts
    std::uint16_t flags; // bit 0 read, bit 1 locked
    std::uint32_t time; // from kWeekStart
    // Numbers joined by commas, or empty for a draft without a recipient. The whole string decides
    // the conversation, so one number alone and the same number in a pair are different
    // conversations.
    const char* parties;
    const char* body;
};

// Over 300 characters, more than the 160 a single SMS holds; one received and one sent message use
// it.
constexpr const char* kLong = "Here is the plan for Saturday, since a short note would not hold it all: we meet at the "
                              "station at nine, take the coastal train to the end of the line, walk the cliff path "
                              "to the lighthouse, have lunch at the harbour and come back on the four o'clock train. "
                              "Bring boots, water and a warm layer; the wind up there is strong even in summer.";

// Keep rows with equal parties adjacent, because conversations are numbered by comparing each row
// with the one before. One body ends in a four-byte UTF-8 character, which takes two units in
// UTF-16.
constexpr SampleMessage kMessages[] = {
    {1, 1, 8 * kHour, "+447700900123", "Are we still on for lunch tomorrow?"},
    {2, 1, 8 * kHour + 300, "+447700900123", "Yes, 12:00 at Cafe Lumen."},
    {1, 0, kDay + 9 * kHour, "+447700900123", "Great, see you there!"},
    {1, 1, 2 * kDay + 7 * kHour, "+15550100", "Your parcel will arrive today between 10:00 and 14:00."},
    {1, 3, 3 * kDay + 20 * kHour, "+33612345678", kLong},
    {2, 1, 3 * kDay + 21 * kHour, "+33612345678", "Sounds perfect. Count me in, boots and all."},
    {3, 0, 4 * kDay + 6 * kHour, "+447700900456", "Draft: remember to ask about the"},
    {2, 1, 5 * kDay + 12 * kHour, "+447700900456,+447700900789", "Meeting moved to Thursday, same room."},
    {1, 0, 5 * kDay + 12 * kHour + 600, "+447700900456,+447700900789", "Thanks for letting us know."},
    {1, 0, 6 * kDay + 22 * kHour, "+4915112345678", "Gute Nacht! Bis morgen \xF0\x9F\x98\x8A"},
    {2, 1, 6 * kDay + 22 * kHour + 60, "+4915112345678", kLong},
    {3, 0, 7 * kDay, "", "A note to self with no recipient yet."},
};

struct SampleBookmark
{
    const char* url;
    const char* title;
};

// Row order matters: it becomes the stored number. One address has a query with & and =, and one
// title has a character outside ASCII.
constexpr SampleBookmark kBookmarks[] = {
    {"https://www.example.com/", "Example home"},
    {"https://news.example.org/today", "Today's news"},
    {"https://maps.example.net/?q=lisbon", "Map: Lisbon"},
    {"https://weather.example.com/london", "Weather in London"},
    {"https://shop.example.com/cart?item=42&size=m", "Shop \xE2\x80\x93 cart"},
    {"https://docs.example.org/manual/", "Manual"},
};

} // namespace

bool makeSamplePim(PhoneImage& image, std::string& error)
{
    sqlite3* db = image.database();
    // Runs before the transaction opens, so the tables stay even if the sample rows are rolled
    // back later.
    if (!ensurePimSchema(db)) {
        error = "cannot make the calendar and message tables";
        return false;
    }
    const auto accounts = image.accounts();
    // The second calendar belongs to accounts[2], so fewer than three accounts would read past the
    // end.
    if (accounts.size() < 3) {
        error = "the sample calendars need the sample accounts";
        return false;
    }
    SqlTransaction tx(db);
    if (!tx.open()) {
        error = "cannot start the sample transaction";
        return false;
    }
    // Maps a SampleEvent's calendar index to the row id SQLite gave that calendar.
    std::int64_t calendars[2] = {};
    const char* names[2] = {"Personal", "Work"};
    const std::uint32_t owners[2] = {accounts[0].id, accounts[2].id};
    for (int i = 0; i < 2; ++i) {
        Sql q(db,
            "INSERT INTO calendars (account_id, flags, access, name, location, time_zone) "
            "VALUES (?1, ?2, 700, ?3, 'London', 'Europe/London')");
        q.bind(1, owners[i]).bind(2, i == 0 ? 1 : 0).bind(3, names[i]);
        if (!q.run()) {
            error = "cannot store the sample calendars";
            return false;
        }
        // Read straight after the insert, since the next insert on this connection replaces the
        // value.
        calendars[i] = sqlite3_last_insert_rowid(db);
    }
    for (const auto& e : kEvents) {
        Sql q(db,
            "INSERT INTO events (calendar_id, all_day, access, start_time, end_time, repeat_kind, repeat_end, rule, "
            "reminder_method, reminder_minutes, subject, description, location) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        q.bind(1, calendars[e.calendar]).bind(2, e.allDay ? 1 : 0).bind(3, e.access);
        // The first event starts at 9 * 3600 = 32400, stored as 1767571200 + 32400 = 1767603600,
        // and ends at 1767607200. The three-day conference ends at the midnight after its last
        // day.
        q.bind(4, kWeekStart + e.start).bind(5, kWeekStart + e.start + e.length).bind(6, e.repeatKind);
        // Zero has to stay zero to mean no end; adding the base to it would give a repeat that
        // ends on the first Monday.
        q.bind(7, e.repeatEnd ? kWeekStart + e.repeatEnd : 0).bind(8, e.rule);
        // With -1 both parameters stay unbound, which SQLite stores as NULL, and these two columns
        // allow it. A reminder of 0 is a real one and is stored.
        if (e.reminder >= 0)
            q.bind(9, 1).bind(10, e.reminder);
        q.bind(11, e.subject).bind(12, e.description).bind(13, e.location);
        if (!q.run()) {
            error = "cannot store the sample events";
            return false;
        }
    }
    int conversation = 0;
    std::string lastParties;
    for (const auto& m : kMessages) {
        // Compares text, not pointers. The first three messages get conversation 1, the parcel
        // notice 2, and the last draft, with empty parties, 7.
        if (m.parties != lastParties) {
            // Messages of the same parties follow each other in the table.
            ++conversation;
            lastParties = m.parties;
        }
        Sql q(
            db, "INSERT INTO messages (box, flags, time, conversation, parties, body) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        q.bind(1, m.box).bind(2, m.flags).bind(3, kWeekStart + m.time).bind(4, conversation).bind(5, m.parties);
        q.bind(6, m.body);
        if (!q.run()) {
            error = "cannot store the sample messages";
            return false;
        }
    }
    // Raised before use, so the bookmarks are numbered 1 to 6; their data column takes its empty
    // default.
    std::int64_t number = 0;
    for (const auto& b : kBookmarks) {
        Sql q(db, "INSERT INTO bookmarks (url, title, number) VALUES (?1, ?2, ?3)");
        q.bind(1, b.url).bind(2, b.title).bind(3, ++number);
        if (!q.run()) {
            error = "cannot store the sample bookmarks";
            return false;
        }
    }
    // A failed commit has already rolled back inside SqlTransaction, so there is nothing to undo
    // here.
    if (!tx.commit()) {
        error = "cannot commit the sample calendar and messages";
        return false;
    }
    return true;
}

} // namespace agent
