/*
 * Checks where the suite's folders lie, how its temp files are made and recognised, how a file is
 * published in one step, and when a folder is refused. With VERDIGO_ROOT set the folders lie under
 * that root; without it they follow HOME and the XDG variables. Cases that change the environment,
 * or expect the program to stop, run in a forked child, which answers through its exit status and
 * its stderr. The folder rules are also tested on made-up stat data, which needs neither other
 * users nor root.
 */
#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

TEST(Paths, EverythingLivesUnderTheSuiteRoot)
{
    const auto root = compat::suiteRoot();
    ASSERT_TRUE(root.has_value());
    for (const fs::path& p : {compat::tempFolder(), compat::dataFolder(), compat::configFolder(),
             compat::runtimeFolder(), compat::userFolder(compat::UserFolder::Music)}) {
        SCOPED_TRACE(p.string());
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix.
        EXPECT_EQ(p.string().rfind(root->string(), 0), 0u);
    }
    EXPECT_EQ(compat::dataFolder(), *root / "data" / "Veltrax" / "Verdigo");
    // Every user folder is the root's, Home included.
    using F = compat::UserFolder;
    const std::pair<F, fs::path> folders[] = {{F::Home, *root / "home"}, {F::Desktop, *root / "home" / "Desktop"},
        {F::Documents, *root / "home" / "Documents"}, {F::Downloads, *root / "home" / "Downloads"},
        {F::Music, *root / "home" / "Music"}, {F::Pictures, *root / "home" / "Pictures"},
        {F::Videos, *root / "home" / "Videos"}};
    for (const auto& [which, expected] : folders)
        EXPECT_EQ(compat::userFolder(which), expected);
}

TEST(Paths, PrivateFoldersAreUserOnly)
{
    struct stat st
    { };
    ASSERT_EQ(stat(compat::tempFolder().c_str(), &st), 0);
    // Owner bits only: 0700 lets no other user list the folder or enter it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, TempFilesAreUniqueAndPrefixed)
{
    std::set<fs::path> seen;
    for (int i = 0; i < 200; ++i) {
        fs::path file = compat::makeTempFile(compat::tempFolder(), "TMxyz").path;
        ASSERT_FALSE(file.empty());
        // insert() reports false for a path it already holds. The files are not removed between
        // rounds, so 200 distinct names must exist side by side.
        EXPECT_TRUE(seen.insert(file).second);
        // Five characters are passed but three are checked, as GetTempFileName on Windows uses no
        // more than the first three of a prefix.
        EXPECT_TRUE(file.filename().string().starts_with("TMx"));
        EXPECT_EQ(file.extension(), ".tmp");
        EXPECT_TRUE(compat::isSuiteTempFile(file));
    }
}

namespace {

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    // Without an error_code a missing folder throws, so it cannot be mistaken for an empty one.
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

// Both kinds: the unnamed file where the file system has it, the named one
// where it does not. Either way a reader sees the old file or the whole new
// one, and nothing else is ever left in the folder.
TEST(Paths, APendingFileAppearsWholeUnderItsNameOrNotAtAll)
{
    for (const auto kind : {compat::PendingFile::Kind::Unnamed, compat::PendingFile::Kind::Named}) {
        SCOPED_TRACE(kind == compat::PendingFile::Kind::Unnamed ? "unnamed" : "named");
        const fs::path folder = compat::makeTempFolder(compat::tempFolder(), "pend");
        ASSERT_FALSE(folder.empty());
        {
            compat::PendingFile file(folder, "fmd", kind);
            ASSERT_TRUE(file);
            EXPECT_EQ(file.named(), kind == compat::PendingFile::Kind::Named);
            ASSERT_TRUE(compat::writeAll(file.fd(), "new", 3));
            // The largest signed 32-bit time is 2,147,483,647, so this value would not survive a
            // narrower type on the way to the file.
            ASSERT_TRUE(file.setModified(2'200'000'000)); // past 2038
            // Read for others but not for the group, 0604, is an unusual mode, so a default is
            // unlikely to match it by chance.
            ASSERT_TRUE(file.setMode(fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read));
            // Before publishing, the named kind shows one entry in the folder under a temporary
            // name and the unnamed kind shows none. Afterwards both must leave a.txt alone.
            EXPECT_EQ(namesIn(folder).size(), file.named() ? 1u : 0u);
            ASSERT_TRUE(file.publishAs(folder / "a.txt"));
        }
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"a.txt"});
        EXPECT_EQ(contentsOf(folder / "a.txt"), "new");
        struct stat st
        { };
        ASSERT_EQ(::stat((folder / "a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 2'200'000'000);
        EXPECT_EQ(st.st_mode & 0777, 0604u);

        // Over a file already there: replaced in one step.
        {
            compat::PendingFile file(folder, "fmd", kind);
            ASSERT_TRUE(compat::writeAll(file.fd(), "newer", 5));
            ASSERT_TRUE(file.publishAs(folder / "a.txt"));
        }
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"a.txt"});
        EXPECT_EQ(contentsOf(folder / "a.txt"), "newer");

        // Dropped unpublished, or refused by what holds the name: nothing left.
        {
            // Goes out of scope without being published. For the named kind, the destructor must
            // also remove the temporary name.
            compat::PendingFile file(folder, "fmd", kind);
            ASSERT_TRUE(compat::writeAll(file.fd(), "lost", 4));
        }
        fs::create_directory(folder / "sub");
        {
            compat::PendingFile file(folder, "fmd", kind);
            ASSERT_TRUE(compat::writeAll(file.fd(), "lost", 4));
            // A folder holds this name, so a file cannot replace it. The failed attempt still uses
            // up the pending file: b.txt is free, and yet the second call is refused.
            EXPECT_FALSE(file.publishAs(folder / "sub"));
            EXPECT_FALSE(file.publishAs(folder / "b.txt")); // once only
        }
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"a.txt", "sub"}));
        EXPECT_TRUE(fs::is_empty(folder / "sub"));
        EXPECT_EQ(contentsOf(folder / "a.txt"), "newer");
        fs::remove_all(folder);
    }
}

