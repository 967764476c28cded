// The album module's model of the phone's pictures: kinds from the
// capability record, folder keys, folder and picture listing entries, the
// names rows show; and the checks that keep phone names inside their folder.
#include "modules/Pictora/handset/HandsetPictures.h"
#include "compat/commonry/MessageHelpers.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"

#include <gtest/gtest.h>

#include <set>

using namespace pictora;
using pictora::test::PublishKinds;

namespace {

// Serves folder and picture entries alike, since both arrive as ME_PICTURE. Only the uid, name and
// handle are set here; a test that needs a size, flags or permission fills them in afterwards.
relay::ME_PICTURE folderEntry(const std::u16string& uid, const std::u16string& name, std::uint32_t handle)
{
    relay::ME_PICTURE entry;
    entry.szUid = uid;
    entry.szName = name;
    entry.hHandle = handle;
    return entry;
}

} // namespace

TEST(HandsetPictures, FolderKeys)
{
    // Outer blanks are trimmed, one leading separator is dropped and each later one, slash or
    // backslash, becomes an underscore. So "//twice" loses its first slash and turns the second
    // into "_", giving "_twice". The function does not refuse "/..": it returns "..", and
    // FolderEntry has to turn that key away.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"/sdcard/DCIM/Camera", u"sdcard_DCIM_Camera"},
        {u"  /sdcard/Pictures  ", u"sdcard_Pictures"},
        {u"Download", u"Download"},
        {u"//twice", u"_twice"},
        {u"/..", u".."},
        {u"\\sdcard\\Pictures", u"sdcard_Pictures"},
        {u"", u""},
    };
    for (const auto& [uid, key] : cases)
        EXPECT_EQ(FolderKeyFromUid(uid), key);
}

// A phone folder named like a folder or file of the stores gets a key of
// its own form, which no other phone folder's key has; the video module
// makes its keys with the same function.
TEST(HandsetPictures, FolderKeysNeverNameAFolderOfTheStore)
{
    // The ending ".[P]" goes on the finished key, after the separators are replaced:
    // "/sdcard/1A.[a]" becomes "sdcard_1A.[a]" and then "sdcard_1A.[a].[P]". Store file names
    // match in either case, so "/album.db" is mapped as "/ALBUM.DB" is, and each keeps its own
    // spelling.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"/[FFF010].[A]", u"[FFF010].[A].[P]"}, // the favourites' data folder
        {u"/[FFF000].[A]", u"[FFF000].[A].[P]"}, // the recent list's folder
        {u"/[FFF020].[A]", u"[FFF020].[A].[P]"},
        {u"/[FF0000].[F]", u"[FF0000].[F].[P]"},
        {u"/[000000].[C]", u"[000000].[C].[P]"},
        {u"/[FFF040].[V]", u"[FFF040].[V].[P]"},
        {u"/sdcard/1A.[a]", u"sdcard_1A.[a].[P]"},
        {u"/[My Favorite]", u"[My Favorite].[P]"}, // the favourites' copies
        {u"/[Wallpaper]", u"[Wallpaper].[P]"},
        {u"/[My Videos]", u"[My Videos].[P]"},
        {u"/ALBUM.DB", u"ALBUM.DB.[P]"},
        {u"/album.db", u"album.db.[P]"},
        {u"/VIDEO.DB", u"VIDEO.DB.[P]"},
        {u"/PROFILE.INI", u"PROFILE.INI.[P]"},
        {u"/Album.Ini", u"Album.Ini.[P]"},
        {u"/VIDEO.INI", u"VIDEO.INI.[P]"},
        {u"/COVERPAGE.INI", u"COVERPAGE.INI.[P]"},
        {u"/LATEST.INI", u"LATEST.INI.[P]"},
        // Spelled like a mapped key: mapped again, so never shared.
        {u"/[FFF010].[A].[P]", u"[FFF010].[A].[P].[P]"},
        // Near misses stay as they are.
        {u"/My Favorite", u"My Favorite"},
        {u"/sdcard/[Screens", u"sdcard_[Screens"},
        {u"/ALBUM.DBX", u"ALBUM.DBX"},
        {u"/x.[", u"x.[.[P]"},
    };
    // Gathers the keys of the whole table, so a new case must also differ from the keys of all the
    // others.
    std::set<std::u16string> keys;
    for (const auto& [uid, key] : cases) {
        // Narrows each UTF-16 unit to one char, which is readable only while the uids in the table
        // are plain ASCII.
        SCOPED_TRACE(std::string(uid.begin(), uid.end()));
        EXPECT_EQ(FolderKeyFromUid(uid), key);
        EXPECT_TRUE(keys.insert(key).second) << "two phone folders share a key";
        EXPECT_TRUE(IsSingleComponent(key));
    }
}

