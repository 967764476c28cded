// The media, music and application reply parsers on damaged payloads, and
// the last errors the agent phone leaves for each failing answer of a
// scripted agent.
#include "engine/MediaReplies.h"
#include "ScriptedPhone.h"
#include "engine/C_AndroidME.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace enginetest;

namespace {

// Builds one folder record: 16-bit flags, then id, name and path. The id and name are fixed, as no
// check here depends on them.
Bytes folderEntry(std::uint16_t flags, std::string_view path)
{
    return cat({u16(flags), text("id"), text("name"), text(path)});
}

// Puts the text's bytes into one element as they are, with the type and length in front written by
// AddTlv.
Bytes tlvText(std::uint16_t type, std::string_view value)
{
    Bytes b;
    AddTlv(b, type, value.data(), value.size());
    return b;
}

} // namespace

TEST(MediaReplies, FolderListings)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        bool ok;
        int folders;
    };
    // Bit 0 of the flags marks a folder: 0x8007 and 0x0003 have it, 0x0006 does not, so three
    // entries give two folders. A count of 0xFFFFFFFF is taken as -1 and reads nothing. A count of
    // 1000 over one entry ends quietly with the payload, but a path claiming 9 bytes with one
    // present fails the whole list.
    const Case cases[] = {
        {"two folders, one entry not a folder",
            cat({u32(3), folderEntry(0x8007, "/Pictures"), folderEntry(0x0006, "/x.jpg"),
                folderEntry(0x0003, "/DCIM/Camera/2024")}),
            true, 2},
        {"empty list", u32(0), true, 0},
        {"negative count reads nothing", cat({u32(0xFFFFFFFF), folderEntry(1, "/a")}), true, 0},
        {"count larger than the entries", cat({u32(1000), folderEntry(1, "/a")}), true, 1},
        {"under four bytes", Bytes{0, 0, 1}, false, 0},
        {"path past the end", cat({u32(1), u16(1), text("id"), text("n"), Bytes{0, 9, 'x'}}), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, so the folder count belongs to this payload alone.
        CMediaDir root(3);
        EXPECT_EQ(ParseMediaFolders(c.payload, root, u"/dcim/camera"), c.ok);
        EXPECT_EQ(root.GetCount(CMediaDir::kSubDirList), c.folders);
    }

    CMediaDir root(3);
    ASSERT_TRUE(
        ParseMediaFolders(cat({u32(2), folderEntry(0x8007, "/Pictures"), folderEntry(0x0003, "/DCIM/Camera/2024")}),
            root, u"/dcim/camera"));
    const CMediaFile* upload = root.GetItem(CMediaDir::kSubDirList, 0);
    // The permission follows the flag bits above the folder bit: 0x8007 gives 3 plus the upload
    // bit from its top bit, and 0x0003 gives 1.
    EXPECT_EQ(upload->m_dwPermission, 3u + kUploadFolderBit);
    EXPECT_EQ(upload->m_dwContentType & kCameraMark, 0u);
    const CMediaFile* camera = root.GetItem(CMediaDir::kSubDirList, 1);
    EXPECT_EQ(camera->m_dwPermission, 1u);
    // The camera path is passed in lower case and the entry reads /DCIM/Camera/2024, so the mark
    // has to ignore case and also cover folders below the camera folder.
    EXPECT_NE(camera->m_dwContentType & kCameraMark, 0u);
    // The folder is identified by its path on the phone, not by the "id" text of its record.
    EXPECT_EQ(std::u16string(camera->m_szID), u"/DCIM/Camera/2024");
}

