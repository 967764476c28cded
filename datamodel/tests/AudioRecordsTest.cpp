/*
 * Checks that songs, albums and folders keep their kind, fields and tree when they are packed,
 * read back, looked up by store type or cloned. addSong fills a song and hangs it in a folder,
 * PackData writes the tree under a key prefix, audioReaderOf opens the result, and UnpackData
 * rebuilds the tree for comparison with the original. Two tests add keys by hand instead, which
 * lets them leave keys out and see which values then remain. The order of kSongKeys is tied to the
 * expected values in the first test, so a new song field has to go into both at the same place.
 */
#include "datamodel/CAudioAlbum.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "datamodel/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mediatest;

namespace {

// The order matters: the first test expects key i as item 13 + i of a packed song.
const std::u16string kSongKeys[] = {u"m_sTitle", u"m_sAlbumName", u"m_sArtistName", u"m_sGenre", u"m_sComposer",
    u"m_sProvider", u"m_nProduceYear", u"m_tDuration", u"m_sSavedDataPath", u"m_sSavedAlbumArtPath",
    u"m_sDeviceDataPath", u"m_sSongRefId", u"m_sAlbumRefId"};

// The reader's constructor takes a non-const pointer while the package hands out a const one,
// hence the cast. Callers keep the package alive for as long as they read.
CUnpackageBlk audioReaderOf(const CPackageBlk& package)
{
    return CUnpackageBlk(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
}

// Gives each song key a value that differs from what a fresh CAudioFile holds, so that a field
// lost on the way shows up as a difference. Name and year vary by call, which tells songs in one
// tree apart.
CAudioFile* addSong(CMediaDir& folder, const char16_t* name, int year)
{
    auto* song = add<CAudioFile>(folder, name);
    // The title follows the name, so 1.mp3 and 2.mp3 in one album get different titles and a
    // swapped order would be noticed.
    song->m_sTitle = CxString(u"Title of ") + name;
    song->m_sAlbumName = u"Album";
    song->m_sArtistName = u"Artist";
    song->m_sGenre = u"Genre";
    song->m_sComposer = u"Composer";
    song->m_sProvider = u"Provider";
    song->m_nProduceYear = year;
    song->m_tDuration = 215;
    song->m_sSavedDataPath = u"/home/u/Music/x.mp3";
    song->m_sSavedAlbumArtPath = u"/home/u/Music/x.jpg";
    song->m_sDeviceDataPath = u"/sdcard/Music/x.mp3";
    song->m_sSongRefId = u"s1";
    song->m_sAlbumRefId = u"a1";
    // The size is not one of kSongKeys; it stands for the base fields that travel ahead of them.
    song->m_nSize = 4096;
    return song;
}

// Compares the audio fields and four of the base ones. The file name is not among them; the round
// trip test covers it for the loose song through the full path.
void expectSameSong(const CAudioFile& a, const CAudioFile& b)
{
    EXPECT_EQ(a.m_dwContentType, b.m_dwContentType);
    EXPECT_EQ(str(a.m_szID), str(b.m_szID));
    EXPECT_EQ(a.m_nSize, b.m_nSize);
    EXPECT_EQ(a.m_dwPermission, b.m_dwPermission);
    EXPECT_EQ(str(a.m_sTitle), str(b.m_sTitle));
    EXPECT_EQ(str(a.m_sAlbumName), str(b.m_sAlbumName));
    EXPECT_EQ(str(a.m_sArtistName), str(b.m_sArtistName));
    EXPECT_EQ(str(a.m_sGenre), str(b.m_sGenre));
    EXPECT_EQ(str(a.m_sComposer), str(b.m_sComposer));
    EXPECT_EQ(str(a.m_sProvider), str(b.m_sProvider));
    EXPECT_EQ(a.m_nProduceYear, b.m_nProduceYear);
    EXPECT_EQ(a.m_tDuration, b.m_tDuration);
    EXPECT_EQ(str(a.m_sSavedDataPath), str(b.m_sSavedDataPath));
    EXPECT_EQ(str(a.m_sSavedAlbumArtPath), str(b.m_sSavedAlbumArtPath));
    EXPECT_EQ(str(a.m_sDeviceDataPath), str(b.m_sDeviceDataPath));
    EXPECT_EQ(str(a.m_sSongRefId), str(b.m_sSongRefId));
    EXPECT_EQ(str(a.m_sAlbumRefId), str(b.m_sAlbumRefId));
}

// The item order is part of the format: class name, then 12 base items, then the 13 song keys,
// which makes 26 items with the song keys at indexes 13 to 25.
TEST(AudioRecords, SongWritesClassBaseThenSongKeys)
{
    CMediaDir holder;
    CAudioFile* song = addSong(holder, u"x.mp3", 1999);
    CPackageBlk package;
    // The prefix is put straight before each key with no separator, so a caller that wants one has
    // to end the prefix with it, as the next test does with "S:".
    ASSERT_TRUE(song->PackData(u"CAudioCmdBlk::m_file", package, false));
    const std::vector<Item> got = items(package);
    // Has to be an ASSERT, because the checks below index up to item 25.
    ASSERT_EQ(got.size(), 1u + 12u + std::size(kSongKeys));
    EXPECT_EQ(got[0].name, u"CAudioCmdBlk::m_fileClassID");
    EXPECT_EQ(got[0].data, text(u"CAudioFile"));
    EXPECT_EQ(got[1].name, u"CAudioCmdBlk::m_filem_dwContentType");
    EXPECT_EQ(got[1].data, u32(4));
    EXPECT_EQ(got[12].name, u"CAudioCmdBlk::m_filem_tModifyTime");
    // Same order as kSongKeys. Year and duration are stored as 32-bit numbers, the rest as text.
    const Bytes values[] = {text(u"Title of x.mp3"), text(u"Album"), text(u"Artist"), text(u"Genre"), text(u"Composer"),
        text(u"Provider"), u32(1999), u32(215), text(u"/home/u/Music/x.mp3"), text(u"/home/u/Music/x.jpg"),
        text(u"/sdcard/Music/x.mp3"), text(u"s1"), text(u"a1")};
    for (std::size_t i = 0; i < std::size(kSongKeys); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[13 + i].name, u"CAudioCmdBlk::m_file" + kSongKeys[i]);
        EXPECT_EQ(got[13 + i].data, values[i]);
    }
}

// A missing key is no error and leaves its field as it was. What the field then holds depends on
// the object: the constructor's default in a fresh song, the earlier value in a used one.
TEST(AudioRecords, SongReadsOnlyWhatThePackageHolds)
{
    CPackageBlk package;
    package.Add(u"S:m_sTitle", u"Only a title");
    package.Add(u"S:m_tDuration", 60);
    CUnpackageBlk reader = audioReaderOf(package);

    CAudioFile fresh;
    EXPECT_TRUE(fresh.UnpackData(u"S:", reader, false));
    EXPECT_EQ(str(fresh.m_sTitle), u"Only a title");
    EXPECT_EQ(fresh.m_tDuration, 60);
    // The year has no key in this package, so the -1 from the constructor remains. The content
    // type and permission below are constructor defaults too.
    EXPECT_EQ(fresh.m_nProduceYear, -1) << "unknown year stays unknown";
    EXPECT_EQ(fresh.m_dwContentType, 4u);
    EXPECT_EQ(fresh.m_dwPermission, 7u);

    CMediaDir holder;
    // This song starts with all fields filled. Unpacking the same two keys must not reset the year
    // or artist, so code that reuses an object cannot count on stale fields being cleared.
    CAudioFile* used = addSong(holder, u"y.mp3", 2001);
    used->UnpackData(u"S:", reader, false);
    EXPECT_EQ(used->m_nProduceYear, 2001);
    EXPECT_EQ(str(used->m_sArtistName), u"Artist");
}

// Builds a tree with an album, a nested playlist, a plain folder and a loose song, and expects the
// same classes, order and fields after a round trip. Sub-folders and files are separate lists, so
// the loose song is file 0 although it was added last.
TEST(AudioRecords, FolderWithAlbumAndSongsRoundTrips)
{
    CAudioFolder root(CAudioFolder::ST_FOLDER, 3);
    root.m_szName = u"Music";
    auto* album = new CAudioAlbum();
    album->m_szName = u"Blue";
    album->m_sHostAlbumArtFilePath = u"/home/u/.cache/blue.jpg";
    // The album becomes sub-folder 0, ahead of Playlists at 1 and Plain at 2; the checks below
    // rely on these positions.
    root.AddEntry(album);
    addSong(*album, u"1.mp3", 1990);
    addSong(*album, u"2.mp3", 1991);
    auto* playlists = add<CAudioFolder>(root, u"Playlists", CAudioFolder::ST_PLAYLISTS, 3u);
    add<CAudioFolder>(*playlists, u"Mine", CAudioFolder::ST_PLAYLIST, 3u);
    add<CAudioFolder>(root, u"Plain", CAudioFolder::ST_FOLDER, 3u);
    CAudioFile* loose = addSong(root, u"3.mp3", 2000);

    CPackageBlk package;
    ASSERT_TRUE(root.PackData(u"CAudioCmdBlk::m_folder", package, false));
    CUnpackageBlk reader = audioReaderOf(package);
    // Starts with permission 0 and no name, so the name checked below must come from the package.
    CAudioFolder back(CAudioFolder::ST_FOLDER, 0);
    ASSERT_TRUE(back.UnpackData(u"CAudioCmdBlk::m_folder", reader, false));

    EXPECT_EQ(str(back.m_szName), u"Music");
    ASSERT_EQ(back.GetCount(CMediaDir::kSubDirList), 3);
    ASSERT_EQ(back.GetCount(CMediaDir::kFileList), 1);

    // A dynamic_cast to CAudioAlbum fails on a plain CAudioFolder, so this proves which class the
    // reader created and not just which store type it set.
    const auto* albumBack = dynamic_cast<const CAudioAlbum*>(back.GetItem(CMediaDir::kSubDirList, 0));
    ASSERT_NE(albumBack, nullptr) << "the album comes back as an album";
    EXPECT_EQ(albumBack->GetStoreType(), CAudioFolder::ST_ALBUM);
    EXPECT_EQ(albumBack->m_dwPermission, 3u);
    EXPECT_EQ(str(albumBack->m_sHostAlbumArtFilePath), u"/home/u/.cache/blue.jpg");
    ASSERT_EQ(albumBack->GetCount(CMediaDir::kFileList), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* song = dynamic_cast<const CAudioFile*>(albumBack->GetItem(CMediaDir::kFileList, i));
        ASSERT_NE(song, nullptr);
        // The original tree is still intact after packing, so song i of the source album can be
        // compared with song i of the copy.
        expectSameSong(*static_cast<const CAudioFile*>(album->GetItem(CMediaDir::kFileList, i)), *song);
    }

    const auto* playlistsBack = dynamic_cast<const CAudioFolder*>(back.GetItem(CMediaDir::kSubDirList, 1));
    ASSERT_NE(playlistsBack, nullptr);
    // The album before this folder must not influence it: Playlists wrote its own class name and
    // comes back as a plain CAudioFolder.
    EXPECT_EQ(dynamic_cast<const CAudioAlbum*>(playlistsBack), nullptr);
    EXPECT_EQ(playlistsBack->GetStoreType(), CAudioFolder::ST_PLAYLISTS) << "store type from the package";
    // Start position -1 asks for the first match, here the playlist nested one level down.
    ASSERT_NE(playlistsBack->GetSubFolder(CAudioFolder::ST_PLAYLIST, -1), nullptr);
    EXPECT_EQ(str(playlistsBack->GetSubFolder(CAudioFolder::ST_PLAYLIST, -1)->m_szName), u"Mine");

    const auto* songBack = dynamic_cast<const CAudioFile*>(back.GetItem(CMediaDir::kFileList, 0));
    ASSERT_NE(songBack, nullptr);
    expectSameSong(*loose, *songBack);
    // The path joins the parent's name and the song's own, so it comes out right only if unpacking
    // linked the song to its new folder.
    EXPECT_EQ(str(songBack->GetFullPathNameW(0, u'/')), u"Music/3.mp3");
}

// An album writes its own class name and then lets the folder part write another under the same
// key, so AClassID occurs twice. The order has to stay album first; the album's own field comes
// last, after all that the folder part writes.
TEST(AudioRecords, AlbumWritesTwoClassIdsAlbumFirst)
{
    CAudioAlbum album;
    album.m_sHostAlbumArtFilePath = u"art.png";
    CPackageBlk package;
    ASSERT_TRUE(album.PackData(u"A", package, false));
    const std::vector<Item> got = items(package);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].name, u"AClassID");
    EXPECT_EQ(got[0].data, text(u"CAudioAlbum"));
    EXPECT_EQ(got[1].name, u"AClassID");
    EXPECT_EQ(got[1].data, text(u"CAudioFolder"));
    EXPECT_EQ(got[2].name, u"Am_dwContentType");
    EXPECT_EQ(got[2].data, u32(0x10010004));
    EXPECT_EQ(got.back().name, u"Am_sHostAlbumArtFilePath");
    EXPECT_EQ(got.back().data, text(u"art.png"));
}