TEST(HandsetPictures, OnlyKindsWithASizeAndAShownNameCount)
{
    // Kind 2 drops out for its zero size and kind 3 for its name value of -1. Kinds 1 and 4 give
    // neither, so the helper's defaults let them count.
    PublishKinds({{1, 0x1008}, {2, 0x1008, 0, 480}, {3, 0x1008, 96, 96, -1}, {4, 0x2}});
    HandsetPictures pictures;
    pictures.LoadKinds();
    ASSERT_EQ(pictures.kinds().size(), 2u);
    // The kinds kept close up: kind 4 sits at index 1, so an index into kinds() is not a kind
    // number.
    EXPECT_EQ(pictures.kinds()[0]->m_nKind, 1u);
    EXPECT_EQ(pictures.kinds()[1]->m_nKind, 4u);
    EXPECT_EQ(pictures.FindPictureKind(3), nullptr);

    // Loading again replaces the earlier list instead of adding to it, so an empty record leaves
    // no kinds.
    PublishKinds({});
    pictures.LoadKinds();
    EXPECT_TRUE(pictures.kinds().empty());
}

TEST(HandsetPictures, FolderEntriesAddOrUpdateByKey)
{
    PublishKinds({{1, 0x1008}});
    HandsetPictures pictures;
    pictures.LoadKinds();
    CPictureKind& kind = *pictures.kinds()[0];

    auto first = pictures.FolderEntry(kind, folderEntry(u"/sdcard/DCIM/Camera", u"Camera", 0x10), 0);
    ASSERT_TRUE(first.added);
    EXPECT_EQ(first.folder->m_strKey, u"sdcard_DCIM_Camera");
    pictures.FolderEntry(kind, folderEntry(u"/sdcard/Pictures", u"Pictures", 0x11), 0);
    // The same uid gives the same key, so this updates the existing folder in place: the handle
    // goes from 0x10 to 0x20 and the name to "Kamera", while the folder object and its place in
    // m_FolderDirs stay.
    auto again = pictures.FolderEntry(kind, folderEntry(u"/sdcard/DCIM/Camera", u"Kamera", 0x20), 0);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.folder, first.folder);
    EXPECT_EQ(first.folder->m_hHandle, 0x20u);
    EXPECT_EQ(first.folder->m_strPhoneName, u"Kamera");
    EXPECT_EQ(kind.m_FolderDirs, (std::vector<std::u16string>{u"sdcard_DCIM_Camera", u"sdcard_Pictures"}));
    EXPECT_EQ(kind.CurrentFolder(), first.folder);

    // The engine leaves folder uids empty: the path names the folder. A
    // folder whose key would climb out of its directory is left out.
    auto byName = pictures.FolderEntry(kind, folderEntry(u"", u"\\sdcard\\Download", 0x30), 0);
    ASSERT_TRUE(byName.added);
    EXPECT_EQ(byName.folder->m_strKey, u"sdcard_Download");
    EXPECT_EQ(byName.folder->m_strPhoneName, u"Download");
    EXPECT_EQ(pictures.FolderEntry(kind, folderEntry(u"/..", u"up", 0x31), 0).folder, nullptr);
    EXPECT_EQ(pictures.FolderEntry(kind, folderEntry(u"", u"", 0x32), 0).folder, nullptr);
    // m_FolderDirs and m_Folders run in parallel, so the Download folder must leave both. The two
    // refused entries added nothing, or the count of two below would not hold.
    kind.m_FolderDirs.pop_back();
    kind.m_Folders.pop_back();
    kind.m_nCurFolder = 0;

    // The 51 closes the listing: its empty entry adds no folder, but the kind is marked as listed.
    EXPECT_EQ(pictures.FolderEntry(kind, {}, 51).folder, nullptr);
    EXPECT_TRUE(kind.m_bFoldersListed);
    EXPECT_EQ(kind.m_Folders.size(), 2u);

    EXPECT_EQ(pictures.FindFolderByDir(kind, u"sdcard_Pictures"), kind.m_Folders[1].get());
    // The lookup by key is case-sensitive.
    EXPECT_EQ(pictures.FindFolderByDir(kind, u"sdcard_pictures"), nullptr);
    // m_nCurFolder was put back to 0 above, yet after the end of the listing no folder is current.
    EXPECT_EQ(kind.CurrentFolder(), nullptr);
    // No current folder: a picture entry has nowhere to go.
    EXPECT_FALSE(pictures.PictureEntry(kind, folderEntry(u"", u"x.jpg", 1), 0));
}

