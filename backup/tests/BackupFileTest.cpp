/*
 * Exercises the backup file object end to end on real files under a per-test root. A typical test
 * fills in the information record, hands over sections as a spool, bookmarks or file entries, and
 * calls Write; fresh objects then run Verify and Parse on the result, so nothing left over from
 * writing can help the reading. Other tests damage the bytes, interrupt the write or check the
 * helpers for spools, pictures, names and target folders.
 */
#include "backup/file/CBackupFile.h"

#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Bytes.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace safekeep;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as no bytes, so comparing two results proves something only
// when one is known to have content.
Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns. Write errors are not reported.
void writeAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Counts entries of every kind, subfolders included, but does not descend into them.
std::size_t filesIn(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

// Gives each test its own root. The backups folder below it is not created here: the first Write
// has to make it, which keeps that path under test.
class SafekeepFile : public ::testing::Test
{
protected:
    fs::path folder() const { return m_root.path() / "backups"; }

    // A backup of the named contacts (and a file when given); its path.
    fs::path writeBackup(std::initializer_list<const char16_t*> names, const char* name = "one.mbk")
    {
        // The spool is declared before the backup object and lives until the return, so its file
        // still exists while Write runs. The checks are EXPECT because gtest's ASSERT needs a
        // function returning void.
        CSpoolFile spool(m_root.path());
        EXPECT_TRUE(spool.Create());
        for (const char16_t* n : names) {
            CPersonalInfo contact;
            contact.SetName(n);
            Bytes record;
            putContact(record, contact);
            EXPECT_TRUE(spool.Append(record));
        }
        spool.Close();
        CBackupFile file;
        file.Info().mask = kModuleContacts;
        file.Info().note = u"note";
        file.SetSpool(kTagContacts, spool);
        const fs::path path = folder() / name;
        std::string why;
        EXPECT_TRUE(file.Write(path, &why)) << why;
        return path;
    }

    verdigo::test::TestRoot m_root;
};

} // namespace

TEST_F(SafekeepFile, OneContactVerifiesAndParses)
{
    const fs::path path = writeBackup({u"Ann"});
    const Bytes bytes = readAll(path);
    CPersonalInfo ann;
    ann.SetName(u"Ann");
    Bytes record;
    putContact(record, ann);
    // The terms are the 12-byte header, the information record (3-byte head, two 7-byte numbers,
    // and the note as 3 bytes of head plus 4 of text), and the section's 5-byte head. That is 41
    // bytes before the contact.
    EXPECT_EQ(bytes.size(), 12 + (3 + 7 + 7 + 7) + 5 + record.size());
    // The file size field follows the two 16-bit fields, hence offset 4. It is 64 bits wide; its
    // low half is enough for a file this small.
    EXPECT_EQ(compat::getLe32(bytes, 4), bytes.size());

    CBackupFile check;
    ASSERT_TRUE(check.Verify(path));
    EXPECT_EQ(check.Info().mask, kModuleContacts);
    EXPECT_EQ(check.Info().note, u"note");
    EXPECT_EQ(check.Header().fileSize, bytes.size());

    CBackupFile load;
    ASSERT_EQ(load.Parse(path), ParseResult::Complete);
    ASSERT_EQ(load.Parsed().contacts.size(), 1u);
    EXPECT_EQ(std::u16string(load.Parsed().contacts[0].GetName()), u"Ann");
}

TEST_F(SafekeepFile, ShortLengthenedAndPatchedFiles)
{
    const fs::path path = writeBackup({u"Ann", u"Bob", u"Cy"});
    const Bytes good = readAll(path);
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool verifies;
        ParseResult parse;
        std::size_t contacts;
    };
    Bytes lengthened = good;
    lengthened.push_back(0);
    // Contacts are the last section, so the missing 4 bytes come off the third record and two
    // whole ones remain.
    Bytes shortOne(good.begin(), good.end() - 4);
    Bytes patched = good;
    // The second contact's length patched past its section.
    const std::size_t first = 12 + 24 + 5;
    // The first record starts at 41. Adding its own length, read just past its tag, reaches the
    // second record, and 1 more skips that record's tag to its length field.
    compat::putLe32(patched, first + compat::getLe32(good, first + 1) + 1, 0x7FFFFFFF);
    Bytes headerOnly(good.begin(), good.begin() + 6);
    // The table pins how the two checks differ. Verify rejects a size that disagrees with the
    // header but accepts the patched record length; Parse ignores the appended byte, and after
    // damage keeps the contacts before it.
    const Case cases[] = {
        {"good", good, true, ParseResult::Complete, 3},
        {"one byte appended", lengthened, false, ParseResult::Complete, 3},
        {"cut short", shortOne, false, ParseResult::Damaged, 2},
        {"a record length patched", patched, true, ParseResult::Damaged, 1},
        {"half a header", headerOnly, false, ParseResult::Refused, 0},
        {"empty", {}, false, ParseResult::Refused, 0},
    };
    for (const Case& c : cases) {
        const fs::path damaged = m_root.path() / "damaged.mbk";
        writeAll(damaged, c.bytes);
        CBackupFile check;
        EXPECT_EQ(check.Verify(damaged), c.verifies) << c.what;
        CBackupFile load;
        EXPECT_EQ(load.Parse(damaged), c.parse) << c.what;
        EXPECT_EQ(load.Parsed().contacts.size(), c.contacts) << c.what;
    }
}

