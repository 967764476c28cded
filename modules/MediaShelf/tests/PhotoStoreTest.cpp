// The album store's photo records in the application record store and its
// thumbnail cache: keys and search texts, search back to the pictures' own
// names, deleting an album's records, the folder listing, and thumbnails
// made once, found again, and made anew when their source changes.
#include "compat/commonry/AppDB.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CFunItemInfo.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/MediaShelf/view/AlbumCover.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using mediashelf::FromPath;
using mediashelf::ToPath;

namespace {

// Binary, so that cached JPEG data compares byte for byte. A file that cannot be opened gives an
// empty string.
std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One flat colour, so a test can read nearly any pixel of a thumbnail to tell which picture it was
// made from. The file format follows the extension.
void writePicture(const fs::path& file, QColor colour, int width = 640, int height = 480)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // Being a void helper, it returns on a failed ASSERT without stopping the test that called it.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
}

// Moves a file's time so that it is plainly newer, or older, than another's.
void makeNewer(const fs::path& file, const fs::path& than)
{
    // Counted from the other file's time and not from the clock, so the order holds even when both
    // were written within the file system's time step.
    fs::last_write_time(file, fs::last_write_time(than) + std::chrono::seconds(5));
}
void makeOlder(const fs::path& file, const fs::path& than)
{
    // Used mostly to put a cached file behind a picture that was rewritten a moment ago, when the
    // two times might otherwise be equal.
    fs::last_write_time(file, fs::last_write_time(than) - std::chrono::seconds(5));
}

// A photo store of its own: the record store, a PC root with the albums the
// test adds as its children, and the photo module's store layout.
class PhotoStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path root(std::getenv("VERDIGO_ROOT"));
        // The record store is one object shared through GetAppDB, so every test opens it here and
        // closes it in TearDown.
        ASSERT_TRUE(GetAppDB()->Init((root / "appdb").u16string().c_str()));
        layout.root = FromPath(root / "Pictures");
        fs::create_directories(root / "Pictures");
        pcRoot = std::make_unique<CFunItemInfo>(nullptr, nullptr);
        // Borrowed from pcRoot, which owns the node; the albums are added below it.
        pc = pcRoot.get();
    }
    void TearDown() override { GetAppDB()->Cleanup(); }

    // The node is allocated here and handed to the tree. A test that takes it out of the children
    // has to delete it itself.
    CFunItemInfo* addAlbum(const std::u16string& name, const std::u16string& dir)
    {
        auto* node = new CFunItemInfo(nullptr, pc);
        node->m_nKind = mediashelf::kNodeAlbum;
        node->m_strName = name.c_str();
        node->m_strDir = dir.c_str();
        pc->m_Children.AddTail(node);
        // The folder path is derived from the node, so its fields are set first. The folder is
        // named after m_strDir, not after the album's name.
        fs::create_directories(folderOf(node) / "ALBUM.DB");
        return node;
    }
    fs::path folderOf(const CFunItemInfo* node) { return ToPath(mediashelf::GetNodeDataPath(layout, node)); }
    // The cover the album grid's worker makes of the album's cover page.
    mediashelf::CoverChoice shownCover(const CFunItemInfo& node)
    {
        // The cover page is read anew on each call, so a cover set or written in between is seen.
        return mediashelf::PrepareAlbumCover(
            mediashelf::GetNodeDataPath(layout, &node), mediashelf::ReadCoverPage(layout, node), kImageFilter, 264);
    }

    static constexpr const char16_t* kImageFilter = u"*.jpg;*.png;*.gif";
    mediashelf::StoreLayout layout;
    std::unique_ptr<CFunItemInfo> pcRoot;
    CFunItemInfo* pc = nullptr;
};

