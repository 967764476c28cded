/*
 * Lets the PC list, save, send, mark and delete the text messages kept in the image's database.
 * Unlike the single-step commands, listing spans several requests and relies on state in the
 * handler: open stores the start time and drops any old list, the first read collects the matching
 * ids, and each read then returns one message until the end-of-list status. Closing drops the
 * list. Saving goes through insert, which picks the conversation from the parties, while sending
 * writes to a separate table that listings do not read.
 */
#include "agent/MessagesHandler.h"

#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "agent/Wire.h"

#include <ctime>

namespace agent {

namespace {

constexpr std::uint16_t kMessageCommands[] = {cmd::kOpenMessages, cmd::kSendMessage, cmd::kSaveMessage,
    cmd::kDeleteMessage, cmd::kReadMessage, cmd::kMessageReadState, cmd::kCloseMessages};

// Boxes of the phone: 1 inbox, 2 sent, 3 drafts, 4 outbox, 5 failed, 6 queued.
constexpr std::uint16_t kBoxLast = 6;
// Flags the agent keeps: read and locked.
constexpr std::uint16_t kKeptFlags = 0x0003;

// The conversation of a set of parties: the one they already share, or a new one.
std::int64_t conversationFor(sqlite3* db, const std::string& parties)
{
    // Parties are compared as exact text, so the same people written in another order count as a
    // different conversation.
    Sql find(db, "SELECT conversation FROM messages WHERE parties = ?1 LIMIT 1");
    find.bind(1, parties);
    if (find.step() == SQLITE_ROW)
        return find.integer(0);
    // One above the highest number in use: 8 after 7, and 1 for an empty table, where MAX is null
    // and COALESCE makes it 0.
    Sql next(db, "SELECT COALESCE(MAX(conversation), 0) + 1 FROM messages");
    return next.step() == SQLITE_ROW ? next.integer(0) : 1;
}

// The two numbers a save reports back to the PC.
struct Stored
{
    std::uint32_t id = 0;
    std::uint32_t conversation = 0;
};

std::optional<Stored> insert(sqlite3* db, std::uint16_t box, std::uint16_t flags, std::uint32_t time,
    const std::string& parties, const std::string& body)
{
    // Choosing the conversation number and using it belong in one transaction; otherwise another
    // writer could take the same number in between.
    SqlTransaction tx(db);
    if (!tx.open())
        return std::nullopt;
    const std::int64_t conversation = conversationFor(db, parties);
    Sql q(db, "INSERT INTO messages (box, flags, time, conversation, parties, body) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Other flag bits from the PC are dropped: 0x0807 is stored as 0x0003.
    q.bind(1, box).bind(2, flags & kKeptFlags).bind(3, time).bind(4, conversation).bind(5, parties).bind(6, body);
    if (!q.run())
        return std::nullopt;
    const auto id = static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db));
    if (!tx.commit())
        return std::nullopt;
    return Stored{id, static_cast<std::uint32_t>(conversation)};
}

} // namespace

std::span<const std::uint16_t> MessagesHandler::commands() const
{
    return kMessageCommands;
}

Reply MessagesHandler::handle(const Request& request, PhoneImage& image)
{
    sqlite3* db = image.database();
    // The tables are ensured on the first request and again on later ones until that succeeds;
    // after that the step is skipped.
    if (!m_schema && !(m_schema = ensurePimSchema(db)))
        return withStatus(status::kStorageError);
    Reader r(request.payload);
    switch (request.command) {
    case cmd::kOpenMessages:
        return open(request, image);
    case cmd::kReadMessage:
        return read(image);
    case cmd::kSendMessage: {
        // Both texts are read before the check, so a short payload and one with bytes left over
        // are refused together. An empty body is allowed, an empty recipient is not.
        const std::string recipient = r.text();
        const std::string body = r.text();
        if (!r.atEnd() || recipient.empty())
            return withStatus(status::kMalformed);
        // Sending hands the text to the network and files nothing: the PC
        // saves the sent copy into the sent folder itself, so a copy filed
        // here too would show every sent message twice.
        Sql q(db, "INSERT INTO transmitted (time, recipient, body) VALUES (?1, ?2, ?3)");
        q.bind(1, static_cast<std::int64_t>(std::time(nullptr))).bind(2, recipient).bind(3, body);
        return q.run() ? Reply{} : withStatus(status::kStorageError);
    }
    case cmd::kSaveMessage: {
        // Fields that are not used must still be read, since each read moves the reader to the
        // next field.
        r.u32(); // the PC's handle: a save always makes a new message
        const std::uint16_t box = r.u16();
        const std::uint16_t flags = r.u16();
        r.u32();
        const std::uint32_t time = r.u32();
        r.u32(); // the conversation follows from the parties
        r.bytes(8);
        const std::string parties = r.text();
        const std::string body = r.text();
        if (!r.atEnd() || box == 0 || box > kBoxLast)
            return withStatus(status::kMalformed);
        const auto stored = insert(db, box, flags, time, parties, body);
        if (!stored)
            return withStatus(status::kStorageError);
        Writer w;
        w.u32(stored->id);
        w.u32(stored->conversation);
        return withPayload(w.take());
    }
    case cmd::kDeleteMessage: {
        const std::uint32_t id = r.u32();
        if (!r.atEnd())
            return withStatus(status::kMalformed);
        Sql q(db, "DELETE FROM messages WHERE id = ?1");
        q.bind(1, id);
        if (!q.run())
            return withStatus(status::kStorageError);
        // Deleting an unknown id is no error to SQLite; the number of changed rows is what shows
        // that nothing was there.
        return withStatus(sqlite3_changes(db) > 0 ? status::kOk : status::kNotFound);
    }
    case cmd::kMessageReadState: {
        const std::uint32_t id = r.u32();
        const std::uint16_t read = r.u16();
        // The value is put straight into the flags below, so anything above 1 would set bits other
        // than the read bit.
        if (!r.atEnd() || read > 1)
            return withStatus(status::kMalformed);
        // Replaces bit 0 and keeps the rest: flags 3 marked unread become 2, and 2 marked read
        // become 3. SQLite counts a matched row as changed even if its value stays the same, so
        // repeating the command still succeeds.
        Sql q(db, "UPDATE messages SET flags = (flags & ~1) | ?2 WHERE id = ?1");
        q.bind(1, id).bind(2, read);
        if (!q.run())
            return withStatus(status::kStorageError);
        return withStatus(sqlite3_changes(db) > 0 ? status::kOk : status::kNotFound);
    }
    case cmd::kCloseMessages:
        // The start time is kept, so a read after closing takes a fresh list from the same time.
        m_listing = false;
        m_list.clear();
        return {};
    default:
        return withStatus(status::kUnknownCommand);
    }
}