// The class of a sub-folder carries over from the last ClassID read, so the result for one index
// can depend on the entries before it. The count alone decides how many entries are made: three
// here, though index 1 has no key at all.
TEST(AudioRecords, SubFolderClassesFollowTheLastClassSeen)
{
    // Sub-folder 1 has no ClassID and follows the album before it; the
    // plain folder's ClassID then resets the choice.
    CPackageBlk package;
    package.Add(u"Dir.Count", 3);
    package.Add(u"Dir[0]:ClassID", u"CAudioAlbum");
    package.Add(u"Dir[2]:ClassID", u"CAudioFolder");
    package.Add(u"File.Count", 1);
    package.Add(u"File[0]:ClassID", u"CTlMmsMessage"); // songs do not care
    CUnpackageBlk reader = audioReaderOf(package);
    CAudioFolder folder(CAudioFolder::ST_FOLDER, 0);
    ASSERT_TRUE(folder.UnpackData(u"", reader, false));
    ASSERT_EQ(folder.GetCount(CMediaDir::kSubDirList), 3);
    // Index 0 names the album class, 1 inherits it, and 2 names the folder class and so ends the
    // run.
    const bool albums[] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CMediaFile* sub = folder.GetItem(CMediaDir::kSubDirList, i);
        EXPECT_EQ(dynamic_cast<const CAudioAlbum*>(sub) != nullptr, albums[i]);
        // No permission key was written and the parent has 0, so the 3 is what a sub-folder
        // created by the reader starts with.
        EXPECT_EQ(sub->m_dwPermission, 3u);
    }
    ASSERT_EQ(folder.GetCount(CMediaDir::kFileList), 1);
    const auto* song = dynamic_cast<const CAudioFile*>(folder.GetItem(CMediaDir::kFileList, 0));
    ASSERT_NE(song, nullptr);
    // A song created by the reader starts with permission 0, unlike a default-constructed
    // CAudioFile, which has 7.
    EXPECT_EQ(song->m_dwPermission, 0u);
}