TEST(HandsetPictures, RowNamesFollowTheKindsFunctions)
{
    PublishKinds({{1, 0x1 | 0x1000}, {2, 0x2 | 0x1000}, {3, 0x4 | 0x1000}, {4, 0x1000}});
    // Fetched through the same call the rows' text comes from, so the cases do not depend on its
    // wording.
    const std::u16string reminder = GetRemindMessage(ACTION_PHOTO, ACTION_BY_NUMBER, 7);
    struct Case
    {
        std::uint32_t kind;
        std::size_t row;
        int lastError;
        std::u16string name;
    };
    // Rows count from zero but are shown from one: row 3 of kind 2 reads "Picture 4", and row 1 of
    // kind 4 adds " [2]" to the reminder. With a last error of 55 the reminder stands without a
    // number. The name passed in shows only for kind 3.
    const std::vector<Case> cases = {
        {1, 0, 0, u"Family"},
        {1, 5, 0, u"No Group"},
        {1, 6, 0, u"Item"},
        {2, 0, 0, u"Picture 1"},
        {2, 3, 0, u"Picture 4"},
        {3, 2, 0, u"IMG_0001.jpg"},
        {4, 1, 0, reminder + u" [2]"},
        {4, 0, 55, reminder},
    };
    // DisplayName is static and no LoadKinds has run, so it works from the published record
    // itself.
    for (const auto& c : cases)
        EXPECT_EQ(HandsetPictures::DisplayName(c.kind, c.row, u"IMG_0001.jpg", c.lastError), c.name)
            << c.kind << " row " << c.row;
    // The engine gives a named slot's path on the phone.
    EXPECT_EQ(HandsetPictures::DisplayName(3, 0, u"/sdcard/DCIM/IMG_0001.jpg", 0), u"IMG_0001.jpg");
}

TEST(HandsetPictures, PictureEntriesFillTheCurrentFolder)
{
    PublishKinds({{1, 0x4 | 0x1008}});
    HandsetPictures pictures;
    pictures.LoadKinds();
    CPictureKind& kind = *pictures.kinds()[0];
    // PictureEntry has no folder argument and fills the current one; adding this folder makes it
    // current.
    pictures.FolderEntry(kind, folderEntry(u"/sdcard/DCIM/Camera", u"Camera", 0x10), 0);
    relay::ME_PICTURE entry = folderEntry(u"", u"IMG_1.jpg", 0x100);
    entry.nFileSize = 1234;
    entry.dwFlags = kCameraPicture;
    entry.dwPermission = 7;
    ASSERT_TRUE(pictures.PictureEntry(kind, entry, 0));
    // The end of a picture listing adds no row and marks the folder as listed. Unlike the end of a
    // folder listing, it leaves the folder current, which the next line relies on.
    EXPECT_FALSE(pictures.PictureEntry(kind, {}, 51));
    const CPictureFolder& folder = *kind.CurrentFolder();
    EXPECT_TRUE(folder.m_bListed);
    ASSERT_EQ(folder.m_Rows.size(), 1u);
    EXPECT_EQ(folder.m_Rows[0].name, u"IMG_1.jpg");
    EXPECT_EQ(folder.m_Rows[0].size, 1234u);
    EXPECT_EQ(folder.m_Rows[0].handle, 0x100u);
    EXPECT_EQ(folder.m_Rows[0].flags, kCameraPicture);
}

TEST(SafeNames, OnlySingleComponentsBecomePaths)
{
    // Both kinds of slash and control characters are refused, and so are the exact names "." and
    // "..". Leading dots alone do no harm: "..jpg" passes.
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"IMG_1.jpg", true},
        {u"sdcard_DCIM_Camera", true},
        {u"..", false},
        {u".", false},
        {u"", false},
        {u"../../etc/passwd", false},
        {u"a\\b.jpg", false},
        {u"tab\there", false},
        {u"..jpg", true},
    };
    for (const auto& [name, single] : cases) {
        EXPECT_EQ(IsSingleComponent(name), single);
        // ChildPath must agree with IsSingleComponent on every name, giving no path at all for a
        // refused one.
        EXPECT_EQ(ChildPath("/album", name).has_value(), single);
    }
    EXPECT_EQ(*ChildPath("/album", u"IMG_1.jpg"), std::filesystem::path("/album/IMG_1.jpg"));
}