TEST_F(PhotoStoreTest, RecordsAreKeyedByAlbumAndNameAndSearchedByNameAndMeta)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    // The key is folder, separator and full name in lower case. The search text drops the last
    // extension and joins name and both metas with single spaces, trimming the end: "a.b.GIF" with
    // " x " and "y" gives "a.b  x  y". The stored meta keeps its case and is empty when both parts
    // are.
    const struct
    {
        const char16_t* name;
        const char16_t* meta1;
        const char16_t* meta2;
        const char16_t* key;
        const char16_t* search;
        const char16_t* meta;
    } cases[] = {
        {u"IMG_0001.JPG", u"", u"", u"[00000a].[a]@qorv@img_0001.jpg", u"img_0001", u""},
        {u"Beach Day.png", u"Sea", u"", u"[00000a].[a]@qorv@beach day.png", u"beach day sea", u"Sea@qorv@"},
        {u"no extension", u"", u"Ännchen", u"[00000a].[a]@qorv@no extension", u"no extension  ännchen",
            u"@qorv@Ännchen"},
        {u"a.b.GIF", u" x ", u"y", u"[00000a].[a]@qorv@a.b.gif", u"a.b  x  y", u" x @qorv@y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        EXPECT_EQ(mediashelf::PhotoRecordKey(*trip, c.name), c.key);
        EXPECT_EQ(mediashelf::PhotoSearchText(c.name, c.meta1, c.meta2), c.search);
        ASSERT_TRUE(mediashelf::SetPhotoRecord(*trip, c.name, c.meta1, c.meta2, 1234));
        AppDB::PhotoItem item;
        // Looks the record up by the table's key, so storing must use the same key that
        // PhotoRecordKey gives.
        ASSERT_TRUE(GetAppDB()->GetPhotoItem(c.key, &item));
        // Album and name keep their own case in the record, though the key is in lower case.
        // Search needs that to give back real file names.
        EXPECT_EQ(item.album, u"[00000A].[A]");
        EXPECT_EQ(item.meta, c.meta);
        EXPECT_EQ(item.name, c.name);
        EXPECT_EQ(item.time, 1234);
    }
}

TEST_F(PhotoStoreTest, SearchFindsThePicturesUnderTheirOwnNamesInAlbumsStillThere)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    CFunItemInfo* home = addAlbum(u"Home", u"[00000B].[A]");
    CFunItemInfo* gone = addAlbum(u"Gone", u"[00000C].[A]");
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*trip, u"Sunset.JPG", u"", u"", 1));
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*home, u"sunset.jpg", u"", u"", 2));
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*home, u"Dog.png", u"Sunset walk", u"", 3));
    // Matches "sunset" by name, so its absence from the results below is due to its missing album
    // alone.
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*gone, u"sunset2.jpg", u"", u"", 4));
    // The album went from the tree; its records stay behind.
    auto children = mediashelf::ChildNodes(*pc);
    // addAlbum appends, so the last child is the album named Gone.
    children.pop_back();
    // The shortened list goes back into the tree before the node is deleted; the other way round
    // the tree would point to freed memory.
    mediashelf::SetChildNodes(*pc, children);
    delete gone;

    const std::u16string root = layout.root;
    // "SUNSET" finds two pictures by name and Dog.png by its meta. " walk " must lose its blanks
    // to match, since "dog sunset walk" ends without one. "jpg" finds nothing, as extensions are
    // not part of the search text.
    const struct
    {
        const char16_t* text;
        const char16_t* album;
        std::vector<std::u16string> paths;
    } cases[] = {
        {u"SUNSET", u"",
            {root + u"/[00000A].[A]/Sunset.JPG", root + u"/[00000B].[A]/sunset.jpg", root + u"/[00000B].[A]/Dog.png"}},
        {u" walk ", u"", {root + u"/[00000B].[A]/Dog.png"}},
        {u"sunset", u"[00000A].[A]", {root + u"/[00000A].[A]/Sunset.JPG"}},
        {u"jpg", u"", {}},
    };
    for (const auto& c : cases) {
        // The entry already in the vector shows that a search replaces its contents, even when it
        // finds nothing.
        std::vector<std::u16string> found{u"left over"};
        ASSERT_TRUE(mediashelf::SearchPhotoRecords(layout, *pc, c.text, c.album, found));
        EXPECT_EQ(found, c.paths) << compat::utf16ToUtf8(c.text);
    }
}

