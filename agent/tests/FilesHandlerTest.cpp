// The phone-file family inside the agent: paths that try to leave the
// storage folder, writes and deletes through symbolic links, and the
// sample storage's media files.
#include "agent/FilesHandler.h"
#include "agent/PhoneImage.h"
#include "agent/SampleMedia.h"
#include "agent/Wire.h"
#include "agent/tests/NamesAppearing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

class FilesHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        std::string error;
        m_image = agent::PhoneImage::open(m_root / "image", error);
        ASSERT_TRUE(m_image) << error;
        m_storage = m_image->storageFolder();
        fs::create_directories(m_storage / "Download");
        fs::create_directories(m_root / "outside");
        std::ofstream(m_root / "outside" / "secret.txt") << "secret";
        fs::create_directory_symlink(m_root / "outside", m_storage / "escape");
    }

    agent::Reply run(std::uint16_t command, std::string_view path, Bytes extra = {})
    {
        agent::Writer w;
        w.text(path);
        agent::Request request;
        request.command = command;
        request.payload = w.take();
        request.payload.insert(request.payload.end(), extra.begin(), extra.end());
        return m_handler.handle(request, *m_image);
    }

    fs::path m_root;
    fs::path m_storage;
    std::unique_ptr<agent::PhoneImage> m_image;
    agent::FilesHandler m_handler;
};

} // namespace

TEST_F(FilesHandlerTest, PathsNeverLeaveTheStorage)
{
    struct Case
    {
        std::uint16_t command;
        const char* path;
        std::uint8_t status;
    };
    const Case cases[] = {
        {agent::cmd::kListFolder, "/../outside", agent::status::kNotFound},
        {agent::cmd::kListFolder, "/escape", agent::status::kNotFound},
        {agent::cmd::kReadFile, "/escape/secret.txt", agent::status::kNotFound},
        {agent::cmd::kReadFile, "/Download/../../outside/secret.txt", agent::status::kNotFound},
        {agent::cmd::kWriteFile, "/escape/new.txt", agent::status::kNotFound},
        {agent::cmd::kWriteFile, "/Download/a\x01.txt", agent::status::kNotFound},
        {agent::cmd::kMakeFolder, "/escape/made", agent::status::kNotFound},
        {agent::cmd::kDeletePath, "/escape/secret.txt", agent::status::kNotFound},
        {agent::cmd::kDeletePath, "/", agent::status::kNotFound},
        {agent::cmd::kWriteFile, "//Download//fine.txt", agent::status::kOk},
        {agent::cmd::kListFolder, "", agent::status::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.path);
        EXPECT_EQ(run(c.command, c.path, c.command == agent::cmd::kWriteFile ? Bytes{'x'} : Bytes{}).status, c.status);
    }
    EXPECT_TRUE(fs::exists(m_root / "outside" / "secret.txt"));
    EXPECT_FALSE(fs::exists(m_root / "outside" / "new.txt"));
    EXPECT_FALSE(fs::exists(m_root / "outside" / "made"));
    EXPECT_TRUE(fs::exists(m_storage / "Download" / "fine.txt"));

    // The link itself is deleted as a link; what it points at stays.
    EXPECT_EQ(run(agent::cmd::kDeletePath, "/escape").status, agent::status::kOk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_storage / "escape")));
    EXPECT_TRUE(fs::exists(m_root / "outside" / "secret.txt"));
}

TEST_F(FilesHandlerTest, ListingShowsSizesAndLeavesOutLinksThatLeave)
{
    std::ofstream(m_storage / "Download" / "a.bin") << "12345";
    fs::create_directories(m_storage / "Download" / "Sub");
    const auto reply = run(agent::cmd::kListFolder, "/Download");
    ASSERT_EQ(reply.status, agent::status::kOk);
    agent::Reader r(reply.payload);
    ASSERT_EQ(r.u32(), 2u);
    EXPECT_EQ(r.u16(), agent::kEntryFolder | agent::kEntryReadable | agent::kEntryWritable);
    r.u32();
    r.u32();
    EXPECT_EQ(r.text(), "Sub");
    EXPECT_EQ(r.u16(), agent::kEntryReadable | agent::kEntryWritable);
    EXPECT_EQ(r.u32(), 5u);
    EXPECT_GT(r.u32(), 0u);
    EXPECT_EQ(r.text(), "a.bin");
    EXPECT_TRUE(r.atEnd());

    const auto root = run(agent::cmd::kListFolder, "/");
    agent::Reader rr(root.payload);
    EXPECT_EQ(rr.u32(), 1u); // "Download"; the link out of the storage is not shown
}