// The second argument of GetSubFolder is a position among the matching folders, not in the
// sub-folder list. The search returns the match after that position: -1 gives the first, 0 the
// second, and 1 asks for a third, which is not there. Were it a list index, 1 would find p2 at
// index 2.
TEST(AudioRecords, SubFolderLookupByStoreType)
{
    CAudioFolder root(CAudioFolder::ST_FOLDER, 3);
    auto* first = add<CAudioFolder>(root, u"p1", CAudioFolder::ST_PLAYLISTS, 3u);
    add<CAudioAlbum>(root, u"album");
    auto* second = add<CAudioFolder>(root, u"p2", CAudioFolder::ST_PLAYLISTS, 3u);
    // A directory that is no CAudioFolder has no store type, so the lookup must pass over it
    // without treating it as one.
    add<CMediaDir>(root, u"not audio");

    struct Case
    {
        CAudioFolder::EStoreType type;
        int n;
        const CAudioFolder* expected;
    } cases[] = {
        {CAudioFolder::ST_PLAYLISTS, -1, first},
        {CAudioFolder::ST_PLAYLISTS, 0, second},
        {CAudioFolder::ST_PLAYLISTS, 1, nullptr},
        {CAudioFolder::ST_ALL_SONGS, -1, nullptr},
        {CAudioFolder::ST_PLAYLISTS, -9, first},
    };
    for (const Case& c : cases) {
        // The hex setting would stick to the stream, so it is switched back before the position is
        // printed.
        SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << std::dec << c.n);
        EXPECT_EQ(root.GetSubFolder(c.type, c.n), c.expected);
    }
    EXPECT_NE(dynamic_cast<CAudioAlbum*>(root.GetSubFolder(CAudioFolder::ST_ALBUM, -1)), nullptr);
    EXPECT_EQ(root.GetSubFolder(CAudioFolder::ST_FOLDER, -1), nullptr) << "a CMediaDir is not an audio folder";
}

