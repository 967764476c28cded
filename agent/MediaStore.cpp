/*
 * Keeps media ids, playlists, the ringtone and application records in SQLite tables of the image's
 * database, and supplies the path, payload and name helpers used around them. The constructor
 * makes the tables and records whether that worked; the other methods assume it did, so callers
 * check ok first. Each method prepares its own statements on the connection owned by the image, so
 * the store holds no cached rows. Links between tables are kept by the methods themselves, which
 * look up a playlist or song before adding to it and delete memberships along with a media row.
 */
#include "agent/MediaStore.h"

#include "agent/Transport.h"

#include "agent/PimSql.h"
#include "agent/Wire.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace agent {

namespace {

// AUTOINCREMENT keeps SQLite from reusing the id of a deleted row, so an old id held by the PC
// does not come to mean another file. A membership has its own id, so one song can be in a
// playlist twice. No foreign keys are declared: deleting a media row does not remove its
// memberships by itself.
constexpr const char* kMediaSchema = R"sql(
CREATE TABLE IF NOT EXISTS media (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS playlist_members (id INTEGER PRIMARY KEY AUTOINCREMENT,
    playlist_id INTEGER NOT NULL, media_id INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value);
CREATE TABLE IF NOT EXISTS apps (number INTEGER PRIMARY KEY AUTOINCREMENT, package TEXT NOT NULL UNIQUE,
    label TEXT NOT NULL, version_name TEXT NOT NULL, version_code INTEGER NOT NULL, source_dir TEXT NOT NULL,
    flags INTEGER NOT NULL, icon BLOB NOT NULL);
)sql";

std::string upper(std::string text)
{
    // The cast matters because toupper is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Reads columns by position, so the indexes must follow the order in kAppColumns.
AppRecord appFrom(Sql& s)
{
    AppRecord a;
    a.number = static_cast<std::uint32_t>(s.integer(0));
    a.packageName = s.text(1);
    a.label = s.text(2);
    a.versionName = s.text(3);
    a.versionCode = static_cast<std::uint32_t>(s.integer(4));
    a.sourceDir = s.text(5);
    a.flags = static_cast<std::uint32_t>(s.integer(6));
    a.icon = s.blob(7);
    return a;
}

// Callers append their own WHERE or ORDER BY, starting with a space.
constexpr const char* kAppColumns
    = "SELECT number, package, label, version_name, version_code, source_dir, flags, icon "
      "FROM apps";

} // namespace

// Decides by the last extension alone, ignoring case, and never opens the file: "song.mp3" becomes
// "MP3" and gives Audio. A name without an extension gives None, as does ".jpg", where the
// filesystem library sees a name and no extension.
MediaKind mediaKindOf(const fs::path& file)
{
    std::string ext = upper(file.extension().string());
    if (!ext.empty())
        ext.erase(0, 1);
    static const char* const pictures[] = {"JPG", "JPEG", "GIF", "PNG", "BMP", "WBMP", "TIF"};
    static const char* const videos[] = {"MP4", "M4V", "3GP", "3GPP", "3GPP2", "3G2", "WMV", "ASF"};
    static const char* const audio[] = {"MP3", "M4A", "WAV", "AMR", "AWB", "WMA", "OGG", "OGA", "AAC", "RTTTL", "MID",
        "MIDI", "XMF", "SMF", "IMY", "RTX", "OTA"};
    static const char* const lists[] = {"M3U", "PLS", "WPL"};
    const auto in = [&](const auto& table) {
        return std::any_of(std::begin(table), std::end(table), [&](const char* e) { return ext == e; });
    };
    if (in(pictures))
        return MediaKind::Picture;
    if (in(videos))
        return MediaKind::Video;
    if (in(audio))
        return MediaKind::Audio;
    if (in(lists))
        return MediaKind::Playlist;
    return MediaKind::None;
}

std::string phonePathOf(const fs::path& storage, const fs::path& file)
{
    // A purely textual step that does not touch the disk, so it also works for files that do not
    // exist; both paths must be written from the same root. The generic form gives forward slashes
    // on every platform.
    return "/" + file.lexically_relative(storage).generic_string();
}

std::optional<fs::path> resolvePhonePath(const fs::path& storage, std::string_view path)
{
    // "~/Music/a.mp3" is resolved as "Music/a.mp3"; a bare "~" is left as it is.
    if (path.starts_with("~/"))
        path.remove_prefix(2);
    return resolveInside(storage, path);
}

// Leaves path unchanged when the payload has no readable leading text. The file bytes are not
// touched; copyPayloadRest finds them by parsing the same lead again.
bool readPathThenFile(const Request& request, std::string& path)
{
    const auto lead = readLeadingText(request);
    if (lead)
        path = lead->text;
    return lead.has_value();
}

bool copyPayloadRest(const Request& request, const PhoneImage& image, const fs::path& target)
{
    const auto lead = readLeadingText(request);
    if (!lead)
        return false;
    // Written in the image's temporary folder first, so a copy cut off
    // never leaves a half-written file in storage.
    const fs::path partial = image.newTempPath();
    {
        // The inner scope ends the stream's life before the file is moved to its target.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // The bytes after the text may be split: those held in memory come first, then the rest of
        // the request's file from fileOffset on. Swapping the two would scramble the result.
        out.write(reinterpret_cast<const char*>(lead->memoryRest.data()),
            static_cast<std::streamsize>(lead->memoryRest.size()));
        if (!request.file.empty()) {
            std::ifstream in(request.file, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(lead->fileOffset));
            std::vector<char> piece(kPieceSize);
            while (in) {
                in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
                // The last read usually comes up short and sets the fail state, yet it still
                // delivers bytes. With a piece of 4 and 10 bytes left, the reads give 4, 4 and 2,
                // and the 2 must be written too.
                if (in.gcount() > 0)
                    out.write(piece.data(), in.gcount());
            }
        }
        // Closing flushes the buffer, so a full disk may show up only here; the stream is
        // therefore tested after the close, not before.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(partial, ec);
            return false;
        }
    }
    return PhoneImage::placeFile(partial, target);
}