TEST_F(PhotoStoreTest, DeletingAnAlbumsRecordsTakesOnlyItsPictures)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    CFunItemInfo* home = addAlbum(u"Home", u"[00000B].[A]");
    for (const char* name : {"a.jpg", "b.PNG", "notes.txt"})
        std::ofstream(folderOf(trip) / name) << "x";
    for (const char16_t* name : {u"a.jpg", u"b.PNG", u"notes.txt", u"c.jpg"})
        ASSERT_TRUE(mediashelf::SetPhotoRecord(*trip, name, u"", u"", 0));
    ASSERT_TRUE(mediashelf::SetPhotoRecord(*home, u"a.jpg", u"", u"", 0));

    // c.jpg has a record but no file in the folder, so deleting by name must not depend on the
    // file.
    EXPECT_TRUE(mediashelf::DeletePhotoRecords(layout, *trip, u"c.jpg", kImageFilter));
    // An empty name stands for the album's pictures that pass the filter: a.jpg and b.PNG go,
    // while the record of notes.txt stays.
    EXPECT_TRUE(mediashelf::DeletePhotoRecords(layout, *trip, u"", kImageFilter));
    std::vector<AppDB::PhotoItem> left;
    // Empty text and empty album give back the records of both albums, so a record deleted from
    // the wrong one would be noticed.
    ASSERT_TRUE(GetAppDB()->SearchPhotoItems(u"", u"", left));
    std::vector<std::u16string> keys;
    for (const auto& item : left)
        keys.push_back(item.key);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"[00000a].[a]@qorv@notes.txt", u"[00000b].[a]@qorv@a.jpg"}));

    // While writes are refused, storing and deleting must both report failure. The switch is set
    // back because the store object is shared with other tests.
    GetAppDB()->SetRefuseWrites(true);
    EXPECT_FALSE(mediashelf::SetPhotoRecord(*home, u"z.jpg", u"", u"", 0));
    EXPECT_FALSE(mediashelf::DeletePhotoRecords(layout, *home, u"a.jpg", kImageFilter));
    GetAppDB()->SetRefuseWrites(false);
}

