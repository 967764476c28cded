/*
 * Sends requests to the media and apps handlers and checks the replies as well as what ends up on
 * disk. The fixture opens an image under VERDIGO_ROOT and fills it with sample media before each
 * of its tests; run() then wraps a command and its body in a request against that image. Bodies
 * are built with Writer and replies taken apart with Reader, which moves forward only, so fields
 * must be read in the order they were written. Two tests without the fixture cover reading zip
 * entries and manifests, both plain and compiled, including damaged ones.
 */
#include "agent/MediaHandler.h"
#include "agent/AppsHandler.h"
#include "agent/CompiledManifest.h"
#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "agent/SampleMedia.h"
#include "agent/Wire.h"
#include "agent/ZipArchive.h"
#include "agent/tests/NamesAppearing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture for each test, so the handlers start fresh every time. The image lies
// in a folder below m_root, which leaves room beside it for files that must stay untouched.
class MediaHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        m_image = agent::PhoneImage::open(m_root / "image", error);
        // A fatal failure in SetUp keeps the test body from running, so tests can use m_image
        // without checking it.
        ASSERT_TRUE(m_image) << error;
        ASSERT_TRUE(agent::makeSampleMedia(*m_image, error)) << error;
    }

    // The body travels either in memory as payload or on disk as file; a test sets one and leaves
    // the other empty.
    agent::Reply run(agent::CommandFamily& family, std::uint16_t command, Bytes payload = {}, fs::path file = {})
    {
        agent::Request request;
        request.command = command;
        request.payload = std::move(payload);
        request.file = std::move(file);
        return family.handle(request, *m_image);
    }

    static Bytes text(std::string_view value)
    {
        agent::Writer w;
        w.text(value);
        return w.take();
    }

    // For commands that take two fields; the order of the arguments is the order on the wire.
    static Bytes texts(std::string_view a, std::string_view b)
    {
        agent::Writer w;
        w.text(a);
        w.text(b);
        return w.take();
    }

    // Every regular file below the image folder's parent, outside the image.
    std::vector<fs::path> filesOutsideImage() const
    {
        // The walk passes through the image as well, and its files are dropped by the start of
        // their path.
        std::vector<fs::path> found;
        for (const auto& e : fs::recursive_directory_iterator(m_root))
            if (e.is_regular_file() && !e.path().string().starts_with((m_root / "image").string()))
                found.push_back(e.path());
        return found;
    }

    fs::path m_root;
    std::unique_ptr<agent::PhoneImage> m_image;
    agent::MediaHandler m_media;
    agent::AppsHandler m_apps;
};

} // namespace

TEST_F(MediaHandlerTest, PictureFoldersNameTheUploadFolderAndFilesCarryStableIds)
{
    // The two bytes, high byte first, make 10, the same number that opens the folder id
    // "10:/DCIM/Camera" below.
    const auto folders = run(m_media, agent::cmd::kMediaFolders, {0x00, 0x0A});
    ASSERT_EQ(folders.status, 0);
    agent::Reader r(folders.payload);
    ASSERT_EQ(r.u32(), 2u);
    std::vector<std::string> ids;
    bool uploadSeen = false;
    for (int i = 0; i < 2; ++i) {
        // Each folder is flags, id, a text not checked here, and path. The unchecked text must
        // still be read, or the next read would return it as the path.
        const std::uint16_t flags = r.u16();
        ids.push_back(r.text());
        r.text();
        const std::string path = r.text();
        if (flags & agent::kFolderUpload) {
            EXPECT_EQ(path, "/Pictures");
            uploadSeen = true;
        }
    }
    // Nothing may be left over, so an extra field or a third folder would show up here.
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(uploadSeen);
    EXPECT_EQ(ids[0], "10:/DCIM/Camera");

    const auto first = run(m_media, agent::cmd::kMediaFiles, text(ids[0]));
    const auto again = run(m_media, agent::cmd::kMediaFiles, text(ids[0]));
    ASSERT_EQ(first.status, 0);
    // Comparing the whole payload means that ids, order and all other fields must be the same on a
    // second listing.
    EXPECT_EQ(first.payload, again.payload);
    agent::Reader files(first.payload);
    EXPECT_EQ(files.u32(), 2u);
}

