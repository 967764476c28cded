// The PC contacts store on a vCard folder: the folder of each target, the
// operations the synchronisation calls, their failures reported, cards
// kept whole, and files khard lists as its own.
#include "compat/pim/ContactStore.h"
#include "compat/pim/VCard.h"
#include "compat/pim/tests/PimTestData.h"
#include "compat/testing/ChildProcess.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace compat::pim;

namespace {

// The scratch folder under which most tests here keep their cards. Each of them takes its own
// subfolder name ("cards", "keep", "fail", ...), so that the counts it expects are not disturbed
// by cards of another test. VERDIGO_ROOT must be set before the tests run.
fs::path testRoot()
{
    return fs::path(std::getenv("VERDIGO_ROOT"));
}

// Reads the raw bytes, so that comparisons also cover the CRLF line ends. A file that cannot be
// opened gives an empty string.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line runs.
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a record in the order given. Only the listed field numbers are in it, which matters to
// update(): an absent field is left alone there, which is not the same as an empty one.
CPcFieldArray contact(std::initializer_list<std::pair<int, std::string>> values)
{
    CPcFieldArray fields;
    for (const auto& [number, text] : values)
        fields.push_back(PC_FIELD{number, compat::utf8ToUtf16(text)});
    return fields;
}

std::string valueOf(const CPcFieldArray& fields, int number)
{
    const std::u16string* value = findPcField(fields, number);
    return value ? compat::utf16ToUtf8(*value) : std::string("<none>");
}

// The target defaults to 1 because the folder setting counts for that target alone. All stores
// opened here share the picture folder "Sync". The check is an EXPECT, as gtest's ASSERT macros
// need a function that returns void.
std::unique_ptr<ContactStore> openStore(const fs::path& folder, int target = 1)
{
    auto store = makeContactStore(target, compat::utf8ToUtf16(folder.string()), testRoot() / "Sync");
    std::string why;
    EXPECT_TRUE(store->open(&why)) << why;
    return store;
}

TEST(ContactStore, FolderOfEachTarget)
{
    const fs::path data = compat::dataFolder();
    struct Case
    {
        int target;
        std::u16string setting;
        fs::path folder;
    };
    // Only target 1 follows the setting: an absolute path is taken as it is, "cards" lands below
    // the data folder, and an empty one falls back to "Contacts". The other targets, -1 included,
    // get "Contacts" whatever the setting says.
    const Case cases[] = {
        {1, u"/srv/cards/work", "/srv/cards/work"},
        {1, u"cards", data / "cards"},
        {1, u"", data / "Contacts"},
        {0, u"/srv/cards/work", data / "Contacts"},
        {0, u"", data / "Contacts"},
        {2, u"/srv/cards/work", data / "Contacts"},
        {-1, u"/srv/cards/work", data / "Contacts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contactFolderFor(c.target, c.setting), c.folder) << c.target;
        // Asked without open(), so the folder is already settled when the store is made.
        EXPECT_EQ(makeContactStore(c.target, c.setting, {})->folder(), c.folder) << c.target;
    }
}

TEST(ContactStore, AddsReadsUpdatesAndDeletes)
{
    // Not created here on purpose: open() has to make it, and the count of 0 below needs it to be
    // empty.
    const fs::path folder = testRoot() / "cards";
    auto store = openStore(folder);
    EXPECT_TRUE(fs::is_directory(folder)); // made when missing
    EXPECT_TRUE(fs::is_directory(testRoot() / "Sync"));
    EXPECT_EQ(store->count(), 0);

    std::string why;
    const std::u16string ann = store->add(contact({{0, "Ann"}, {1, "Lind"}, {40, "+46 70 1"}}), 1, &why);
    ASSERT_FALSE(ann.empty()) << why;
    const std::u16string bob = store->add(contact({{0, "Bob"}, {1, "Berg"}, {48, "bob@x.example"}}), 1, &why);
    ASSERT_FALSE(bob.empty()) << why;
    EXPECT_NE(ann, bob);
    EXPECT_EQ(store->count(), 2);
    // The id is the file name without ".vcf"; the other tests rely on this when they name cards by
    // id.
    EXPECT_TRUE(fs::exists(folder / (compat::utf16ToUtf8(ann) + ".vcf")));

    // Positions in the order of the adds; the fields come back.
    CPcFieldArray fields;
    EXPECT_EQ(store->entryAt(0, fields), ann);
    EXPECT_EQ(valueOf(fields, 40), "+46 70 1");
    EXPECT_EQ(store->entryAt(1, fields), bob);
    // Two cards fill positions 0 and 1, so 2 and -1 are just outside on either side. Both give an
    // empty id.
    EXPECT_EQ(store->entryAt(2, fields), u"");
    EXPECT_EQ(store->entryAt(-1, fields), u"");

    ASSERT_TRUE(store->read(bob, fields));
    EXPECT_EQ(valueOf(fields, 48), "bob@x.example");

    // The record holds field 48 alone, so this also tests that update() merges into the card
    // instead of replacing it.
    ASSERT_TRUE(store->update(bob, contact({{48, "robert@x.example"}}), 1, &why)) << why;
    ASSERT_TRUE(store->read(bob, fields));
    EXPECT_EQ(valueOf(fields, 48), "robert@x.example");
    EXPECT_EQ(valueOf(fields, 0), "Bob"); // what the record did not hold stays

    ASSERT_TRUE(store->remove(ann, &why)) << why;
    EXPECT_EQ(store->count(), 1);
    EXPECT_FALSE(fs::exists(folder / (compat::utf16ToUtf8(ann) + ".vcf")));
    EXPECT_FALSE(store->read(ann, fields));
    // Positions close up after a removal: bob moves from 1 to 0. A caller that removes while it
    // walks the positions has to allow for this.
    EXPECT_EQ(store->entryAt(0, fields), bob);

    // A store opened again sees the same folder.
    store->close();
    // A closed store lists nothing and refuses reads and adds. The count of 1 after reopening also
    // shows that the refused add left no file behind.
    EXPECT_EQ(store->count(), 0);
    EXPECT_FALSE(store->read(bob, fields));
    EXPECT_TRUE(store->add(contact({{0, "closed"}}), 1).empty());
    auto again = openStore(folder);
    EXPECT_EQ(again->count(), 1);
    EXPECT_EQ(again->entryAt(0, fields), bob);
}

TEST(ContactStore, UpdateKeepsWhatTheSynchronisationDoesNotKnow)
{
    const fs::path folder = testRoot() / "keep";
    fs::create_directories(folder);
    // The UID differs from the file name, so the id "ann" used below can only come from the file.
    // The X- lines and the "item1." group are the parts that a rewrite from the known fields alone
    // would lose.
    const std::string original = "BEGIN:VCARD\r\n"
                                 "VERSION:3.0\r\n"
                                 "UID:own-uid\r\n"
                                 "N:Lind;Ann;;;\r\n"
                                 "FN:Ann Lind\r\n"
                                 "X-SOCIALPROFILE;TYPE=mastodon:https://social.example/@ann\r\n"
                                 "item1.X-ABLabel:keep me\r\n"
                                 "TEL;TYPE=CELL:1\r\n"
                                 "END:VCARD\r\n";
    writeText(folder / "ann.vcf", original);
    writeText(folder / "notes.txt", "not a card");
    auto store = openStore(folder);
    ASSERT_EQ(store->count(), 1);

    // Unchanged fields: the file is not touched at all.
    ASSERT_TRUE(store->update(u"ann", contact({{0, "Ann"}, {1, "Lind"}, {40, "1"}}), 1));
    // The card has no REV, so even a fresh time stamp would show up here. An update without
    // changes still counts as a success.
    EXPECT_EQ(fileText(folder / "ann.vcf"), original);

    // Only field 40 differs, "1" to "2", which is enough to have the card rewritten and, as
    // checked below, given a REV.
    ASSERT_TRUE(store->update(u"ann", contact({{0, "Ann"}, {1, "Lind"}, {40, "2"}}), 1));
    const auto cards = parseVCards(fileText(folder / "ann.vcf"));
    ASSERT_EQ(cards.cards.size(), 1u);
    const VCard& card = cards.cards.front();
    EXPECT_EQ(card.find("UID")->line, "UID:own-uid");
    EXPECT_EQ(card.find("X-SOCIALPROFILE")->line, "X-SOCIALPROFILE;TYPE=mastodon:https://social.example/@ann");
    // The lookup ignores the group prefix and the case of the name, while the line keeps its
    // spelling as written.
    EXPECT_EQ(card.find("X-ABLABEL")->line, "item1.X-ABLabel:keep me");
    EXPECT_EQ(card.find("TEL")->text(), "2");
    EXPECT_NE(card.find("REV"), nullptr);
    EXPECT_EQ(fileText(folder / "notes.txt"), "not a card");
}

TEST(ContactStore, FailuresAreReportedAndLoseNothing)
{
    const fs::path folder = testRoot() / "fail";
    fs::create_directories(folder);
    // The first text lacks its END line. The second holds two complete cards, which is refused as
    // well: one file is one card.
    const std::string damaged = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:cut off\r\n";
    const std::string twoCards = "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:b\r\nEND:VCARD\r\n";
    writeText(folder / "damaged.vcf", damaged);
    writeText(folder / "two.vcf", twoCards);
    writeText(folder / "good.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:a;b;;;\r\nFN:b a\r\nTEL:1\r\nEND:VCARD\r\n");
    // This card and "swapped" are sound when the store opens, so they get listed; the test changes
    // their files afterwards, behind the store's back.
    writeText(folder / "gone.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:c;d;;;\r\nFN:d c\r\nTEL:2\r\nEND:VCARD\r\n");
    writeText(folder / "swapped.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:e;f;;;\r\nFN:f e\r\nTEL:3\r\nEND:VCARD\r\n");
    auto store = openStore(folder);
    ASSERT_EQ(store->count(), 5);

    CPcFieldArray fields;
    std::string why;
    // Damaged cards: not read, never written over.
    for (const std::u16string id : {u"damaged", u"two"}) {
        // Cleared so that the message of the previous round cannot satisfy the check for the file
        // name.
        why.clear();
        EXPECT_FALSE(store->read(id, fields, &why));
        EXPECT_NE(why.find(".vcf"), std::string::npos) << why;
        EXPECT_FALSE(store->update(id, contact({{0, "x"}}), 1, &why));
    }
    EXPECT_EQ(fileText(folder / "damaged.vcf"), damaged);
    EXPECT_EQ(fileText(folder / "two.vcf"), twoCards);
    EXPECT_EQ(store->entryAt(0, fields, &why), u""); // "damaged" sorts first
    EXPECT_FALSE(why.empty());
    // Still listed, so that the synchronisation does not take it for deleted.
    EXPECT_EQ(store->idAt(0), u"damaged");

    // Ids that are not the store's.
    for (const std::u16string id : {u"missing", u"", u"../fail/good", u"good.vcf"}) {
        // An id must match a listed one exactly. Pasted into a path, "../fail/good" would lead to
        // the real good.vcf, and "good.vcf" is that card's id with the extension added.
        EXPECT_FALSE(store->read(id, fields));
        EXPECT_FALSE(store->update(id, contact({{0, "x"}}), 1));
        EXPECT_FALSE(store->remove(id));
    }

    // A file that went away is not brought back by an update.
    fs::remove(folder / "gone.vcf");
    EXPECT_FALSE(store->update(u"gone", contact({{0, "x"}}), 1, &why));
    EXPECT_FALSE(fs::exists(folder / "gone.vcf"));
    EXPECT_FALSE(store->remove(u"gone"));

    // A link put in a card's place is neither followed nor removed.
    writeText(testRoot() / "elsewhere", "keep");
    fs::remove(folder / "swapped.vcf");
    // The link points outside the card folder, so a write that followed it would change
    // "elsewhere".
    fs::create_symlink(testRoot() / "elsewhere", folder / "swapped.vcf");
    EXPECT_FALSE(store->update(u"swapped", contact({{0, "x"}}), 1));
    EXPECT_FALSE(store->remove(u"swapped"));
    EXPECT_EQ(fileText(testRoot() / "elsewhere"), "keep");

    // A full disk: the add and the update fail, the card stays as it was.
    const std::string good = fileText(folder / "good.vcf");
    {
        // The 200 characters written below cannot fit in 64 bytes, so writing fails as on a full
        // disk. The block ends the limit before the later checks.
        verdigo::test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        EXPECT_TRUE(store->add(contact({{0, std::string(200, 'x')}}), 1, &why).empty());
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(store->update(u"good", contact({{68, std::string(200, 'x')}}), 1, &why));
    }
    EXPECT_EQ(fileText(folder / "good.vcf"), good);
    // Five, though the folder now has four files: "gone" stays listed, since neither its failed
    // update nor its failed removal drops it.
    EXPECT_EQ(store->count(), 5);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // The whole folder is compared, so a partly written file left by the failed add or update
    // would be found.
    EXPECT_EQ(names, (std::set<std::string>{"damaged.vcf", "two.vcf", "good.vcf", "swapped.vcf"}));

    // A picture path that cannot be used fails the add and the update.
    EXPECT_TRUE(store->add(contact({{0, "p"}, {74, "/etc/passwd"}}), 1, &why).empty());
    EXPECT_NE(why.find("/etc/passwd"), std::string::npos) << why;
    EXPECT_FALSE(store->update(u"good", contact({{74, (testRoot() / "none.jpg").string()}}), 1));
    EXPECT_EQ(fileText(folder / "good.vcf"), good);
}

TEST(ContactStore, EntriesToSynchroniseByTarget)
{
    const fs::path folder = testRoot() / "kinds";
    fs::create_directories(folder);
    writeText(folder / "a-names.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lind;Ann;;;\r\nFN:Ann Lind\r\n"
        "NICKNAME:Annie\r\nREV:20240101T000000Z\r\nEND:VCARD\r\n");
    writeText(folder / "b-group.vcf",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Team\r\n"
        "MEMBER:urn:uuid:1\r\nNOTE:x\r\nEND:VCARD\r\n");
    writeText(folder / "c-phone.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Bob;;;\r\nFN:Bob Berg\r\n"
        "TEL;TYPE=CELL:5\r\nEND:VCARD\r\n");
    writeText(folder / "d-empty.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:\r\nEND:VCARD\r\n");
    struct Case
    {
        int target;
        std::vector<std::u16string> ids; // of positions 0..3
    };
    // A card with names but no TEL goes to target 1 only; the group and the empty card go to none
    // of these targets. An empty id from entryAt() thus does not mean the end of the list: idAt()
    // still names the card at that position.
    const Case cases[] = {
        {1, {u"a-names", u"", u"c-phone", u""}},
        {0, {u"", u"", u"c-phone", u""}},
        {5, {u"", u"", u"c-phone", u""}},
    };
    for (const auto& c : cases) {
        // Targets other than 1 take the default folder: point it here.
        auto store = makeContactStore(c.target, compat::utf8ToUtf16(folder.string()), {});
        if (c.target != 1) {
            // Targets 0 and 5 share the default folder, so the second of them finds the copies of
            // the first. The folder has to go, as fs::copy without options fails on files that
            // already exist.
            fs::remove_all(store->folder());
            fs::create_directories(store->folder().parent_path());
            fs::copy(folder, store->folder());
        }
        // Opened only after the copy, because the cards are listed at that moment.
        ASSERT_TRUE(store->open());
        ASSERT_EQ(store->count(), 4);
        const std::u16string listed[] = {u"a-names", u"b-group", u"c-phone", u"d-empty"};
        for (int i = 0; i < 4; ++i) {
            CPcFieldArray fields;
            EXPECT_EQ(store->entryAt(i, fields), c.ids[std::size_t(i)]) << c.target << " " << i;
            EXPECT_EQ(store->idAt(i), listed[i]) << c.target << " " << i;
        }
        EXPECT_EQ(store->idAt(-1), u"");
        EXPECT_EQ(store->idAt(4), u"");
    }
}

TEST(ContactStore, PicturesGoToThePictureFolder)
{
    const fs::path folder = testRoot() / "pics";
    auto store = openStore(folder);
    const fs::path thumb = testRoot() / "thumb.jpg";
    std::ofstream(thumb, std::ios::binary)
        .write(reinterpret_cast<const char*>(pimtest::kTinyJpeg.data()), std::streamsize(pimtest::kTinyJpeg.size()));

    const std::u16string id = store->add(contact({{0, "Ann"}, {40, "1"}, {74, thumb.string()}}), 1);
    ASSERT_FALSE(id.empty());
    CPcFieldArray fields;
    ASSERT_EQ(store->entryAt(0, fields), id);
    // The full path goes in and a bare name comes back: the id with ".jpg". The bytes are copied
    // unchanged into the picture folder.
    const std::string picture = compat::utf16ToUtf8(id) + ".jpg";
    EXPECT_EQ(valueOf(fields, 74), picture);
    EXPECT_EQ(
        fileText(testRoot() / "Sync" / picture), std::string(pimtest::kTinyJpeg.begin(), pimtest::kTinyJpeg.end()));

    // The record as read, written back: a bare name removes the picture.
    ASSERT_TRUE(store->update(id, fields, 1));
    ASSERT_TRUE(store->read(id, fields));
    EXPECT_EQ(valueOf(fields, 74), "");
}

TEST(ContactStore, KhardListsTheCards)
{
    const char* khard = "/usr/bin/khard";
    ASSERT_TRUE(fs::exists(khard)) << "khard is missing (scripts/install-deps installs it)";
    const fs::path folder = testRoot() / "khard-book";
    auto store = openStore(folder);
    std::set<std::string> expected;
    // The names test UTF-8 as well as the comma and semicolon, which vCard uses as separators. The
    // literal is split after \xad because the "a" of "az" is a hex digit and would be read as part
    // of the escape.
    const std::pair<const char*, const char*> people[] = {{"Ann", "Lind"}, {"Bj\xc3\xb6rn", "\xc3\x85str\xc3\xb6m"},
        {"Carla",
            "D\xc3\xad"
            "az, Jr; III"}};
    for (const auto& [first, last] : people) {
        const std::u16string id
            = store->add(contact({{0, first}, {1, last}, {40, "+1 555"}, {48, "x@example.org"}, {67, "1990-02-14"},
                             {68, "a note\nwith lines"}, {8, "Main St 1"}, {7, "Town"}}),
                1);
        ASSERT_FALSE(id.empty());
        // The first column khard prints is the UID, so a match also shows that an added card
        // carries its id as UID.
        expected.insert(compat::utf16ToUtf8(id) + "\t" + first + " " + last);
    }

    const fs::path work = testRoot() / "khard";
    fs::create_directories(work);
    std::ofstream(work / "khard.conf") << "[addressbooks]\n[[book]]\npath = " << folder.string()
                                       << "\n[general]\neditor = /bin/true\nmerge_editor = /bin/true\n";
    verdigo::test::ChildOptions options;
    options.errorLog = work / "khard.err";
    // Both variables point into the scratch folder, so that khard does not pick up the settings of
    // the user who runs the tests.
    options.environment = {{"HOME", work.string()}, {"XDG_CONFIG_HOME", (work / "config").string()}};
    verdigo::test::ChildProcess child(
        {khard, "-c", (work / "khard.conf").string(), "list", "--parsable", "--sort", "last_name"}, options);
    std::set<std::string> listed;
    for (std::string line = child.readLine(); !line.empty(); line = child.readLine()) {
        // uid, name, address book
        const auto tab = line.rfind('\t');
        // Cuts at the last tab, which drops the address book: "uid, tab, name, tab, book" becomes
        // "uid, tab, name", the form of the expected entries. As both are sets, the order khard
        // prints does not matter.
        listed.insert(line.substr(0, tab));
    }
    EXPECT_EQ(child.wait(), std::optional<int>(0));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(fileText(work / "khard.err"), ""); // no card it could not read
}

} // namespace