TEST(MediaReplies, FileAndSongRecords)
{
    // A file record starts with its element count, here 3, followed by that many typed elements.
    const Bytes file = cat({u16(3), tlvText(16, "41"), tlvText(17, "/P/a.jpg"), tlvText(20, "a.jpg")});
    struct Case
    {
        const char* name;
        Bytes payload;
        bool ok;
        int files;
    };
    // File lists are more forgiving than folder lists. An element claiming 50 bytes with one
    // present ends the list but keeps the file before it and still succeeds. A count of 0xFFFFFFF0
    // is not taken as negative, so the one record behind it is read.
    const Case cases[] = {
        {"one file", cat({u32(1), file}), true, 1},
        {"a record without elements is skipped", cat({u32(2), u16(0), file}), true, 1},
        {"an element past the end stops the list", cat({u32(2), file, u16(1), Bytes{0, 16, 0, 50, 'x'}}), true, 1},
        {"a count of four billion over one record", cat({u32(0xFFFFFFF0), file}), true, 1},
        {"under four bytes", Bytes{0, 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaDir folder(3);
        EXPECT_EQ(ParseMediaFiles(c.payload, folder), c.ok);
        EXPECT_EQ(folder.GetCount(CMediaDir::kFileList), c.files);
        // The same payload goes through the song parser, which has to accept, skip and stop at the
        // same places as the file parser.
        CAudioFolder songs(CAudioFolder::ST_ALL_SONGS, 3);
        EXPECT_EQ(ParseSongs(c.payload, songs), c.ok);
        EXPECT_EQ(songs.GetCount(CMediaDir::kFileList), c.files);
    }
    CAudioFolder songs(CAudioFolder::ST_ALL_SONGS, 3);
    // The year is a two-byte number in its element, unlike the path and artist, which are text.
    Bytes year;
    AddTlvU16(year, 39, 1999);
    ASSERT_TRUE(ParseSongs(cat({u32(1), u16(3), tlvText(17, "/Music/a.mp3"), tlvText(35, "Band"), year}), songs));
    const auto* song = static_cast<const CAudioFile*>(songs.GetItem(CMediaDir::kFileList, 0));
    EXPECT_EQ(std::u16string(song->m_sDeviceDataPath), u"/Music/a.mp3");
    EXPECT_EQ(std::u16string(song->m_sArtistName), u"Band");
    EXPECT_EQ(song->m_nProduceYear, 1999);
    EXPECT_FALSE(song->m_szID.IsEmpty()); // a handle of its own
}

TEST(MediaReplies, ApplicationListAndProperties)
{
    // An application record is four 32-bit words and the package name. The third word, 7 here,
    // becomes the number in the handle "[com.example.app](7)".
    const Bytes app = cat({u32(0), u32(0), u32(7), u32(0), text("com.example.app")});
    struct ListCase
    {
        const char* name;
        Bytes payload;
        bool ok;
        std::vector<std::u16string> handles;
    };
    // A payload too short to parse fails and leaves the handles alone. A second record whose name
    // claims 40 bytes with one present is dropped, while the first stays and the call succeeds.
    const ListCase lists[] = {
        {"one application", cat({u32(1), app}), true, {u"[com.example.app](7)"}},
        {"a bare count is under 24 bytes", u32(0), false, {u"[kept](1)"}},
        {"a name past the end adds nothing", cat({u32(2), app, u32(0), u32(0), u32(8), u32(0), Bytes{0, 40, 'x'}}),
            true, {u"[com.example.app](7)"}},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.name);
        ME_APPOBJ obj;
        // Seeds the failing case with a handle, so that an unchanged list can be told from one
        // that was cleared.
        if (!c.ok)
            obj.handles = {u"[kept](1)"};
        EXPECT_EQ(ParseAppHandles(c.payload, obj), c.ok);
        EXPECT_EQ(obj.handles, c.handles);
    }

    // A filled field carries its length twice, once in the field header and once in front of the
    // text. An empty field is the header alone, with no text behind it.
    const auto field = [](std::string_view value) {
        return value.empty() ? cat({u16(1), u16(0)}) : cat({u16(1), u16(std::uint16_t(value.size())), text(value)});
    };
    const Bytes five = cat({field("Label"), field("1.0"), field("com.example.app"), field("/data/app/x"), field("12")});
    struct PropertyCase
    {
        const char* name;
        Bytes payload;
        bool ok;
        std::uint32_t versionCode;
        std::uint32_t flags;
    };
    // The flags are optional and become 0 when the payload ends after the version code. "beta"
    // gives version code 0 without failing the parse. In the last case the header says 5 but the
    // text's own length says 90, which runs past the end and fails the call.
    const PropertyCase properties[] = {
        {"with flags", cat({five, u16(6), u16(4), u32(0x81)}), true, 12, 0x81},
        {"ending after the version code", five, true, 12, 0},
        {"version code not a number",
            cat({field("Label"), field("1.0"), field("com.example.app"), field("/data/app/x"), field("beta")}), true, 0,
            0},
        {"empty fields", cat({field(""), field(""), field(""), field(""), field(""), u16(0), u16(0), u32(0)}), true, 0,
            0},
        {"a field past the end", cat({field("Label"), u16(1), u16(5), Bytes{0, 90, 'x'}, Bytes(20, 0)}), false, 99, 99},
    };
    for (const auto& c : properties) {
        SCOPED_TRACE(c.name);
        ME_APPOBJ obj;
        // 99 appears in no payload, so a 0 afterwards proves the parser wrote it, and a 99 proves
        // that a failed parse left the field alone.
        obj.nVersionCode = 99;
        obj.dwFlags = 99;
        EXPECT_EQ(ParseAppProperty(c.payload, obj), c.ok);
        EXPECT_EQ(obj.nVersionCode, c.versionCode);
        EXPECT_EQ(obj.dwFlags, c.flags);
    }
}

namespace {

// Connects with no media kinds, the agent playing rest after connecting.
struct MediaPhone : ScriptedPhone
{
    explicit MediaPhone(std::vector<Step> rest)
        : ScriptedPhone(withConnect("35693803564380", std::move(rest)), 0)
    { }
};

} // namespace

// Each case scripts one answer after connecting, runs one operation, and checks both the return
// value and the last error, since callers need the two together.
TEST(MediaStatuses, EachFailingAnswerLeavesItsLastError)
{
    using Op = int (*)(C_AndroidME&);
    const Op list = [](C_AndroidME& p) {
        ME_APPOBJ o;
        return p.ReadAppHandles(o);
    };
    const Op icon = [](C_AndroidME& p) {
        ME_APPOBJ o;
        return p.ReadAppIcon(o);
    };
    const Op property = [](C_AndroidME& p) {
        ME_APPOBJ o;
        return p.ReadAppProperty(o);
    };
    // The uninstall takes its package from szPackageName, so this operation fills it in while the
    // other application calls start from an empty object.
    const Op uninstall = [](C_AndroidME& p) {
        ME_APPOBJ o;
        o.szPackageName = u"a.b";
        return p.UninstallApp(o);
    };
    const Op folders = [](C_AndroidME& p) {
        CMediaDir root(3);
        return p.ListMediaFolders(10, root);
    };
    const Op files = [](C_AndroidME& p) {
        CMediaDir folder(3);
        return p.ListMediaFiles(folder);
    };
    const Op remove = [](C_AndroidME& p) { return p.DeleteMediaFile(u"41"); };
    const Op pictures = [](C_AndroidME& p) { return p.BuildPicturePages(); };
    struct Case
    {
        const char* name;
        Step step;
        Op op;
        int result;
        int lastError;
    };
    // A result of 1 is not enough to tell success: a list of only a count and a property reply of
    // 10 bytes both return 1 and leave 100. The same agent status also maps differently by
    // operation: status 1 leaves 100 for the list, 102 for the uninstall and 6 for the folders.
    const Case cases[] = {
        {"list cut short", Step{Step::Close}, list, 0, 20},
        {"list refused", reply(501, 1), list, 0, 100},
        {"list of only a count", reply(501, 0, u32(0)), list, 1, 100},
        {"no icon", reply(503, 7), icon, 0, 51},
        {"icon refused", reply(503, 1), icon, 0, 100},
        {"property refused", reply(502, 4), property, 0, 100},
        {"property too short", reply(502, 0, Bytes(10, 0)), property, 1, 100},
        {"not installed", reply(506, 9), uninstall, 0, 59},
        {"uninstall refused", reply(506, 1), uninstall, 0, 102},
        {"folder list refused", reply(601, 1), folders, 0, 6},
        {"folder list too short", reply(601, 0, Bytes{0, 0}), folders, 0, 6},
        {"picture page fails with its folders", reply(601, 1), pictures, 0, 6},
        {"file list refused", reply(602, 3), files, 0, 6},
        {"delete of a missing file", reply(605, 4), remove, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new phone and peer for each case, because one case closes the link and the last error
        // lives in the phone object.
        MediaPhone p({c.step});
        ASSERT_EQ(p.connected, 1);
        EXPECT_EQ(c.op(*p.phone), c.result);
        EXPECT_EQ(p.phone->GetLastError(), c.lastError);
    }
}

TEST(MediaStatuses, PlaylistAnswersMapToTheMusicErrors)
{
    const Bytes onePlaylist = cat({u32(1), u16(2), tlvText(16, "3"), tlvText(20, "Road")});
    // The answers are played in order: the playlists, a rename refused with 10, an add answered
    // with two bytes, and a refused modify. Filling the root folder has no answer here, nor do the
    // last two calls, so these must get by without asking the agent.
    MediaPhone p({reply(607, 0, onePlaylist), reply(612, 10), reply(610, 0, Bytes{0, 0}), reply(608, 1)});
    ASSERT_EQ(p.connected, 1);
    C_AndroidME& phone = *p.phone;
    CAudioFolder root(CAudioFolder::ST_FOLDER, 3);
    ASSERT_EQ(phone.GetMusicFolder(root), 1);
    // Works on a copy of the playlists folder found under the root, so the listing fills this copy
    // and not the root's own subfolder.
    CAudioFolder lists(*root.GetSubFolder(CAudioFolder::ST_PLAYLISTS, -1));
    ASSERT_EQ(phone.GetMusicFolder(lists), 1);
    ASSERT_EQ(lists.GetCount(CMediaDir::kSubDirList), 1);
    // Later calls name the playlist by this handle from the listing, so the listing has to come
    // first.
    const std::u16string road(lists.GetItem(CMediaDir::kSubDirList, 0)->m_szID);

    EXPECT_EQ(phone.RenamePlaylist(road, u"Taken"), 0);
    EXPECT_EQ(phone.GetLastError(), 88); // name in use
    CAudioFolder fresh(CAudioFolder::ST_PLAYLIST, 15);
    fresh.m_szName = u"New";
    EXPECT_EQ(phone.AddPlaylist(std::u16string(lists.m_szID), fresh), 0);
    EXPECT_EQ(phone.GetLastError(), 202); // an id of two bytes is no answer
    CAudioFolder refill(*static_cast<CAudioFolder*>(lists.GetItem(CMediaDir::kSubDirList, 0)));
    EXPECT_EQ(phone.ModifyPlaylist(refill), 0);
    EXPECT_EQ(phone.GetLastError(), 200);
    EXPECT_EQ(phone.AddPlaylist(road, fresh), 0); // a playlist is not the playlists folder
    EXPECT_EQ(phone.GetLastError(), kErrWrongFolderKind);
    EXPECT_EQ(phone.RemoveSong(u"no such handle"), 0);
    EXPECT_EQ(phone.GetLastError(), kErrInvalidHandle);
}
