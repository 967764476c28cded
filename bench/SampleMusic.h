// Sample stores for the benchmarks: a music library written straight into
// the application store's music table.
#pragma once

#include "compat/commonry/AppDB.h"
#include "modules/Tunewick/store/MusicDB.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace bench {

inline std::u16string number16(int n)
{
    std::u16string s;
    for (char c : std::to_string(n))
        s += char16_t(c);
    return s;
}

// tracks songs over albums albums, one in a hundred titled "Blue ...", in
// the store of folder (an "appdb22"): written in one transaction straight
// into the store's own table, which AppDB made.
inline void fillMusicStore(AppDB& db, const std::filesystem::path& folder, int tracks, int albums)
{
    using namespace tunewick;
    db.Init(folder.u16string().c_str());
    db.SetMusicItem(u"schema", u"none", u"", u"");
    db.DeleteItem(u"schema", AppDB::kMusicKind);
    sqlite3* raw = nullptr;
    sqlite3_open((folder / "music.db").c_str(), &raw);
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO music(key, grp, search, data) VALUES(?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    const auto put = [&](const std::u16string& key, const std::u16string& group, const std::u16string& search,
                         const std::u16string& data) {
        sqlite3_bind_text16(insert, 1, key.data(), int(key.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insert, 2, group.data(), int(group.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insert, 3, search.data(), int(search.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(insert, 4, data.data(), int(data.size() * 2), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    };
    for (int a = 0; a < albums; ++a)
        put(u"album_" + number16(a), kGroupAlbums, u"", u"Album " + number16(a) + u"|[SEP]|Artist " + number16(a));
    for (int t = 0; t < tracks; ++t) {
        CMusicTrack track;
        track.pId = track.pName = u"/music/Artist/Album/Track " + number16(t) + u".mp3";
        track.pTitle = (t % 100 == 0 ? u"Blue " : u"Song ") + number16(t);
        track.pArtist = u"Artist " + number16(t % albums);
        track.pAlbum = u"Album " + number16(t % albums);
        track.pGenre = u"(17)";
        track.m_dwLength = 200;
        track.tImportTime = 1700000000;
        put(track.Key(), u"album_" + number16(t % albums), track.GetSearchText(), track.PackageText());
    }
    sqlite3_finalize(insert);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

} // namespace bench