bool isValidPackageName(std::string_view name)
{
    // Applied to names that become file names: the allowed characters exclude path separators, and
    // two dots in a row are refused below. "com.example.app" passes; ".app", "a..b" and "a/b" do
    // not.
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    }) && name.find("..") == std::string_view::npos;
}

MediaStore::MediaStore(PhoneImage& image)
    : m_image(image)
{
    // A missing database stops the test before sqlite3_exec is called. The schema uses IF NOT
    // EXISTS, so running it for every new store leaves existing tables alone.
    m_ok = image.database() && sqlite3_exec(image.database(), kMediaSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::uint32_t MediaStore::mediaId(std::string_view phonePath)
{
    // For a known path the insert does nothing, so the id is read back with a query;
    // sqlite3_last_insert_rowid would then give the row of some earlier insert.
    Sql insert(m_image.database(), "INSERT OR IGNORE INTO media (path) VALUES (?)");
    insert.bind(1, phonePath).step();
    Sql s(m_image.database(), "SELECT id FROM media WHERE path = ?");
    s.bind(1, phonePath);
    return s.step() == SQLITE_ROW ? static_cast<std::uint32_t>(s.integer(0)) : 0;
}

std::optional<std::string> MediaStore::mediaPath(std::uint32_t id)
{
    Sql s(m_image.database(), "SELECT path FROM media WHERE id = ?");
    s.bind(1, id);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return s.text(0);
}

void MediaStore::forgetMedia(std::uint32_t id)
{
    // Memberships go first, so no playlist entry is left pointing at a deleted id if the work
    // stops between the two statements.
    Sql(m_image.database(), "DELETE FROM playlist_members WHERE media_id = ?").bind(1, id).step();
    Sql(m_image.database(), "DELETE FROM media WHERE id = ?").bind(1, id).step();
}

std::vector<Playlist> MediaStore::playlists()
{
    std::vector<Playlist> out;
    Sql s(m_image.database(), "SELECT id, name FROM playlists ORDER BY id");
    while (s.step() == SQLITE_ROW)
        out.push_back({static_cast<std::uint32_t>(s.integer(0)), s.text(1)});
    return out;
}

// Names are not unique: adding the same name twice makes two playlists with different ids.
std::optional<std::uint32_t> MediaStore::addPlaylist(std::string_view name)
{
    if (!Sql(m_image.database(), "INSERT INTO playlists (name) VALUES (?)").bind(1, name).run())
        return std::nullopt;
    return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(m_image.database()));
}

bool MediaStore::hasPlaylist(std::uint32_t id)
{
    Sql s(m_image.database(), "SELECT 1 FROM playlists WHERE id = ?");
    s.bind(1, id);
    return s.step() == SQLITE_ROW;
}

bool MediaStore::renamePlaylist(std::uint32_t id, std::string_view name)
{
    // An UPDATE that matches no row still succeeds in SQLite, so a missing playlist has to be
    // detected beforehand.
    if (!hasPlaylist(id))
        return false;
    return Sql(m_image.database(), "UPDATE playlists SET name = ? WHERE id = ?").bind(1, name).bind(2, id).run();
}

int MediaStore::clearPlaylist(std::uint32_t id)
{
    if (!hasPlaylist(id))
        return -1;
    Sql(m_image.database(), "DELETE FROM playlist_members WHERE playlist_id = ?").bind(1, id).step();
    // sqlite3_changes reports the latest write on the connection, so no other statement may write
    // between the DELETE and this call.
    return sqlite3_changes(m_image.database());
}

std::optional<std::uint32_t> MediaStore::addMember(std::uint32_t playlist, std::uint32_t media)
{
    // The tables do not enforce these links, so both ids are looked up before the row is added.
    if (!hasPlaylist(playlist) || !mediaPath(media))
        return std::nullopt;
    if (!Sql(m_image.database(), "INSERT INTO playlist_members (playlist_id, media_id) VALUES (?, ?)")
             .bind(1, playlist)
             .bind(2, media)
             .run())
        return std::nullopt;
    // The id of the membership row, not of the song.
    return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(m_image.database()));
}