TEST_F(SafekeepFile, ProbesNeverCreateAndReadOnlyBackupsLoad)
{
    const fs::path missing = folder() / "missing.mbk";
    CBackupFile probe;
    EXPECT_FALSE(probe.Verify(missing));
    EXPECT_EQ(probe.Parse(missing), ParseResult::Refused);
    EXPECT_FALSE(fs::exists(missing));

    const fs::path path = writeBackup({u"Ann"});
    // Loading must not ask for write access. Under an account that ignores permission bits, such
    // as root, this part proves less.
    fs::permissions(path, fs::perms::owner_read);
    CBackupFile check;
    EXPECT_TRUE(check.Verify(path));
    CBackupFile load;
    EXPECT_EQ(load.Parse(path), ParseResult::Complete);
}

TEST_F(SafekeepFile, AbandonedOrFailedWritesLeaveTheOldBackup)
{
    const fs::path path = writeBackup({u"Old"});
    const Bytes old = readAll(path);

    CBackupFile abandoned;
    abandoned.Info().mask = kModuleBookmarks;
    abandoned.SetBookmarks({BookmarkRecord{1, "a", "b", {}}});
    abandoned.SetAbandoned(true);
    EXPECT_FALSE(abandoned.Write(path));
    EXPECT_EQ(readAll(path), old);

    // A disk that fills up in the middle of the write.
    Bytes big(256 * 1024, 0x5A);
    // Made before the limit below takes hold, and outside the backups folder so that it does not
    // disturb the file count at the end.
    const fs::path local = m_root.path() / "big.bin";
    writeAll(local, big);
    CBackupFile full;
    full.Info().mask = kModuleFiles;
    full.AddFileEntry(FileEntry{1, u"/sdcard/big.bin", u"big.bin", u"big.bin", 7}, local);
    {
        // 64 KiB is less than the 256 KiB content, so the write fails partway through, not at
        // opening. The inner block confines the limit to this one Write.
        verdigo::test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        std::string why;
        EXPECT_FALSE(full.Write(path, &why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(filesIn(folder()), 1u) << "no temporary file is left behind";
    EXPECT_EQ(std::u16string(kWriteFailedText), u"Failed to write to the file.");
}

TEST_F(SafekeepFile, FilesSectionCarriesFolderAndFileContents)
{
    const fs::path local = m_root.path() / "a.txt";
    writeAll(local, Bytes{'h', 'e', 'y'});
    const fs::path emptyLocal = m_root.path() / "e.txt";
    writeAll(emptyLocal, {});
    CBackupFile file;
    file.Info().mask = kModuleFiles;
    // Four entries go in: a folder, a file of three bytes, an empty file and a path that leaves
    // the root.
    file.AddFileEntry(FileEntry{2, u"/sdcard/A", u"A", u"A", 0x17});
    file.AddFileEntry(FileEntry{1, u"/sdcard/A/a.txt", u"a.txt", u"a.txt", 7}, local);
    file.AddFileEntry(FileEntry{1, u"/sdcard/A/e.txt", u"e.txt", u"e.txt", 7}, emptyLocal);
    file.AddFileEntry(FileEntry{1, u"/sdcard/../etc/x", u"x", u"x", 7}, local);
    const fs::path path = folder() / "files.mbk";
    ASSERT_TRUE(file.Write(path));
    EXPECT_EQ(fs::file_size(path), file.PlannedSize());

    CBackupFile load;
    ASSERT_EQ(load.Parse(path, {u"/sdcard"}), ParseResult::Complete);
    const auto& files = load.Parsed().files;
    ASSERT_EQ(files.size(), 3u) << "the path that climbs out is dropped";
    EXPECT_FALSE(files[0].hasContent);
    // The content is a span into the bytes load holds, so load must outlive it. It is copied
    // because spans have no equality operator.
    EXPECT_EQ(Bytes(files[1].content.begin(), files[1].content.end()), (Bytes{'h', 'e', 'y'}));
    // An empty file still has content, of zero length; this flag is what tells it from a folder.
    EXPECT_TRUE(files[2].hasContent);
    EXPECT_TRUE(files[2].content.empty());
}

TEST_F(SafekeepFile, SpoolFilesAreUniqueAndGoAway)
{
    fs::path first, second;
    {
        // Both spools are alive together, so equal names would collide. The paths are copied out
        // because the block's end destroys the spools, and their files must go with them.
        CSpoolFile a(m_root.path());
        CSpoolFile b(m_root.path());
        ASSERT_TRUE(a.Create());
        ASSERT_TRUE(b.Create());
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_EQ(first.filename().string().substr(0, 3), "MBK");
        EXPECT_EQ(first.extension(), ".tmp");
        EXPECT_TRUE(fs::exists(first));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));

    CSpoolFile nowhere(m_root.path() / "no" / "such");
    EXPECT_FALSE(nowhere.Create());
}

TEST_F(SafekeepFile, OneMissingFolderLevelIsMade)
{
    EXPECT_TRUE(fs::exists(writeBackup({u"A"}, "one.mbk")));
    CBackupFile deep;
    deep.SetBookmarks({});
    // Two levels are missing here, against one in the first write. The refusal must also leave no
    // half-made "x" behind.
    EXPECT_FALSE(deep.Write(m_root.path() / "x" / "y" / "b.mbk"));
    EXPECT_FALSE(fs::exists(m_root.path() / "x"));

    struct Case
    {
        const char* in;
        const char* out;
    };
    // The extension is recognised in either case and kept as typed; only the last one counts, so
    // "a.mbk.txt" gains another.
    for (const Case& c :
        {Case{"a", "a.mbk"}, Case{"a.MBK", "a.MBK"}, Case{"a.mbk.txt", "a.mbk.txt.mbk"}, Case{"/x/b.mbk", "/x/b.mbk"}})
        EXPECT_EQ(withBackupExtension(c.in), fs::path(c.out)) << c.in;
}

TEST_F(SafekeepFile, RestoredPicturesGoToTheirOwnFiles)
{
    const fs::path picture = m_root.path() / "face.png";
    // 70000 bytes is more than a 16-bit length can express (65535), so a picture cut or wrapped to
    // that size would fail the final comparison.
    writeAll(picture, Bytes(70000, 0x33));
    CPersonalInfo contact;
    contact.SetName(u"Pic");
    contact.Add(0xFE50, picture.u16string().c_str(), u"", 0, 0);
    CSpoolFile spool(m_root.path());
    ASSERT_TRUE(spool.Create());
    Bytes record;
    // Reads the picture from the path in the contact, so the file must exist by now.
    putContact(record, contact);
    ASSERT_TRUE(spool.Append(record));
    spool.Close();
    CBackupFile file;
    file.Info().mask = kModuleContacts;
    file.SetSpool(kTagContacts, spool);
    const fs::path path = folder() / "pic.mbk";
    ASSERT_TRUE(file.Write(path));

    const fs::path pictures = m_root.path() / "pictures";
    fs::create_directory(pictures);
    CBackupFile load;
    ASSERT_EQ(
        load.Parse(path, {}, [&](ByteSpan bytes, const std::u16string&) { return writePictureFile(bytes, pictures); }),
        ParseResult::Complete);
    // After the parse the field's value is the path the picture hook returned, no longer the
    // stored file name.
    const fs::path written(std::u16string(load.Parsed().contacts.at(0).GetContactInfo(0).GetInfoString()));
    EXPECT_EQ(written.parent_path(), pictures);
    EXPECT_EQ(written.filename().string().substr(0, 3), "PBK");
    EXPECT_EQ(readAll(written), Bytes(70000, 0x33));
}

TEST_F(SafekeepFile, OpticalAndMissingTargetsAreRefused)
{
    // The Safekeep folder itself is never created: a target that does not exist yet is judged by
    // the mount its path lies on.
    const fs::path target = m_root.path() / "disc" / "Safekeep";
    fs::create_directories(m_root.path() / "disc");
    const std::vector<compat::MountEntry> mounts{
        {"/dev/root", "/", "ext4"}, {"/dev/sr0", (m_root.path() / "disc").string(), "iso9660"}};
    EXPECT_EQ(backupTargetState(target, mounts), TargetState::Optical);
    EXPECT_EQ(backupTargetState(m_root.path(), mounts), TargetState::Usable);
    EXPECT_EQ(backupTargetState(m_root.path() / "discs", mounts), TargetState::Usable)
        << "a name that only starts alike";
    EXPECT_EQ(backupTargetState(m_root.path()), TargetState::Usable);
}

// Three sparse phone files of 1.5 GiB make a files section above 4 GiB:
// every 64-bit length holds and each content comes back where it belongs.
TEST_F(SafekeepFile, AFilesSectionAbove4GiBFromSparseFiles)
{
    constexpr std::uint64_t kEach = 3ull << 29; // 1.5 GiB
    constexpr int kCount = 3;
    std::error_code error;
    // The folder has to exist before its free space can be asked for.
    fs::create_directories(folder());
    const fs::space_info room = fs::space(folder(), error);
    ASSERT_FALSE(error) << error.message();
    // The backup itself is written out in full; keep a margin for others.
    const std::uint64_t needed = kEach * kCount + (1ull << 30);
    // Three times 1.5 GiB plus the 1 GiB margin is 5.5 GiB; the shift by 20 prints it as 5632 MiB.
    if (room.available < needed)
        GTEST_SKIP() << "needs " << (needed >> 20) << " MiB free beside the test root, has " << (room.available >> 20)
                     << " MiB";

    CBackupFile file;
    file.Info().mask = kModuleFiles;
    file.AddFileEntry(FileEntry{2, u"/sdcard/Big", u"Big", u"Big", 0x17});
    for (int i = 0; i < kCount; ++i) {
        const fs::path local = m_root.path() / ("big" + std::to_string(i));
        {
            std::ofstream out(local, std::ios::binary);
            out << "first" << i;
        }
        // Growing the file leaves a hole after the 6 bytes of "first0", on file systems that
        // support holes. The 6 bytes of "last0!" appended next bring it to exactly kEach.
        fs::resize_file(local, kEach - 6);
        std::ofstream(local, std::ios::binary | std::ios::app) << "last" << i << '!';
        ASSERT_EQ(fs::file_size(local), kEach);
        // One character per index, so the name, like the 6-byte marks, works only for counts up to
        // 10.
        const std::u16string name = u"f" + std::u16string(1, char16_t(u'0' + i));
        file.AddFileEntry(FileEntry{1, u"/sdcard/Big/" + name, name, name, 7}, local);
    }
    const fs::path path = folder() / "big.mbk";
    std::string why;
    ASSERT_TRUE(file.Write(path, &why)) << why;
    // Frees the sources before reading back, which also shows that the contents come from the
    // backup alone.
    for (int i = 0; i < kCount; ++i)
        fs::remove(m_root.path() / ("big" + std::to_string(i)));
    EXPECT_GT(fs::file_size(path), 4ull << 30);
    EXPECT_EQ(fs::file_size(path), file.PlannedSize());

    CBackupFile load;
    EXPECT_TRUE(load.Verify(path));
    ASSERT_EQ(load.Parse(path, {u"/sdcard"}), ParseResult::Complete);
    const auto& files = load.Parsed().files;
    ASSERT_EQ(files.size(), 1u + kCount);
    EXPECT_FALSE(files[0].hasContent);
    for (int i = 0; i < kCount; ++i) {
        const ByteSpan content = files[std::size_t(i) + 1].content;
        ASSERT_EQ(content.size(), kEach);
        const std::string head(reinterpret_cast<const char*>(content.data()), 6);
        // Marks at both ends, numbered per file, would expose a content that starts at a wrong
        // offset, such as one whose length lost its upper 32 bits.
        const std::string tail(reinterpret_cast<const char*>(content.data() + kEach - 6), 6);
        EXPECT_EQ(head, "first" + std::to_string(i));
        EXPECT_EQ(tail, "last" + std::to_string(i) + "!");
    }
    // The content spans point into what load holds, so this comes after their last use.
    load.Close();
    fs::remove(path);
}
