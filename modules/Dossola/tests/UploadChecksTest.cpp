// The checks before names, sizes and files go to the phone and after data
// comes back, against capability records published here; the JAD text made
// from a small JAR's manifest.
#include "modules/Dossola/handset/UploadChecks.h"
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
namespace fs = std::filesystem;

namespace {

// Checks what UploadChecks accepts, refuses and tells the user. The helpers build capability
// records, and Phone::publish() makes them current, which has to happen before the check that
// reads them. Most tests walk a table: each row sets up the phone and the checks' state, scripts
// one answer for each message box it expects, and compares the result code with the boxes shown.
// The last tests build small archives in memory and read back the JAD text made from their
// manifests.
FMGR_FILETYPE_CAP typeCap(
    std::u16string_view ext, std::int32_t maxSize, std::int32_t narrow = -1, std::int32_t wide = -1)
{
    // The record starts zeroed and at most five characters of the extension are copied, so a
    // shorter name is followed by zeros.
    FMGR_FILETYPE_CAP record{};
    std::copy_n(ext.begin(), std::min<std::size_t>(ext.size(), 5), record.szExtName);
    // The limits are unsigned in the record; a -1 for "no limit" is stored as 0xFFFFFFFF.
    record.dwMaxULsize = std::uint32_t(maxSize);
    record.nFileNameCLen = std::uint32_t(narrow);
    record.nFileNameWLen = std::uint32_t(wide);
    return record;
}

struct Phone
{
    std::uint32_t flags = 0;
    // 100000 / 1024 is 97.7, which the messages round up to 98(KB).
    std::uint32_t maxFile = 100000;
    std::uint32_t narrowName = 64, wideName = 32, path = 255;
    // Left empty, the phone has no file manager record at all, which differs from a record with
    // its switches off.
    std::optional<FMGR_CAP_INFO> fmgr;
    std::vector<FMGR_FILETYPE_CAP> types;

