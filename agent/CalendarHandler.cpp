/*
 * Answers the calendar commands of one connection by turning element-coded events into rows of a
 * SQLite table and back. A request enters at handle, which makes sure the tables exist, then
 * either parses the payload and runs its statement there or passes on to open, readList or write.
 * readEvent and writeEvent deal with the wire form, bindEvent and loadEvent with the table, and an
 * Event carries the values between them. open sets a filter and drops the old list; the next
 * sequential read takes a snapshot of the matching ids, and later reads walk along it.
 */
#include "agent/CalendarHandler.h"

#include "agent/ContactsHandler.h"
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "agent/Wire.h"

#include <algorithm>
#include <optional>

namespace agent {

namespace {

// handle has a case for each of these codes; a code added here without a case there would be
// answered with kUnknownCommand.
constexpr std::uint16_t kCalendarCommands[]
    = {cmd::kOpenCalendar, cmd::kCalendarAccounts, cmd::kCalendarList, cmd::kReadFirstEvent, cmd::kReadNextEvent,
        cmd::kReadEvent, cmd::kAddEvent, cmd::kModifyEvent, cmd::kDeleteEvent, cmd::kCloseCalendar};

// Element types of an event.
enum : std::uint16_t {
    kHandle = 512,
    kCalendar = 513,
    kFlags = 514,
    kStart = 515,
    kEnd = 516,
    kRepeatKind = 517,
    kRepeatEnd = 518,
    kRule = 519,
    kReminder = 520,
    kSubject = 521,
    kDescription = 522,
    kLocation = 523,
    kIgnored = 524,
    kAccess = 525,
};

// The defaults stand for whatever a request leaves out. Since a modify writes the full row, an
// event sent without a subject empties the stored subject; only a calendar of 0 keeps the stored
// value.
struct Event
{
    std::uint32_t id = 0;
    std::uint32_t calendar = 0;
    bool allDay = false;
    std::uint16_t access = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t repeatKind = 0;
    std::uint32_t repeatEnd = 0;
    std::string rule;
    // False is stored as NULL in the reminder columns, which is how loadEvent tells no reminder
    // from one of 0 minutes.
    bool hasReminder = false;
    std::uint16_t reminderMethod = 1;
    std::uint32_t reminderMinutes = 0;
    std::string subject;
    std::string description;
    std::string location;
};

// Copies the bytes as they are: the length comes from the span, so no terminator is needed, and
// the encoding is not checked.
std::string textOf(std::span<const std::uint8_t> value)
{
    return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

// u16 count, then exactly that many elements up to the end. False for a
// count that disagrees, an element that runs past the end, a number of the
// wrong width or a repeat kind above 7: nothing of such an event is stored.
bool readEvent(Reader& reader, Event& event)
{
    const std::uint16_t count = reader.u16();
    // A type that comes twice is no error: the later element overwrites the earlier.
    for (std::uint16_t i = 0; i < count && reader.ok(); ++i) {
        const std::uint16_t type = reader.u16();
        const std::uint16_t length = reader.u16();
        const auto value = reader.bytes(length);
        if (!reader.ok())
            return false;
        Reader v(value);
        // Fixed-width values must match exactly, so the reads from v below find just the bytes
        // they need.
        auto number = [&](std::size_t width) { return length == width; };
        switch (type) {
        case kHandle:
            // The handle is checked for width but not kept: a modify takes its id from the front
            // of the payload, and an add gets one from the database.
            if (!number(4))
                return false;
            break;
        case kCalendar:
            if (!number(4))
                return false;
            event.calendar = v.u32();
            break;
        case kFlags:
            if (!number(2))
                return false;
            // Just bit 0 is taken. Bit 1, which writeEvent sets for a reminder, is passed over
            // because element 520 itself turns the reminder on.
            event.allDay = (v.u16() & 1) != 0;
            break;
        case kStart:
            if (!number(4))
                return false;
            event.start = v.u32();
            break;
        case kEnd:
            if (!number(4))
                return false;
            event.end = v.u32();
            break;
        case kRepeatKind:
            if (!number(2))
                return false;
            event.repeatKind = v.u16();
            if (event.repeatKind > 7)
                return false;
            break;
        case kRepeatEnd:
            if (!number(4))
                return false;
            event.repeatEnd = v.u32();
            break;
        case kRule:
            event.rule = textOf(value);
            break;
        case kReminder:
            if (!number(6))
                return false;
            event.hasReminder = true;
            event.reminderMethod = v.u16();
            event.reminderMinutes = v.u32();
            break;
        case kSubject:
            event.subject = textOf(value);
            break;
        case kDescription:
            event.description = textOf(value);
            break;
        case kLocation:
            event.location = textOf(value);
            break;
        case kAccess:
            if (!number(2))
                return false;
            event.access = v.u16();
            break;
        default:
            break; // 524 and types this agent does not keep
        }
    }
    return reader.atEnd();
}

void writeEvent(Writer& w, const Event& e)
{
    // The count is not known until the optional elements have been decided, so a zero holds its
    // place and is overwritten at the end. Ten elements are fixed; repeat end, rule and reminder
    // can raise the count to 13.
    const std::size_t countAt = w.size();
    w.u16(0);
    std::uint16_t count = 0;
    auto u16 = [&](std::uint16_t type, std::uint16_t value) {
        const std::uint8_t b[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
        w.tlv(type, b);
        ++count;
    };
    auto u32 = [&](std::uint16_t type, std::uint32_t value) {
        w.tlvU32(type, value);
        ++count;
    };
    auto text = [&](std::uint16_t type, const std::string& value) {
        w.tlvText(type, value);
        ++count;
    };
    u32(kHandle, e.id);
    u32(kCalendar, e.calendar);
    u16(kFlags, static_cast<std::uint16_t>((e.allDay ? 1 : 0) | (e.hasReminder ? 2 : 0)));
    u32(kStart, e.start);
    u32(kEnd, e.end);
    u16(kRepeatKind, e.repeatKind);
    if (e.repeatEnd != 0)
        u32(kRepeatEnd, e.repeatEnd);
    if (!e.rule.empty())
        text(kRule, e.rule);
    if (e.hasReminder) {
        // High byte first, like the u16 helper: method 1 with 15 minutes gives 00 01 00 00 00 0F.
        const std::uint8_t b[6] = {std::uint8_t(e.reminderMethod >> 8), std::uint8_t(e.reminderMethod),
            std::uint8_t(e.reminderMinutes >> 24), std::uint8_t(e.reminderMinutes >> 16),
            std::uint8_t(e.reminderMinutes >> 8), std::uint8_t(e.reminderMinutes)};
        w.tlv(kReminder, b);
        ++count;
    }
    text(kSubject, e.subject);
    text(kDescription, e.description);
    text(kLocation, e.location);
    u16(kAccess, e.access);
    w.putU16At(countAt, count);
}

// loadEvent reads these by position, 0 for id to 13 for location; a column inserted in the middle
// shifts the indexes after it.
constexpr const char* kEventColumns
    = "id, calendar_id, all_day, access, start_time, end_time, repeat_kind, repeat_end, "
      "rule, reminder_method, reminder_minutes, subject, description, location";

std::optional<Event> loadEvent(sqlite3* db, std::uint32_t id)
{
    const std::string sql = std::string("SELECT ") + kEventColumns + " FROM events WHERE id = ?1";
    Sql q(db, sql.c_str());
    q.bind(1, id);
    if (q.step() != SQLITE_ROW)
        return std::nullopt;
    Event e;
    e.id = static_cast<std::uint32_t>(q.integer(0));
    e.calendar = static_cast<std::uint32_t>(q.integer(1));
    e.allDay = q.integer(2) != 0;
    e.access = static_cast<std::uint16_t>(q.integer(3));
    e.start = static_cast<std::uint32_t>(q.integer(4));
    e.end = static_cast<std::uint32_t>(q.integer(5));
    e.repeatKind = static_cast<std::uint16_t>(q.integer(6));
    e.repeatEnd = static_cast<std::uint32_t>(q.integer(7));
    e.rule = q.text(8);
    e.hasReminder = !q.isNull(9);
    e.reminderMethod = static_cast<std::uint16_t>(q.integer(9));
    e.reminderMinutes = static_cast<std::uint32_t>(q.integer(10));
    e.subject = q.text(11);
    e.description = q.text(12);
    e.location = q.text(13);
    return e;
}

// Binds every column but the id, in the order of the insert and update below.
void bindEvent(Sql& q, const Event& e)
{
    q.bind(1, e.calendar).bind(2, e.allDay ? 1 : 0).bind(3, e.access).bind(4, e.start).bind(5, e.end);
    q.bind(6, e.repeatKind).bind(7, e.repeatEnd).bind(8, e.rule);
    // Parameters 9 and 10 stay unbound without a reminder, and SQLite takes an unbound parameter
    // as NULL.
    if (e.hasReminder)
        q.bind(9, e.reminderMethod).bind(10, e.reminderMinutes);
    q.bind(11, e.subject).bind(12, e.description).bind(13, e.location);
}

Reply eventReply(const Event& e)
{
    Writer w;
    writeEvent(w, e);
    return withPayload(w.take());
}

Reply handleReply(std::uint32_t id)
{
    Writer w;
    w.u32(id);
    return withPayload(w.take());
}

} // namespace

std::span<const std::uint16_t> CalendarHandler::commands() const
{
    return kCalendarCommands;
}

Reply CalendarHandler::handle(const Request& request, PhoneImage& image)
{
    sqlite3* db = image.database();
    // A success is remembered for the life of this handler; after a failure m_schema stays false
    // and the next request tries again.
    if (!m_schema && !(m_schema = ensurePimSchema(db)))
        return withStatus(status::kStorageError);
    switch (request.command) {
    case cmd::kOpenCalendar:
        return open(request, image);
    case cmd::kCalendarAccounts:
        return accountListReply(image);
    case cmd::kCalendarList: {
        Reader r(request.payload);
        // An empty payload asks for the calendars of every account, the same as account 0; the
        // read is skipped then because there is no u32 to take.
        const std::uint32_t account = request.payload.empty() ? 0 : r.u32();
        if (!r.ok() || !(request.payload.empty() || r.atEnd()))
            return withStatus(status::kMalformed);
        Sql q(db,
            "SELECT id, account_id, flags, access, name, location, time_zone FROM calendars "
            "WHERE ?1 = 0 OR account_id = ?1 ORDER BY id");
        q.bind(1, account);
        Writer w;
        w.u16(0);
        std::uint16_t count = 0;
        // The count is tested before the step, so the list stops at 65535 entries and the u16 in
        // front cannot wrap to 0.
        while (count < 0xFFFF && q.step() == SQLITE_ROW) {
            w.u32(static_cast<std::uint32_t>(q.integer(0)));
            w.u32(static_cast<std::uint32_t>(q.integer(1)));
            w.u16(static_cast<std::uint16_t>(q.integer(2)));
            w.u16(static_cast<std::uint16_t>(q.integer(3)));
            // With this zero the fixed part of an entry is 4 + 4 + 2 + 2 + 4 = 16 bytes, and the
            // three texts follow.
            w.u32(0);
            w.text(q.text(4));
            w.text(q.text(5));
            w.text(q.text(6));
            ++count;
        }
        w.putU16At(0, count);
        return withPayload(w.take());
    }
    case cmd::kReadFirstEvent:
        return readList(true, image);
    case cmd::kReadNextEvent:
        return readList(false, image);
    case cmd::kReadEvent: {
        Reader r(request.payload);
        const std::uint32_t id = r.u32();
        if (!r.atEnd())
            return withStatus(status::kMalformed);
        const auto e = loadEvent(db, id);
        return e ? eventReply(*e) : withStatus(status::kNotFound);
    }
    case cmd::kAddEvent:
        return write(request, image, true);
    case cmd::kModifyEvent:
        return write(request, image, false);
    case cmd::kDeleteEvent: {
        Reader r(request.payload);
        const std::uint32_t id = r.u32();
        if (!r.atEnd())
            return withStatus(status::kMalformed);
        Sql q(db, "DELETE FROM events WHERE id = ?1");
        q.bind(1, id);
        if (!q.run())
            return withStatus(status::kStorageError);
        // A delete that matches no row still succeeds in SQLite, so the change count is what tells
        // a missing event from a deleted one.
        return withStatus(sqlite3_changes(db) > 0 ? status::kOk : status::kNotFound);
    }
    case cmd::kCloseCalendar:
        // The filter set by open outlives a close: a later read-next finds m_listing false and
        // builds a new list from it.
        m_listing = false;
        m_list.clear();
        return {};
    default:
        return withStatus(status::kUnknownCommand);
    }
}

Reply CalendarHandler::open(const Request& request, PhoneImage& image)
{
    // The payload is 13 bytes: one that is stepped over unused, then calendar, from and to as u32.
    Reader r(request.payload);
    r.u8();
    const std::uint32_t calendar = r.u32();
    const std::uint32_t from = r.u32();
    const std::uint32_t to = r.u32();
    if (!r.atEnd())
        return withStatus(status::kMalformed);
    // Stored after the whole payload has been parsed, so a malformed open leaves the earlier
    // filter and list position as they were.
    m_calendar = calendar;
    m_from = from;
    m_to = to;
    m_listing = false;
    m_list.clear();
    // The count covers the whole table, not the filter just set, so it can be higher than the
    // number of events the reads then return.
    Sql q(image.database(), "SELECT COUNT(*) FROM events");
    if (q.step() != SQLITE_ROW)
        return withStatus(status::kStorageError);
    Writer w;
    w.u32(static_cast<std::uint32_t>(q.integer(0)));
    return withPayload(w.take());
}

Reply CalendarHandler::readList(bool first, PhoneImage& image)
{
    sqlite3* db = image.database();
    // A read-next with no list yet acts as a read-first. Once built, the list stays until the next
    // read-first, open or close, so events added meanwhile do not appear in it.
    if (first || !m_listing) {
        // The session's calendar and, when given, the events that touch its range.
        Sql q(db,
            "SELECT id FROM events WHERE (?1 = 0 OR calendar_id = ?1) "
            "AND (?2 = 0 AND ?3 = 0 OR end_time >= ?2 AND start_time <= ?3) ORDER BY start_time, id");
        // A range of 100 to 200 takes an event from 50 to 100, since touching an end is enough,
        // but not one that starts at 201. The range is off just when both ends are 0; a single 0
        // is compared as a time.
        q.bind(1, m_calendar).bind(2, m_from).bind(3, m_to);
        m_list.clear();
        while (q.step() == SQLITE_ROW)
            m_list.push_back(static_cast<std::uint32_t>(q.integer(0)));
        m_next = 0;
        m_listing = true;
    }
    // m_next moves on before the load, so a deleted event is stepped over for good: with ids 3, 5
    // and 8, and 5 deleted after the first read, the next one returns 8. Content is loaded at this
    // point, so edits made since read-first show. The list is kept at its end, and further
    // read-next calls get kEndOfList again.
    while (m_next < m_list.size()) {
        if (const auto e = loadEvent(db, m_list[m_next++]))
            return eventReply(*e);
    }
    return withStatus(status::kEndOfList);
}

Reply CalendarHandler::write(const Request& request, PhoneImage& image, bool add)
{
    sqlite3* db = image.database();
    Reader r(request.payload);
    // A modify starts with the u32 id and the event follows; an add is the event alone.
    std::uint32_t id = add ? 0 : r.u32();
    Event e;
    if (!r.ok() || !readEvent(r, e))
        return withStatus(status::kMalformed);
    // Opened after parsing, so a malformed request starts no transaction. The error returns below
    // leave without reaching commit.
    SqlTransaction tx(db);
    if (!tx.open())
        return withStatus(status::kStorageError);
    // A write that names no calendar (a restore from a backup file keeps
    // none) goes to the first calendar, as a phone files it; a change that
    // names none leaves the event in its own.
    if (add) {
        if (e.calendar == 0) {
            Sql first(db, "SELECT MIN(id) FROM calendars");
            // MIN over an empty table still gives one row, holding NULL; the event is then stored
            // with calendar 0.
            if (first.step() == SQLITE_ROW && !first.isNull(0))
                e.calendar = static_cast<std::uint32_t>(first.integer(0));
        }
        Sql q(db,
            "INSERT INTO events (calendar_id, all_day, access, start_time, end_time, repeat_kind, repeat_end, rule, "
            "reminder_method, reminder_minutes, subject, description, location) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        bindEvent(q, e);
        if (!q.run())
            return withStatus(status::kStorageError);
        // Read straight after the insert, before another insert on this connection can replace the
        // value.
        id = static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db));
    } else {
        Sql q(db,
            "UPDATE events SET calendar_id = CASE ?1 WHEN 0 THEN calendar_id ELSE ?1 END, all_day = ?2, access = ?3, "
            "start_time = ?4, end_time = ?5, "
            "repeat_kind = ?6, repeat_end = ?7, rule = ?8, reminder_method = ?9, reminder_minutes = ?10, "
            "subject = ?11, description = ?12, location = ?13 WHERE id = ?14");
        bindEvent(q, e);
        q.bind(14, id);
        if (!q.run())
            return withStatus(status::kStorageError);
        // SQLite counts the rows the WHERE matched, even where the new values equal the old, so 0
        // means that no event has this id.
        if (sqlite3_changes(db) == 0)
            return withStatus(status::kNotFound);
    }
    if (!tx.commit())
        return withStatus(status::kStorageError);
    return handleReply(id);
}

} // namespace agent
