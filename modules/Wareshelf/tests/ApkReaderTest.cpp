// The APK reader on archives made here: compiled manifests, the version
// heuristics and the package/version swap, icons around the size limit and
// under other names, hostile lengths, files that are no zip and end records
// that count entries the directory lacks; then the
// import of one file into the library, its copy and its failures.
#include "modules/Wareshelf/apk/ApkReader.h"
#include "compat/commonry/AppDB.h"
#include "modules/Wareshelf/import/ApkImport.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/tests/support/ApkMaker.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace wareshelf;
using namespace wareshelf::test;
namespace fs = std::filesystem;

namespace {

// Builds small archives under the scratch root, runs them through the reader and the importer, and
// compares the record, the result code and the files on disk with tables of expected values. The
// parser tests work on bytes in memory, the icon and end-record tests write an archive per case
// and read it back through ReadApkInfo, and the import tests add a database and a record store to
// the same path. VERDIGO_ROOT must be set, because the paths are built straight from getenv. Both
// text helpers exist so that a failed comparison prints readable UTF-8.
std::string utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// Returns a path only; nothing is created here, so a test that opens the file itself must first
// make the apks folder.
fs::path scratch(const std::string& name)
{
    return fs::path(std::getenv("VERDIGO_ROOT")) / "apks" / name;
}

// Each pool is compiled to manifest bytes and parsed into a fresh record, so nothing carries over
// between rows. The swap row shows the order rule: "2.0" comes where the package is expected and
// "com.example.app" after it, yet the package must come out as "com.example.app" and the version
// as "2.0".
TEST(WareshelfApkReader, ManifestStringsGiveThePackageAndVersion)
{
    struct Case
    {
        const char* what;
        std::vector<std::u16string> pool;
        bool parses;
        const char16_t* package;
        const char16_t* version;
    };
    const Case cases[] = {
        {"package then version", {u"package", u"manifest", u"com.example.app", u"1.2.3"}, true, u"com.example.app",
            u"1.2.3"},
        {"the pool ends before a version", {u"package", u"manifest", u"com.a.b", u"Example"}, false, u"com.a.b", u""},
        {"a dotted version after other strings", {u"package", u"manifest", u"com.a.b", u"Example", u"true", u"2.0"},
            true, u"com.a.b", u"2.0"},
        {"no dotted version: the first", {u"package", u"manifest", u"com.a.b", u"Example", u"true", u"x"}, true,
            u"com.a.b", u"Example"},
        {"package and version the wrong way round",
            {u"package", u"manifest", u"2.0", u"com.example.app", u"versionCode", u"application"}, true,
            u"com.example.app", u"2.0"},
        {"a version with letters after its last point", {u"package", u"manifest", u"com.a.b", u"1.0-beta", u"label"},
            true, u"com.a.b", u"1.0-beta"},
        {"manifest not after package", {u"package", u"application", u"manifest", u"com.a.b", u"1.0"}, false, u"", u""},
        {"the pool ends after the package", {u"package", u"manifest", u"com.a.b"}, false, u"com.a.b", u""},
    };
    for (const Case& c : cases) {
        CAppRecord record;
        // The return value and the package are checked for failing rows too. A pool that ends
        // early still leaves "com.a.b" in the record, whereas a pool without "manifest" right
        // after "package" leaves the package empty.
        EXPECT_EQ(ParseManifestStrings(CompiledManifest(c.pool), record), c.parses) << c.what;
        EXPECT_EQ(utf8(record.m_strPackage), utf8(c.package)) << c.what;
        // A failed parse may leave the version half read.
        if (!c.parses)
            continue;
        EXPECT_EQ(utf8(record.m_strVersionName), utf8(c.version)) << c.what;
    }
}

// The marker bytes are built by hand so that the length following them can take values a proper
// string pool would not hold. Each call must end with false and must not read beyond the buffer.
TEST(WareshelfApkReader, LengthsThatRunPastTheDataEndTheScan)
{
    // "package" from its length's high byte, its terminator, "manifest".
    std::string pattern(1, '\0');
    for (char c : std::string("package"))
        pattern += std::string{c, '\0'};
    // Two zero bytes end "package" and the next two are the length of "manifest", 8, low byte
    // first. The last letter is added without its high byte, which gives 1 + 14 + 4 + 14 + 1 = 34
    // bytes.
    pattern += std::string("\0\0\x08\0", 4);
    for (char c : std::string("manifes"))
        pattern += std::string{c, '\0'};
    pattern += 't';
    ASSERT_EQ(pattern.size(), 34u);
    // Appends the length as four bytes, highest first, so 9 becomes 00 00 00 09, then a tail of
    // filler. The leading "junk" makes the scan find the marker at an offset other than zero.
    const auto withLength = [&](std::uint32_t length, std::size_t tail) {
        std::string bytes = "junk" + pattern;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((length >> shift) & 0xFF);
        return bytes + std::string(tail, 'a');
    };
    CAppRecord record;
    EXPECT_FALSE(ParseManifestStrings(withLength(0xFFFFFFFFu, 16), record)) << "a huge length";
    // Sixteen bytes of tail hold eight UTF-16 units, so a length of nine is short by a single
    // unit.
    EXPECT_FALSE(ParseManifestStrings(withLength(9, 16), record)) << "nine units, eight there";
    // The tail has room for all the units claimed: they take 2 * kMaxManifestString + 2 bytes of
    // the + 8 there. The refusal therefore has to come from the limit and not from the end of the
    // data.
    EXPECT_FALSE(ParseManifestStrings(withLength(kMaxManifestString + 1, 2 * kMaxManifestString + 8), record));
    EXPECT_FALSE(ParseManifestStrings(withLength(0, 16), record));
    // Without the last byte the marker is incomplete, so there is no place to read a length from.
    EXPECT_FALSE(ParseManifestStrings(pattern.substr(0, 33), record));
    EXPECT_FALSE(ParseManifestStrings("", record));
}

TEST(WareshelfApkReader, TextTests)
{
    struct Case
    {
        const char16_t* text;
        bool dotted;
        bool packageText;
    };
    // A dotted number needs a digit on both sides of its first point, as "10", ".5" and "a.1"
    // show, while what follows a later point may be letters ("2.3.x"). The package test looks at
    // the characters alone: it accepts the empty text and "1.2.3" and refuses the hyphen.
    const Case cases[] = {{u"1.0", true, true}, {u"2.3.x", true, true}, {u"10", false, true}, {u".5", false, true},
        {u"a.1", false, true}, {u"", false, true}, {u"Com.Example", false, true}, {u"com-x", false, false},
        {u"1.2.3", true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsDottedNumber(c.text), c.dotted) << utf8(c.text);
        EXPECT_EQ(IsPackageNameText(c.text), c.packageText) << utf8(c.text);
    }
    // The star stands for any run of characters, an empty one included, and letter case is
    // ignored. A pattern without a star has to match the whole name.
    EXPECT_TRUE(MatchEntryName("res/drawable/*icon*.png", "RES/drawable/app_ICON_big.png"));
    EXPECT_FALSE(MatchEntryName("res/drawable/*icon*.png", "res/drawable/sub/icon.jpg"));
    EXPECT_TRUE(MatchEntryName("res/drawable/icon.png", "res/drawable/icon.png"));
}

// An icon counts only when it is larger than 100 bytes and no larger than kMaxIconBytes. The order
// of search matters as well: once res/drawable/icon.png exists its size decides, so at exactly 100
// bytes the 300-byte medium-density icon is not used instead.
TEST(WareshelfApkReader, IconsAroundTheLimitAndUnderOtherNames)
{
    const std::string manifest = CompiledManifest(PackagePool(u"com.example.app", u"1.0"));
    struct Case
    {
        const char* what;
        std::vector<ApkEntry> icons;
        std::size_t iconBytes; // 0: no icon
    };
    const Case cases[] = {
        {"just over the limit", {{"res/drawable/icon.png", PngOfSize(101)}}, 101},
        {"at the limit: no icon, no second try",
            {{"res/drawable/icon.png", PngOfSize(100)}, {"res/drawable-mdpi/icon.png", PngOfSize(300)}}, 0},
        {"the medium-density icon", {{"res/drawable-mdpi/icon.png", PngOfSize(300)}}, 300},
        {"a logo under another name", {{"res/drawable/app_logo.png", PngOfSize(250)}}, 250},
        {"icons before logos",
            {{"res/drawable/a_logo.png", PngOfSize(250)}, {"res/drawable/b_icon.png", PngOfSize(260)}}, 260},
        {"no icon", {}, 0},
        {"an icon too large to be one", {{"res/drawable/icon.png", PngOfSize(kMaxIconBytes + 1)}}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<ApkEntry> entries{{"AndroidManifest.xml", manifest}};
        entries.insert(entries.end(), c.icons.begin(), c.icons.end());
        // The counter gives each case its own file name, so no case reads an archive left by the
        // one before.
        const fs::path apk = WriteApk(scratch("icon" + std::to_string(n++) + ".apk"), entries);
        CAppRecord record;
        ASSERT_EQ(ReadApkInfo(apk.u16string(), record), ApkReadResult::Read) << c.what;
        EXPECT_EQ(record.m_strPackage, u"com.example.app") << c.what;
        EXPECT_EQ(record.m_pIcon.size(), c.iconBytes) << c.what;
        // The size is stored beside the bytes, and both have to be zero when the icon was refused,
        // not only when none was there.
        EXPECT_EQ(record.m_nIconSize, static_cast<int>(c.iconBytes)) << c.what;
    }
}

// Each kind of failure has its own result: no file, no manifest entry, or a manifest whose strings
// cannot be read. An empty path counts as not found. For the text file only "not Read" is
// demanded, which leaves open the code for something that is no zip.
TEST(WareshelfApkReader, FilesThatAreNoPackageSayWhy)
{
    const fs::path text = scratch("notes.apk");
    fs::create_directories(text.parent_path());
    std::ofstream(text) << "not a zip at all";
    const fs::path noManifest = WriteApk(scratch("nomanifest.apk"), {{"classes.dex", "dex"}});
    // The entry has the right name but holds plain XML text, not the compiled form, so it is found
    // and then fails to parse.
    const fs::path plain = WriteApk(scratch("plain.apk"), {{"AndroidManifest.xml", "<manifest package=\"a.b\"/>"}});
    CAppRecord record;
    EXPECT_EQ(ReadApkInfo(u"", record), ApkReadResult::NotFound);
    EXPECT_EQ(ReadApkInfo((text.parent_path() / "missing.apk").u16string(), record), ApkReadResult::NotFound);
    EXPECT_NE(ReadApkInfo(text.u16string(), record), ApkReadResult::Read);
    EXPECT_EQ(ReadApkInfo(noManifest.u16string(), record), ApkReadResult::NoManifest);
    EXPECT_EQ(ReadApkInfo(plain.u16string(), record), ApkReadResult::BadManifest);
    std::string cut = CompiledManifest(PackagePool(u"com.a.b", u"1.0"));
    // The manifest is cut before it is packed, so the archive itself is whole and the failure
    // comes from the manifest parser.
    const fs::path damaged = WriteApk(scratch("damaged.apk"), {{"AndroidManifest.xml", cut.substr(0, 90)}});
    EXPECT_EQ(ReadApkInfo(damaged.u16string(), record), ApkReadResult::BadManifest);
}

// The archive's end records rewritten as zip64 ones that claim entries
// past those its directory holds.
void ClaimEntries(const fs::path& apk, std::uint64_t entries)
{
    std::ifstream in(apk, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The search runs from the back, since the end record is the last one in the archive.
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    // Zip numbers are stored low byte first, so the loop starts at the highest byte: 34 12 gives
    // 0x12, then 0x1234.
    const auto le = [&](std::size_t at, int size) {
        std::uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
        return value;
    };
    // Both values are taken before the old record is cut off, and go unchanged into the zip64
    // record. Only the entry count is false.
    const std::uint64_t directorySize = le(end + 12, 4);
    const std::uint64_t directoryOffset = le(end + 16, 4);
    bytes.resize(end);
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::uint64_t record = bytes.size();
    put(0x06064b50, 4);
    // The record's size leaves out its signature and this field itself: 2 + 2 + 4 + 4 + 8 + 8 + 8
    // + 8 = 44 bytes follow.
    put(44, 8);
    put(45, 2);
    put(45, 2);
    put(0, 4);
    put(0, 4);
    put(entries, 8);
    put(entries, 8);
    put(directorySize, 8);
    put(directoryOffset, 8);
    put(0x07064b50, 4);
    put(0, 4);
    // The locator points to where the zip64 record starts, which is why that offset was noted
    // before anything was appended.
    put(record, 8);
    put(1, 4);
    put(0x06054b50, 4);
    put(0, 4);
    // Fields with all bits set in the classic end record send a reader to the zip64 record for the
    // real values.
    put(0xFFFF, 2);
    put(0xFFFF, 2);
    put(0xFFFFFFFF, 4);
    put(0xFFFFFFFF, 4);
    put(0, 2);
    std::ofstream(apk, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(WareshelfApkReader, ADirectoryClaimingMoreEntriesThanItHoldsIsReadAtOnce)
{
    const std::string manifest = CompiledManifest(PackagePool(u"com.example.app", u"1.0"));
    struct Case
    {
        const char* what;
        std::vector<ApkEntry> icons;
        std::size_t iconBytes;
    };
    // The search for a named icon runs through the entries the end record
    // counts; the directory ends long before.
    const Case cases[] = {
        {"no icon", {}, 0},
        {"an icon under another name", {{"res/drawable/app_logo.png", PngOfSize(250)}}, 250},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<ApkEntry> entries{{"AndroidManifest.xml", manifest}};
        entries.insert(entries.end(), c.icons.begin(), c.icons.end());
        const fs::path apk = WriteApk(scratch("claims" + std::to_string(n++) + ".apk"), entries);
        // Over two billion entries are claimed where the directory holds one or two. A search that
        // trusted the count would keep going long after the directory's end.
        ClaimEntries(apk, 0x7FFFFFFF);
        const auto start = std::chrono::steady_clock::now();
        CAppRecord record;
        EXPECT_EQ(ReadApkInfo(apk.u16string(), record), ApkReadResult::Read) << c.what;
        EXPECT_EQ(record.m_strPackage, u"com.example.app") << c.what;
        EXPECT_EQ(record.m_pIcon.size(), c.iconBytes) << c.what;
        // The steady clock is not moved by changes to the system time. The bound is generous,
        // because it has to tell an early stop from a run through all claimed entries and not to
        // measure speed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
    }
}

class WareshelfImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        ASSERT_TRUE(m_db.Init((m_root / "appdb22").u16string().c_str()));
        ASSERT_TRUE(m_store.Open(m_root / "Appmgr"));
    }

    fs::path m_root;
    AppDB m_db;
    // The store keeps a pointer to the database, so it is declared after it: it is built later and
    // destroyed earlier.
    CAppRecordStore m_store{&m_db};
};

// Follows one package through a first import, a declined replacement and an accepted one, all
// against the same store. The steps depend on each other, since the question is only asked once
// version 2.1 is stored.
TEST_F(WareshelfImport, APackageIsCopiedIntoItsFolderThenStored)
{
    const fs::path source = WriteSimpleApk(m_root / "in" / "My#Game.apk", u"com.example.game", u"2.1");
    // No question is passed, which is enough while the package is not in the library yet.
    const ImportOutcome outcome = ImportApkFile(m_store, source, nullptr);
    ASSERT_EQ(outcome.result, ImportResult::Imported);
    EXPECT_FALSE(outcome.replaced);
    const fs::path target = m_root / "Appmgr" / "apk" / "com.example.game" / "My_Game.apk";
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(fs::file_size(target), fs::file_size(source));
    CAppRecord stored;
    // Records are loaded by package, so that field has to be filled in before the call.
    stored.m_strPackage = u"com.example.game";
    ASSERT_TRUE(m_store.LoadRecord(stored));
    EXPECT_EQ(stored.m_strLabel, u"My#Game") << "the label keeps the number sign";
    EXPECT_EQ(stored.m_strVersionName, u"2.1");
    EXPECT_EQ(stored.m_nIconSize, 200);
    EXPECT_TRUE(FindStoredFile(stored.m_strApkPath));
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(entry.path().filename(), "My_Game.apk") << "no temporary file left";

    // The same package again: asked, and a No keeps the stored one.
    const fs::path newer = WriteSimpleApk(m_root / "in" / "Game.apk", u"com.example.game", u"2.2");
    std::u16string askedAbout;
    const ImportOutcome declined
        = ImportApkFile(m_store, newer, [&](const CAppRecord& old, const CAppRecord& incoming) {
              // The stored record comes first and the incoming one second, which the text
              // "2.1->2.2" pins down.
              askedAbout = old.m_strVersionName + u"->" + incoming.m_strVersionName;
              return false;
          });
    EXPECT_EQ(declined.result, ImportResult::Declined);
    EXPECT_EQ(askedAbout, u"2.1->2.2");
    // The answer has to come before the copy, as a refused file must not appear in the package's
    // folder.
    EXPECT_FALSE(fs::exists(target.parent_path() / "Game.apk"));
    ASSERT_EQ(ImportApkFile(m_store, newer, [](const CAppRecord&, const CAppRecord&) { return true; }).result,
        ImportResult::Imported);
    ASSERT_TRUE(m_store.LoadRecord(stored));
    EXPECT_EQ(stored.m_strVersionName, u"2.2");
}

TEST_F(WareshelfImport, HostilePackagesAndFailedCopiesStoreNothing)
{
    struct Case
    {
        const char* what;
        std::u16string package;
    };
    // The package becomes a folder name, so names with separators, climbing parts or just one part
    // must be refused before any path is made from them.
    const Case cases[] = {{"a path", u"../../outside"}, {"one part", u"evil"}, {"a separator", u"com/x.y"}};
    for (const Case& c : cases) {
        const fs::path source = WriteSimpleApk(m_root / "in" / "Hostile.apk", c.package, u"1.0");
        EXPECT_EQ(ImportApkFile(m_store, source, nullptr).result, ImportResult::Unreadable) << c.what;
    }
    // From Appmgr/apk the name "../../outside" climbs two folders and would land here.
    EXPECT_FALSE(fs::exists(m_root / "outside"));
    std::vector<AppDB::AppItem> items;
    ASSERT_TRUE(m_db.GetAllAppItems(items, kGroupAll));
    EXPECT_TRUE(items.empty());

    // The package's folder cannot be made: a file stands in its place.
    const fs::path source = WriteSimpleApk(m_root / "in" / "Blocked.apk", u"com.blocked.app", u"1.0");
    // Opening the stream does not create folders, so this relies on Appmgr/apk being there
    // already.
    std::ofstream(m_root / "Appmgr" / "apk" / "com.blocked.app") << "in the way";
    EXPECT_EQ(ImportApkFile(m_store, source, nullptr).result, ImportResult::CopyFailed);
    ASSERT_TRUE(m_db.GetAllAppItems(items, kGroupAll));
    EXPECT_TRUE(items.empty()) << "a failed copy stores no record";
}

} // namespace