    // Builds the whole record anew from the fields, so changes made to a Phone count only once
    // this is called.
    void publish() const
    {
        ME_CAPABILITY cap{};
        cap.dwFmgrFlags = flags;
        cap.nMaxFileSize = maxFile;
        cap.nMaxFileNameCLen = narrowName;
        cap.nMaxFileNameWLen = wideName;
        cap.nMaxPathLen = path;
        commonry::CapabilityTables tables;
        tables.fileManager = fmgr;
        tables.fileTypes = types;
        commonry::publishCapability(cap, tables);
    }
};

// The two switches turn the per-type limits on; without them the type table is published but its
// limits are not in force.
FMGR_CAP_INFO fmgrInfo(bool sizeLimits, bool nameLimits, std::uint32_t policy = 0, bool jad = false)
{
    FMGR_CAP_INFO info{};
    info.bTypeSizeLimits = sizeLimits;
    info.bTypeNameLimits = nameLimits;
    info.nSameNamePolicy = policy;
    info.bJarWithJad = jad;
    return info;
}

// A storage with free space and a folder below it.
struct Storage
{
    // The parents point at members of the same object (folder to storage to root), so a Storage
    // must stay where it was built and not be copied.
    CHandSetFolder root, storage, folder;
    Storage(std::uint64_t freeSpace)
    {
        storage.parent = &root;
        storage.obj.dwDiskFreeSpace = freeSpace;
        folder.parent = &storage;
        folder.obj.dwDiskFreeSpace = 1; // only the storage level counts
    }
};

// One scripted answer for each box a case expects; a case that expects silence gets none.
std::deque<int> answers(std::size_t boxes, int answer = IDOK)
{
    return std::deque<int>(boxes, answer);
}

// A text without a line break comes back whole, since find then gives npos and substr takes
// everything.
std::u16string firstLine(const std::u16string& text)
{
    return text.substr(0, text.find(u'\n'));
}

TEST(UploadChecks, SizeChecksAgainstTypeRecordsFreeSpaceAndTheWire)
{
    // Per-type size limits are on here; rows with an empty fmgr fall back to the phone's general
    // limit of 100000 bytes.
    const FMGR_CAP_INFO perType = fmgrInfo(true, false);
    const std::vector<FMGR_FILETYPE_CAP> table
        = {typeCap(u"MP3", 2048), typeCap(u"JAR", -1), typeCap(u"EXE", 0), typeCap(u"*", 4096), typeCap(u"NULL", 0)};
    const std::u16string sizeFree = u"File size is too large. Please read the available free space information on the "
                                    u"handset first.";
    const struct
    {
        const char* what;
        std::optional<FMGR_CAP_INFO> fmgr;
        // An extension without its own record uses the "*" record. A "NULL" record ends the table:
        // where it comes first, even the "*" after it is not reached and the result is -2.
        std::vector<FMGR_FILETYPE_CAP> types;
        // Free space counts only when the phone reports it. The first row has 0 bytes free but
        // unknown, and its file passes.
        bool freeKnown;
        std::uint64_t freeSpace;
        std::u16string name;
        std::uint64_t size;
        // 1 accepts, 0 refuses, -1 is an empty file and -2 an extension the table doesn't cover,
        // which is refused without a box.
        int result;
        // Set just for the row where a type's limit allows the file but the free space doesn't:
        // 2000 bytes are under 2048 but over 1500. The row with 0 bytes free under the general
        // limit leaves it false.
        bool insufficient;
        // File sizes and limits are rounded up and free space down: 2000 bytes read 2(KB), 1500
        // free read 1(KB). At the wire's limit both numbers read 4194304(KB), although the file is
        // one byte more than 32 bits can hold.
        std::u16string text; // the whole text, or its first line when it ends with "\n..."
    } cases[] = {
        {"general ok", {}, {}, false, 0, u"a.txt", 100, 1, false, u""},
        {"general too large", {}, {}, false, 0, u"a.txt", 200000, 0, false,
            u"File size is too large.\nMaximum file size to upload: 98(KB)\nFile size:  196(KB)"},
        {"empty file", {}, {}, false, 0, u"a.txt", 0, -1, false,
            u"Failed to update file to handset! \nFile size:  0(KB)"},
        {"0 bytes free, 1-byte file", {}, {}, true, 0, u"a.txt", 1, 0, false,
            sizeFree + u"\nHandset free space:  0(KB)\nMaximum file size to upload:  98(KB)\nFile size:  1(KB)"},
        {"above the wire's limit", {}, {}, false, 0, u"big.iso", 0x100000000ull, 0, false,
            u"File size is too large.\nMaximum file size to upload: 4194304(KB)\nFile size:  4194304(KB)"},
        {"type max -1 skips the general check", perType, table, false, 0, u"g.jar", 999999, 1, false, u""},
        {"type max 0 refuses", perType, table, false, 0, u"x.exe", 1, 0, false,
            u"Some files are not allowed to be updated to handset!"},
        {"type max, no free", perType, table, false, 0, u"s.mp3", 3000, 0, false,
            u"File size is too large.\nMaximum file size to upload: 2(KB)\nFile size:  3(KB)"},
        {"type max with free, short of space", perType, table, true, 1500, u"s.mp3", 2000, 0, true,
            sizeFree + u"\nHandset free space:  1(KB)\nMaximum file size to upload:  2(KB)\nFile size:  2(KB)"},
        {"star record", perType, table, false, 0, u"a.zzz", 4000, 1, false, u""},
        {"no record, no star", perType, {typeCap(u"MP3", 10)}, false, 0, u"a.zzz", 1, -2, false, u""},
        {"first record NULL", perType, {typeCap(u"NULL", 0), typeCap(u"*", 10)}, false, 0, u"a.mp3", 1, -2, false, u""},
    };
    for (const auto& c : cases) {
        Phone phone;
        phone.flags = c.freeKnown ? 0x10 : 0;
        phone.fmgr = c.fmgr;
        phone.types = c.types;
        phone.publish();
        Storage storage(c.freeSpace);
        CDossolaDoc doc;
        UploadChecks checks(&doc);
        checks.state.currentFolder = &storage.folder;
        FakeMessageBox boxes(answers(c.text.empty() ? 0 : 1));
        // Starts as the opposite of the expected value, so a check that forgot to set it would
        // fail the row.
        bool insufficient = !c.insufficient;
        EXPECT_EQ(checks.CheckUploadSize(c.name, c.size, &insufficient), c.result) << c.what;
        EXPECT_EQ(insufficient, c.insufficient) << c.what;
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.shown.empty()) << c.what;
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
            EXPECT_EQ(boxes.shown[0].text, c.text) << c.what;
        }
    }
}