// Clone is virtual, so the class of the copy depends on how it is called: through the object it
// keeps the album, while a call that names CAudioFolder yields a plain folder. Either way the
// songs are copied along.
TEST(AudioRecords, ClonesKeepTheirKindAndTree)
{
    CAudioAlbum album;
    album.m_sHostAlbumArtFilePath = u"cover.jpg";
    album.m_dwPermission = 3;
    addSong(album, u"1.mp3", 1980);

    // Naming the class in the call turns off virtual dispatch, so the folder's own Clone runs on
    // an album. The store type still says album afterwards, hence a store type of ST_ALBUM does
    // not prove that the object is a CAudioAlbum.
    std::unique_ptr<CAudioFolder> asFolder(static_cast<const CAudioFolder&>(album).CAudioFolder::Clone());
    ASSERT_NE(asFolder, nullptr);
    EXPECT_EQ(dynamic_cast<CAudioAlbum*>(asFolder.get()), nullptr) << "a folder clone is a plain folder";
    EXPECT_EQ(asFolder->GetStoreType(), CAudioFolder::ST_ALBUM);
    EXPECT_EQ(asFolder->m_dwPermission, 3u);
    EXPECT_EQ(asFolder->GetCount(CMediaDir::kFileList), 1);

    std::unique_ptr<CMediaFile> viaBase(static_cast<const CMediaFile&>(album).Clone());
    // viaBase still owns the copy; this pointer is just a typed view of it.
    auto* albumCopy = dynamic_cast<CAudioAlbum*>(viaBase.get());
    ASSERT_NE(albumCopy, nullptr) << "the virtual clone keeps the album";
    EXPECT_EQ(str(albumCopy->m_sHostAlbumArtFilePath), u"cover.jpg");
    const auto* song = dynamic_cast<const CAudioFile*>(albumCopy->GetHead(CMediaDir::kFileList));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->m_nProduceYear, 1980);
    // The copied song must point to the copied album. A parent left at the original would dangle
    // once that album is gone.
    EXPECT_EQ(song->GetParent(), albumCopy);

    CMediaFile leaf(9, 1);
    leaf.m_szName = u"leaf";
    // Building a song from a plain media file takes over the base fields, including content type 9
    // in place of the usual 4. Year and duration have no source and stay at -1.
    CAudioFile fromLeaf(leaf);
    EXPECT_EQ(fromLeaf.m_dwContentType, 9u);
    EXPECT_EQ(str(fromLeaf.m_szName), u"leaf");
    EXPECT_EQ(fromLeaf.m_nProduceYear, -1);
    EXPECT_EQ(fromLeaf.m_tDuration, -1);
}

} // namespace
