// Files below a root folder: folders made on the way, nothing followed
// through a planted link; and files read at offsets from a caller's
// descriptor or by name.
#include "compat/win/ContainedFiles.h"
#include "compat/testing/ProcessTools.h"
#include "compat/win/MappedStore.h"
#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Empties and remakes the named folder, so a test starts clean even after an earlier run. Two
// calls with the same name would wipe the first one's files, so each test uses names of its own.
fs::path containedRoot(const char* name)
{
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT")) / name;
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

std::string containedSlurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ContainedFiles, FilesAreCreatedBelowTheRootAndNeverThroughALink)
{
    const fs::path root = containedRoot("below");
    const fs::path outside = containedRoot("outside");
    // Both links lead out of the root: one stands in for a folder on the way, the other for the
    // file itself.
    fs::create_directory_symlink(outside, root / "link");
    std::ofstream(outside / "target.txt") << "keep";
    fs::create_symlink(outside / "target.txt", root / "file-link");

    // The order matters: the third case finds the folder "one" that the second has made, and the
    // check after the loop relies on "a.txt" from the first.
    const struct
    {
        const char* what;
        std::vector<std::string> parts;
        bool created;
        // For a refused path this names where the file would have landed had the link been
        // followed, so its absence is checked. Left empty, the check is skipped.
        fs::path where; // the file that holds the bytes afterwards
    } cases[] = {
        {"a file in the root", {"a.txt"}, true, root / "a.txt"},
        {"folders made on the way", {"one", "two", "b.txt"}, true, root / "one" / "two" / "b.txt"},
        {"a folder that exists", {"one", "c.txt"}, true, root / "one" / "c.txt"},
        {"through a folder link", {"link", "d.txt"}, false, outside / "d.txt"},
        {"over a file link", {"file-link"}, false, {}},
        {"an empty name", {"one", ""}, false, {}},
        {"an empty folder part", {"", "e.txt"}, false, {}},
        {"no parts", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        compat::UniqueFd fd = compat::createFileBelow(root, c.parts, false);
        EXPECT_EQ(bool(fd), c.created);
        if (fd) {
            EXPECT_TRUE(compat::writeAll(fd.get(), "bytes", 5));
        }
        if (!c.where.empty()) {
            EXPECT_EQ(fs::exists(c.where), c.created);
        }
    }
    EXPECT_EQ(containedSlurp(root / "one" / "two" / "b.txt"), "bytes");
    // The refused open must not have truncated the file behind the link either.
    EXPECT_EQ(containedSlurp(outside / "target.txt"), "keep");

    EXPECT_TRUE(compat::makeFoldersBelow(root, {"x", "y"}));
    EXPECT_TRUE(fs::is_directory(root / "x" / "y"));
    // The refusal alone is not enough: the folder could have been made through the link before the
    // failure, hence the look outside.
    EXPECT_FALSE(compat::makeFoldersBelow(root, {"link", "z"}));
    EXPECT_FALSE(fs::exists(outside / "z"));
    EXPECT_FALSE(compat::makeFoldersBelow(root, {"a.txt", "z"})) << "a file is no folder";
}

TEST(ContainedFiles, ReadOnlyModeAndTimesOfACreatedFile)
{
    const fs::path root = containedRoot("modes");
    {
        // The read-only mode applies to the file, not to this descriptor, which is still used to
        // set the times.
        compat::UniqueFd fd = compat::createFileBelow(root, {"ro.txt"}, true);
        ASSERT_TRUE(fd);
        // The access time comes first, then the modification time. The two differ so that swapped
        // arguments would show below.
        compat::setRegularFileTimes(fd.get(), 1000000000, 1200000000);
    }
    struct stat st
    { };
    ASSERT_EQ(::stat((root / "ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(st.st_mtime, 1200000000);
    EXPECT_EQ(st.st_atime, 1000000000);
}

TEST(ContainedFiles, ReadingAtOffsetsFromADuplicateOrByName)
{
    const fs::path root = containedRoot("reading");
    std::ofstream(root / "data.bin", std::ios::binary) << "0123456789";
    compat::UniqueFd own(::open((root / "data.bin").c_str(), O_RDONLY));
    ASSERT_TRUE(own);
    // Neither 0 nor the -1 that start begins with, so the 4 expected below has to be the
    // descriptor's real position.
    ASSERT_EQ(::lseek(own.get(), 4, SEEK_SET), 4);

    compat::UniqueFd copy;
    std::int64_t start = -1;
    ASSERT_EQ(compat::duplicateRegularFile(own.get(), copy, start), compat::DuplicateResult::Ok);
    EXPECT_EQ(start, 4) << "where the caller's descriptor stands";
    // Closed before the reads, so they succeed only if the copy is a descriptor of its own.
    own.reset();
    char buffer[8] = {};
    EXPECT_EQ(compat::readAt(copy.get(), buffer, 3, start), 3) << "the copy outlives the caller's descriptor";
    EXPECT_EQ(std::string(buffer, 3), "456");
    // Eight bytes are asked for at offset 8 of a 10-byte file: the two that remain are returned,
    // and a short read is no error.
    EXPECT_EQ(compat::readAt(copy.get(), buffer, 8, 8), 2) << "fewer at the end";
    EXPECT_EQ(compat::fileSizeOf(copy.get()), 10);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    compat::UniqueFd readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
    // A pipe has no offsets to read at. It gets the same answer as the invalid descriptor below,
    // so callers cannot tell the two apart.
    EXPECT_EQ(compat::duplicateRegularFile(readEnd.get(), copy, start), compat::DuplicateResult::NotRegularFile);
    EXPECT_EQ(compat::duplicateRegularFile(-1, copy, start), compat::DuplicateResult::NotRegularFile);

    EXPECT_TRUE(compat::openRegularFileForReading(root / "data.bin"));
    EXPECT_FALSE(compat::openRegularFileForReading(root)) << "a folder";
    EXPECT_FALSE(compat::openRegularFileForReading(root / "missing"));
}

// The stream form says why it refused, so a caller can tell a missing file
// from one that is no file.
TEST(ContainedFiles, AStreamOpensOnlyARegularFileAndSaysWhyNot)
{
    const fs::path root = containedRoot("stream");
    std::ofstream(root / "clip.mp4") << "bytes";
    fs::create_directory(root / "folder");
    ASSERT_TRUE(verdigo::test::makeFifo(root / "pipe.mp4"));
    // Opening a folder for reading can succeed on POSIX systems, so refusing one takes a check of
    // the type, reported as EINVAL like the pipe. ENOENT and ENOTDIR are the errors of the path
    // lookup itself.
    const struct
    {
        const char* name;
        int error; // 0: opens
    } cases[] = {
        {"clip.mp4", 0},
        {"missing.mp4", ENOENT},
        {"clip.mp4/inside", ENOTDIR},
        {"folder", EINVAL},
        {"pipe.mp4", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        std::FILE* stream = compat::openRegularFileStream(root / c.name);
        // errno means something only after a failure, so it is not looked at when a stream came
        // back.
        EXPECT_EQ(stream == nullptr ? errno : 0, c.error);
        if (stream) {
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 5u);
            std::fclose(stream);
        }
    }
}

// A new file is made once; a second claim of the name, or one held by a
// dangling link, fails without touching what is there.
TEST(ContainedFiles, ANewFileIsMadeOnlyWhereNothingHasItsName)
{
    const fs::path root = containedRoot("claim");
    EXPECT_TRUE(compat::createNewFile(root / "a.jpg"));
    EXPECT_TRUE(fs::is_regular_file(root / "a.jpg"));
    EXPECT_EQ(
        fs::status(root / "a.jpg").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(compat::createNewFile(root / "a.jpg"));
    // The link's target does not exist. A test that follows links would call the name free, and a
    // plain creating open would make "elsewhere.jpg" through it.
    fs::create_symlink(root / "elsewhere.jpg", root / "b.jpg");
    EXPECT_FALSE(compat::createNewFile(root / "b.jpg"));
    EXPECT_FALSE(fs::exists(root / "elsewhere.jpg"));
    // Missing parent folders are not made here, unlike with createFileBelow.
    EXPECT_FALSE(compat::createNewFile(root / "no-folder" / "c.jpg"));
}

TEST(ContainedFiles, APipeNamedAsAFileIsRefusedWithoutWaitingForAWriter)
{
    const fs::path fifo = containedRoot("fifo") / "pictures.zip";
    ASSERT_TRUE(verdigo::test::makeFifo(fifo));
    // Opening a pipe for reading normally blocks until a writer comes, so the call runs on a
    // thread of its own and the test can watch the clock.
    auto opened = std::async(std::launch::async, [&] { return bool(compat::openRegularFileForReading(fifo)); });
    // Bounded: an open that waits for a writer is given one, and fails the test.
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A non-blocking open for writing succeeds only while a reader has the pipe open or is
        // waiting in its open. It frees a stuck reader; otherwise the get below would hang for
        // good.
        compat::UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the open waited for a writer of the pipe";
    }
    EXPECT_FALSE(opened.get());
}

// The helpers that read a file a caller names take only a regular file: a
// folder, a missing file and a pipe are refused, the pipe without waiting for
// a writer that never comes.
TEST(ContainedFiles, HelpersReadingANamedFileRefuseAPipeWithoutWaiting)
{
    const fs::path root = containedRoot("named");
    std::ofstream(root / "song.mp3") << "bytes";
    fs::create_directory(root / "folder");
    ASSERT_TRUE(verdigo::test::makeFifo(root / "pipe.mp3"));
    const fs::path target = root / "target";
    const struct
    {
        const char* name;
        // Each helper also checks what it got, so true means the five bytes arrived and not merely
        // that the open worked.
        std::function<bool(const fs::path&)> read; // true: read whole
    } helpers[] = {
        {"copy into a descriptor",
            [&](const fs::path& file) {
                // O_TRUNC empties the target on every run, so text copied in an earlier round
                // cannot make a later refusal look like a success.
                compat::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
                return compat::copyFileInto(file, out.get()) && containedSlurp(target) == "bytes";
            }},
        {"read-only mapped store",
            [](const fs::path& file) {
                compat::MappedStore store;
                std::uint64_t size = 0;
                return store.openFile(file, true, size) && size == 5;
            }},
    };
    const struct
    {
        const char* name;
        bool read;
    } files[] = {{"song.mp3", true}, {"folder", false}, {"missing.mp3", false}, {"pipe.mp3", false}};
    // Every helper meets every file, and only the regular one may be read.
    for (const auto& helper : helpers) {
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(helper.name) + ": " + file.name);
            const fs::path path = root / file.name;
            // The lambda borrows helper and path. Both outlive the thread, because the get below
            // waits for it within the same round.
            auto read = std::async(std::launch::async, [&] { return helper.read(path); });
            EXPECT_TRUE(verdigo::test::answersInTime(read, path, std::chrono::seconds(10))) << "waited on the pipe";
            EXPECT_EQ(read.get(), file.read);
        }
    }
}

} // namespace