TEST_F(FilesHandlerTest, StorageUsedFollowsWritesReplacementsAndDeletes)
{
    std::ofstream(m_storage / "Download" / "before.bin") << std::string(1000, 'b');
    const std::uint64_t start = m_image->storageUsed();
    EXPECT_EQ(run(agent::cmd::kWriteFile, "/Download/new.bin", Bytes(300, 'n')).status, agent::status::kOk);
    EXPECT_EQ(m_image->storageUsed(), start + 300);
    // A replaced file gives its old bytes back.
    EXPECT_EQ(run(agent::cmd::kWriteFile, "/Download/before.bin", Bytes(100, 'r')).status, agent::status::kOk);
    EXPECT_EQ(m_image->storageUsed(), start + 300 - 1000 + 100);
    EXPECT_EQ(run(agent::cmd::kDeletePath, "/Download/new.bin").status, agent::status::kOk);
    EXPECT_EQ(m_image->storageUsed(), start - 1000 + 100);
    // A refused write changes nothing.
    EXPECT_EQ(run(agent::cmd::kWriteFile, "/escape/new.txt", Bytes{'x'}).status, agent::status::kNotFound);
    EXPECT_EQ(m_image->storageUsed(), start - 1000 + 100);
}

// A phone killed while it writes must not leave a stray file in storage:
// the bytes are put together outside it and only their own name appears.
TEST_F(FilesHandlerTest, AnUploadShowsNoNameInStorageButItsOwn)
{
    agent::test::NamesAppearing appearing(m_storage / "Download");
    EXPECT_EQ(run(agent::cmd::kWriteFile, "/Download/in-memory.bin", Bytes(3000, 'm')).status, agent::status::kOk);

    // A large upload arrives as a payload file in the temporary folder,
    // with or without its path inside it.
    auto streamed = [&](const std::string& path, bool pathInFile) {
        const fs::path file = m_image->tempFolder() / ("req-" + path.substr(path.rfind('/') + 1));
        agent::Writer w;
        w.text(path);
        Bytes lead = w.take();
        std::ofstream out(file, std::ios::binary);
        if (pathInFile)
            out.write(reinterpret_cast<const char*>(lead.data()), static_cast<std::streamsize>(lead.size()));
        out << std::string(70000, 's');
        out.close();
        agent::Request request;
        request.command = agent::cmd::kWriteFile;
        request.payload = pathInFile ? Bytes{} : lead;
        request.file = file;
        return m_handler.handle(request, *m_image).status;
    };
    EXPECT_EQ(streamed("/Download/streamed.bin", false), agent::status::kOk);
    EXPECT_EQ(streamed("/Download/path-in-file.bin", true), agent::status::kOk);

    EXPECT_EQ(appearing.names(), (std::set<std::string>{"in-memory.bin", "streamed.bin", "path-in-file.bin"}));
    EXPECT_EQ(fs::file_size(m_storage / "Download" / "streamed.bin"), 70000u);
    EXPECT_EQ(fs::file_size(m_storage / "Download" / "path-in-file.bin"), 70000u);
    // The payload files stay the transport's to remove; nothing else is left.
    for (const auto& entry : fs::directory_iterator(m_image->tempFolder()))
        EXPECT_TRUE(entry.path().filename().string().starts_with("req-")) << entry.path();
}