Reply MessagesHandler::open(const Request& request, PhoneImage& image)
{
    Reader r(request.payload);
    const std::uint8_t writing = r.u8();
    // The start time is present only when the first byte is 0; with any other value, that byte
    // must be the whole payload.
    const std::uint32_t since = writing == 0 ? r.u32() : 0;
    if (!r.atEnd())
        return withStatus(status::kMalformed);
    // Set after the payload has been checked, so a malformed open leaves a listing in progress
    // untouched.
    m_since = since;
    m_listing = false;
    m_list.clear();
    if (writing != 0)
        return {};
    // The comparison yields 1 for each unread inbox message and 0 otherwise, so SUM counts them.
    // Over an empty table SUM is null, hence the COALESCE.
    Sql q(image.database(), "SELECT COUNT(*), COALESCE(SUM(box = 1 AND (flags & 1) = 0), 0) FROM messages");
    if (q.step() != SQLITE_ROW)
        return withStatus(status::kStorageError);
    Writer w;
    w.u32(static_cast<std::uint32_t>(q.integer(0)));
    w.u32(static_cast<std::uint32_t>(q.integer(1))); // unread in the inbox
    return withPayload(w.take());
}

Reply MessagesHandler::read(PhoneImage& image)
{
    sqlite3* db = image.database();
    // A flag rather than an empty-list test, so that a listing without matches is not queried
    // again on each read.
    if (!m_listing) {
        // Groups the messages by conversation, oldest first, with the id settling equal times. The
        // start time itself is included.
        Sql q(db, "SELECT id FROM messages WHERE time >= ?1 ORDER BY conversation, time, id");
        q.bind(1, m_since);
        while (q.step() == SQLITE_ROW)
            m_list.push_back(static_cast<std::uint32_t>(q.integer(0)));
        m_next = 0;
        m_listing = true;
    }
    // Each message is loaded when its turn comes, so a changed read state is seen, while messages
    // saved after the list was taken wait for the next open. The position advances before the
    // lookup, so a deleted message is passed once.
    while (m_next < m_list.size()) {
        Sql q(db, "SELECT id, box, flags, time, conversation, parties, body FROM messages WHERE id = ?1");
        q.bind(1, m_list[m_next++]);
        if (q.step() != SQLITE_ROW)
            continue; // deleted since the list was taken
        // Same field order as the save command reads: the two zeros before the texts match the 8
        // bytes it skips, and the zero before the time matches its unused number.
        Writer w;
        w.u32(static_cast<std::uint32_t>(q.integer(0)));
        w.u16(static_cast<std::uint16_t>(q.integer(1)));
        w.u16(static_cast<std::uint16_t>(q.integer(2))); // bit 11 clear: the phone's own memory
        w.u32(0);
        w.u32(static_cast<std::uint32_t>(q.integer(3)));
        w.u32(static_cast<std::uint32_t>(q.integer(4)));
        w.u32(0);
        w.u32(0);
        w.text(q.text(5));
        w.text(q.text(6));
        return withPayload(w.take());
    }
    // The list stays marked as taken, so further reads get this same answer until the PC opens or
    // closes the listing.
    return withStatus(status::kEndOfList);
}

} // namespace agent
