// The application record store "appdb22": a private folder under the
// application data folder that the host opens at start and closes when its
// frame goes. The music records (kind 16), the photo records (kind 8) and the
// application records (kind 128) each live in one SQLite file there, every value bound as a parameter; records
// come back in the order they were first stored. One per process (GetAppDB);
// UI thread only.
#pragma once

#include "commonry_export.h"

#include "compat/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

class COMMONRY_EXPORT AppDB
{
public:
    static constexpr int kMusicKind = 16;
    static constexpr int kPhotoKind = 8;
    static constexpr int kAppKind = 128;

    struct MusicItem
    {
        std::u16string key;
        std::u16string group;
        std::u16string data;
        DWORD word = 0;
        DWORD coverLength = 0;
    };

    // One picture of an album. name is the picture's file name as it is on
    // the disk: the key may be lower-cased, and a file system that tells case
    // apart needs the name itself to find the picture again.
    struct PhotoItem
    {
        std::u16string key;
        std::u16string album;
        std::u16string meta;
        std::u16string name;
        std::int64_t time = 0;
        DWORD word = 0;
    };

    // One application record (or a category, a phone's table): value is the
    // module's own encoding; an icon blob may sit under the same key.
    struct AppItem
    {
        std::u16string key;
        std::u16string group;
        std::u16string value;
        DWORD iconLength = 0;
    };

    AppDB() = default;
    AppDB(const AppDB&) = delete;
    AppDB& operator=(const AppDB&) = delete;
    ~AppDB();

    // Opens (creating, mode 0700) the store at path; false when it cannot be
    // made or is not a folder.
    bool Init(const char16_t* path);
    void Cleanup();
    bool IsOpen() const { return m_open; }
    const std::filesystem::path& path() const { return m_path; }

    // Stores or replaces the record of key; a replaced record keeps its place
    // in the order and its cover.
    bool SetMusicItem(const std::u16string& key, const std::u16string& group, const std::u16string& search,
        const std::u16string& data);
    // False when there is no record of that key (out may be null).
    bool GetMusicItem(const std::u16string& key, MusicItem* out);
    // The records whose group equals group (empty: all), in store order.
    bool GetAllMusicItems(std::vector<MusicItem>& out, const std::u16string& group, int = 0, int = 0);
    // The same records handed to visit one at a time, so a whole store is
    // never held at once (visit may read the store, not write it).
    bool ForEachMusicItem(const std::u16string& group, const std::function<void(MusicItem&)>& visit);
    // The records whose search text holds text (letters of ASCII matched
    // without case); group as above.
    bool SearchMusicItems(const std::u16string& text, const std::u16string& group, std::vector<MusicItem>& out);
    int CountMusicItems(const std::u16string& group);
    // The key of the first stored record of group whose data equals data;
    // empty when there is none.
    std::u16string FindMusicKey(const std::u16string& group, const std::u16string& data);
    // False when the store refuses or the kind is not kept here; deleting a
    // key that has no record is not a failure.
    bool DeleteItem(const std::u16string& key, int kind);
    bool SetMusicCover(const std::u16string& key, const BYTE* bytes, DWORD length);
    // length in: the buffer's size; out: the cover's. False when there is no
    // cover or it does not fit.
    bool GetMusicCover(const std::u16string& key, BYTE* buffer, DWORD& length);
    bool HasMusicCover(const std::u16string& key);
    // The music writes between a begin and its end land together or not at
    // all: an end that does not keep them, or a commit the store refuses,
    // takes back every one. Pairs nest.
    bool BeginMusicChanges();
    bool EndMusicChanges(bool keep);

    // Stores or replaces the photo record of item.key; a replaced record keeps
    // its place in the order.
    bool SetPhotoItem(const PhotoItem& item, const std::u16string& search);
    bool GetPhotoItem(const std::u16string& key, PhotoItem* out);
    // The photo records whose search text holds text (ASCII letters without
    // case), in store order; album empty: every album.
    bool SearchPhotoItems(const std::u16string& text, const std::u16string& album, std::vector<PhotoItem>& out);

    // Stores or replaces the application record of item.key; a replaced
    // record keeps its place in the order and its icon.
    bool SetAppItem(const AppItem& item, const std::u16string& search);
    bool SetAppItem(const std::u16string& key, const std::u16string& group, const std::u16string& search,
        const std::u16string& value);
    bool GetAppItem(const std::u16string& key, AppItem* out);
    // The application records of group (empty: all), in store order.
    bool GetAllAppItems(std::vector<AppItem>& out, const std::u16string& group, int = 0, int = 0);
    bool SearchAppItems(const std::u16string& text, const std::u16string& group, std::vector<AppItem>& out);
    // An icon needs its record; a null or empty icon clears it.
    bool SetAppIcon(const std::u16string& key, const BYTE* bytes, DWORD length);
    // length as for GetMusicCover.
    bool GetAppIcon(const std::u16string& key, BYTE* buffer, DWORD& length);
    bool HasAppIcon(const std::u16string& key);

    // Test hook: every write is refused while set.
    void SetRefuseWrites(bool refuse)
    {
        m_refuseWrites = refuse;
        m_writesLeft = -1;
    }
    // Test hook: the next allowed writes (a commit counts) go through, every
    // later one is refused until SetRefuseWrites(false).
    void RefuseWritesAfter(int allowed)
    {
        m_refuseWrites = false;
        m_writesLeft = allowed;
    }

private:
    sqlite3* music();
    sqlite3* photos();
    sqlite3* apps();
    sqlite3* openStore(const char* file, const char* schema, bool& failed);
    void closeStores();
    // Counts a write against the test hooks; true when it is to be refused.
    bool refuseWrite();

    std::filesystem::path m_path;
    bool m_open = false;
    bool m_refuseWrites = false;
    int m_writesLeft = -1;
    sqlite3* m_music = nullptr;
    bool m_musicFailed = false;
    sqlite3* m_photos = nullptr;
    bool m_photosFailed = false;
    sqlite3* m_apps = nullptr;
    bool m_appsFailed = false;
};

COMMONRY_EXPORT AppDB* GetAppDB();