TEST(UploadChecks, NameEditsOfFilesAndFolders)
{
    using Kind = NameEdit::Kind;
    const struct
    {
        const char* what;
        std::uint32_t wideLimit;
        // Fields left out keep their defaults. For a file, editedRowName is the row being renamed,
        // which may change its own case; for a folder, siblingNames takes the place of the rows.
        NameEdit edit;
        // The long folder path has names of 200, 4 and 50 characters, 254 in all against a limit
        // of 255, so the refusal depends on what is counted besides the names. Directly below the
        // root (parentHasFolder unset) even 300 characters pass.
        std::u16string name;
        // True means refused, the reverse of the size and length checks, where 1 accepts.
        bool refused;
        std::u16string text;
    } cases[] = {
        {"empty", 32, {}, u"", true, u"File name already exists, invalid path or invalid characters of the file name!"},
        {"wide names refused", 0, {}, u"\u4e2d.txt", true,
            u"Invalid characters. Double-byte characters are not supported."},
        {"unchanged name, quietly", 32, {.kind = Kind::FileRename, .oldName = u"a.txt"}, u"a.txt", true, u""},
        {"other row differing in case", 32, {.kind = Kind::FileRename, .oldName = u"a.txt", .editedRowName = u"a.txt"},
            u"B.TXT", true, u"File name already exists, invalid path or invalid characters of the file name!"},
        {"own row in other case", 32, {.kind = Kind::FileRename, .oldName = u"a.txt", .editedRowName = u"a.txt"},
            u"A.txt", false, u""},
        {"file name char", 32, {.kind = Kind::FileRename, .editedRowName = u"a.txt"}, u"a:b", true,
            u"Invalid characters!"},
        {"file name too long", 32, {.kind = Kind::FileRename}, std::u16string(65, u'n'), true,
            u"File name is too long.\nMaximum Length : 64"},
        {"folder name char", 32, {.kind = Kind::NewFolder}, u"new|folder", true, u"Invalid characters!"},
        {"folder dot-dot", 32, {.kind = Kind::FolderRename, .oldName = u"x"}, u"..", true, u"Invalid characters!"},
        {"folder sibling", 32, {.kind = Kind::NewFolder, .siblingNames = {u"Music"}}, u"music", true,
            u"Failed to create a new folder. The folder name already exists or is invalid!"},
        {"folder path too long", 32,
            {.kind = Kind::NewFolder, .ancestorNames = {std::u16string(200, u'p'), u"Card"}, .parentHasFolder = true},
            std::u16string(50, u'n'), true, u"Failed to create folder!. Maximum folder size exceeded!"},
        {"root child not measured", 32, {.kind = Kind::NewFolder}, std::u16string(300, u'n'), false, u""},
        {"folder ok", 32, {.kind = Kind::NewFolder, .siblingNames = {u"Music"}, .parentHasFolder = true}, u"Videos",
            false, u""},
    };
    for (const auto& c : cases) {
        Phone phone;
        // A limit of 0 for wide names means that the phone takes no double-byte characters.
        phone.wideName = c.wideLimit;
        phone.publish();
        UploadChecks checks(nullptr);
        // b.txt is the other row that "B.TXT" collides with, as names are compared without regard
        // to case.
        checks.state.rowNames = {u"a.txt", u"b.txt"};
        FakeMessageBox boxes(answers(c.text.empty() ? 0 : 1));
        EXPECT_EQ(checks.CheckHandsetName(c.edit, c.name), c.refused) << c.what;
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.shown.empty()) << c.what;
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
            EXPECT_EQ(firstLine(boxes.shown[0].text), firstLine(c.text)) << c.what;
            // The table may hold just the beginning of a text: the first line has to match in
            // full, and whatever follows the given part is left open.
            EXPECT_EQ(boxes.shown[0].text.substr(0, c.text.size()), c.text) << c.what;
        }
    }
}

