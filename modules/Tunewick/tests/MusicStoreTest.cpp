// The music library store: the stored track package byte for byte, loading
// (damaged records too), albums, import, update and delete, search.
#include "modules/Tunewick/tests/TunewickTestSupport.h"

#include <cstring>
#include <set>
#include <string>

namespace tunewick::test {
namespace {

// An independent writer of the package layout, to hold the track's bytes to.
struct Expected
{
    std::vector<BYTE> bytes;

    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    void units(const std::u16string& text)
    {
        for (char16_t c : text) {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    void item(const std::u16string& name, const std::vector<BYTE>& data)
    {
        u32(static_cast<std::uint32_t>(10 + 2 * name.size() + data.size()));
        units(name);
        u32(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void text(const std::u16string& name, const std::u16string& value)
    {
        Expected data;
        data.units(value);
        item(name, data.bytes);
    }
    void number(const std::u16string& name, std::uint32_t value)
    {
        Expected data;
        data.u32(value);
        item(name, data.bytes);
    }
};

std::u16string hexOf(const std::vector<BYTE>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::u16string text;
    for (BYTE b : bytes) {
        text += static_cast<char16_t>(digits[b >> 4]);
        text += static_cast<char16_t>(digits[b & 15]);
    }
    return text;
}

using StoreTest = LibraryFixture;

TEST_F(StoreTest, TrackPackageIsWrittenByteForByte)
{
    CMusicTrack track;
    track.pId = u"abc";
    track.tImportTime = 1700000000;
    track.nPlayTimes = 3;
    track.pName = u"/m/abc.mp3";
    track.pTitle = u"T\u00e9";
    track.pTrack = u"3/12";
    track.pParent = u"1_2";
    track.m_dwLength = 215;
    track.SetCover(reinterpret_cast<const BYTE*>("JPEG"), 4);

    Expected want;
    want.number(u"@pKgbLK@EnableTemplate@", 1);
    want.text(u"pId", u"abc");
    want.number(u"tImportTime", 1700000000);
    want.number(u"tLastListen", 0xFFFFFFFF);
    want.number(u"nPlayTimes", 3);
    const std::pair<const char16_t*, std::u16string> texts[] = {
        {u"pName", u"/m/abc.mp3"},
        {u"pTitle", u"T\u00e9"},
        {u"pArtist", u""},
        {u"pBand", u""},
        {u"pAlbum", u""},
        {u"pYear", u""},
        {u"pComment", u""},
        {u"pTrack", u"3/12"},
        {u"pGenre", u""},
        {u"pLyrics", u""},
        {u"pLyricist", u""},
        {u"pContentGroup", u""},
        {u"pComposer", u""},
        {u"pPartOfSet", u""},
        {u"pParent", u"1_2"},
    };
    for (const auto& [name, value] : texts)
        want.text(name, value);
    want.number(u"m_dwID3TagType", 0xFFFFFFFF);
    want.number(u"m_dwBPM", 0xFFFFFFFF);
    want.number(u"m_dwLength", 215);
    want.number(u"m_dwRating", 0xFFFFFFFF);
    want.number(u"nLenOfCover", 4);

    EXPECT_EQ(track.Package(), want.bytes);
    const std::u16string text = track.PackageText();
    EXPECT_EQ(text, hexOf(want.bytes));
    EXPECT_EQ(text.substr(0, 120),
        u"3C000000400070004B00670062004C004B00400045006E00610062006C006500540065006D0070006C00610074006500400000"
        u"000400000001000000");
    EXPECT_EQ(text.substr(120, 48), u"180000007000490064000000080000006100620063000000");

    ASSERT_TRUE(track.Save(m_store, track.pParent, nullptr));
    AppDB::MusicItem item;
    ASSERT_TRUE(m_store.GetMusicItem(u"abc", &item));
    EXPECT_EQ(item.group, u"1_2");
    EXPECT_EQ(item.data, text);
    std::vector<AppDB::MusicItem> found;
    ASSERT_TRUE(m_store.SearchMusicItems(u"abc.mp3 T\u00e9", u"", found));
    EXPECT_EQ(found.size(), 1u) << "search text: file name, title, album, artist, composer, comment";
}

TEST_F(StoreTest, SavedTracksLoadBackWithTheirCover)
{
    CMusicTrack source = song(u"/Music/One.mp3", u" Album ", u"Band ");
    source.pLyrics = u"la la\r\nla";
    source.pGenre = u"(13)";
    source.m_dwBPM = 120;
    source.SetCover(reinterpret_cast<const BYTE*>("\x89PNGdata"), 8);
    ASSERT_NE(m_library->AddTrack(source, nullptr), nullptr);

    auto again = reopen();
    ASSERT_EQ(again->GetTrackCount(), 1);
    const CMusicTrack& loaded = *again->GetTrackAt(0);
    EXPECT_EQ(loaded.pId, u"/Music/One.mp3");
    EXPECT_EQ(loaded.pLyrics, u"la la\r\nla");
    EXPECT_EQ(loaded.GetGenreIndex(), 13);
    EXPECT_EQ(loaded.m_dwBPM, 120u);
    EXPECT_EQ(loaded.tImportTime, 1700000000);
    EXPECT_EQ(loaded.cover, source.cover);
    EXPECT_EQ(again->GetAlbumText(loaded.pParent), u"Album|[SEP]|Band");
    EXPECT_TRUE(std::filesystem::exists(
        again->GetAlbumFolder() / (std::string(loaded.pParent.begin(), loaded.pParent.end()) + ".bin")));
}

TEST_F(StoreTest, DamagedRecordsLoadAsDefaults)
{
    const std::u16string good = song(u"/a.mp3").PackageText();
    std::u16string truncated = good.substr(0, 200);
    // An item whose stated length runs past the end.
    std::u16string overlong = good.substr(0, 120) + u"FF000000" + good.substr(128, 60);
    const struct
    {
        const char* why;
        std::u16string data;
    } cases[] = {
        {"empty", u""},
        {"odd digits", good.substr(0, 121)},
        {"not hex", u"3C00000G"},
        {"hostile text", u"'); DROP TABLE music;--"},
        {"cut short", truncated},
        {"overlong item", overlong},
    };
    int n = 0;
    for (const auto& c : cases)
        ASSERT_TRUE(m_store.SetMusicItem(u"bad" + std::u16string(1, char16_t(u'a' + n++)), u"1_1", u"", c.data));
    auto again = reopen();
    ASSERT_EQ(again->GetTrackCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < again->GetTrackCount(); ++i) {
        const CMusicTrack& track = *again->GetTrackAt(i);
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(track.tLastListen, -1);
        EXPECT_EQ(track.nPlayTimes, 0);
        EXPECT_EQ(track.m_dwLength, kNone);
        EXPECT_TRUE(track.cover.empty());
        EXPECT_TRUE(track.pTitle.empty());
    }
    EXPECT_EQ(again->GetTrackAt(4)->pId, u"/a.mp3") << "what could be read before the cut stays";
}

// The cover length a record states is held to the cover stored beside it
// before any room is made: a length past any cover skips the record, one
// that differs from the stored cover's drops the cover alone.
TEST_F(StoreTest, ACoverLengthIsCheckedBeforeAnyRoomIsMadeForIt)
{
    const auto withStatedCover = [](const std::u16string& path, std::uint32_t length) {
        CMusicTrack track = song(path);
        track.SetCover(reinterpret_cast<const BYTE*>("JPEGDATA"), 8);
        std::u16string text = track.PackageText();
        // nLenOfCover is the package's last item: its value ends the text.
        text.replace(
            text.size() - 8, 8, hexOf({BYTE(length), BYTE(length >> 8), BYTE(length >> 16), BYTE(length >> 24)}));
        return std::pair{track, text};
    };
    const struct
    {
        const char* why;
        std::uint32_t stated;
        bool kept;
        std::size_t cover;
    } cases[] = {
        {"as stored", 8, true, 8},
        {"2 GiB less one", 0x7FFFFFFF, false, 0},
        {"past the largest cover", (16u << 20) + 1, false, 0},
        {"shorter than stored", 4, true, 0},
        {"longer than stored", 4096, true, 0},
        {"negative", 0x80000000u, true, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto [track, text]
            = withStatedCover(u"/cover" + std::u16string(1, char16_t(u'a' + i)) + u".mp3", cases[i].stated);
        ASSERT_TRUE(m_store.SetMusicItem(track.Key(), u"1_1", u"", text));
        ASSERT_TRUE(m_store.SetMusicCover(track.Key(), track.cover.data(), static_cast<DWORD>(track.cover.size())));
    }
    auto again = reopen();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].why);
        const std::u16string path = u"/cover" + std::u16string(1, char16_t(u'a' + i)) + u".mp3";
        const CMusicTrack* loaded = nullptr;
        for (int j = 0; j < again->GetTrackCount(); ++j)
            if (again->GetTrackAt(j)->pId == path)
                loaded = again->GetTrackAt(j);
        ASSERT_EQ(loaded != nullptr, cases[i].kept);
        if (loaded) {
            EXPECT_EQ(loaded->cover.size(), cases[i].cover);
        }
    }
}

TEST_F(StoreTest, PathsThatDifferOnlyInCaseAreOneTrack)
{
    CMusicTrack first = song(u"/Music/Song.MP3");
    first.pComment = u"kept";
    first.nPlayTimes = 2;
    first.cover = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_NE(m_library->AddTrack(first, nullptr), nullptr);
    CMusicTrack second = song(u"/music/song.mp3");
    second.pTitle = u"New title";
    second.pComment.clear();
    second.pAlbum.clear();
    bool existed = false;
    CMusicTrack* merged = m_library->AddTrack(second, &existed);
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_EQ(m_library->GetTrackCount(), 1);
    EXPECT_EQ(merged->pTitle, u"New title");
    EXPECT_EQ(merged->pComment, u"kept") << "an empty text of the new source keeps the old value";
    EXPECT_EQ(merged->nPlayTimes, 0) << "the times and play count are the source's";
    EXPECT_EQ(m_library->FindTrack(u"/MUSIC/SONG.mp3"), merged);
    auto again = reopen();
    ASSERT_EQ(again->GetTrackCount(), 1);
    // The next start reads what this one shows.
    const CMusicTrack* stored = again->GetTrackAt(0);
    EXPECT_EQ(stored->pTitle, u"New title");
    EXPECT_EQ(stored->pComment, u"kept");
    EXPECT_EQ(stored->cover, first.cover);
    EXPECT_EQ(stored->nPlayTimes, 0);
    EXPECT_EQ(again->GetAlbumText(stored->pParent), u"Album|[SEP]|Artist") << "the album it shows";
}

TEST_F(StoreTest, AlbumsAreSharedMadeWithoutWaitingAndDroppedWithTheirLastTrack)
{
    CMusicTrack* a = m_library->AddTrack(song(u"/a.mp3", u"One"), nullptr);
    CMusicTrack* b = m_library->AddTrack(song(u"/b.mp3", u"Two"), nullptr);
    CMusicTrack* c = m_library->AddTrack(song(u"/c.mp3", u"One"), nullptr);
    CMusicTrack* d = m_library->AddTrack(song(u"/d.mp3", u"", u""), nullptr);
    CMusicTrack* e = m_library->AddTrack(song(u"/e.mp3", u" ", u""), nullptr);
    ASSERT_TRUE(a && b && c && d && e);
    // Albums made within one clock tick still get keys of their own.
    std::set<std::u16string> keys;
    for (int i = 0; i < 50; ++i) {
        std::u16string album = u"Album ";
        for (const char digit : std::to_string(i))
            album += static_cast<char16_t>(digit);
        const std::u16string key = m_library->FindOrCreateAlbum(album + u"|[SEP]|X");
        EXPECT_TRUE(keys.insert(key).second) << "album " << i;
    }
    EXPECT_NE(a->pParent, b->pParent);
    EXPECT_EQ(a->pParent, c->pParent);
    EXPECT_EQ(d->pParent, e->pParent) << "neither album nor artist: the album text |[SEP]|";
    EXPECT_EQ(m_library->GetAlbumText(d->pParent), u"|[SEP]|");
    EXPECT_EQ(m_library->FindOrCreateAlbum(u"no separator"), kNoAlbum);

    const std::u16string albumTwo = b->pParent;
    const auto placeholder = m_library->GetAlbumFolder() / (std::string(albumTwo.begin(), albumTwo.end()) + ".bin");
    ASSERT_TRUE(std::filesystem::exists(placeholder));
    ASSERT_TRUE(m_library->DeleteTrack(b));
    EXPECT_FALSE(std::filesystem::exists(placeholder));
    EXPECT_TRUE(m_library->GetAlbumText(albumTwo).empty());
    ASSERT_TRUE(m_library->DeleteTrack(a));
    EXPECT_EQ(m_library->GetAlbumText(c->pParent), u"One|[SEP]|Artist") << "the album keeps its other track";
}

TEST_F(StoreTest, UpdateMovesTheTrackToItsNewAlbumAndARefusalChangesNothing)
{
    CMusicTrack* track = m_library->AddTrack(song(u"/a.mp3", u"Old"), nullptr);
    ASSERT_NE(track, nullptr);
    const std::u16string oldAlbum = track->pParent;

    track->pAlbum = u"New";
    m_store.SetRefuseWrites(true);
    bool changed = false;
    EXPECT_FALSE(m_library->UpdateTrack(track, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(track->pParent, oldAlbum);
    m_store.SetRefuseWrites(false);
    AppDB::MusicItem item;
    ASSERT_TRUE(m_store.GetMusicItem(u"/a.mp3", &item)) << "the record is never missing";
    EXPECT_EQ(item.group, oldAlbum);

    ASSERT_TRUE(m_library->UpdateTrack(track, &changed));
    EXPECT_TRUE(changed);
    EXPECT_NE(track->pParent, oldAlbum);
    EXPECT_TRUE(m_library->GetAlbumText(oldAlbum).empty()) << "the emptied album goes";
    auto again = reopen();
    ASSERT_EQ(again->GetTrackCount(), 1);
    EXPECT_EQ(again->GetAlbumText(again->GetTrackAt(0)->pParent), u"New|[SEP]|Artist");
}

TEST_F(StoreTest, ARefusedImportOrDeleteKeepsMemoryAsTheStore)
{
    CMusicTrack* kept = m_library->AddTrack(song(u"/kept.mp3"), nullptr);
    ASSERT_NE(kept, nullptr);
    m_store.SetRefuseWrites(true);
    EXPECT_EQ(m_library->AddTrack(song(u"/new.mp3"), nullptr), nullptr);
    EXPECT_FALSE(m_library->DeleteTrack(kept));
    m_store.SetRefuseWrites(false);
    EXPECT_EQ(m_library->GetTrackCount(), 1);
    EXPECT_EQ(m_library->FindTrack(u"/kept.mp3"), kept);
}

TEST_F(StoreTest, SearchFindsTracksOnlyAndTheFilteredFormsKeepTheirCollection)
{
    m_library->AddTrack(song(u"/x/Blue Moon.mp3"), nullptr);
    m_library->AddTrack(song(u"/x/Red Sun.mp3"), nullptr);
    m_library->AddTrack(song(u"/x/Blue Sky.mp3", u"Moons"), nullptr);
    m_library->CreatePlaylist(u"\\Blue");
    m_library->AddToPlaylist(u"/x/blue sky.mp3", u"\\Blue");
    m_library->AddToPlaylist(u"/x/Blue Sky.mp3", u"\\Blue");
    m_library->AddToPlaylist(u"/x/Red Sun.mp3", u"\\Blue");

    auto names = [](const CMusicDB::TrackList& tracks) {
        std::vector<std::u16string> out;
        for (auto* t : tracks)
            out.push_back(fileNameOf(t->pName));
        return out;
    };
    CMusicDB::TrackList found;
    ASSERT_TRUE(m_library->Search(u"blue", found));
    EXPECT_EQ(names(found), (std::vector<std::u16string>{u"Blue Moon.mp3", u"Blue Sky.mp3"}));
    found.clear();
    ASSERT_TRUE(m_library->Search(u"moon", found));
    EXPECT_EQ(names(found), (std::vector<std::u16string>{u"Blue Moon.mp3", u"Blue Sky.mp3"})) << "album text matches";
    found.clear();
    ASSERT_TRUE(m_library->SearchPlaylist(u"sky", u"\\Blue", found));
    EXPECT_EQ(names(found), (std::vector<std::u16string>{u"Blue Sky.mp3", u"Blue Sky.mp3"}));
    found.clear();
    ASSERT_TRUE(m_library->SearchRecentlyImported(u"sun", found));
    EXPECT_EQ(names(found), (std::vector<std::u16string>{u"Red Sun.mp3"}));
}

} // namespace
} // namespace tunewick::test