// Uploads land in the phone's storage, which is the agent's user's alone: a
// permissive umask, a payload file renamed into place or a file replaced
// never lets others read them.
TEST_F(FilesHandlerTest, UploadedFilesAreTheUsersAloneWhateverTheUmask)
{
    struct UmaskGuard
    {
        mode_t old = ::umask(0);
        ~UmaskGuard() { ::umask(old); }
    } permissive;
    // A file the user put there, readable by all, that an upload replaces.
    std::ofstream(m_storage / "Download" / "replaced.bin") << "old";
    fs::permissions(m_storage / "Download" / "replaced.bin", fs::perms(0644));

    struct Case
    {
        const char* name;
        bool inFile; // a payload file, as a large upload arrives
        bool pathInFile;
    };
    const Case cases[] = {
        {"in-memory.bin", false, false},
        {"streamed.bin", true, false},
        {"path-in-file.bin", true, true},
        {"replaced.bin", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/Download/") + c.name;
        agent::Writer w;
        w.text(path);
        agent::Request request;
        request.command = agent::cmd::kWriteFile;
        request.payload = w.take();
        if (c.inFile) {
            request.file = m_image->tempFolder() / (std::string("req-") + c.name);
            std::ofstream out(request.file, std::ios::binary);
            if (c.pathInFile)
                out.write(reinterpret_cast<const char*>(request.payload.data()),
                    static_cast<std::streamsize>(request.payload.size()));
            out << "uploaded";
            if (c.pathInFile)
                request.payload.clear();
        } else {
            request.payload.insert(request.payload.end(), {'u', 'p'});
        }
        ASSERT_EQ(m_handler.handle(request, *m_image).status, agent::status::kOk);
        struct stat st
        { };
        ASSERT_EQ(::stat((m_storage / "Download" / c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
    }
}

// The cross-device case of moving a finished file into place.
TEST(PlaceFile, MovesOverTheTargetOrCopiesBesideItAcrossFileSystems)
{
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT")) / "place";
    fs::create_directories(root);
    std::vector<fs::path> sources = {root / "written"};
    // /dev/shm is a file system of its own on Linux; skipped where it is not there.
    if (fs::is_directory("/dev/shm"))
        sources.push_back(fs::path("/dev/shm") / ("verdigo-place-test-" + std::to_string(::getpid())));
    for (const fs::path& written : sources) {
        SCOPED_TRACE(written);
        std::ofstream(root / "target") << "old";
        std::ofstream(written) << "new bytes";
        ASSERT_TRUE(agent::PhoneImage::placeFile(written, root / "target"));
        EXPECT_FALSE(fs::exists(written));
        std::ifstream in(root / "target");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new bytes");
        EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
    }
    // A target that cannot be replaced keeps its bytes; the written file goes.
    fs::create_directories(root / "folder" / "inside");
    std::ofstream(sources.back()) << "new bytes";
    EXPECT_FALSE(agent::PhoneImage::placeFile(sources.back(), root / "folder"));
    EXPECT_FALSE(fs::exists(sources.back()));
    EXPECT_TRUE(fs::exists(root / "folder" / "inside"));
}

TEST(SampleStorage, HoldsRealMediaFiles)
{
    const fs::path storage = fs::path(std::getenv("VERDIGO_ROOT")) / "sample-storage";
    std::string error;
    ASSERT_TRUE(agent::makeSampleStorage(storage, error)) << error;
    struct Case
    {
        const char* path;
        Bytes head;
    };
    const Case cases[] = {
        {"DCIM/Camera/IMG_20240601_101500.jpg", {0xFF, 0xD8, 0xFF, 0xE0}},
        {"Pictures/gradient.png", {0x89, 'P', 'N', 'G'}},
        {"Music/Quiet Morning.mp3", {'I', 'D', '3', 3}},
        {"Music/A440.wav", {'R', 'I', 'F', 'F'}},
        {"Ringtones/Chime.wav", {'R', 'I', 'F', 'F'}},
        {"Ringtones/Beep.mp3", {'I', 'D', '3', 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::ifstream in(storage / c.path, std::ios::binary);
        Bytes head(4);
        in.read(reinterpret_cast<char*>(head.data()), 4);
        EXPECT_EQ(head, c.head);
    }
    const auto jpeg = agent::makeJpeg(16, 8, 0);
    EXPECT_EQ(Bytes(jpeg.end() - 2, jpeg.end()), (Bytes{0xFF, 0xD9}));
    // A silent MP3 frame follows the tag: sync word, MPEG-1 Layer III.
    const auto mp3 = agent::makeMp3(2, "t", "a");
    EXPECT_EQ(mp3.size(), 10u + 2 * 10 + 2 + 2 + 2 * 417);
    EXPECT_EQ(mp3[mp3.size() - 417], 0xFF);
    EXPECT_EQ(mp3[mp3.size() - 416], 0xFB);
    EXPECT_TRUE(fs::is_directory(storage / "Movies"));
}
