// The vdir folder: which files count as items, and writes that never leave a
// half-written item, a stray temporary file or a followed link.
#include "compat/pim/VdirFolder.h"
#include "compat/testing/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using compat::pim::VdirFolder;
using compat::pim::VdirWrite;

namespace {

// Wipes what an earlier run left. Tests share the one root, so each needs a folder name of its
// own, and VERDIGO_ROOT must be set.
fs::path freshFolder(const char* name)
{
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Replaces an existing file, and closes it before returning, so its content can be read at once.
void put(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because a directory is listed in no fixed order. Hidden names are included, so a
// temporary file left behind shows up here.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each file here but the two contacts, the UTF-8 name and the event breaks one rule: a leading
// dot, another case or ending, a byte that is not UTF-8, a control character, or not being a
// regular file.
TEST(VdirFolder, ListsOnlyPlainRegularFilesWithTheExtension)
{
    const fs::path folder = freshFolder("list");
    put(folder / "b-contact.vcf", "x");
    put(folder / "a-contact.vcf", "x");
    put(folder
            / "\xc3\xbc"
              "ber.vcf",
        "x"); // a UTF-8 name is fine
    put(folder / "event.ics", "x");
    put(folder / ".hidden.vcf", "x");
    put(folder / ".vcf", "x");
    put(folder / "upper.VCF", "x");
    put(folder / "backup.vcf.bak", "x");
    put(folder / "bad\xff.vcf", "x");
    put(folder / "tab\tname.vcf", "x");
    put(folder / ".a-contact.vcf.1234.0.new", "x"); // a writer's temporary
    put(fs::path(std::getenv("VERDIGO_ROOT")) / "outside.vcf", "x");
    // The target is a regular file with the right extension, so the link can be left out only
    // because it is a link.
    fs::create_symlink(fs::path(std::getenv("VERDIGO_ROOT")) / "outside.vcf", folder / "link.vcf");
    fs::create_directory(folder / "folder.vcf");
    ASSERT_EQ(::mkfifo((folder / "fifo.vcf").c_str(), 0600), 0);

    VdirFolder contacts(folder, ".vcf");
    const auto ids = contacts.list();
    ASSERT_TRUE(ids);
    // Compared in order, so list() must return sorted ids, without the extension. The UTF-8 name
    // comes last as its first byte is above ASCII.
    EXPECT_EQ(*ids,
        (std::vector<std::string>{"a-contact", "b-contact",
            "\xc3\xbc"
            "ber"}));

    // The same folder seen as a calendar folder.
    const auto events = VdirFolder(folder, ".ics").list();
    ASSERT_TRUE(events);
    EXPECT_EQ(*events, std::vector<std::string>{"event"});

    std::string why;
    // A missing folder gives no list at all plus a reason, unlike an empty folder, which gives an
    // empty list.
    EXPECT_FALSE(VdirFolder(folder / "missing", ".vcf").list(&why));
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
}

TEST(VdirFolder, PlainIds)
{
    struct Case
    {
        std::string id;
        bool plain;
    };
    // Spaces and non-ASCII letters pass. What fails is whatever could name another folder or a
    // hidden file, holds a control character, or is not whole UTF-8.
    const Case cases[] = {
        {"5f0c1a2e-8d7b-4c55-9a31-0b6e2f4d1c77", true}, {"Alice Smith", true}, {"caf\xc3\xa9", true}, {"", false},
        {".", false}, {"..", false}, {"../escape", false}, {"a/b", false}, {"a\\b", false}, {".hidden", false},
        {"line\nbreak", false}, {"del\x7f", false}, {"\xc3", false}, // a cut UTF-8 sequence
        {std::string(241, 'a'), false}, // no room left for the extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(compat::pim::isPlainItemId(c.id), c.plain) << c.id;
}

TEST(VdirFolder, ReadsItemsAndRefusesWhatIsNoItem)
{
    const fs::path folder = freshFolder("read");
    VdirFolder contacts(folder, ".vcf");
    put(folder / "one.vcf", "BEGIN:VCARD\r\n");
    put(fs::path(std::getenv("VERDIGO_ROOT")) / "secret", "not yours");
    fs::create_symlink(fs::path(std::getenv("VERDIGO_ROOT")) / "secret", folder / "link.vcf");
    // Opening a FIFO for reading normally blocks until a writer comes, so a read that merely tried
    // it would hang the test here.
    ASSERT_EQ(::mkfifo((folder / "fifo.vcf").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.vcf");
    {
        // Past the cap (sparse, so no disk is used).
        std::ofstream(folder / "huge.vcf");
        fs::resize_file(folder / "huge.vcf", compat::pim::kVdirMaxItemBytes + 1);
    }

    const auto one = contacts.read("one");
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, "BEGIN:VCARD\r\n");

    // "../read/one" leads back to the one.vcf that was just read successfully, so it must be
    // refused for its form and not because the file is missing.
    for (const char* id : {"missing", "link", "fifo", "folder", "huge", "../read/one", ""}) {
        std::string why;
        EXPECT_FALSE(contacts.read(id, &why)) << id;
        EXPECT_FALSE(why.empty()) << id;
    }
}

TEST(VdirFolder, WritesWholeFilesByMode)
{
    const fs::path folder = freshFolder("write");
    VdirFolder contacts(folder, ".vcf");

    EXPECT_TRUE(contacts.write("a", "first", VdirWrite::New));
    EXPECT_EQ(slurp(folder / "a.vcf"), "first");

    // New must not replace an item: the call fails, names the file in its reason and leaves the
    // first text alone.
    std::string why;
    EXPECT_FALSE(contacts.write("a", "second", VdirWrite::New, &why));
    EXPECT_NE(why.find("a.vcf"), std::string::npos) << why;
    EXPECT_EQ(slurp(folder / "a.vcf"), "first");

    EXPECT_TRUE(contacts.write("a", "second", VdirWrite::Existing));
    EXPECT_EQ(slurp(folder / "a.vcf"), "second");

    // An update of an item that went away does not bring it back.
    EXPECT_FALSE(contacts.write("gone", "x", VdirWrite::Existing));
    EXPECT_TRUE(contacts.write("b", "any", VdirWrite::Any));
    EXPECT_TRUE(contacts.write("b", "any again", VdirWrite::Any));
    EXPECT_EQ(slurp(folder / "b.vcf"), "any again");

    // If the id were joined to the folder unchecked, this would create escape.vcf in the parent
    // folder.
    EXPECT_FALSE(contacts.write("../escape", "x", VdirWrite::Any));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.vcf"));

    // Only the items: no temporary file stays beside them.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"a.vcf", "b.vcf"}));
}

TEST(VdirFolder, NeverWritesOrDeletesThroughALink)
{
    const fs::path folder = freshFolder("links");
    const fs::path outside = fs::path(std::getenv("VERDIGO_ROOT")) / "links-target";
    put(outside, "keep me");
    fs::create_symlink(outside, folder / "planted.vcf");
    ASSERT_EQ(::mkfifo((folder / "fifo.vcf").c_str(), 0600), 0);
    VdirFolder contacts(folder, ".vcf");

    // All three modes are tried because Existing and Any accept a name that is already there; the
    // link's target exists, so following it would overwrite that file.
    for (const VdirWrite mode : {VdirWrite::New, VdirWrite::Existing, VdirWrite::Any}) {
        EXPECT_FALSE(contacts.write("planted", "overwritten", mode));
        EXPECT_FALSE(contacts.write("fifo", "overwritten", mode));
    }
    EXPECT_FALSE(contacts.remove("planted"));
    EXPECT_FALSE(contacts.remove("fifo"));
    EXPECT_EQ(slurp(outside), "keep me");
    // The link itself must survive too: replacing it with a regular file would spare the target
    // but still lose the link.
    EXPECT_TRUE(fs::is_symlink(folder / "planted.vcf"));
    EXPECT_TRUE(fs::is_fifo(folder / "fifo.vcf"));
}

TEST(VdirFolder, AFullDiskKeepsTheOldItem)
{
    const fs::path folder = freshFolder("full");
    VdirFolder contacts(folder, ".vcf");
    ASSERT_TRUE(contacts.write("a", "the old card", VdirWrite::New));
    {
        // Lasts to the end of this block. The old card has 12 bytes and fits, while the 100 bytes
        // written below don't.
        verdigo::test::FileSizeLimit limit(16);
        // Without a working limit the writes would succeed and the failures expected below would
        // mean nothing.
        ASSERT_TRUE(limit.active());
        std::string why;
        EXPECT_FALSE(contacts.write("a", std::string(100, 'x'), VdirWrite::Existing, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(contacts.write("b", std::string(100, 'x'), VdirWrite::New));
    }
    EXPECT_EQ(slurp(folder / "a.vcf"), "the old card");
    // Neither b.vcf nor a partly written temporary file may remain.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a.vcf"});
}

TEST(VdirFolder, RemovesItems)
{
    const fs::path folder = freshFolder("remove");
    VdirFolder contacts(folder, ".vcf");
    ASSERT_TRUE(contacts.write("a", "x", VdirWrite::New));
    EXPECT_TRUE(contacts.remove("a"));
    EXPECT_FALSE(fs::exists(folder / "a.vcf"));
    std::string why;
    EXPECT_FALSE(contacts.remove("a", &why));
    EXPECT_FALSE(why.empty());
    // Refused by the form of the id; the folder must still be there afterwards.
    EXPECT_FALSE(contacts.remove(".."));
    EXPECT_TRUE(fs::exists(folder));
}

TEST(VdirFolder, NewIdsAreFreshUuids)
{
    const fs::path folder = freshFolder("ids");
    VdirFolder contacts(folder, ".vcf");
    // The form of a random UUID: the third group starts with the version digit 4, the fourth with
    // 8, 9, a or b.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = contacts.newId();
        ASSERT_TRUE(std::regex_match(id, uuid)) << id;
        ASSERT_TRUE(compat::pim::isPlainItemId(id));
        seen.insert(id);
    }
    // A set drops duplicates, so 1000 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 1000u);
    const std::string id = contacts.newId();
    EXPECT_TRUE(contacts.write(id, "x", VdirWrite::New));
    EXPECT_EQ(*contacts.list(), std::vector<std::string>{id});
}

TEST(VdirFolder, MakesAMissingFolderPrivate)
{
    const fs::path root = freshFolder("ensure");
    // Two levels are missing here, data and Contacts.
    VdirFolder contacts(root / "data" / "Contacts", ".vcf");
    ASSERT_TRUE(contacts.ensureExists());
    struct stat st
    { };
    ASSERT_EQ(::stat(contacts.folder().c_str(), &st), 0);
    // A folder made with the usual 0755 would fail this; group and others must have no access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Calling it again on a folder that exists counts as success.
    EXPECT_TRUE(contacts.ensureExists());
    EXPECT_EQ(*contacts.list(), std::vector<std::string>{});

    put(root / "file", "x");
    std::string why;
    EXPECT_FALSE(VdirFolder(root / "file", ".vcf").ensureExists(&why));
    EXPECT_FALSE(why.empty());
}

} // namespace