TEST(Paths, OnlyOurOwnTempFilesAreHonoured)
{
    const fs::path temp = compat::tempFolder();
    std::ofstream(temp / "other.tmp") << "x";
    fs::create_directories(*compat::suiteRoot() / "elsewhere");
    std::ofstream(*compat::suiteRoot() / "elsewhere" / "TMx1.tmp") << "x";
    // The link sits in the right folder under a fitting name and leads to a regular file, so it
    // can be told apart only by looking at the link itself.
    fs::create_symlink(*compat::suiteRoot() / "elsewhere" / "TMx1.tmp", temp / "TMx2.tmp");
    fs::create_directory(temp / "TMxdir");

    // The refusals differ in cause: a foreign prefix, a foreign folder, a link, a folder in place
    // of a file, and a file that does not exist.
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "other.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(*compat::suiteRoot() / "elsewhere" / "TMx1.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "TMx2.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "TMxdir"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "TMxmissing.tmp"));
    // The text of this path begins with the temp folder, but it resolves to the file in elsewhere.
    // A check that compared the start of the string would accept it.
    EXPECT_FALSE(compat::isSuiteTempFile(temp / ".." / "tmp" / ".." / "elsewhere" / "TMx1.tmp"));
}

namespace {

// Sets the type with its permission bits and the owner, and leaves the other fields zero.
struct stat folderStat(mode_t mode, uid_t owner)
{
    struct stat st
    { };
    st.st_mode = mode;
    st.st_uid = owner;
    return st;
}

} // namespace

// What another local user could have made of the suite's folder before it
// was first used: each is refused, with words that name the fault.
TEST(Paths, PrivateFolderChecksRefuseWhatAnotherUserCouldControl)
{
    constexpr uid_t me = 1000;
    constexpr uid_t other = 1001;
    const struct stat mine = folderStat(S_IFDIR | 0700, me);
    // Compare the rows in pairs. A folder of mode 0750 is accepted and one of 0770 is not, so
    // write access is what counts. A parent of mode 0777 passes only with the sticky bit, which
    // stops other users from renaming or deleting an entry that is not theirs.
    const struct
    {
        const char* what;
        struct stat self;
        struct stat parent;
        const char* words; // empty: accepted
    } cases[] = {
        {"my folder in my home", mine, folderStat(S_IFDIR | 0755, me), ""},
        {"my folder in /tmp", mine, folderStat(S_IFDIR | S_ISVTX | 0777, 0), ""},
        {"my folder in root's folder", mine, folderStat(S_IFDIR | 0755, 0), ""},
        {"pre-made by another user", folderStat(S_IFDIR | 0700, other), folderStat(S_IFDIR | S_ISVTX | 0777, 0),
            "belongs to user 1001"},
        {"pre-made open to all", folderStat(S_IFDIR | 0777, me), folderStat(S_IFDIR | S_ISVTX | 0777, 0), "mode 0777"},
        // Others may read it but not plant anything: it is closed and used.
        {"readable by the group", folderStat(S_IFDIR | 0750, me), folderStat(S_IFDIR | 0755, me), ""},
        {"writable by the group", folderStat(S_IFDIR | 0770, me), folderStat(S_IFDIR | 0755, me), "mode 0770"},
        {"a link", folderStat(S_IFLNK | 0777, me), folderStat(S_IFDIR | S_ISVTX | 0777, 0), "is a link"},
        {"a file", folderStat(S_IFREG | 0700, me), folderStat(S_IFDIR | 0755, me), "is not a folder"},
        {"parent another user's", mine, folderStat(S_IFDIR | 0755, other), "neither this user nor root"},
        {"parent others may write, not sticky", mine, folderStat(S_IFDIR | 0777, 0), "not sticky"},
        {"parent the group may write, not sticky", mine, folderStat(S_IFDIR | 0775, me), "not sticky"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = compat::privateFolderProblem("/x/verdigo", c.self, c.parent, me);
        if (!*c.words) {
            // An accepted folder must give an empty text, not merely one without the expected
            // words.
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.words), std::string::npos) << problem;
            EXPECT_NE(problem.find("/x/verdigo"), std::string::npos) << problem;
        }
    }
}