TEST(UploadChecks, FolderNameLimitsAndTypeNameLimits)
{
    const struct
    {
        // -1 means no limit and a wide limit of 0 allows no wide name. A name without wide
        // characters is held against the narrow limit alone, so 500 letters pass beside a wide
        // limit of 10.
        std::int32_t narrow, wide;
        // The accented name has four characters, passes at 10 and fails at 9, so wide names are
        // not measured by counting characters.
        std::u16string name;
        int result;
    } folders[] = {
        {-1, -1, std::u16string(500, u'a'), 1},
        {-1, 10, std::u16string(500, u'a'), 1},
        {-1, 10, u"\u00e9\u4e2d\u4e2d\u4e2d", 1},
        {-1, 9, u"\u00e9\u4e2d\u4e2d\u4e2d", 0},
        {5, -1, u"abcdef", 0},
        {5, -1, u"abcde", 1},
        {5, 0, u"\u4e2d", 0},
        {5, -1, u"\u4e2d", 1},
    };
    for (const auto& c : folders) {
        CHandSetFolder folder;
        folder.obj.nMaxFolderNameCLen = std::uint32_t(c.narrow);
        folder.obj.nMaxFolderNameWLen = std::uint32_t(c.wide);
        UploadChecks checks(nullptr);
        FakeMessageBox boxes(answers(c.result ? 0 : 1));
        EXPECT_EQ(checks.CheckFolderNameLength(c.name, &folder), c.result) << c.narrow << " " << c.wide;
    }
    UploadChecks none(nullptr);
    // Without a folder there are no limits to compare with, and the answer is a refusal.
    EXPECT_EQ(none.CheckFolderNameLength(u"x", nullptr), 0);

    Phone phone;
    phone.fmgr = fmgrInfo(false, true);
    // The extension counts towards the length: abcd.mp3 fills the 8 exactly and abcde.mp3 is one
    // over. The "*" record serves .zzz and .zz with 12 narrow characters and no limit on wide
    // ones.
    phone.types = {typeCap(u"MP3", -1, 8, 4), typeCap(u"*", -1, 12, -1), typeCap(u"NULL", 0)};
    phone.publish();
    const struct
    {
        std::u16string name;
        int result;
    } names[] = {{u"abcd.mp3", 1}, {u"abcde.mp3", 0}, {u"\u4e2d.mp3", 0}, {u"\u4e2d.zzz", 1}, {u"abcdefghi.zzz", 0},
        {u"abcdefgh.zz", 1}};
    for (const auto& c : names) {
        UploadChecks checks(nullptr);
        FakeMessageBox boxes(answers(c.result ? 0 : 1));
        EXPECT_EQ(checks.CheckTypeNameLength(c.name), c.result) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(UploadChecks, SameNamePolicies)
{
    const struct
    {
        // 0 and 4 refuse, 1 and 2 ask with different questions, 3 accepts silently; so does a
        // phone without the record.
        std::optional<std::uint32_t> policy;
        int answer;
        int result;
        // The refusals name the file as the phone lists it, Song.MP3; the questions name the one
        // being sent, song.mp3.
        std::u16string text;
    } cases[] = {
        {0, IDOK, 0, u"File name already exists in handset! Please delete the file in handset first.\nSong.MP3"},
        {4, IDOK, 0, u"File name already exists in handset! Please delete the file in handset first.\nSong.MP3"},
        {1, IDOK, 1, u"File name already exists! Continue to update to handset?\nsong.mp3"},
        {1, IDCANCEL, 0, u"File name already exists! Continue to update to handset?\nsong.mp3"},
        {2, IDOK, 1, u"File name already exists! Do you want to overwrite this file?\nsong.mp3"},
        {2, IDCANCEL, 0, u"File name already exists! Do you want to overwrite this file?\nsong.mp3"},
        {3, IDOK, 1, u""},
        {{}, IDOK, 1, u""},
    };
    for (const auto& c : cases) {
        Phone phone;
        if (c.policy)
            phone.fmgr = fmgrInfo(false, false, *c.policy);
        phone.publish();
        CDossolaDoc doc;
        // Marks the clipboard as valid beforehand, so that the loss of this mark on a refusal can
        // be seen; an accepted name leaves it alone.
        doc.SetClipCopy();
        UploadChecks checks(&doc);
        checks.state.rowNames = {u"Song.MP3"};
        FakeMessageBox boxes(answers(c.text.empty() ? 0 : 1, c.answer));
        EXPECT_EQ(checks.CheckSameName(u"song.mp3"), c.result);
        EXPECT_EQ(doc.m_bClipValid, c.result ? 1 : 0);
        EXPECT_EQ(boxes.shown.empty() ? u"" : boxes.shown[0].text, c.text);
        // A name not on the phone passes under every policy, the refusing ones included, and there
        // is no answer left for a box.
        EXPECT_EQ(checks.CheckSameName(u"other.mp3"), 1);
    }
}

TEST(UploadChecks, UploadNamesAreExaminedLastFirst)
{
    Phone phone;
    // Policy 0 refuses a name that the phone already has.
    phone.fmgr = fmgrInfo(false, false, 0);
    phone.publish();
    const fs::path pc = ScratchFolder("pc");
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        std::ofstream(pc / name) << "data";
    std::ofstream(pc / "empty.txt").flush();
    UploadChecks checks(nullptr);
    // Both one.txt and three.txt are taken. The single box names three.txt, which shows that the
    // list is walked from its end and stops at the first refusal.
    checks.state.rowNames = {u"one.txt", u"three.txt"};
    int count = 0;
    {
        // The braces end this fake before the loop below sets up its own.
        FakeMessageBox boxes({IDOK});
        EXPECT_EQ(
            checks.CheckUploadNames(pc.u16string(), {u"one.txt", u"two.txt", u"three.txt"}, &count), kNameRefused);
        EXPECT_EQ(count, 3);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(u"three.txt"), std::u16string::npos);
    }
    const struct
    {
        // ../pc/two.txt leads to a file that exists, and is still reported as not found: an entry
        // has to be a plain name in the given folder.
        std::vector<std::u16string> names;
        int result;
        std::u16string text;
    } cases[] = {
        {{u"two.txt"}, kNamesOk, u""},
        {{u"two.txt", u"missing.txt"}, kStopUpload, u"File not found."},
        {{u"../pc/two.txt"}, kStopUpload, u"File not found."},
        {{u"empty.txt"}, kStopUpload, u"Failed to update file to handset! \nFile size:  0(KB)"},
    };
    for (const auto& c : cases) {
        FakeMessageBox boxes(answers(c.text.empty() ? 0 : 1));
        EXPECT_EQ(checks.CheckUploadNames(pc.u16string(), c.names, &count), c.result);
        EXPECT_EQ(boxes.shown.empty() ? u"" : boxes.shown[0].text, c.text);
    }
}

TEST(UploadChecks, DownloadedDataWarnsAndRefusesNamesThatLeaveTheFolder)
{
    // Just enough of a WAV header: "RIFF" at the start, "fmt " at byte 12 and the format tag in
    // bytes 20 and 21, low byte first, here 0x0101 and not the 1 of plain PCM.
    std::vector<unsigned char> wav(44, 0);
    std::copy_n("RIFF", 4, wav.begin());
    std::copy_n("fmt ", 4, wav.begin() + 12);
    wav[20] = 0x01;
    wav[21] = 0x01;
    const struct
    {
        std::u16string name;
        // Picks which content check runs: with 0x01 the WAV format is looked at, with 0x02 the AMR
        // signature; with 0 the same WAV draws no box.
        std::uint32_t checkFlag;
        std::vector<unsigned char> data;
        // A content warning still accepts the data with 1. Names with a slash or a colon give 0
        // even when no content check is asked for.
        int result;
        std::size_t boxes;
    } cases[] = {
        {u"ring.wav", 0x01, wav, 1, 1},
        {u"ring.wav", 0x00, wav, 1, 0},
        {u"v.amr", 0x02, {'#', '!', 'A', 'M', 'R', '\n'}, 1, 0},
        {u"v.amr", 0x02, wav, 1, 1},
        {u"../x", 0, wav, 0, 1},
        {u"a/b", 0, wav, 0, 1},
        {u"a:b", 0, wav, 0, 1},
    };
    for (const auto& c : cases) {
        ME_FMOBJ file = NewFmObj();
        file.strName = c.name;
        file.dwCheckFlag = c.checkFlag;
        file.pData = relay::HeapBytes::copyOf(c.data.data(), DWORD(c.data.size()));
        // The size is kept apart from the buffer, so both have to be set from the same data.
        file.nFileSize = std::uint32_t(c.data.size());
        UploadChecks checks(nullptr);
        FakeMessageBox boxes(answers(c.boxes));
        EXPECT_EQ(checks.CheckDownloadedData(file), c.result);
        EXPECT_EQ(boxes.shown.size(), c.boxes);
    }
}

TEST(UploadChecks, JadTextFromAJarManifest)
{
    const auto jarObject = [](const std::vector<ZipTestEntry>& entries) {
        const auto bytes = MakeZip(entries);
        ME_FMOBJ o = NewFmObj();
        o.pData = relay::HeapBytes::copyOf(bytes.data(), DWORD(bytes.size()));
        o.nFileSize = std::uint32_t(bytes.size());
        return o;
    };
    // Puts the text together from byte pairs, low byte first; the bound i + 1 keeps a single odd
    // byte at the end from being read as half a pair.
    const auto jadText = [](const ME_FMOBJ& o) {
        std::u16string text;
        for (std::uint32_t i = 0; i + 1 < o.pExtraData.size(); i += 2)
            text += char16_t(o.pExtraData.data()[i] | o.pExtraData.data()[i + 1] << 8);
        return text;
    };
    // Line ends are mixed on purpose. Manifest-Version, Created-By and MIDlet-Icon have to be
    // dropped, so the MIDlet- prefix alone doesn't carry a line over.
    const std::string manifest = "Manifest-Version: 1.0\r\nMIDlet-Name: Game\r\nCreated-By: x\nMIDlet-Vendor: V\n"
                                 "MIDlet-1: Game, /i.png, Main\nMIDlet-Version: 1.2\nMIDlet-Description: fun\n"
                                 "MIDlet-Icon: /i.png\n";
    ME_FMOBJ jar = jarObject({{.name = "META-INF/MANIFEST.MF", .data = manifest}, {.name = "Main.class", .data = "x"}});
    UploadChecks checks(nullptr);
    ASSERT_TRUE(checks.MakeJadFromJar(jar));
    // Kept lines stay in manifest order and end in a bare \n. The size line comes last, with no
    // space after its colon and no line end, and gives the size of the JAR, not of the text.
    const std::u16string expected = u"MIDlet-Name: Game\nMIDlet-Vendor: V\nMIDlet-1: Game, /i.png, Main\n"
                                    u"MIDlet-Version: 1.2\nMIDlet-Description: fun\nMIDlet-Jar-Size:"
        + TextArg(std::int64_t(jar.nFileSize)).text;
    EXPECT_EQ(jadText(jar), expected);
    // nExtraSize is in bytes, two for each UTF-16 unit.
    EXPECT_EQ(jar.nExtraSize, expected.size() * 2);

    // The manifest is found in lower case and outside META-INF too. One without usable lines
    // counts as success with no text, not even a size line, while an archive without a manifest
    // fails.
    ME_FMOBJ plain = jarObject({{.name = "manifest.mf", .data = "Manifest-Version: 1.0\n"}});
    EXPECT_TRUE(checks.MakeJadFromJar(plain));
    EXPECT_EQ(plain.nExtraSize, 0u);
    EXPECT_TRUE(plain.pExtraData.isNull());

    ME_FMOBJ none = jarObject({{.name = "Main.class", .data = "x"}});
    EXPECT_FALSE(checks.MakeJadFromJar(none));
    // Data that is not an archive ends in false as well, like the missing manifest.
    ME_FMOBJ junk = NewFmObj();
    const std::string bytes = "not a jar";
    junk.pData = relay::HeapBytes::copyOf(bytes.data(), DWORD(bytes.size()));
    EXPECT_FALSE(checks.MakeJadFromJar(junk));
}

TEST(UploadChecks, AManifestThatExpandsBeyondAnyJarIsReadOnlySoFar)
{
    // 64 MiB of text in a few dozen kilobytes; the names come after it.
    std::string manifest = "Manifest-Version: 1.0\n";
    // 64 << 20 is 67108864 equal letters, which pack down to almost nothing.
    manifest.append(std::size_t{64} << 20, 'A');
    manifest += "\nMIDlet-Name: Late\n";
    const auto bytes = MakeZip({{.name = "META-INF/MANIFEST.MF", .data = manifest}});
    // clear() keeps the buffer, so shrink_to_fit() is there to ask for the 64 MiB back before the
    // check runs.
    manifest.clear();
    manifest.shrink_to_fit();
    // Confirms the premise: under 1 MiB packed, so the size of the JAR gives no hint of what its
    // manifest expands to.
    ASSERT_LT(bytes.size(), std::size_t{1} << 20);
    ME_FMOBJ jar = NewFmObj();
    jar.pData = relay::HeapBytes::copyOf(bytes.data(), DWORD(bytes.size()));
    jar.nFileSize = std::uint32_t(bytes.size());
    UploadChecks checks(nullptr);
    // Meeting the bound is not an error: the part read so far is used and the call succeeds.
    ASSERT_TRUE(checks.MakeJadFromJar(jar));
    std::u16string text;
    for (std::uint32_t i = 0; i + 1 < jar.pExtraData.size(); i += 2)
        text += char16_t(jar.pExtraData.data()[i] | jar.pExtraData.data()[i + 1] << 8);
    // The name stands behind the long run of letters, so finding it would mean that the whole
    // manifest had been expanded.
    EXPECT_EQ(text.find(u"Late"), std::u16string::npos) << "read past the manifest's bound";
}

} // namespace
