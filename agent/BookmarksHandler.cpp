/*
 * Sends the bookmarks table to the PC as a bookmark file, or replaces it with the file the PC
 * sends. handle() makes sure the tables exist before either path touches the database. When
 * writing, the whole payload is fetched and parsed before replaceAll() runs, so bad input is
 * refused while the old rows are still in place.
 */
#include "agent/BookmarksHandler.h"

#include "agent/BookmarkFile.h"
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "agent/Wire.h"

#include <cstdio>

namespace agent {

namespace {

constexpr std::uint16_t kBookmarkCommands[] = {cmd::kReadBookmarks, cmd::kWriteBookmarks};
constexpr std::uint8_t kStatusNoBookmarks = 7;
// A bookmark file is small; anything larger is refused rather than loaded.
constexpr std::uint64_t kMaxFile = 16u * 1024 * 1024;

Reply readAll(sqlite3* db)
{
    // Ordering by id gives the PC the same sequence on each read as long as the rows stay the
    // same.
    Sql q(db, "SELECT number, url, title, data FROM bookmarks ORDER BY id");
    std::vector<Bookmark> bookmarks;
    while (q.step() == SQLITE_ROW) {
        const auto data = q.blob(3);
        bookmarks.push_back(
            {static_cast<std::uint32_t>(q.integer(0)), q.text(1), q.text(2), std::string(data.begin(), data.end())});
    }
    // An empty table is answered with a status of its own instead of a file without records.
    if (bookmarks.empty())
        return withStatus(kStatusNoBookmarks);
    Writer w;
    // The count stands ahead of the file, which itself has no count field, only lengths.
    w.u32(static_cast<std::uint32_t>(bookmarks.size()));
    w.bytes(writeBookmarkFile(bookmarks));
    return withPayload(w.take());
}

// Every bookmark replaced by those of the file, in one transaction.
bool replaceAll(sqlite3* db, const std::vector<Bookmark>& bookmarks)
{
    SqlTransaction tx(db);
    if (!tx.open()) {
        std::fprintf(stderr, "verdigo-agent: bookmarks: %s\n", sqlite3_errmsg(db));
        return false;
    }
    Sql clear(db, "DELETE FROM bookmarks");
    // The old rows go first, so an empty list is valid and simply leaves the table empty.
    if (!clear.run()) {
        std::fprintf(stderr, "verdigo-agent: bookmarks clear: %s\n", sqlite3_errmsg(db));
        return false;
    }
    for (const Bookmark& b : bookmarks) {
        Sql q(db, "INSERT INTO bookmarks (number, url, title, data) VALUES (?1, ?2, ?3, ?4)");
        // The number is widened to 64 bits so that one above 2147483647 is stored as positive:
        // 4294967295 stays itself, and readAll() narrows it back unchanged.
        q.bind(1, std::int64_t(b.number)).bind(2, std::string_view(b.url)).bind(3, std::string_view(b.title));
        q.bindBlob(4, std::span(reinterpret_cast<const std::uint8_t*>(b.data.data()), b.data.size()));
        if (!q.run()) {
            std::fprintf(stderr, "verdigo-agent: bookmarks insert: %s\n", sqlite3_errmsg(db));
            return false;
        }
    }
    // Reached only when the delete and every insert have succeeded; each failure above returns
    // before the commit.
    if (!tx.commit()) {
        std::fprintf(stderr, "verdigo-agent: bookmarks commit: %s\n", sqlite3_errmsg(db));
        return false;
    }
    return true;
}

} // namespace

std::span<const std::uint16_t> BookmarksHandler::commands() const
{
    return kBookmarkCommands;
}

Reply BookmarksHandler::handle(const Request& request, PhoneImage& image)
{
    sqlite3* db = image.database();
    // Success is remembered in m_schema, so later requests to this handler skip the work; after a
    // failure the next request tries again.
    if (!m_schema && !(m_schema = ensurePimSchema(db)))
        return withStatus(status::kStorageError);
    if (request.command == cmd::kReadBookmarks)
        return readAll(db);
    // The payload may have arrived in memory or as a file on disk; either way it is needed whole,
    // because the section's length must match all the bytes.
    const auto payload = wholePayload(request.payload, request.file, kMaxFile);
    if (!payload)
        return withStatus(status::kMalformed);
    Reader r(*payload);
    // The name is not used, but it must be read to move the reader to the first byte of the file.
    r.text(); // the PC's name of the file
    if (!r.ok())
        return withStatus(status::kMalformed);
    // A damaged file changes nothing.
    const auto bookmarks = readBookmarkFile(r.bytes(r.left()));
    // Only a damaged file stops here. If nothing follows the name, the result is an empty list,
    // and the write then clears all bookmarks.
    if (!bookmarks)
        return withStatus(status::kMalformed);
    return replaceAll(db, *bookmarks) ? Reply{} : withStatus(status::kStorageError);
}

} // namespace agent
