#include "agent/BookmarksHandler.h"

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
    Sql q(db, "SELECT url, title FROM bookmarks ORDER BY id");
    std::uint32_t count = 0;
    std::string file;
    while (q.step() == SQLITE_ROW) {
        file += q.text(0) + "\t" + q.text(1) + "\n";
        ++count;
    }
    if (count == 0)
        return withStatus(kStatusNoBookmarks);
    Writer w;
    w.u32(count);
    w.bytes(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    return withPayload(w.take());
}

// The lines of the file, each "url" or "url<TAB>title"; line ends LF or CR LF.
bool replaceAll(sqlite3* db, std::string_view file)
{
    SqlTransaction tx(db);
    if (!tx.open()) {
        std::fprintf(stderr, "verdigo-agent: bookmarks: %s\n", sqlite3_errmsg(db));
        return false;
    }
    Sql clear(db, "DELETE FROM bookmarks");
    if (!clear.run()) {
        std::fprintf(stderr, "verdigo-agent: bookmarks clear: %s\n", sqlite3_errmsg(db));
        return false;
    }
    while (!file.empty()) {
        const auto end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto tab = line.find('\t');
        const std::string_view url = line.substr(0, tab);
        const std::string_view title = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        if (url.empty())
            continue;
        Sql q(db, "INSERT INTO bookmarks (url, title) VALUES (?1, ?2)");
        q.bind(1, url).bind(2, title);
        if (!q.run()) {
            std::fprintf(stderr, "verdigo-agent: bookmarks insert: %s\n", sqlite3_errmsg(db));
            return false;
        }
    }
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
    if (!m_schema && !(m_schema = ensurePimSchema(db)))
        return withStatus(status::kStorageError);
    if (request.command == cmd::kReadBookmarks)
        return readAll(db);
    const auto payload = wholePayload(request.payload, request.file, kMaxFile);
    if (!payload)
        return withStatus(status::kMalformed);
    Reader r(*payload);
    r.text(); // the PC's name of the file
    if (!r.ok())
        return withStatus(status::kMalformed);
    const auto rest = r.bytes(r.left());
    const std::string_view file(reinterpret_cast<const char*>(rest.data()), rest.size());
    return replaceAll(db, file) ? Reply{} : withStatus(status::kStorageError);
}

} // namespace agent