TEST_F(PhotoStoreTest, FolderListingAndNameOrder)
{
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "listing";
    // A folder named like a picture, which must not appear in the listing.
    fs::create_directories(folder / "sub.jpg");
    for (const char* name : {"b.JPG", "a.jpg", "c.png", "d.gif", "e.txt", "noext"})
        std::ofstream(folder / name) << "x";
    // Names come back sorted. Patterns ignore case and the blanks around them, and "*.*" also
    // takes a name without a dot.
    const struct
    {
        const char16_t* filter;
        std::vector<std::u16string> names;
    } cases[] = {
        {u"*.jpg;*.png;*.gif", {u"a.jpg", u"b.JPG", u"c.png", u"d.gif"}},
        {u"*.JPG", {u"a.jpg", u"b.JPG"}},
        {u" *.txt ; *.gif", {u"d.gif", u"e.txt"}},
        {u"*.*", {u"a.jpg", u"b.JPG", u"c.png", u"d.gif", u"e.txt", u"noext"}},
        {u"*.bmp", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> names{u"left over"};
        // The last argument chooses between bare names (false) and full paths (true).
        mediashelf::ListFolderFiles(FromPath(folder), c.filter, names, false);
        EXPECT_EQ(names, c.names) << compat::utf16ToUtf8(c.filter);
    }
    std::vector<std::u16string> full;
    mediashelf::ListFolderFiles(FromPath(folder), u"*.png", full, true);
    EXPECT_EQ(full, std::vector<std::u16string>{FromPath(folder / "c.png")});
    // full still holds c.png from the call before, so this also shows that a missing folder
    // empties the list.
    mediashelf::ListFolderFiles(FromPath(folder / "missing"), u"*.*", full, true);
    EXPECT_TRUE(full.empty());

    // Names sort before their extensions, and come back as they were.
    std::vector<std::u16string> names{u"a.b.jpg", u"a.jpg", u"a-b.jpg", u"noext", u"a."};
    const auto original = names;
    // Sorted whole, "a-b.jpg" and "a.b.jpg" would come before "a.jpg", because '-' sorts before
    // '.' and 'b' before 'j'. With the extensions split off, the names compare as "a", "a-b" and
    // "a.b", which puts a.jpg ahead of both.
    mediashelf::SplitFileExtensions(names);
    std::vector<std::u16string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    mediashelf::JoinFileExtensions(sorted);
    EXPECT_EQ(sorted, (std::vector<std::u16string>{u"a", u"a.jpg", u"a-b.jpg", u"a.b.jpg", u"noext"}));
    // This list was split but not sorted, so joining must give the names in their first order.
    mediashelf::JoinFileExtensions(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.b.jpg", u"a.jpg", u"a-b.jpg", u"noext", u"a"}))
        << "a name ending in a dot loses it: it had no extension";
}

TEST_F(PhotoStoreTest, ThumbnailsAreMadeOnceAndMadeAgainWhenTheirSourceChanges)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    const fs::path picture = folder / "Red.png";
    writePicture(picture, Qt::red);
    const std::u16string dir = FromPath(folder);

    const QImage first = mediashelf::GetThumbnail(dir, u"Red.png", 138);
    ASSERT_FALSE(first.isNull());
    // 640 by 480 scaled to a width of 138 gives a height of 103.5, cut to 103.
    EXPECT_EQ(first.size(), QSize(138, 103)) << "fits the box without distortion";
    const fs::path cache = folder / "ALBUM.DB" / "138x138" / "Red.png";
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_EQ(bytesOf(cache).substr(0, 2), "\xFF\xD8") << "cached as JPEG whatever its name";

    bool fromCache = false;
    QImage again = mediashelf::LoadThumbnail(dir, u"Red.png", 138, 138, &fromCache);
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(again.size(), first.size());

    // The picture changed after its thumbnail was made.
    writePicture(picture, Qt::blue);
    // Picture and thumbnail were written moments apart, so the cached file is moved back to make
    // it plainly stale.
    makeOlder(cache, picture);
    again = mediashelf::LoadThumbnail(dir, u"Red.png", 138, 138, &fromCache);
    EXPECT_FALSE(fromCache);
    // GetThumbnail makes the thumbnail anew and stores it, so the load after the pixel checks
    // comes from the cache again.
    const QImage blue = mediashelf::GetThumbnail(dir, u"Red.png", 138);
    // The limits leave room for JPEG loss: the pixel must be plainly blue, not exactly so.
    EXPECT_LT(qRed(blue.pixel(60, 50)), 40);
    EXPECT_GT(qBlue(blue.pixel(60, 50)), 200);
    mediashelf::LoadThumbnail(dir, u"Red.png", 138, 138, &fromCache);
    EXPECT_TRUE(fromCache);

    // A damaged cache entry is not trusted: the source is read again.
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << "not a picture";
    // Made newer than the picture, so its age cannot be the reason it is passed over; only the
    // failed decoding can.
    makeNewer(cache, picture);
    again = mediashelf::LoadThumbnail(dir, u"Red.png", 138, 138, &fromCache);
    EXPECT_FALSE(fromCache);
    EXPECT_FALSE(again.isNull());
}

TEST_F(PhotoStoreTest, ALinkedPictureGetsANewThumbnailWhenItsSourceChanges)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "elsewhere";
    fs::create_directories(outside);
    writePicture(outside / "green.jpg", Qt::green, 300, 300);
    const fs::path link = folderOf(trip) / "green.jpg";
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(link), FromPath(outside / "green.jpg")));

    const std::u16string dir = FromPath(folderOf(trip));
    // Fills the cache that the following lines look for.
    ASSERT_FALSE(mediashelf::GetThumbnail(dir, u"green.jpg", 100).isNull());
    const fs::path cache = folderOf(trip) / "ALBUM.DB" / "100x100" / "green.jpg";
    ASSERT_TRUE(fs::exists(cache)) << "the cache sits beside the link, not the source";
    EXPECT_FALSE(fs::exists(outside / "ALBUM.DB"));
    bool fromCache = false;
    mediashelf::LoadThumbnail(dir, u"green.jpg", 100, 100, &fromCache);
    EXPECT_TRUE(fromCache);

    writePicture(outside / "green.jpg", Qt::yellow, 300, 300);
    // Staleness is judged by the time of the file the link leads to. The link itself is not
    // touched between the two loads.
    makeOlder(cache, outside / "green.jpg");
    const QImage image = mediashelf::LoadThumbnail(dir, u"green.jpg", 100, 100, &fromCache);
    EXPECT_FALSE(fromCache);
    EXPECT_EQ(image.size(), QSize(100, 100)) << "the source is decoded at the cache's size";
}

