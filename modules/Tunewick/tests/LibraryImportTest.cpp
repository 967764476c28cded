// The other players' library imports: the library XML read into tracks and
// playlists (and hostile files refused), the tracks kept by id, and the
// cache files byte for byte.
#include "modules/Tunewick/import/LibraryImport.h"

#include "media/Kantora/WMPWrappers.h"
#include "modules/Tunewick/tests/support/FakePlayerLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace tunewick {
namespace {

// The folder that holds the files these tests write, read from the environment at each call.
// VERDIGO_ROOT has to be set before a test runs, since getenv gives null for an unset name and a
// path cannot be built from null.
std::filesystem::path testRoot()
{
    return std::filesystem::path(std::getenv("VERDIGO_ROOT"));
}

// Puts the XML declaration and the DOCTYPE before the body, so a caller passes just the plist
// element. A file already there under that name is replaced; the hostile cases rely on this when
// they reuse one name.
std::filesystem::path writeLibrary(const std::string& name, const std::string& body)
{
    const auto path = testRoot() / name;
    // The stream is a temporary, so it is flushed and closed when this statement ends and the
    // caller can open the path at once.
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                          << body;
    return path;
}

// One entry of the "Tracks" dictionary: the id stands as the entry's key and again inside as
// "Track ID". The location and extra go in unescaped, so a caller writes "&amp;" where the XML
// needs it; extra is a run of further key and value pairs.
std::string trackDict(
    int id, const std::string& location, const std::string& extra = {}, const std::string& type = "File")
{
    return "<key>" + std::to_string(id) + "</key><dict><key>Track ID</key><integer>" + std::to_string(id)
        + "</integer><key>Location</key><string>" + location + "</string><key>Track Type</key><string>" + type
        + "</string>" + extra + "</dict>";
}

// "Major Version" stands beside the two collections as a plain value, which a later test looks up
// in the value tree. An empty argument leaves an empty dictionary or array, not a missing one.
std::string library(const std::string& tracks, const std::string& playlists)
{
    return "<plist version=\"1.0\">\n<dict>\n\t<key>Major Version</key><integer>1</integer>\n"
           "\t<key>Tracks</key>\n\t<dict>\n"
        + tracks + "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n" + playlists + "\t</array>\n</dict>\n</plist>\n";
}

// The ids are written in the order given, repeats and unknown ids included. Pairs in extra come
// before "Playlist ID", so flags such as "Master" are met before the id and the items.
std::string playlistDict(const std::string& name, int id, const std::vector<int>& tracks, const std::string& extra = {})
{
    std::string items;
    for (int track : tracks)
        items += "<dict><key>Track ID</key><integer>" + std::to_string(track) + "</integer></dict>";
    return "<dict><key>Name</key><string>" + name + "</string>" + extra + "<key>Playlist ID</key><integer>"
        + std::to_string(id) + "</integer><key>Playlist Items</key><array>" + items + "</array></dict>";
}

// Puts two bytes into one unit, low byte first, whatever the byte order of the machine: FF FE
// becomes U+FEFF. That mark stays in the result, so the expected texts start with it. An odd last
// byte is dropped.
std::u16string readUtf16(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function, not a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string units;
    // The bytes pass through unsigned char because a plain char may be signed: E9 00 has to give
    // 0x00E9, and a negative E9 would fill the high byte with ones.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return units;
}

// The table covers a scheme and host in either case, an empty host, a double slash kept for a
// server share, and escapes read as UTF-8, so %C3%A9 is one letter. The reference &#38; is text
// still standing after XML parsing, and a location with no scheme passes through unchanged.
TEST(ITunesLibrary, LocationsDecodeToLocalPaths)
{
    const struct
    {
        std::u16string location;
        std::u16string path;
    } cases[] = {
        {u"file://localhost/home/u/Music/A%20B.mp3", u"/home/u/Music/A B.mp3"},
        {u"FILE://LOCALHOST/home/u/x.mp3", u"/home/u/x.mp3"},
        {u"file:///home/u/x.mp3", u"/home/u/x.mp3"},
        {u"file://localhost//server/share/x.mp3", u"//server/share/x.mp3"},
        {u"file://localhost/m/%C3%A9t%C3%A9%20%E6%97%A5.mp3", u"/m/\u00e9t\u00e9 \u65e5.mp3"},
        {u"file://localhost/m/Rock&#38;Roll.mp3", u"/m/Rock&Roll.mp3"},
        {u"/plain/path.mp3", u"/plain/path.mp3"},
        // Broken escapes and a NUL byte leave no usable location.
        {u"file://localhost/m/%zz.mp3", u""},
        {u"file://localhost/m/a%00.mp3", u""},
        {u"file://localhost/m/cut%4", u""},
    };
    for (const auto& c : cases) {
        // Cutting each unit down to one char is enough for the trace, since the locations in the
        // table are plain ASCII; only the expected paths go beyond it.
        SCOPED_TRACE(std::string(c.location.begin(), c.location.end()));
        EXPECT_EQ(decodeLocation(c.location), c.path);
    }
}

// Checks the same file in two stages: what the reader parses, which includes entries the library
// will not take, and then what the import keeps of it.
TEST(ITunesLibrary, ReadsTracksAndPlaylistsAndKeepsOnlyFilesOfKnownKinds)
{
    // Five of the seven entries have a location, and just 5 and 1000 are to survive the import: 7
    // is not of type "File", 8 is a .wma and -3 has a negative id. The name is escaped twice: XML
    // parsing turns "&amp;#38;" into "&#38;", which still has to become "&".
    const std::string tracks
        = trackDict(5, "file://localhost/m/One%20&amp;%20Two.mp3",
              "<key>Name</key><string>Rock &amp;#38; Roll</string><key>Artist</key><string>Ann</string>"
              "<key>Album Artist</key><string>Band</string><key>Year</key><integer>1999</integer>"
              "<key>Track Number</key><integer>3</integer><key>Track Count</key><integer>12</integer>"
              "<key>Disc Number</key><integer>1</integer><key>Total Time</key><integer>215432</integer>"
              "<key>BPM</key><integer>120</integer><key>Compilation</key><true/>")
        + trackDict(1000, "file://localhost/m/song.MIDI", "<key>Year</key><integer></integer>")
        + trackDict(7, "file://localhost/m/s.ogg", "", "URL") // a stream, not a file
        + trackDict(8, "file://localhost/m/s.wma") // a kind the library does not take
        + trackDict(-3, "file://localhost/m/neg.mp3")
        + "<key>9</key><dict><key>Name</key><string>no location</string></dict>"
        + "<key>10</key><string>not a dictionary</string>";
    // The dictionary without an id is to be dropped, which leaves four playlists. "Master" with
    // the value false is there to show that the value counts, not the presence of the key.
    const std::string playlists = playlistDict("Library", 1, {5, 1000}, "<key>Master</key><true/>")
        + playlistDict("Music", 2, {5}, "<key>Distinguished Kind</key><integer>4</integer>")
        + playlistDict("Mine &amp;#38; &amp;#60;yours&amp;#62;", 3, {1000, 8, 5}, "<key>Master</key><false/>")
        + "<dict><key>Name</key><string>no id</string></dict>" + playlistDict("Empty", 4, {});
    const auto path = writeLibrary("lib.xml", library(tracks, playlists));

    CiTunesXmlReader reader;
    ASSERT_TRUE(reader.Load(path)) << reader.ErrorText();
    EXPECT_GT(reader.GetModifiedTime(), 0);
    // Parsed: every dictionary with a location, whatever its kind.
    std::vector<std::int32_t> ids;
    for (const auto& track : reader.Tracks())
        ids.push_back(track.trackId);
    // The order is that of the file, not of the ids, so 1000 comes before 7.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 1000, 7, 8, -3}));
    const ITUNES_TRACK& first = reader.Tracks()[0];
    EXPECT_EQ(first.location, u"/m/One & Two.mp3");
    EXPECT_EQ(first.name, u"Rock & Roll");
    EXPECT_EQ(first.year, 1999);
    EXPECT_EQ(reader.Tracks()[1].year, 0); // present without text
    EXPECT_EQ(reader.Tracks()[2].year, -1); // absent
    EXPECT_EQ(reader.Tracks()[2].isFile, 0);

    ASSERT_EQ(reader.Playlists().size(), 4u);
    // The field holds flags and not the number from the file: "Master" gives 0x01 and a
    // "Distinguished Kind" of 4 gives 0x02. Either one keeps the playlist out of the sidebar and
    // the database further down.
    EXPECT_EQ(reader.Playlists()[0].distinguished, 0x01);
    EXPECT_EQ(reader.Playlists()[1].distinguished, 0x02);
    EXPECT_EQ(reader.Playlists()[2].name, u"Mine & <yours>");
    EXPECT_EQ(reader.Playlists()[2].distinguished, 0);
    EXPECT_EQ(reader.Playlists()[2].trackIds, (std::vector<std::uint32_t>{1000, 8, 5}));

    CiTunesDB db;
    std::vector<std::u16string> sidebar;
    const auto cache = testRoot() / "music" / "iTunes.bin";
    // The cache goes into this folder, so it is made first; a save into a folder that does not
    // exist leaves IsSaved false, as a later test checks.
    std::filesystem::create_directories(cache.parent_path());
    ImportSteps steps;
    // Records the name of each playlist handed over, which shows both the order and that "Library"
    // and "Music" are passed over.
    steps.addPlaylist = [&sidebar](const ITUNES_PLAYLIST& playlist) { sidebar.push_back(playlist.name); };
    // The import reads the file again from its path; the reader used above has no part in it.
    ASSERT_TRUE(ImportITunesLibrary(path, db, cache, steps));
    EXPECT_EQ(sidebar, (std::vector<std::u16string>{u"Mine & <yours>", u"Empty"}));
    EXPECT_EQ(db.GetTrackCount(), 2u);
    std::vector<CMusicTrack*> all;
    db.GetAllTracks(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->m_nSourceId, 5);
    EXPECT_EQ(all[0]->pTitle, u"Rock & Roll");
    EXPECT_EQ(all[0]->pBand, u"Band");
    EXPECT_EQ(all[0]->pYear, u"1999");
    // Number and count are joined with a slash, while a disc number without a count stands alone.
    // The total time is in milliseconds and is cut, not rounded up: 215432 becomes 215 seconds.
    EXPECT_EQ(all[0]->pTrack, u"3/12");
    EXPECT_EQ(all[0]->pPartOfSet, u"1");
    EXPECT_EQ(all[0]->m_dwLength, 215u);
    EXPECT_EQ(all[0]->m_dwBPM, 120u);
    // The year read as 0 from an element without text shows as empty, not as "0", and a BPM
    // missing from the file becomes kNone.
    EXPECT_EQ(all[1]->pYear, u"");
    EXPECT_EQ(all[1]->m_dwBPM, kNone);
    // The playlist keeps the refused id 8; listing it skips the missing track.
    std::vector<CMusicTrack*> listed;
    db.GetPlaylistTracks(3, listed);
    // The ids were 1000, 8, 5, so the track with id 1000 comes first: the playlist's order counts,
    // not the order of the ids. Comparing pointers also shows that the list hands out the
    // database's own tracks.
    EXPECT_EQ(listed, (std::vector<CMusicTrack*>{all[1], all[0]}));
    listed.clear();
    db.GetPlaylistTracks(1, listed); // distinguished: not imported
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(db.IsSaved());
}

// Checks that the records come out the same by two ways of reading: taking tracks and playlists
// while the text is parsed, and searching the finished tree when the layout is unusual.
TEST(ITunesLibrary, TracksAndPlaylistsAreTakenAsTheFileIsReadAndAnOddLayoutIsReadWhole)
{
    std::string tracks;
    for (int id = 1; id <= 300; ++id)
        tracks += trackDict(id, "file://localhost/m/" + std::to_string(id) + ".mp3");
    const std::string playlists = playlistDict("Library", 1, {1, 2, 300}, "<key>Master</key><true/>");
    CiTunesXmlReader reader;
    ASSERT_TRUE(reader.Parse(library(tracks, playlists))) << reader.ErrorText();
    ASSERT_EQ(reader.Tracks().size(), 300u);
    EXPECT_EQ(reader.Tracks()[299].location, u"/m/300.mp3");
    ASSERT_EQ(reader.Playlists().size(), 1u);
    EXPECT_EQ(reader.Playlists()[0].trackIds, (std::vector<std::uint32_t>{1, 2, 300}));
    // Not kept a second time in the value tree.
    EXPECT_EQ(PlistFind(reader.Root(), u"Location"), nullptr);
    EXPECT_EQ(PlistFind(reader.Root(), u"Playlist ID"), nullptr);
    // Gives the two null checks above their meaning, since an empty tree would pass them as well.
    ASSERT_NE(PlistFind(reader.Root(), u"Major Version"), nullptr);

    // A track that holds a "Playlists" of its own: the lookup over the whole
    // library finds that one first, so the file is read as a whole.
    const std::string odd = trackDict(
        1, "file://localhost/m/1.mp3", "<key>Playlists</key><array>" + playlistDict("Inner", 9, {1}) + "</array>");
    // The same reader is used again, so a parse has to replace the former result: 300 tracks
    // become one.
    ASSERT_TRUE(reader.Parse(library(odd, playlists))) << reader.ErrorText();
    ASSERT_EQ(reader.Tracks().size(), 1u);
    ASSERT_EQ(reader.Playlists().size(), 1u);
    // The library's own playlist is named "Library"; finding "Inner" alone shows that the search
    // stopped at the first "Playlists" and did not join the two.
    EXPECT_EQ(reader.Playlists()[0].name, u"Inner");
    // A "Tracks" before the library's own, inside another value, is the one found.
    const std::string first = "<plist><dict><key>Old</key><dict><key>Tracks</key><dict>"
        + trackDict(4, "file://localhost/m/4.mp3") + "</dict></dict><key>Tracks</key><dict>"
        + trackDict(5, "file://localhost/m/5.mp3") + "</dict></dict></plist>";
    ASSERT_TRUE(reader.Parse(first)) << reader.ErrorText();
    // Just one "Tracks" dictionary is read, so id 5 from the library's own is not added to id 4.
    ASSERT_EQ(reader.Tracks().size(), 1u);
    EXPECT_EQ(reader.Tracks()[0].trackId, 4);
}

// A count is shown only beside a usable number: 3 with 0 gives "3", while 0 with 12 and "x" with 4
// give nothing at all.
TEST(ITunesLibrary, TrackNumbersAndCountsAsTheTrackShowsThem)
{
    const struct
    {
        std::u16string number, count, shown;
    } cases[] = {
        {u"3", u"12", u"3/12"},
        {u"3", u"", u"3"},
        {u"3", u"0", u"3"},
        {u"0", u"12", u""},
        {u"", u"", u""},
        {u"x", u"4", u""},
    };
    for (const auto& c : cases) {
        ITUNES_TRACK record;
        record.trackNumber = c.number;
        record.trackCount = c.count;
        // Discs get the same pair as tracks, so one expected text checks both fields and holds
        // them to one rule.
        record.discNumber = c.number;
        record.discCount = c.count;
        CMusicTrack track;
        FillFromITunesTrack(track, record);
        EXPECT_EQ(track.pTrack, c.shown);
        EXPECT_EQ(track.pPartOfSet, c.shown);
    }
}

TEST(ITunesLibrary, HostileLibrariesAreRefusedOrReadWithinBounds)
{
    // Ids far apart and past 32 bits cost one track each.
    const std::string huge = library(trackDict(2147483647, "file://localhost/m/a.mp3")
            + "<key>99999999999999</key><dict><key>Location</key><string>/m/b.mp3"
              "</string><key>Track Type</key><string>File</string></dict>"
            + trackDict(0, "file://localhost/m/c.mp3"),
        playlistDict("big", 1, {2147483647, -1, 0}));
    CiTunesDB db;
    // The empty braces pass steps with no addPlaylist set, so the import has to do without that
    // callback.
    ASSERT_TRUE(ImportITunesLibrary(writeLibrary("huge.xml", huge), db, testRoot() / "huge.bin", {}));
    EXPECT_EQ(db.GetTrackCount(), 2u); // the two ids beyond 32 bits meet at the bound
    ASSERT_NE(db.GetTrack(2147483647), nullptr);
    EXPECT_EQ(db.GetTrack(2147483647)->pId, u"/m/b.mp3");
    std::vector<CMusicTrack*> listed;
    db.GetPlaylistTracks(1, listed);
    // The playlist names 2147483647, -1 and 0; no track has the id -1, so two are listed.
    EXPECT_EQ(listed.size(), 2u);

    // The 5000 dictionaries are opened and never closed. The reader has to come back with a
    // refusal, not use up the stack on the way down.
    std::string deep = "<plist><dict><key>Tracks</key>";
    for (int i = 0; i < 5000; ++i)
        deep += "<dict><key>k</key>";
    // Text that is not well-formed fails to load. Well-formed XML of the wrong shape does load,
    // but gives no tracks and no playlists. The cut at 200 characters falls inside the first
    // track's dictionary, within the closing tag of its location.
    const struct
    {
        const char* name;
        std::string body;
        bool loads;
    } cases[] = {
        {"deep nesting", deep, false},
        {"bad escape", library(trackDict(1, "/m/a&bogus;.mp3"), ""), false},
        {"not XML", "\x01\x02 binary", false},
        {"cut short", library(trackDict(1, "/m/a.mp3"), "").substr(0, 200), false},
        {"no dict", "<plist version=\"1.0\"><array/></plist>", true},
        {"tracks not a dict", "<plist><dict><key>Tracks</key><array><dict/></array></dict></plist>", true},
        {"playlists not an array", "<plist><dict><key>Playlists</key><dict/></dict></plist>", true},
        {"odd pairs", "<plist><dict><key>Tracks</key><dict><key>1</key></dict><notkey/><dict/></dict></plist>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CiTunesXmlReader reader;
        const auto path = writeLibrary("hostile.xml", c.body);
        EXPECT_EQ(reader.Load(path), c.loads);
        // The error text and the result have to agree: there is a text exactly when the load
        // failed.
        EXPECT_EQ(reader.ErrorText().empty(), c.loads);
        EXPECT_TRUE(reader.Tracks().empty());
        EXPECT_TRUE(reader.Playlists().empty());
        // A failed import leaves the former library in place.
        EXPECT_EQ(ImportITunesLibrary(path, db, testRoot() / "hostile.bin", {}), c.loads);
        // The cases share one database, so their order matters. The two tracks from huge.xml last
        // through the failing cases, and the first case that loads replaces them with an empty
        // library. A failing case placed after a loading one would find 0 tracks, not 2.
        if (!c.loads)
            EXPECT_EQ(db.GetTrackCount(), 2u);
        else
            EXPECT_EQ(db.GetTrackCount(), 0u);
    }
    EXPECT_FALSE(ImportITunesLibrary(testRoot() / "missing.xml", db, testRoot() / "missing.bin", {}));
    // A source that cannot be read must not leave an empty cache file behind.
    EXPECT_FALSE(std::filesystem::exists(testRoot() / "missing.bin"));
}

TEST(ITunesLibrary, PlistFindLooksIntoNestedDictionariesButNotArrays)
{
    // The tree is built by hand: L is an array whose one dictionary holds "inArray", N is a
    // dictionary holding "deep", and a second "deep" stands last at the top level.
    PLIST_DICT root;
    PLIST_ENTRY list;
    list.name = u"L";
    list.kind = PLIST_KIND_ARRAY;
    list.array = std::make_unique<PLIST_ARRAY>();
    PLIST_ITEM item;
    item.dict = std::make_unique<PLIST_DICT>();
    item.dict->entries.emplace_back().name = u"inArray";
    list.array->items.push_back(std::move(item));
    root.entries.push_back(std::move(list));
    PLIST_ENTRY nested;
    nested.name = u"N";
    nested.kind = PLIST_KIND_DICT;
    nested.dict = std::make_unique<PLIST_DICT>();
    nested.dict->entries.emplace_back().name = u"deep";
    root.entries.push_back(std::move(nested));
    root.entries.emplace_back().name = u"deep";

    // Comparing addresses tells the two "deep" entries apart, which the name could not. The search
    // goes down into N before it moves on to the next entry of the root.
    EXPECT_EQ(PlistFind(root, u"deep"), &root.entries[1].dict->entries[0]); // the nested one comes first
    EXPECT_EQ(PlistFind(root, u"inArray"), nullptr);
    EXPECT_EQ(PlistFind(root, u"Deep"), nullptr); // exact case
}

// With no tracks and no playlists just the frame of each cache is left, so the section names, line
// ends and byte order mark can be compared as a whole.
TEST(LibraryCache, ImportsWithNothingWriteTheirExactBytes)
{
    const auto empty = writeLibrary("empty.xml", "<plist version=\"1.0\"></plist>");
    CiTunesDB db;
    const auto cache = testRoot() / "music" / "iTunes.bin";
    std::filesystem::create_directories(cache.parent_path());
    ASSERT_TRUE(ImportITunesLibrary(empty, db, cache, {}));
    // The time belongs to a file written moments ago, so the expected text takes it from the
    // database. Widening char by char is enough for digits.
    const std::u16string modified = [&] {
        const std::string digits = std::to_string(db.GetModified());
        return std::u16string(digits.begin(), digits.end());
    }();
    // Without this check a -1 would stand on both sides of the comparison below and go unnoticed.
    EXPECT_NE(db.GetModified(), -1);
    EXPECT_EQ(readUtf16(cache), u"\uFEFF[Music]\r\nCount=0\r\nModified=" + modified + u"\r\n[PlayList]\r\nCount=0\r\n");

    CWMPDB wmp;
    EXPECT_FALSE(wmp.IsSaved());
    const CWMPPlaylist noMedia;
    const CWMPPlaylistArray noLists;
    ASSERT_TRUE(wmp.CollectLibrary(&noMedia, &noLists));
    // An empty list counts as a library with nothing in it and is accepted; a null list is
    // refused.
    EXPECT_FALSE(wmp.CollectLibrary(nullptr, &noLists));
    wmp.SaveCache(testRoot() / "music" / "wmp.bin");
    EXPECT_TRUE(wmp.IsSaved());
    // This cache has no "Modified" line, unlike the one above.
    EXPECT_EQ(readUtf16(testRoot() / "music" / "wmp.bin"), u"\uFEFF[Music]\r\nCount=0\r\n[PlayList]\r\nCount=0\r\n");

    // A cache that cannot be begun leaves the flag as it was.
    CiTunesDB unsaved;
    unsaved.SaveCache(testRoot() / "no-such-folder" / "x" / "iTunes.bin");
    EXPECT_FALSE(unsaved.IsSaved());
}

TEST(LibraryCache, TracksPlaylistsAndCoversByteForByte)
{
    CiTunesDB db;
    // One record serves both tracks, so fields not set again carry over: id 3 also gets track
    // number 2 and 61999 milliseconds, which is why both blocks below say Track=2 and Length=61.
    // BPM and year are set only after the first AddTrack, so id 12 has neither.
    ITUNES_TRACK record;
    record.isFile = 1;
    record.trackId = 12;
    record.location = u"/m/b b.mp3";
    record.name = u"Two\r\nlines";
    record.trackNumber = u"2";
    record.totalTime = 61999;
    ASSERT_TRUE(db.AddTrack(record));
    record.trackId = 3;
    record.location = u"/m/a.ogg";
    record.name = u"A";
    record.bpm = u"90";
    record.year = 2001;
    ASSERT_TRUE(db.AddTrack(record));
    ITUNES_PLAYLIST playlist;
    playlist.name = u"P0";
    playlist.playlistId = 40;
    // No track has the id 77, yet the cache is expected to list it as Track_1: a playlist is saved
    // with its ids as they came.
    playlist.trackIds = {12, 77};
    db.AddPlaylist(playlist);
    playlist.name = u"P1";
    playlist.playlistId = 41;
    playlist.trackIds = {};
    db.AddPlaylist(playlist);
    db.SetModified(1234);
    // Two tracks whose names encode alike share one cover file; the first picture stays.
    db.GetTrack(3)->cover = {1, 2, 3};
    const auto cache = testRoot() / "music" / "iTunes.bin";
    std::filesystem::create_directories(cache.parent_path());
    db.SaveCache(cache);
    // The cover's file name is the track's path with each slash written as %2F, plus ".bin", so a
    // whole path fits into one name. The folder media/itunes lies beside the cache file.
    const auto coverA = cache.parent_path() / "media" / "itunes" / "%2Fm%2Fa.ogg.bin";
    EXPECT_EQ(db.GetCoverPath(cache, *db.GetTrack(3)), coverA);

    // Builds the lines of one track in their fixed order. The path stands under both Id and Name,
    // and id must be 3 or 12, because the text is picked by a choice between those two.
    const auto trackLines
        = [](int id, const std::u16string& bpm, const std::u16string& length, const std::u16string& path,
              const std::u16string& title, const std::u16string& year, const std::u16string& number) {
              return u"TrackId=" + std::u16string(id == 3 ? u"3" : u"12")
                  + u"\r\nImportTime=-1\r\nLastListen=-1\r\n"
                    u"PlayTimes=0\r\nBPM="
                  + bpm + u"\r\nLength=" + length + u"\r\nId=" + path + u"\r\nName=" + path + u"\r\nTitle=" + title
                  + u"\r\nArtist=\r\nBand=\r\nAlbum=\r\nYear=" + year + u"\r\nComment=\r\nTrack=" + number
                  + u"\r\nGenre=\r\nLyrics=\r\nLyricist=\r\nContentGroup=\r\nComposer=\r\nPartOfSet=\r\n"
                    u"pModified=\r\n";
          };
    // Id 3 comes first although 12 was added first. The line break in the title becomes a bell
    // character, a backslash, an n and another bell, so the value stays on one line. A BPM not set
    // is written as -1 but a year not set as nothing, and a track without a picture gets no cover
    // lines.
    const std::u16string expected = u"\uFEFF[Music]\r\nCount=2\r\nModified=1234\r\n[Music_0]\r\n"
        + trackLines(3, u"90", u"61", u"/m/a.ogg", u"A", u"2001", u"2") + u"coversize=3\r\ncover=" + coverA.u16string()
        + u"\r\n[Music_1]\r\n" + trackLines(12, u"-1", u"61", u"/m/b b.mp3", u"Two\a\\n\alines", u"", u"2")
        + u"[PlayList]\r\nCount=2\r\n[PL_0]\r\nId=40\r\nName=P0\r\nTrackCount=2\r\nTrack_0=12\r\nTrack_1=77\r\n"
          u"[PL_1]\r\nId=41\r\nName=P1\r\nTrackCount=0\r\n";
    EXPECT_EQ(readUtf16(cache), expected);
    {
        std::ifstream in(coverA, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string("\x01\x02\x03", 3));
    }

    // Written again with another picture: the cover file is reused as it is.
    db.GetTrack(3)->cover = {9, 9, 9, 9};
    db.SaveCache(cache);
    // The file keeps its three old bytes while the cache text already gives the new picture's size
    // of 4, so the two may differ.
    EXPECT_EQ(std::filesystem::file_size(coverA), 3u);
    EXPECT_NE(readUtf16(cache).find(u"coversize=4\r\ncover="), std::u16string::npos);

    // A name too long for a file keeps "coversize" but gets no cover file.
    db.GetTrack(12)->pId = u"/m/" + std::u16string(300, u'x') + u".mp3";
    db.GetTrack(12)->cover = {5};
    db.SaveCache(cache);
    const std::u16string again = readUtf16(cache);
    // The search starts at the second track's section because the first one has a "cover=" line of
    // its own, which a search from the start would find.
    const std::size_t second = again.find(u"[Music_1]");
    ASSERT_NE(second, std::u16string::npos);
    EXPECT_NE(again.find(u"coversize=1\r\n", second), std::u16string::npos);
    EXPECT_EQ(again.find(u"cover=", second), std::u16string::npos);
}

using test::FakeMedia;

TEST(LibraryCache, MediaPlayerItemsFillTracksOnceBySource)
{
    // The 200.7 seconds used by default show that the length is cut to whole seconds: 200, not
    // 201.
    const auto media = [](std::string source, std::map<std::string, std::string> info, double seconds = 200.7) {
        return CWMPMedia(std::make_shared<FakeMedia>(std::move(source), std::move(info), seconds));
    };
    CWMPDB db;
    int index = -1;
    // "WM/TrackNumber" supplies the number and "WM/Track" the count, so 3 and 12 become "3/12".
    ASSERT_TRUE(db.AddMedia(media("/m/Song.mp3",
                                {{"CanonicalFileType", "MP3"}, {"Author", "Ann"}, {"WM/TrackNumber", "3"},
                                    {"WM/Track", "12"}, {"WM/Genre", "Pop"}, {"WM/BeatsPerMinute", "128"}}),
        &index));
    EXPECT_EQ(index, 0);
    const CMusicTrack& track = *db.GetTrack(0);
    EXPECT_EQ(track.pArtist, u"Ann");
    EXPECT_EQ(track.pTrack, u"3/12");
    EXPECT_EQ(track.pGenre, u"Pop");
    EXPECT_EQ(track.m_dwBPM, 128u);
    EXPECT_EQ(track.m_dwLength, 200u);
    EXPECT_EQ(track.m_nSourceId, -1);
    // Same source in other letters, a kind refused, a MIDI file without length.
    EXPECT_FALSE(db.AddMedia(media("/M/SONG.MP3", {}), &index));
    EXPECT_FALSE(db.AddMedia(media("/m/v.asf", {{"CanonicalFileType", "asf"}}), &index));
    ASSERT_TRUE(db.AddMedia(media("/m/tune.MID", {}), &index));
    // The item names no file type, so its kind can come only from the ending ".MID". The length
    // stays kNone although the item offers the default 200.7 seconds.
    EXPECT_EQ(db.GetTrack(index)->m_dwLength, kNone);
    EXPECT_EQ(db.GetTrackCount(), 2u);
    // Two tracks take the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(db.GetTrack(2), nullptr);
    EXPECT_EQ(db.GetTrack(-1), nullptr);
}

} // namespace
} // namespace tunewick
