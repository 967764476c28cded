// The agent against a hostile local user and damaged images: folders it
// must refuse, pairing guesses it must slow down.
#include "agent/ImageFolder.h"
#include "agent/PairingGuard.h"
#include "agent/PhoneImage.h"
#include "agent/SampleData.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The folders made under this root have different names in each test, so tests that share one root
// do not trip over each other. VERDIGO_ROOT must be set beforehand, because a path cannot be built
// from a null pointer.
fs::path hardeningRoot()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

// Uses lstat, so for a link it reports the link itself and not its target. The mask drops the file
// type bits and keeps the permissions with the set-id and sticky bits.
mode_t modeOf(const fs::path& path)
{
    struct stat st
    { };
    // EXPECT rather than ASSERT, since gtest's fatal checks cannot be used in a function that
    // returns a value. After a failure the zeroed struct gives mode 0.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Another user's id: chown needs root; without it a folder of root's stands in.
bool giveAway(const fs::path& folder)
{
    // False means the folder still belongs to the caller, so each case that uses this needs a
    // fallback that is refused as well.
    return ::getuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0;
}

} // namespace

TEST(ImageFolder, RefusesFoldersAnotherUserCouldReachThrough)
{
    struct Case
    {
        const char* name;
        // Runs in the loop right before the open, so each folder is made only when its case is
        // reached.
        std::function<fs::path()> make; // returns the image folder
        // Only a part of the message, so the rest of the wording can change without breaking the
        // case.
        const char* said;
    };
    const Case cases[] = {
        {"image folder writable by others",
            [] {
                const fs::path image = hardeningRoot() / "shared";
                // The umask cuts the mode that create_directory gives, so the exact bits are set
                // by a separate chmod.
                fs::create_directory(image);
                ::chmod(image.c_str(), 0777);
                return image;
            },
            "written by other users"},
        {"image folder writable by the group",
            [] {
                const fs::path image = hardeningRoot() / "group";
                fs::create_directory(image);
                ::chmod(image.c_str(), 0770);
                return image;
            },
            "written by other users"},
        {"image folder a symbolic link",
            [] {
                // The link's target is an ordinary folder of the same user; what is under test is
                // the link in the last part of the path.
                fs::create_directory(hardeningRoot() / "real");
                fs::create_directory_symlink(hardeningRoot() / "real", hardeningRoot() / "link");
                return hardeningRoot() / "link";
            },
            "symbolic link"},
        {"storage a symbolic link into the user's files",
            [] {
                const fs::path image = hardeningRoot() / "planted";
                fs::create_directories(image);
                fs::create_directory(hardeningRoot() / "victim-home");
                // The image folder itself is real and only its storage leads away. Anything
                // written through the link would land in victim-home, which is checked after the
                // loop.
                fs::create_directory_symlink(hardeningRoot() / "victim-home", image / "storage");
                return image;
            },
            "symbolic link"},
        {"storage writable by others",
            [] {
                const fs::path image = hardeningRoot() / "open-storage";
                fs::create_directories(image / "storage");
                ::chmod((image / "storage").c_str(), 0777);
                return image;
            },
            "written by other users"},
        {"a folder above the image writable by others",
            [] {
                // The folder open to others is two levels above the image, so looking at the
                // direct parent alone would miss it.
                fs::create_directories(hardeningRoot() / "open-parent" / "deeper");
                ::chmod((hardeningRoot() / "open-parent").c_str(), 0777);
                return hardeningRoot() / "open-parent" / "deeper" / "img";
            },
            "above the image folder, can be written by other users"},
        {"a folder above the image of another user",
            [] {
                fs::create_directories(hardeningRoot() / "foreign-parent");
                ::chmod((hardeningRoot() / "foreign-parent").c_str(), 0755);
                // Without root the parent cannot change owner, so it is made writable by the group
                // instead. Both refusals speak of a folder "above the image folder", which is why
                // the expected text stops there.
                if (!giveAway(hardeningRoot() / "foreign-parent"))
                    ::chmod((hardeningRoot() / "foreign-parent").c_str(), 0775);
                return hardeningRoot() / "foreign-parent" / "img";
            },
            "above the image folder"},
        {"image folder of another user",
            [] {
                const fs::path image = hardeningRoot() / "foreign";
                fs::create_directory(image);
                ::chmod(image.c_str(), 0755);
                // An ordinary user gets /usr, which normally belongs to root and so is another
                // user's folder without any chown.
                return giveAway(image) ? image : fs::path("/usr");
            },
            "another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = c.make();
        // A fresh string for each case, so a message left by an earlier case cannot satisfy the
        // search below.
        std::string error;
        EXPECT_FALSE(agent::PhoneImage::open(image, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(image / "phone.db")) << "nothing is made in a refused folder";
    }
    // The case with the planted storage link made this folder; a file in it would mean the open
    // had followed the link before refusing.
    EXPECT_TRUE(fs::is_empty(hardeningRoot() / "victim-home"));
    EXPECT_FALSE(fs::exists(hardeningRoot() / "open-parent" / "deeper" / "img" / "phone.db"));
}

TEST(ImageFolder, AMissingImageFolderIsMadePrivateWhateverTheUmask)
{
    // With a umask of 0 nothing is taken away from the modes the agent asks for, so 0700 below
    // must come from the agent itself. The old mask is put back before the first ASSERT, because a
    // failing ASSERT returns at once and would leave later tests with a umask of 0.
    const mode_t old = ::umask(0);
    std::string error;
    const fs::path image = hardeningRoot() / "new" / "deeper" / "phone";
    auto opened = agent::PhoneImage::open(image, error);
    ::umask(old);
    ASSERT_TRUE(opened) << error;
    // The list covers the missing parents as well as the image and the folders inside it, so each
    // level that had to be made is checked.
    for (const fs::path& folder :
        {hardeningRoot() / "new", hardeningRoot() / "new" / "deeper", image, image / "storage", image / "tmp"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

TEST(ImageFolder, APartlyDamagedImageIsRefusedWithAClearMessage)
{
    const fs::path image = hardeningRoot() / "damaged";
    std::string error;
    {
        // The inner block closes the image before the file is changed behind its back; the later
        // open then starts afresh.
        auto opened = agent::PhoneImage::open(image, error);
        ASSERT_TRUE(opened) << error;
        ASSERT_TRUE(agent::makeSamplePhone(*opened, 30, error)) << error;
    }
    // Overwrite the root page of the contacts' data with garbage: the file
    // still opens as a database, but that table is broken.
    int rootPage = 0;
    int pageSize = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((image / "phone.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // sqlite_master keeps the number of the page where each table's tree starts, so the test
        // finds the right page whatever the layout.
        sqlite3_prepare_v2(
            db, "SELECT rootpage FROM sqlite_master WHERE name = 'contact_data'", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        rootPage = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        pageSize = sqlite3_column_int(statement, 0);
        // Statements are finalized before the close, since sqlite3_close refuses to close a
        // connection that still has some.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    // Page 1 holds the database header and the schema. Damage there would stop the file from
    // opening as a database at all, which is another case than the one wanted here.
    ASSERT_GT(rootPage, 1);
    {
        // Opened for reading and writing together, because out alone would empty the file.
        std::fstream file(image / "phone.db", std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers pages from 1, so page 5 with 4096-byte pages starts at 4 * 4096 = 16384.
        file.seekp(static_cast<std::streamoff>(rootPage - 1) * pageSize);
        // Exactly one page of filler, so the neighbouring pages stay intact and the file keeps its
        // length.
        const std::string garbage(static_cast<std::size_t>(pageSize), '\x5A');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    // Measured after the damage is done, so the comparison at the end covers only what the refused
    // open did.
    const auto size = fs::file_size(image / "phone.db");
    EXPECT_FALSE(agent::PhoneImage::open(image, error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("phone.db"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(image / "phone.db"), size) << "the damaged image is left as it was";
}

TEST(ImageFolder, AnIndexThatNoLongerMatchesItsTableIsRefused)
{
    const fs::path image = hardeningRoot() / "bad-index";
    std::string error;
    {
        auto opened = agent::PhoneImage::open(image, error);
        ASSERT_TRUE(opened) << error;
        ASSERT_TRUE(agent::makeSamplePhone(*opened, 30, error)) << error;
    }
    // The index is rebuilt on other columns, then its definition is set back:
    // every page is well formed, but its entries point at the wrong rows.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((image / "phone.db").c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        // The statements depend on their order. A row with contact_id 7 and seq 2 is stored in the
        // new index as (2, 7); once the old definition is back, that entry reads as contact 2, seq
        // 7. SQLite lets sqlite_master be updated only while writable_schema is on.
        const int rc = sqlite3_exec(db,
            "DROP INDEX contact_data_by_contact;"
            "CREATE INDEX contact_data_by_contact ON contact_data(seq, contact_id);"
            "PRAGMA writable_schema = ON;"
            "UPDATE sqlite_master SET sql = 'CREATE INDEX contact_data_by_contact ON contact_data(contact_id, seq)'"
            " WHERE name = 'contact_data_by_contact';"
            "PRAGMA writable_schema = OFF;",
            nullptr, nullptr, &message);
        // The message stays null when all statements succeed, and a null char pointer must not be
        // streamed.
        EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_stmt* statement = nullptr;
        // quick_check does not compare index entries with the table's rows. Its "ok" proves that
        // the refusal below needs a deeper check than this one.
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok")
            << "the quick check sees nothing wrong";
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    const auto size = fs::file_size(image / "phone.db");
    EXPECT_FALSE(agent::PhoneImage::open(image, error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    // The message has to name the index, not just the file.
    EXPECT_NE(error.find("contact_data_by_contact"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(image / "phone.db"), size) << "the damaged image is left as it was";
}

TEST(PairingGuard, SlowsDownGuessesPerAddressAndForgetsAfterTheRightToken)
{
    agent::PairingGuard guard;
    // The time is an argument to failed and lockedFor, so the test moves through hours of locks
    // without sleeping.
    const auto t0 = agent::PairingGuard::Clock::time_point{} + 1h;
    for (int i = 0; i < agent::PairingGuard::kFreeFailures; ++i) {
        EXPECT_EQ(guard.lockedFor("10.0.0.9", t0), 0ms);
        EXPECT_EQ(guard.failed("10.0.0.9", t0), 0ms) << "failure " << i + 1 << " is free";
    }
    // Each failure past the free ones locks for twice as long as the last.
    EXPECT_EQ(guard.failed("10.0.0.9", t0), 1000ms);
    // The lock of 1000 ms began at t0, so 600 ms are left after 400; at exactly 1000 ms it is
    // over.
    EXPECT_EQ(guard.lockedFor("10.0.0.9", t0 + 400ms), 600ms);
    EXPECT_EQ(guard.lockedFor("10.0.0.8", t0), 0ms) << "another address is not held up";
    EXPECT_EQ(guard.lockedFor("10.0.0.9", t0 + 1000ms), 0ms);
    // Each failure comes just as the lock before it ends: 2000 ms from t0 + 1s runs to t0 + 3s,
    // and 4000 ms from there to t0 + 7s, where the loop below starts.
    EXPECT_EQ(guard.failed("10.0.0.9", t0 + 1s), 2000ms);
    EXPECT_EQ(guard.failed("10.0.0.9", t0 + 3s), 4000ms);
    auto t = t0 + 7s;
    std::chrono::milliseconds lock{};
    // The step adds the lock just returned, so the next guess again comes the moment the wait is
    // over. Twenty more doublings of 4000 ms would pass four billion ms, so the result shows that
    // the lock stops growing at kLongestLock.
    for (int i = 0; i < 20; ++i, t += lock)
        lock = guard.failed("10.0.0.9", t);
    EXPECT_EQ(lock, agent::PairingGuard::kLongestLock);

    guard.succeeded("10.0.0.9");
    EXPECT_EQ(guard.lockedFor("10.0.0.9", t), 0ms);
    // Without the reset this failure would get the longest lock again.
    EXPECT_EQ(guard.failed("10.0.0.9", t), 0ms) << "the count starts over";
}

// What sshd accepts above a key file is accepted above an image: folders of
// the user's or root's, and shared ones only when sticky (as /tmp is).
TEST(ImageFolder, ParentChecksFollowSshd)
{
    constexpr uid_t me = 1000;
    // Builds the stat result by hand, so owners and modes can be tried without root and without
    // real folders. The user id is a parameter as well, so it need not be that of the account
    // running the test.
    auto folder = [](mode_t mode, uid_t owner) {
        struct stat st
        { };
        st.st_mode = S_IFDIR | mode;
        st.st_uid = owner;
        return st;
    };
    const struct
    {
        const char* name;
        struct stat st;
        // True when parentProblem is expected to return an empty text, meaning nothing is wrong.
        bool sound;
    } cases[] = {
        {"mine", folder(0755, me), true},
        {"root's", folder(0755, 0), true},
        {"sticky and shared, as /tmp", folder(01777, 0), true},
        {"shared, not sticky", folder(0777, 0), false},
        {"group may write", folder(0775, me), false},
        {"another user's", folder(0755, 1001), false},
        {"another user's, sticky", folder(01777, 1001), false},
    };
    // The sticky bit excuses shared write access only in a folder of the user's or root's. Mode
    // 01777 passes with owner 0 and fails with owner 1001, since a folder's owner can still
    // replace what is in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agent::parentProblem("/p", c.st, me).empty(), c.sound);
    }
}

// A folder above the storage renamed away and replaced by another real
// folder of the same path, after paths were first resolved: nothing
// resolves through the new one.
TEST(ImageFolder, SwappedParentAfterTheStartResolvesNothing)
{
    const fs::path parent = hardeningRoot() / "parent";
    fs::create_directories(parent / "img" / "storage" / "DCIM");
    const fs::path storage = parent / "img" / "storage";
    // The file a.jpg does not exist, only its folder does; a path for a file yet to be made must
    // resolve. This call has to come before the swap, as it is the first resolution that the later
    // one is held against.
    ASSERT_TRUE(agent::resolveInside(storage, "DCIM/a.jpg"));
    fs::rename(parent, hardeningRoot() / "moved");
    fs::create_directories(storage / "DCIM");
    // Same arguments as before the swap, and a real DCIM folder is in place again, yet the answer
    // must now be no.
    EXPECT_FALSE(agent::resolveInside(storage, "DCIM/a.jpg"));
    // A link inside, even one that stays inside, is never walked through.
    fs::create_directory_symlink(hardeningRoot() / "moved" / "img" / "storage" / "DCIM",
        hardeningRoot() / "moved" / "img" / "storage" / "inner");
    EXPECT_FALSE(agent::resolveInside(hardeningRoot() / "moved" / "img" / "storage", "inner/a.jpg"));
    // Neither "new" nor the file exists, and the path still resolves under the same storage
    // folder. That shows the refusal just above is due to the link and not to the moved folder.
    EXPECT_TRUE(agent::resolveInside(hardeningRoot() / "moved" / "img" / "storage", "DCIM/new/a.jpg"));
}