TEST_F(PhotoStoreTest, APipeNamedByALinkOrPlantedInAnAlbumIsNotWaitedOn)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "pipes";
    fs::create_directories(outside);
    const fs::path pipe = outside / "pipe.jpg";
    // mkfifo fails when the name already exists, so a pipe left by an earlier run is removed
    // first.
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(folder / "linked.jpg"), FromPath(pipe)));
    // Here the pipe stands in the album folder itself, so no link has to be followed to reach it.
    ASSERT_EQ(::mkfifo((folder / "planted.jpg").c_str(), 0600), 0);

    for (const char16_t* name : {u"linked.jpg", u"planted.jpg"}) {
        SCOPED_TRACE(compat::utf16ToUtf8(name));
        const std::u16string dir = FromPath(folder);
        // The lambda borrows name and dir, which is fine because get() below ends the thread's
        // work before this pass of the loop does.
        auto made = std::async(std::launch::async, [&] { return mediashelf::GetThumbnail(dir, name, 138); });
        // Bounded: a read that waits for a writer of the pipe is given one, and fails the test.
        if (made.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Opening the write end releases a reader stuck on the pipe, and closing it at once
            // gives that reader end of file. Without this, get() would block for good. O_NONBLOCK
            // keeps the open itself from waiting when nobody is reading.
            for (const fs::path& end : {pipe, folder / "planted.jpg"})
                ::close(::open(end.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the thumbnail waited on a pipe";
        }
        EXPECT_TRUE(made.get().isNull());
    }
}

TEST_F(PhotoStoreTest, PicturesThatCannotBeReadOrNamedLeaveNoCache)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    const std::u16string dir = FromPath(folder);
    // Starts with the two bytes of a JPEG, so it fails in decoding and not merely by its first
    // bytes.
    std::ofstream(folder / "broken.jpg", std::ios::binary) << "\xFF\xD8 not really";
    // An undecodable file, a missing one, and three names that do not name a file inside the album
    // folder.
    const struct
    {
        const char16_t* name;
    } cases[] = {{u"broken.jpg"}, {u"missing.jpg"}, {u"../escape.jpg"}, {u""}, {u".."}};
    for (const auto& c : cases) {
        EXPECT_TRUE(mediashelf::GetThumbnail(dir, c.name, 138).isNull()) << compat::utf16ToUtf8(c.name);
        // Given an empty image, storing must fail as well, for the same five names.
        EXPECT_FALSE(mediashelf::CreateThumbnail(dir + u"/" + c.name, QImage(), 138, 138, 138, 138, false));
    }
    // Not even the size folder may be made for a thumbnail that was never stored.
    EXPECT_FALSE(fs::exists(folder / "ALBUM.DB" / "138x138")) << "nothing cached for them";
}

TEST_F(PhotoStoreTest, InvalidatingAPictureDropsItsThumbnailsAndItsAlbumsCover)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    writePicture(folder / "a.png", Qt::red);
    writePicture(folder / "b.png", Qt::red);
    const std::u16string dir = FromPath(folder);
    // CreateThumbnail is handed this image and does not need to read a.png or b.png, so the cache
    // can be filled directly.
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    for (const char16_t* name : {u"a.png", u"b.png"}) {
        for (int size : {mediashelf::kLargeThumbnail, mediashelf::kSmallThumbnail})
            ASSERT_TRUE(mediashelf::CreateThumbnail(dir + u"/" + name, picture, size, size, size, size, false));
    }
    // Given the album folder and not a picture in it, the image is stored as the album's cover,
    // inside ALBUM.DB under the folder's own name.
    ASSERT_TRUE(mediashelf::SaveThumbnail(dir, picture, 0, 0));
    const fs::path cover = folder / "ALBUM.DB" / "[00000A].[A]";
    ASSERT_TRUE(fs::exists(cover));
    // The last argument asks for a thumbnail only if there is none; a.png already has one, so
    // nothing is made and the result is false.
    EXPECT_FALSE(mediashelf::CreateThumbnail(dir + u"/a.png", picture, 138, 138, 138, 138, true))
        << "only-if-missing keeps the one there";

    // Takes the path of one picture and returns the folder name of its album, whose cover is
    // dropped along with the picture's two thumbnails.
    EXPECT_EQ(mediashelf::InvalidateThumbnails(dir + u"/a.png"), u"[00000A].[A]");
    EXPECT_FALSE(fs::exists(folder / "ALBUM.DB" / "138x138" / "a.png"));
    EXPECT_FALSE(fs::exists(folder / "ALBUM.DB" / "100x100" / "a.png"));
    EXPECT_FALSE(fs::exists(cover));
    EXPECT_TRUE(fs::exists(folder / "ALBUM.DB" / "138x138" / "b.png"));
    EXPECT_TRUE(fs::exists(folder / "ALBUM.DB" / "100x100" / "b.png"));
    EXPECT_TRUE(fs::exists(folder / "a.png")) << "the picture itself stays";
}