TEST_F(MediaHandlerTest, TheSamplesVideoFolderHoldsItsClip)
{
    // 0x14 is 20, the number for the video folders in this request.
    const auto folders = run(m_media, agent::cmd::kMediaFolders, {0x00, 0x14});
    ASSERT_EQ(folders.status, 0);
    agent::Reader r(folders.payload);
    ASSERT_EQ(r.u32(), 1u);
    const std::uint16_t flags = r.u16();
    const std::string id = r.text();
    r.text();
    EXPECT_EQ(r.text(), "/Movies");
    EXPECT_TRUE(flags & agent::kFolderUpload);

    const auto files = run(m_media, agent::cmd::kMediaFiles, text(id));
    ASSERT_EQ(files.status, 0);
    EXPECT_EQ(agent::Reader(files.payload).u32(), 1u);
    // The name is searched for in the raw reply, so the test does not depend on the layout of a
    // file entry.
    const std::string listed(files.payload.begin(), files.payload.end());
    EXPECT_NE(listed.find("Harbour Walk.mp4"), std::string::npos);
    // An ISO base media file: its type box first, then the movie box, so a
    // player can start before the frames.
    std::ifstream in(m_image->storageFolder() / "Movies" / "Harbour Walk.mp4", std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // A box starts with four bytes of size, then four of type. Offset 4 therefore gives "ftyp",
    // followed by the brand "isom".
    EXPECT_EQ(head.substr(4, 8), "ftypisom");
}

TEST_F(MediaHandlerTest, HostilePathsAndIdsNeverReachOutsideTheStorage)
{
    // A bait file outside the image; it must be neither changed into something reachable nor
    // joined by others.
    std::ofstream(m_root / "secret.png") << "outside";
    const Bytes body = {1, 2, 3};
    struct Case
    {
        std::uint16_t command;
        Bytes payload;
    };
    // An upload body is the target path as a text field, with the file's bytes following directly.
    const auto withBody = [&](std::string_view path) {
        Bytes b = text(path);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    // With "~" standing for image/storage, "~/../../x.png" would land at m_root/x.png if it were
    // followed, where filesOutsideImage() finds it. The other cases try a control character,
    // backslashes, folder ids with foreign paths and media ids that are not ids of stored files.
    const Case cases[] = {
        {agent::cmd::kMediaUpload, withBody("/../x.png")},
        {agent::cmd::kMediaUpload, withBody("~/../../x.png")},
        {agent::cmd::kMediaUpload, withBody("/Pictures/a\x01.png")},
        {agent::cmd::kMediaUpload, withBody("/Pictures\\..\\..\\x.png")},
        {agent::cmd::kMediaFiles, text("10:/../..")},
        {agent::cmd::kMediaFiles, text("10:" + m_root.string())},
        {agent::cmd::kMediaDelete, text("-1")},
        {agent::cmd::kMediaDelete, text("1/../2")},
        {agent::cmd::kInstallApp, text("~/../secret.png")},
        {agent::cmd::kUninstallApp, text("../../secret")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Commands from 600 up go to the media handler and lower ones to the apps handler. The
        // cast gives both branches the common base type, which the conditional needs.
        auto& family = c.command >= 600 ? static_cast<agent::CommandFamily&>(m_media) : m_apps;
        // Any status but 0 counts as a refusal; the exact code is left open.
        EXPECT_NE(run(family, c.command, c.payload).status, 0);
    }
    // Equality covers both directions: nothing new was written outside the image, and the bait was
    // not deleted.
    EXPECT_EQ(filesOutsideImage(), std::vector<fs::path>{m_root / "secret.png"});
}

TEST_F(MediaHandlerTest, UploadFromAFileLandsWholeUnderItsOwnNameAndDeleteForgetsIt)
{
    const fs::path payloadFile = m_root / "payload";
    {
        Bytes b = text("/Pictures/new.png");
        const auto png = agent::makePng(8, 8, 0x123456);
        b.insert(b.end(), png.begin(), png.end());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the request names it.
        std::ofstream(payloadFile, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }
    // Must exist before the upload starts, so that a name that shows only briefly is noticed too.
    agent::test::NamesAppearing appearing(m_image->storageFolder() / "Pictures");
    const auto up = run(m_media, agent::cmd::kMediaUpload, {}, payloadFile);
    ASSERT_EQ(up.status, 0);
    // Put together outside storage: no temporary name shows there.
    EXPECT_EQ(appearing.names(), std::set<std::string>{"new.png"});
    agent::Reader r(up.payload);
    const std::string id = r.text();
    r.u32();
    EXPECT_TRUE(r.atEnd());
    const fs::path stored = m_image->storageFolder() / "Pictures" / "new.png";
    // The size equals that of the picture alone, so the path field in front of it was not stored
    // with it.
    EXPECT_EQ(fs::file_size(stored), agent::makePng(8, 8, 0x123456).size());

    EXPECT_EQ(run(m_media, agent::cmd::kMediaDelete, text(id)).status, 0);
    EXPECT_FALSE(fs::exists(stored));
    // The same id fails the second time, so the delete removed the record along with the file.
    EXPECT_NE(run(m_media, agent::cmd::kMediaDelete, text(id)).status, 0);
}

TEST_F(MediaHandlerTest, PlaylistsKeepTheirMembersAndRingtoneTakesOnlySongs)
{
    const auto created = run(m_media, agent::cmd::kCreatePlaylist, text("Road"));
    ASSERT_EQ(created.status, 0);
    agent::Reader c(created.payload);
    const std::string list = c.text();
    // A second store on the same image looks up ids here and later sees the ringtone set through
    // the handler, so both work on what the image holds.
    agent::MediaStore store(*m_image);
    const auto song = std::to_string(store.mediaId("/Ringtones/Chime.wav"));
    const auto picture = std::to_string(store.mediaId("/Pictures/Sunset.png"));

    EXPECT_EQ(run(m_media, agent::cmd::kAddToPlaylist, texts(list, song)).status, 0);
    EXPECT_NE(run(m_media, agent::cmd::kAddToPlaylist, texts("999", song)).status, 0);
    const auto members = run(m_media, agent::cmd::kSongs, text(list));
    agent::Reader m(members.payload);
    // Still one member: the song went into the real list once, and the refused request for list
    // 999 added nothing.
    EXPECT_EQ(m.u32(), 1u);

    const auto cleared = run(m_media, agent::cmd::kClearPlaylist, text(list));
    // The four bytes read as the number 1, which matches the single song the list held.
    EXPECT_EQ(cleared.payload, (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(run(m_media, agent::cmd::kSetRingtone, text(song)).status, 0);
    EXPECT_NE(run(m_media, agent::cmd::kSetRingtone, text(picture)).status, 0);
    // Checked after the picture was refused, so it also shows that the refused request left the
    // earlier choice alone.
    EXPECT_EQ(store.ringtone(), std::stoul(song));
}

TEST(ZipArchiveTest, ReadsStoredEntriesAndRefusesDamagedOnes)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    const std::string manifest = "<manifest package=\"a.b\" android:versionCode=\"12\"/>";
    const auto zip = agent::makeStoredZip({{"AndroidManifest.xml", {manifest.begin(), manifest.end()}}});
    struct Case
    {
        const char* name;
        std::size_t keep; // bytes of the zip kept
        std::size_t flip; // index of a byte turned over, or npos
        bool readable;
    };
    // Cutting 10 bytes breaks the 22-byte end record that a zip reader starts from. Index 0 is the
    // first byte of the local header's signature. A local header has 30 fixed bytes and the name
    // "AndroidManifest.xml" has 19, so the content starts at 49 and index 54 falls inside it,
    // where only the checksum can tell.
    const Case cases[] = {
        {"whole", zip.size(), std::string::npos, true},
        {"truncated", zip.size() - 10, std::string::npos, false},
        {"local header damaged", zip.size(), 0, false},
        {"entry bytes damaged (CRC)", zip.size(), 30 + 19 + 5, false},
        {"empty", 0, std::string::npos, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(zip.begin(), zip.begin() + long(c.keep));
        if (c.flip != std::string::npos)
            bytes[c.flip] ^= 0xFF;
        // The case name is also the file name, so names must differ and may not contain a slash.
        const fs::path file = root / c.name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        const auto entry = agent::readZipEntry(file, "AndroidManifest.xml");
        EXPECT_EQ(entry.has_value(), c.readable);
    }
    const auto info = agent::readManifest(manifest);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->packageName, "a.b");
    EXPECT_EQ(info->versionCode, 12u);
    // The manifest has no label, so the package name is used in its place.
    EXPECT_EQ(info->label, "a.b");
    // A missing package name is an error, unlike a missing label.
    EXPECT_FALSE(agent::readManifest("<manifest android:versionCode=\"12\"/>"));
    // The package name becomes part of a file name in the apps folder, so one with a slash could
    // lead to another folder.
    EXPECT_FALSE(agent::isValidPackageName("../x"));
    EXPECT_FALSE(agent::isValidPackageName("a/b"));
    EXPECT_TRUE(agent::isValidPackageName("com.example.app_2"));
}

TEST(AgentCompiledManifest, WrittenManifestsReadBackAndDamagedOnesDoNot)
{
    // The accented letters are two bytes each in UTF-8 and one unit each in UTF-16, so a label
    // that comes back unchanged went through both conversions.
    const agent::ManifestInfo sample{"com.example.notes", "2.4.1", 241, "Notes \xC3\xA9t\xC3\xA9"};
    const auto bytes = agent::writeCompiledManifest(sample);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(agent::isCompiledManifest(view));
    // The same function read plain text in the zip test; here it must recognise the compiled form.
    const auto info = agent::readManifest(view);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->packageName, "com.example.notes");
    EXPECT_EQ(info->versionName, "2.4.1");
    EXPECT_EQ(info->versionCode, 241u);
    EXPECT_EQ(info->label, "Notes \xC3\xA9t\xC3\xA9");
    // The desktop's reader scans for "package" directly before "manifest".
    const std::string pool("p\0a\0c\0k\0a\0g\0e\0\0\0\x08\0m\0a\0n\0i\0f\0e\0s\0t", 33);
    // The 33 bytes are "package" in UTF-16 (14), its zero end (2), the length 8 of the next string
    // (2) and "manifest" without its last zero byte (15). The count is passed because the text
    // contains zeros.
    EXPECT_NE(view.find(pool), std::string_view::npos);

    // Every cut and every flipped byte ends in a result, never outside the
    // bytes; cuts before the manifest's attributes are read fail.
    for (std::size_t keep = 0; keep < bytes.size(); ++keep) {
        const auto cut = agent::readCompiledManifest(view.substr(0, keep));
        // Either nothing comes back or a manifest with a package name; a result with an empty name
        // is never acceptable.
        EXPECT_FALSE(cut && cut->packageName.empty()) << keep;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // A fresh copy for each position, so only one byte is wrong at a time.
        std::string flipped(view);
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
        const auto read = agent::readCompiledManifest(flipped);
        EXPECT_FALSE(read && read->packageName.empty()) << at;
    }
    std::string huge(view);
    // All four bytes set make 4294967295 as an unsigned number in either byte order. The reader
    // has to stop at the real end instead of refusing the file.
    huge[4] = huge[5] = huge[6] = huge[7] = '\xFF'; // a size past the end
    EXPECT_TRUE(agent::readCompiledManifest(huge).has_value()) << "the bytes there are are read";
}

// The agent keeps its own copy of an installed package; the copy is the
// agent's user's alone even when the package in storage is readable by all.
TEST_F(MediaHandlerTest, AnInstalledPackagesCopyIsPrivateWhateverTheSourcesMode)
{
    const std::string manifest = "<manifest package=\"org.example.kite\"/>";
    const auto zip = agent::makeStoredZip({{"AndroidManifest.xml", {manifest.begin(), manifest.end()}}});
    const fs::path package = m_image->storageFolder() / "kite.apk";
    std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), long(zip.size()));
    // Set explicitly so that the umask plays no part. A copy that took over the source's mode
    // would then show 0644 below.
    fs::permissions(package, fs::perms(0644));
    ASSERT_EQ(run(m_apps, agent::cmd::kInstallApp, text("~/kite.apk")).status, 0);
    struct stat st
    { };
    // The copy is named after the package in the manifest, not after kite.apk, the name in
    // storage.
    ASSERT_EQ(::stat((m_image->appsFolder() / "org.example.kite.apk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
}

TEST_F(MediaHandlerTest, ApplicationNumberZeroFindsThePackage)
{
    // A handle is the package name in brackets and a number in parentheses. Number 0 goes by the
    // name alone, while 999 is refused even though the package exists.
    const struct
    {
        const char* handle;
        bool found;
    } cases[] = {
        {"[com.verdant.notes](0)", true},
        {"[com.verdant.absent](0)", false},
        {"[com.verdant.notes](999)", false},
    };
    for (const auto& c : cases) {
        const auto reply = run(m_apps, agent::cmd::kAppProperty, text(c.handle));
        EXPECT_EQ(reply.status == 0, c.found) << c.handle;
        if (c.found) {
            const std::string fields(reply.payload.begin(), reply.payload.end());
            EXPECT_NE(fields.find("com.verdant.notes"), std::string::npos);
        }
    }
}