namespace {

// Runs body in a child with the environment given and returns its exit
// status and what it wrote to stderr.
std::pair<int, std::string> inChild(const std::vector<std::pair<const char*, const char*>>& environment, void (*body)())
{
    // The body is a plain function pointer, so it cannot capture. What it needs comes in through
    // the environment, and it reports a failure with _exit and a code; returning normally counts
    // as 0.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        for (const auto& [name, value] : environment) {
            // A null value removes the variable, which is not the same as setting it to an empty
            // string.
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        body();
        _exit(0);
    }
    // The parent's write end must be closed before reading, or the loop below would wait for an
    // end of file that cannot come.
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    // Read to the end before waiting for the child. The other way round, a child that wrote more
    // than the pipe holds would block while the parent waited for it.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, as does a pipe that could not be made, so neither
    // matches an expected status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

} // namespace

// With no root, the suite's folders go to $XDG_RUNTIME_DIR and the user's
// cache folder; one that another user made first (made here by giving it to
// another owner, which needs root, or by leaving it open to all) stops the
// program before any file is made in it, naming the folder and the remedy.
TEST(Paths, TheInstallPrefixAndTheRulesFolderFollowTheRoot)
{
    const fs::path root = *compat::suiteRoot();
    EXPECT_EQ(compat::installPrefix(), root / "opt" / "Verdigo");
    EXPECT_EQ(compat::udevRulesFolder(), root / "udev" / "rules.d");
    EXPECT_EQ(compat::bluetoothAdaptersFolder(), root / "sys" / "class" / "bluetooth");
    // Neither is made by asking.
    EXPECT_FALSE(fs::exists(root / "opt"));
    EXPECT_FALSE(fs::exists(root / "udev"));

    const fs::path home = root / "someone";
    auto [status, words] = inChild({{"VERDIGO_ROOT", nullptr}, {"HOME", home.c_str()}}, [] {
        if (compat::installPrefix() != fs::path(getenv("HOME")) / ".local" / "opt" / "Verdigo")
            _exit(1);
        if (compat::udevRulesFolder() != "/etc/udev/rules.d")
            _exit(2);
        if (compat::bluetoothAdaptersFolder() != "/sys/class/bluetooth")
            _exit(3);
    });
    EXPECT_EQ(status, 0) << words;
}