TEST_F(PhotoStoreTest, AnAlbumsCachedCoverServesWhileItsPictureIsUnchanged)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    const fs::path elsewhere = fs::path(std::getenv("VERDIGO_ROOT")) / "elsewhere";
    fs::create_directories(elsewhere);
    writePicture(folder / "own.png", Qt::red);
    writePicture(elsewhere / "far.png", Qt::blue);
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(folder / "linked.png"), FromPath(elsewhere / "far.png")));
    // 60 by 40 differs from the 640 by 480 pictures in size and proportion, so the size checked
    // below shows that the image came from the cache.
    QImage cover(60, 40, QImage::Format_RGB32);
    cover.fill(Qt::gray);
    const fs::path cache = folder / "ALBUM.DB" / "[00000A].[A]";

    EXPECT_FALSE(shownCover(*trip).fromCache) << "no cover page yet";
    const struct
    {
        const char* label;
        std::u16string cover; // set through SetAlbumCover when a bare name
        fs::path picture; // the file whose change makes the cache stale
    } cases[] = {
        {"a bare name in the album's folder", u"own.png", folder / "own.png"},
        {"a link in the album's folder", u"linked.png", elsewhere / "far.png"},
        {"a full path", FromPath(elsewhere / "far.png"), elsewhere / "far.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A bare name goes through SetAlbumCover. A full path is put into the node and written to
        // the cover page directly.
        if (c.cover.find(u'/') == std::u16string::npos) {
            // Stored first so that SetAlbumCover has a cached cover to drop.
            ASSERT_TRUE(mediashelf::SaveThumbnail(FromPath(folder), cover, 0, 0));
            EXPECT_TRUE(mediashelf::SetAlbumCover(layout, *trip, c.cover));
            EXPECT_FALSE(fs::exists(cache)) << "a new cover drops the cached one";
            EXPECT_FALSE(mediashelf::SetAlbumCover(layout, *trip, c.cover)) << "already the cover";
        } else {
            trip->m_strText = c.cover.c_str();
            mediashelf::WriteCoverPage(layout, *trip);
        }
        EXPECT_EQ(mediashelf::ReadCoverPage(layout, *trip), c.cover);
        EXPECT_FALSE(shownCover(*trip).fromCache) << "no cached cover";
        ASSERT_TRUE(mediashelf::SaveThumbnail(FromPath(folder), cover, 0, 0));
        // For the linked cover, this is the time of the far file, not of the link: five seconds
        // before the cache, so the cache still serves.
        makeOlder(c.picture, cache);
        const mediashelf::CoverChoice cached = shownCover(*trip);
        EXPECT_TRUE(cached.fromCache);
        EXPECT_EQ(cached.image.size(), QSize(60, 40));
        makeNewer(c.picture, cache);
        const mediashelf::CoverChoice remade = shownCover(*trip);
        EXPECT_FALSE(remade.fromCache) << "the picture changed since";
        // used repeats the cover as the cover page has it, a bare name or a full path.
        EXPECT_EQ(remade.used, c.cover);
    }
    // A name that leads out of the album folder is refused as a cover.
    EXPECT_FALSE(mediashelf::SetAlbumCover(layout, *trip, u"../own.png"));
}

