// The one whole-file writer: a new file appears whole, a failed write leaves
// the old one as it was and nothing beside it.
#include "compat/win/AtomicFile.h"
#include "compat/testing/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// VERDIGO_ROOT has to be set before a test calls this: getenv gives null for an unset name, and a
// path cannot be built from null.
fs::path root()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because a directory iterator promises no order. Names starting with a dot are listed too,
// so comparing the whole list with one name shows that no temporary was left, whatever it was
// called.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A view, not a copy: the text has to outlive it. A temporary string passed inside a call lasts
// until that call's full expression ends, which is long enough here.
std::span<const std::uint8_t> bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AtomicFile, ReplacesWholeAndKeepsTheMode)
{
    const fs::path folder = root() / "files";
    fs::create_directories(folder);
    const fs::path file = folder / "store";
    std::ofstream(file) << "old";
    // chmod is not subject to the umask, so the old file has exactly 0640 and the check after the
    // commit knows what to expect.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

    compat::AtomicFile out;
    ASSERT_TRUE(out.open(file));
    // Two writes before one commit: the file has to hold both pieces in order, not just the last
    // one.
    ASSERT_TRUE(out.write(bytes("new ")));
    ASSERT_TRUE(out.write(bytes("contents")));
    EXPECT_EQ(slurp(file), "old") << "nothing changes before the commit";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(slurp(file), "new contents");
    struct stat st
    { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so a replacement that gained one
    // of them fails here.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"store"});

    // Discarded, or dropped without a commit: the old file stays.
    {
        // The inner scope ends the writer with neither commit nor discard, so its destructor alone
        // has to clean up.
        compat::AtomicFile dropped;
        ASSERT_TRUE(dropped.open(file));
        ASSERT_TRUE(dropped.write(bytes("half")));
    }
    // The same object is opened again after its commit, so a writer can be reused. Once discarded
    // it has nothing left to publish, and commit has to report that.
    ASSERT_TRUE(out.open(file));
    out.discard();
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(slurp(file), "new contents");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"store"});
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNothingBesideIt)
{
    const fs::path folder = root() / "files";
    fs::create_directories(folder);
    const fs::path file = folder / "store";
    std::ofstream(file) << "the old store";
    {
        // The 100 bytes passed below exceed the limit of 16, so the write fails. The old store's
        // 13 bytes were written before the limit was set, and the contents are checked after the
        // scope closes.
        verdigo::test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        // Cleared first, so that the EFBIG below can only come from this call. It also has to
        // survive the removal of the temporary, which happens before the call returns.
        errno = 0;
        EXPECT_FALSE(compat::replaceFileContents(file, bytes(std::string(100, 'x'))));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(slurp(file), "the old store");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"store"});

    // A missing folder and a folder in the file's place are refused.
    EXPECT_FALSE(compat::replaceFileContents(folder / "none" / "x", bytes("x")));
    // The missing parent is reported, not created on the way.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(compat::replaceFileContents(folder, bytes("x")));
    EXPECT_EQ(errno, EISDIR);
    // Nor is a special file swapped for a plain one: a pipe of the test's own.
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Renaming a new file over the pipe would succeed and destroy it, so its type has to be
    // checked before anything is replaced.
    EXPECT_FALSE(compat::replaceFileContents(pipe, bytes("x")));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(AtomicFile, ALinkIsFollowedToTheFileItNames)
{
    const fs::path folder = root() / "files";
    fs::create_directories(folder);
    std::ofstream(folder / "real") << "old";
    // The link's target is relative and resolves against the link's own folder, not against the
    // working directory.
    fs::create_symlink("real", folder / "link");
    ASSERT_TRUE(compat::replaceFileContents(folder / "link", bytes("new")));
    // A rename onto the link's own path would turn the link into a plain file and leave "real"
    // with its old text; this check and the next catch both halves of that.
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(slurp(folder / "real"), "new");
}

TEST(AtomicFile, AFileMovedAsideIsKeptUnderANewName)
{
    const fs::path folder = root() / "aside";
    fs::create_directories(folder);
    const fs::path file = folder / "store";
    std::ofstream(file) << "first";
    // The store is written anew between the two moves, so both ask for the same name with the same
    // reason and the second has to find a free one.
    const fs::path first = compat::moveFileAside(file, "damaged");
    std::ofstream(file) << "second";
    const fs::path second = compat::moveFileAside(file, "damaged");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "a name already taken is never reused";
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test;
    // what follows the dash is left open.
    EXPECT_EQ(first.filename().string().rfind("store.damaged-", 0), 0u);
    EXPECT_EQ(slurp(first), "first");
    EXPECT_EQ(slurp(second), "second");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(compat::moveFileAside(file, "damaged").empty()) << "nothing there to move";

    std::string why;
    // The folder itself is the target here, which gives a known errno to build the expected
    // message from.
    EXPECT_FALSE(compat::replaceFileContents(folder, bytes("x"), &why));
    EXPECT_EQ(why, "cannot write " + folder.string() + ": " + std::strerror(EISDIR));
}

} // namespace

TEST(AtomicFile, AbandonedTemporariesOfDeadWritersAreRemovedAndNothingElse)
{
    const fs::path folder = root() / "abandoned";
    // Leftovers of an earlier run would change the count that the removal returns.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "Store.bin";
    std::ofstream(target) << "store";
    const fs::path outside = root() / "abandoned-outside";
    std::ofstream(outside) << "not ours";

    // A pid that ran and is gone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, an ended child still holds its pid and looks alive to a check by
    // pid. Reaping it is what makes the number a dead writer's.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child);
    const std::string self = std::to_string(getpid());

    struct Case
    {
        std::string name;
        bool removed;
    };
    // A temporary's name is a dot, the target's name, the writer's pid, a number and ".new". With
    // pid 4321, ".Store.bin.4321.17.new" goes. The names that stay each break one part of the
    // pattern or carry the pid of a live process.
    const Case cases[] = {
        {".Store.bin." + dead + ".0.new", true},
        {".Store.bin." + dead + ".17.new", true},
        {".Store.bin." + self + ".3.new", false}, // a writer of this process may still commit
        {".Store.bin.1.0.new", false}, // a running process
        {".Store.bin.notes.new", false},
        {".Store.bin." + dead + ".new", false},
        {".Other.bin." + dead + ".0.new", false},
        {"Store.bin." + dead + ".0.new", false},
        {".Store.bin." + dead + ".0.new.keep", false},
    };
    for (const Case& c : cases)
        std::ofstream(folder / c.name) << "part";
    // A link planted under a temporary's name goes; what it names stays.
    const std::string link = ".Store.bin." + dead + ".9.new";
    fs::create_symlink(outside, folder / link);
    // A folder of that name is not a temporary file.
    const std::string folderName = ".Store.bin." + dead + ".5.new";
    fs::create_directory(folder / folderName);

    // Three: the two cases marked as removed and the planted link. The folder is not counted.
    EXPECT_EQ(compat::removeAbandonedTemporaries(target), 3);
    // symlink_status looks at the name itself. A plain exists would follow the link checked below
    // to the outside file and report on that instead.
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.removed) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / link)));
    EXPECT_TRUE(fs::is_directory(folder / folderName));
    EXPECT_EQ(slurp(outside), "not ours");
    EXPECT_EQ(slurp(target), "store");
}