TEST(Paths, TheLibrariesFoldersFollowTheRootAndOnlyIt)
{
    const fs::path root = *compat::suiteRoot() / "libraries-root";
    const fs::path outside = *compat::suiteRoot() / "outside";
    // Kept in a named string because the lists below hold bare pointers into it, and those must
    // stay valid until the children have been forked.
    const std::string elsewhere = outside.string();
    const std::vector<std::pair<const char*, const char*>> outsideFolders{{"XDG_CONFIG_HOME", elsewhere.c_str()},
        {"XDG_CACHE_HOME", elsewhere.c_str()}, {"XDG_DATA_HOME", elsewhere.c_str()},
        {"XDG_STATE_HOME", elsewhere.c_str()}};
    auto underRoot = outsideFolders;
    underRoot.emplace_back("VERDIGO_ROOT", root.c_str());
    auto [status, words] = inChild(underRoot, [] {
        compat::keepLibraryFoldersUnderRoot();
        const fs::path at = *compat::suiteRoot();
        int code = 0;
        for (const auto& [variable, folder] :
            {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
                std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"}}) {
            // Raised before the checks, so an exit status of 1 to 4 tells which variable failed;
            // 10 stands for the config folder.
            ++code;
            struct stat st
            { };
            // The variable must name the folder under the root, and that folder must already exist
            // with mode 0700.
            if (getenv(variable) != (at / folder).string() || stat(getenv(variable), &st) != 0
                || (st.st_mode & 0777) != 0700)
                _exit(code);
        }
        // The suite's own folders stay where they were.
        if (compat::configFolder() != at / "config" / "Veltrax" / "Verdigo")
            _exit(10);
    });
    EXPECT_EQ(status, 0) << words;

    // Without a root the user's folders are the user's choice.
    auto withoutRoot = outsideFolders;
    withoutRoot.emplace_back("VERDIGO_ROOT", nullptr);
    std::tie(status, words) = inChild(withoutRoot, [] {
        const std::string before = getenv("XDG_CONFIG_HOME");
        compat::keepLibraryFoldersUnderRoot();
        // The variables were given the same value, so one saved string serves to check two of
        // them.
        if (before != getenv("XDG_CONFIG_HOME") || before != getenv("XDG_STATE_HOME"))
            _exit(3);
    });
    EXPECT_EQ(status, 0) << words;
    // Covers both children: in the first the variables were redirected to the root, and in the
    // second nothing was created for them.
    EXPECT_FALSE(fs::exists(outside)) << "nothing was made outside the root";
}

TEST(Paths, PreMadeFolderStopsTheProgramAndNamesIt)
{
    const fs::path root = *compat::suiteRoot();
    const fs::path runtime = root / "xdg-run";
    const fs::path cache = root / "xdg-cache";
    fs::create_directories(runtime);
    fs::create_directories(cache / "verdigo");
    // The replace option sets exactly these bits, whatever the umask left on the new folder.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // A folder of ours that others may only read is closed, not refused.
    fs::permissions(cache / "verdigo", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
        fs::perm_options::replace);
    const std::vector<std::pair<const char*, const char*>> environment
        = {{"VERDIGO_ROOT", nullptr}, {"XDG_RUNTIME_DIR", runtime.c_str()}, {"XDG_CACHE_HOME", cache.c_str()}};

    // The sound case first: the folders are used where they should be.
    auto [status, words] = inChild(environment, [] {
        if (compat::tempFolder() != fs::path(getenv("XDG_CACHE_HOME")) / "verdigo" / "tmp"
            || compat::runtimeFolder() != fs::path(getenv("XDG_RUNTIME_DIR")) / "verdigo")
            _exit(3);
    });
    EXPECT_EQ(status, 0) << words;
    // It went in with mode 0750 and is 0700 once the child has used it.
    EXPECT_EQ(fs::status(cache / "verdigo").permissions(), fs::perms::owner_all);

    // Another user's pre-made temp folder, with a link planted in it.
    const fs::path planted = cache / "verdigo" / "tmp";
    // This folder exists because the first child made it, so the sound case has to run before this
    // one. The link's target does not exist: if a file were created through the link, victim would
    // appear, and the check below looks for it.
    fs::create_symlink(root / "victim", planted / "TMx1.tmp");
    if (geteuid() == 0)
        ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    else
        fs::permissions(planted, fs::perms::all, fs::perm_options::replace);
    std::tie(status, words) = inChild(environment, [] {
        compat::makeTempFile(compat::tempFolder(), "TMx");
        // Reached if the folder is accepted. Status 78 therefore shows that the program stopped
        // inside the calls above.
        _exit(0);
    });
    EXPECT_EQ(status, 78);
    EXPECT_NE(words.find(planted.string()), std::string::npos) << words;
    EXPECT_NE(words.find("VERDIGO_ROOT"), std::string::npos) << words;
    EXPECT_FALSE(fs::exists(root / "victim"));
    // Taken away so that the last case meets one bad folder and not two.
    fs::remove_all(planted);

    // The runtime folder as a link to a folder another user could reach.
    fs::create_directories(root / "elsewhere");
    // The target has the right owner and mode 0700, so the link itself is the one thing left to
    // refuse.
    fs::permissions(root / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
    // The first child made a real folder here, which has to go before the link can take its name.
    fs::remove_all(runtime / "verdigo");
    fs::create_directory_symlink(root / "elsewhere", runtime / "verdigo");
    std::tie(status, words) = inChild(environment, [] {
        compat::runtimeFolder();
        _exit(0);
    });
    EXPECT_EQ(status, 78);
    EXPECT_NE(words.find("is a link"), std::string::npos) << words;
}