std::vector<std::uint32_t> MediaStore::members(std::uint32_t playlist)
{
    std::vector<std::uint32_t> out;
    // Membership ids grow with each insert, so this is the order in which songs were added.
    Sql s(m_image.database(), "SELECT media_id FROM playlist_members WHERE playlist_id = ? ORDER BY id");
    s.bind(1, playlist);
    while (s.step() == SQLITE_ROW)
        out.push_back(static_cast<std::uint32_t>(s.integer(0)));
    return out;
}

bool MediaStore::setRingtone(std::uint32_t media)
{
    // The key is the primary key, so a new choice replaces the old one and a single ringtone row
    // remains. The id is not checked here; the caller has to do that.
    return Sql(m_image.database(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('ringtone', ?)")
        .bind(1, media)
        .run();
}

std::optional<std::uint32_t> MediaStore::ringtone()
{
    Sql s(m_image.database(), "SELECT value FROM settings WHERE key = 'ringtone'");
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return static_cast<std::uint32_t>(s.integer(0));
}

std::vector<AppRecord> MediaStore::apps()
{
    std::vector<AppRecord> out;
    Sql s(m_image.database(), (std::string(kAppColumns) + " ORDER BY number").c_str());
    while (s.step() == SQLITE_ROW)
        out.push_back(appFrom(s));
    return out;
}

std::optional<AppRecord> MediaStore::app(std::uint32_t number)
{
    Sql s(m_image.database(), (std::string(kAppColumns) + " WHERE number = ?").c_str());
    s.bind(1, number);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return appFrom(s);
}

std::optional<AppRecord> MediaStore::appByPackage(std::string_view packageName)
{
    Sql s(m_image.database(), (std::string(kAppColumns) + " WHERE package = ?").c_str());
    s.bind(1, packageName);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return appFrom(s);
}

std::optional<std::uint32_t> MediaStore::putApp(const AppRecord& a)
{
    // A known package is updated in place and keeps its number, where INSERT OR REPLACE would
    // delete the row and give it a new one. The numbered parameters let both halves of the
    // statement share one set of bound values.
    Sql s(m_image.database(),
        "INSERT INTO apps (package, label, version_name, version_code, source_dir, flags, icon) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(package) DO UPDATE SET label = ?2, version_name = ?3, "
        "version_code = ?4, source_dir = ?5, flags = ?6, icon = ?7");
    s.bind(1, a.packageName).bind(2, a.label).bind(3, a.versionName).bind(4, a.versionCode).bind(5, a.sourceDir);
    s.bind(6, a.flags).bindBlob(7, a.icon);
    if (!s.run())
        return std::nullopt;
    // Read back by package because an update does not set the last insert row id.
    const auto stored = appByPackage(a.packageName);
    return stored ? std::optional<std::uint32_t>(stored->number) : std::nullopt;
}

bool MediaStore::removeApp(std::string_view packageName)
{
    Sql(m_image.database(), "DELETE FROM apps WHERE package = ?").bind(1, packageName).step();
    // The count tells a removed application from one that was not installed.
    return sqlite3_changes(m_image.database()) > 0;
}

} // namespace agent