TEST_F(PhotoStoreTest, RotatingReplacesThePictureWholeAndDropsItsThumbnails)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    const fs::path elsewhere = fs::path(std::getenv("VERDIGO_ROOT")) / "elsewhere";
    fs::create_directories(elsewhere);
    // Left half red, right half blue.
    QImage halves(200, 100, QImage::Format_RGB32);
    // All blue first, then columns 0 to 99 are painted red, which puts the border in the middle of
    // the 200.
    halves.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            halves.setPixel(x, y, qRgb(255, 0, 0));
    // High quality keeps both colours close to pure through the repeated saving, so that the limit
    // of 200 below still holds.
    ASSERT_TRUE(halves.save(QString::fromStdString((elsewhere / "photo.jpg").string()), "jpeg", 95));
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(folder / "photo.jpg"), FromPath(elsewhere / "photo.jpg")));
    const std::u16string dir = FromPath(folder);

    // Each turn starts from the last: right (the red half goes to the top),
    // then left again, then upside down (red on the right).
    const struct
    {
        int degrees;
        QSize size;
        // The centres of the two halves after the turn, well away from the border that JPEG blurs.
        // Turning by 90 makes 200 by 100 into 100 by 200, with red around (50, 50) and blue around
        // (50, 150).
        QPoint red, blue;
    } cases[] = {
        {90, {100, 200}, {50, 50}, {50, 150}},
        {270, {200, 100}, {50, 50}, {150, 50}},
        {180, {200, 100}, {150, 50}, {50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Made before each turn, so there is a thumbnail whose removal can be checked.
        ASSERT_FALSE(mediashelf::GetThumbnail(dir, u"photo.jpg", 138).isNull());
        ASSERT_EQ(mediashelf::RotatePictureFile(dir, u"photo.jpg", c.degrees), mediashelf::RotateResult::Rotated);
        // The picture is turned through its link but read back from the far folder, so the file
        // itself must have changed.
        const QImage now(QString::fromStdString((elsewhere / "photo.jpg").string()));
        EXPECT_EQ(now.size(), c.size);
        EXPECT_GT(qRed(now.pixel(c.red)), 200);
        EXPECT_GT(qBlue(now.pixel(c.blue)), 200);
        EXPECT_FALSE(fs::exists(folder / "ALBUM.DB" / "138x138" / "photo.jpg")) << "its thumbnail is dropped";
    }
    EXPECT_TRUE(fs::exists(folder / "photo.jpg")) << "the link stays";
    EXPECT_EQ(mediashelf::ReadCoverPage(layout, *trip), u"");
    std::vector<std::string> leftovers;
    // Lists the folder of the real file, not the album's. Photo.jpg must be alone there, so a test
    // that puts another file into it has to clear it away before this.
    for (const auto& entry : fs::directory_iterator(elsewhere))
        leftovers.push_back(entry.path().filename().string());
    EXPECT_EQ(leftovers, std::vector<std::string>{"photo.jpg"}) << "no temporary file stays";

    std::ofstream(folder / "broken.jpg") << "not a picture";
    // An undecodable picture and a missing one give the same result, and the undecodable one keeps
    // its bytes.
    EXPECT_EQ(mediashelf::RotatePictureFile(dir, u"broken.jpg", 90), mediashelf::RotateResult::NoPicture);
    EXPECT_EQ(mediashelf::RotatePictureFile(dir, u"missing.jpg", 90), mediashelf::RotateResult::NoPicture);
    std::ifstream in(folder / "broken.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a picture");
}

TEST_F(PhotoStoreTest, AFullDiskKeepsTheOldThumbnailAndPictureAndLeavesNothingBeside)
{
    CFunItemInfo* trip = addAlbum(u"Trip", u"[00000A].[A]");
    const fs::path folder = folderOf(trip);
    writePicture(folder / "Red.png", Qt::red);
    const std::u16string dir = FromPath(folder);
    ASSERT_FALSE(mediashelf::GetThumbnail(dir, u"Red.png", 138).isNull());
    const fs::path cache = folder / "ALBUM.DB" / "138x138" / "Red.png";
    const std::string cached = bytesOf(cache);
    writePicture(folder / "Blue.png", Qt::blue);
    // Makes the cached thumbnail stale, so that the call under the limit has to try writing a new
    // one.
    makeNewer(folder / "Red.png", cache);
    const std::string newer = bytesOf(folder / "Red.png");
    {
        // Room for nothing as large as a thumbnail or a picture.
        verdigo::test::FileSizeLimit full(64);
        // If the limit were not in force the writes would succeed and the checks below would mean
        // nothing. It ends with this block, before the files are compared.
        ASSERT_TRUE(full.active());
        // The picture still shows; its new thumbnail is not kept.
        EXPECT_FALSE(mediashelf::GetThumbnail(dir, u"Red.png", 138).isNull());
        EXPECT_EQ(mediashelf::RotatePictureFile(dir, u"Red.png", 90), mediashelf::RotateResult::WriteFailed);
    }
    // The old thumbnail is out of date but must stay whole; comparing the bytes would show a file
    // cut short or overwritten in part.
    EXPECT_EQ(bytesOf(cache), cached);
    EXPECT_EQ(bytesOf(folder / "Red.png"), newer);
    // An unfinished file could be left beside the picture or beside the thumbnail, so both folders
    // are searched for names the test does not know.
    for (const fs::path& place : {folder, folder / "ALBUM.DB" / "138x138"}) {
        for (const auto& entry : fs::directory_iterator(place)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "Red.png" || name == "Blue.png" || name == "ALBUM.DB" || name == "138x138")
                << "left beside: " << entry.path();
        }
    }
}

} // namespace
