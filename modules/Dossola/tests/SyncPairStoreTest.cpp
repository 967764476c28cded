// The folder-sync pair files: written byte for byte as UTF-16 profiles, read
// back, damaged files read as far as they can be, and the pair and record
// operations with their matching rules.
#include "modules/Dossola/sync/CSyncPairStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>

using namespace dossola;
namespace fs = std::filesystem;

namespace {

// The stream-buffer iterators copy raw bytes, white space included, where formatted reading would
// skip it. A file that cannot be opened gives an empty string rather than an error, so a
// comparison with expected bytes then fails on the content.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// UTF-16LE with its mark, as the profile writer lays a file out.
std::string utf16File(const std::u16string& text)
{
    // The mark is the unit U+FEFF with its low byte first, the same byte order as the units that
    // follow.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// The folder is made first because an output stream does not create directories. Binary mode keeps
// the "\r\n" in the text as it is. The stream is a temporary that closes at the end of its
// statement, so the file is complete before a test calls Load. An existing file of the same name
// is replaced.
void writePairFile(const std::string& name, const std::u16string& text)
{
    fs::create_directories(CSyncPairStore::DefaultFolder());
    std::ofstream(CSyncPairStore::DefaultFolder() / name, std::ios::binary) << utf16File(text);
}

// Two UpdateFile calls are enough to fill both record lists, because each call also derives a
// folder record from the two paths. The PC folder keeps its closing "/", the handset folder does
// not. The saved text is compared as bytes, so a changed key order, line end or extra key fails
// the test.
TEST(SyncPairStore, SaveWritesTheProfileByteForByteAndLoadReadsItBack)
{
    CSyncPairStore store;
    CSyncPair* pair = store.AddPair(u"/home/u/Music", u"Phone/Music");
    // -1 stands for "not synchronised yet". Save(false) leaves last_sync_time out for it, which is
    // why the expected text below has no such key.
    EXPECT_EQ(pair->m_nLastSyncTime, -1);
    pair->UpdateFile(u"/home/u/Music/a.mp3", u"/sdcard/Music/a.mp3", 100, 200);
    // The accented name checks that units outside ASCII survive the trip. The -1 is a record's PC
    // time: unlike an unset last sync time it is written out, as "tpc=-1".
    pair->UpdateFile(u"/home/u/Music/Live/\u00e9t\u00e9.mp3", u"/sdcard/Music/Live/\u00e9t\u00e9.mp3", -1, 7);
    ASSERT_TRUE(store.Save(false));

    // Copying unit by unit into char is right only for ASCII, which is all that the seconds, "_",
    // tick and ".ini" of a name need.
    const std::string name(pair->m_strFileName.begin(), pair->m_strFileName.end());
    EXPECT_TRUE(name.ends_with(".ini") && name.find('_') != std::string::npos) << name;
    // Sections come in a fixed order (settings, files, folders), numbered from 0, and the counts
    // in the settings match the number of sections that follow.
    const std::u16string expected = u"[SETTING]\r\n"
                                    u"pc_path=/home/u/Music\r\n"
                                    u"hs_path=Phone/Music\r\n"
                                    u"file_count=2\r\n"
                                    u"folder_count=2\r\n"
                                    u"[FILE_0]\r\n"
                                    u"pc_path=/home/u/Music/a.mp3\r\n"
                                    u"hs_path=/sdcard/Music/a.mp3\r\n"
                                    u"tpc=100\r\n"
                                    u"ths=200\r\n"
                                    u"[FILE_1]\r\n"
                                    u"pc_path=/home/u/Music/Live/\u00e9t\u00e9.mp3\r\n"
                                    u"hs_path=/sdcard/Music/Live/\u00e9t\u00e9.mp3\r\n"
                                    u"tpc=-1\r\n"
                                    u"ths=7\r\n"
                                    u"[FOLDER_0]\r\n"
                                    u"pc_folder=/home/u/Music/\r\n"
                                    u"hs_folder=/sdcard/Music\r\n"
                                    u"[FOLDER_1]\r\n"
                                    u"pc_folder=/home/u/Music/Live/\r\n"
                                    u"hs_folder=/sdcard/Music/Live\r\n";
    EXPECT_EQ(readBytes(CSyncPairStore::DefaultFolder() / name), utf16File(expected));

    // A second store is used so that the values checked come from the disk and not from the first
    // store's memory.
    CSyncPairStore loaded;
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.Pairs().size(), 1u);
    const CSyncPair& back = *loaded.Pairs()[0];
    EXPECT_EQ(back.m_strFileName, pair->m_strFileName);
    EXPECT_EQ(back.m_strHsPath, u"Phone/Music");
    EXPECT_EQ(back.m_nLastSyncTime, -1); // saved without stamp: no key
    ASSERT_EQ(back.m_files.size(), 2u);
    EXPECT_EQ(back.m_files[1]->pcPath, u"/home/u/Music/Live/\u00e9t\u00e9.mp3");
    EXPECT_EQ(std::tie(back.m_files[1]->pcTime, back.m_files[1]->hsTime), std::make_tuple(-1, 7));
    ASSERT_EQ(back.m_folders.size(), 2u);
    EXPECT_EQ(back.m_folders[1]->hsFolder, u"/sdcard/Music/Live");
}

// Four stores work on the same files in turn, each loading what the one before it saved. Pairs are
// looked up by their paths where it matters which one is meant, since the test does not rest on
// the order of the list.
TEST(SyncPairStore, StampWritesOneTimeIntoEveryPairAndUnstampedSaveKeepsEachPairsTime)
{
    CSyncPairStore store;
    store.AddPair(u"/pc/a", u"Phone/a");
    store.AddPair(u"/pc/b", u"Phone/b");
    // The clock is read on both sides of the save, so the test still passes when the second
    // changes while the files are written.
    const int before = int(std::time(nullptr));
    ASSERT_TRUE(store.Save(true));
    const int after = int(std::time(nullptr));

    CSyncPairStore loaded;
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.Pairs().size(), 2u);
    const int stamped = loaded.Pairs()[0]->m_nLastSyncTime;
    EXPECT_TRUE(stamped >= before && stamped <= after);
    // The two files have to hold the very same value, so one reading of the clock must serve the
    // whole save.
    EXPECT_EQ(loaded.Pairs()[1]->m_nLastSyncTime, stamped);

    // 12345 lies far from any present clock value, so finding it again shows that the unstamped
    // save wrote what the pair held.
    loaded.Pairs()[1]->m_nLastSyncTime = 12345;
    ASSERT_TRUE(loaded.Save(false));
    CSyncPairStore again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.FindPair(u"/pc/a", u"Phone/a")->m_nLastSyncTime, stamped);
    EXPECT_EQ(again.FindPair(u"/pc/b", u"Phone/b")->m_nLastSyncTime, 12345);

    // Stamping one pair leaves the other's time as it was.
    ASSERT_TRUE(again.Save(true, again.FindPair(u"/pc/b", u"Phone/b")));
    CSyncPairStore last;
    ASSERT_TRUE(last.Load());
    EXPECT_EQ(last.FindPair(u"/pc/a", u"Phone/a")->m_nLastSyncTime, stamped);
    // The pair held 12345 before this save. A value not below "before" can therefore only come
    // from the new stamp.
    EXPECT_GE(last.FindPair(u"/pc/b", u"Phone/b")->m_nLastSyncTime, before);
}

// A pair needs both of its paths, and a record needs both of its own; whatever lacks one is left
// out while the rest loads. A missing count reads as 0, so a [FILE_0] section without file_count
// gives no record. In "a record lacks a path", FILE_1 has no hs_path and FOLDER_0 no hs_folder,
// which leaves 2 of 3 files and 1 of 2 folders.
TEST(SyncPairStore, DamagedPairFilesLoadWhatTheyHold)
{
    const std::u16string head = u"[SETTING]\r\npc_path=/pc\r\nhs_path=Phone/x\r\n";
    const struct
    {
        const char* what;
        // A std::string because the contents hold zero bytes. The "not text" case passes its
        // length, 6, since its first byte is zero and a plain literal would end there.
        std::string bytes;
        int pairs;
        int files;
        int folders;
        int lastSync;
    } cases[] = {
        {"no pc_path", utf16File(u"[SETTING]\r\nhs_path=Phone/x\r\nfile_count=0\r\n"), 0, 0, 0, 0},
        {"blank hs_path", utf16File(u"[SETTING]\r\npc_path=/pc\r\nhs_path=  \r\n"), 0, 0, 0, 0},
        {"empty file", std::string(), 0, 0, 0, 0},
        {"only the mark", "\xFF\xFE", 0, 0, 0, 0},
        {"no counts", utf16File(head + u"[FILE_0]\r\npc_path=/pc/a\r\nhs_path=/s/a\r\n"), 1, 0, 0, -1},
        {"a record lacks a path",
            utf16File(head
                + u"file_count=3\r\nfolder_count=2\r\nlast_sync_time=99\r\n"
                  u"[FILE_0]\r\npc_path=/pc/a\r\nhs_path=/s/a\r\ntpc=1\r\nths=2\r\n"
                  u"[FILE_1]\r\npc_path=/pc/b\r\ntpc=3\r\n"
                  u"[FILE_2]\r\npc_path=/pc/c\r\nhs_path=/s/c\r\n"
                  u"[FOLDER_0]\r\npc_folder=/pc/\r\n"
                  u"[FOLDER_1]\r\npc_folder=/pc/\r\nhs_folder=/s\r\n"),
            1, 2, 1, 99},
        {"counts past the sections", utf16File(head + u"file_count=2000000000\r\nfolder_count=-5\r\n"), 1, 0, 0, -1},
        {"not text", std::string("\x00\x01\x02\xFF\xD8\xFF", 6), 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves 1_1.ini as the sole entry, so the number of pairs checked below belongs to this
        // case alone.
        fs::remove_all(CSyncPairStore::DefaultFolder());
        fs::create_directories(CSyncPairStore::DefaultFolder());
        std::ofstream(CSyncPairStore::DefaultFolder() / "1_1.ini", std::ios::binary) << c.bytes;
        CSyncPairStore store;
        // Load reports whether the folder could be listed, not whether its files were usable: it
        // returns true here even when no pair comes out.
        ASSERT_TRUE(store.Load());
        ASSERT_EQ(int(store.Pairs().size()), c.pairs);
        // There is no pair to index, and the remaining columns of such a case are not checked.
        if (c.pairs == 0)
            continue;
        const CSyncPair& pair = *store.Pairs()[0];
        EXPECT_EQ(int(pair.m_files.size()), c.files);
        EXPECT_EQ(int(pair.m_folders.size()), c.folders);
        EXPECT_EQ(pair.m_nLastSyncTime, c.lastSync);
    }
}

// What is not a pair file in the store folder (a link leading nowhere, a
// link to a pair file, a folder) is passed over: the pairs beside it load.
TEST(SyncPairStore, StrayEntriesInTheStoreFolderDoNotHideThePairs)
{
    // The test checks an exact number of pairs, so it has to start from an empty folder.
    fs::remove_all(CSyncPairStore::DefaultFolder());
    writePairFile("1_1.ini", u"[SETTING]\r\npc_path=/pc/a\r\nhs_path=Phone/a\r\n");
    const fs::path folder = CSyncPairStore::DefaultFolder();
    // The first argument is the target, the second the link. The prefixes 0_, 2_ and 3_ put stray
    // entries on both sides of 1_1.ini in name order, so one that stopped the listing early would
    // show.
    fs::create_symlink(folder / "gone.ini", folder / "0_dangling.ini");
    // If this link were read as a file, the same pair would be listed twice and the count below
    // would be 2.
    fs::create_symlink(folder / "1_1.ini", folder / "2_link.ini");
    fs::create_directory(folder / "3_folder.ini");
    CSyncPairStore store;
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.Pairs().size(), 1u);
    EXPECT_EQ(store.Pairs()[0]->m_strFileName, u"1_1.ini");
    fs::remove_all(folder);
}

// FILE_1 has no hs_path and is dropped on loading. Saving numbers the records anew: the old FILE_2
// becomes FILE_1, file_count falls from 3 to 2, and a folder_count of 0 is added though the input
// had none. Times missing in the input are written as -1.
TEST(SyncPairStore, ASkippedRecordIsRenumberedOnSaveAndMissingTimesReadAsUnknown)
{
    writePairFile("5_5.ini",
        u"[SETTING]\r\npc_path=/pc\r\nhs_path=Phone/x\r\nfile_count=3\r\n"
        u"[FILE_0]\r\npc_path=/pc/a\r\nhs_path=/s/a\r\n"
        u"[FILE_1]\r\npc_path=/pc/b\r\n"
        u"[FILE_2]\r\npc_path=/pc/c\r\nhs_path=/s/c\r\ntpc=4\r\n");
    CSyncPairStore store;
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.Pairs().size(), 1u);
    const CSyncPair& pair = *store.Pairs()[0];
    ASSERT_EQ(pair.m_files.size(), 2u);
    EXPECT_EQ(std::tie(pair.m_files[0]->pcTime, pair.m_files[0]->hsTime), std::make_tuple(-1, -1));
    EXPECT_EQ(pair.m_files[1]->pcTime, 4);
    ASSERT_TRUE(store.Save(false));
    EXPECT_EQ(readBytes(CSyncPairStore::DefaultFolder() / "5_5.ini"),
        utf16File(u"[SETTING]\r\npc_path=/pc\r\nhs_path=Phone/x\r\nfile_count=2\r\nfolder_count=0\r\n"
                  u"[FILE_0]\r\npc_path=/pc/a\r\nhs_path=/s/a\r\ntpc=-1\r\nths=-1\r\n"
                  u"[FILE_1]\r\npc_path=/pc/c\r\nhs_path=/s/c\r\ntpc=4\r\nths=-1\r\n"));
}

// 1_1.ini and 2_2.ini hold the same pair, so the order of the list decides which one is found.
// Both paths have to match, each without regard to case.
TEST(SyncPairStore, FindAndDeleteTakeTheFirstListedPairWithoutCase)
{
    const std::u16string text = u"[SETTING]\r\npc_path=/PC/Music\r\nhs_path=Phone/Music\r\n";
    writePairFile("1_1.ini", text);
    writePairFile("2_2.ini", text);
    writePairFile("3_3.ini", u"[SETTING]\r\npc_path=/pc/other\r\nhs_path=Phone/Music\r\n");
    // This folder has the extension of a pair file; the count of 3 below shows that it is not
    // taken for one.
    fs::create_directories(CSyncPairStore::DefaultFolder() / "sub.ini");

    CSyncPairStore store;
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.Pairs().size(), 3u);
    CSyncPair* found = store.FindPair(u"/pc/music", u"PHONE/music");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strFileName, u"1_1.ini");
    EXPECT_EQ(store.FindPair(u"/pc/music", u"Phone/Video"), nullptr);

    // A delete takes one pair and its file. The twin in 2_2.ini stays, and the lookup after it
    // finds that one.
    EXPECT_TRUE(store.DeletePair(u"/pc/MUSIC", u"phone/music"));
    EXPECT_FALSE(fs::exists(CSyncPairStore::DefaultFolder() / "1_1.ini"));
    EXPECT_TRUE(fs::exists(CSyncPairStore::DefaultFolder() / "2_2.ini"));
    EXPECT_EQ(store.FindPair(u"/pc/music", u"Phone/Music")->m_strFileName, u"2_2.ini");
    EXPECT_FALSE(store.DeletePair(u"/pc/none", u"Phone/Music"));
    EXPECT_EQ(store.Pairs().size(), 2u);
}

TEST(SyncPairStore, AStoreThatCannotBeListedIsEmptyAndItsSaveLeavesOtherFilesAlone)
{
    // No folder yet: nothing to list.
    CSyncPairStore empty;
    // This holds only while the store folder does not exist, so nothing before it may create the
    // folder.
    EXPECT_FALSE(empty.Load());
    EXPECT_TRUE(empty.Pairs().empty());

    writePairFile("1_1.ini", u"[SETTING]\r\npc_path=/pc/kept\r\nhs_path=Phone/kept\r\n");
    const std::string kept = readBytes(CSyncPairStore::DefaultFolder() / "1_1.ini");
    // 1_1.ini was written after this store had loaded, so the store knows nothing of it. Its save
    // must write its own pair and must not clear the folder first.
    empty.AddPair(u"/pc/new", u"Phone/new");
    ASSERT_TRUE(empty.Save(true));
    EXPECT_EQ(readBytes(CSyncPairStore::DefaultFolder() / "1_1.ini"), kept);

    CSyncPairStore both;
    ASSERT_TRUE(both.Load());
    EXPECT_EQ(both.Pairs().size(), 2u);
}

// A pair's file is named by the time (seconds, then milliseconds of the
// steady clock): every name of the next moments is taken first, so the new
// pairs have to look for names that are free.
TEST(SyncPairStore, AddPairNamesNeverCollide)
{
    const fs::path folder = CSyncPairStore::DefaultFolder();
    fs::create_directories(folder);
    // Cut to 32 bits, the tick count wraps about every 49.7 days. That is why the code below works
    // with differences of ticks and does not compare two ticks directly.
    const auto ticks = [] {
        return std::uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    // Taken until the names run half a second ahead of the clock. A tick's
    // name can carry only the seconds around its own moment. Each round
    // takes at most two seconds of ticks, and after three rounds the test
    // goes on with what it took: a loaded machine that cannot get ahead of
    // the clock still checks those names, in bounded time.
    const std::time_t firstSecond = std::time(nullptr);
    const std::uint32_t firstTick = ticks();
    std::uint32_t takenUntil = firstTick;
    // The unsigned difference read as signed gives the lead over the clock even across a wrap: 5
    // minus 0xFFFFFFFB is 10.
    for (int round = 0; round < 3 && std::int32_t(takenUntil - ticks()) < 500; ++round) {
        // Aims one second ahead of the clock, at most 2000 ticks a round. With a lead of 200 it
        // takes 800 more; 1500 behind, it would need 2500 and takes 2000. The loop's condition
        // keeps the lead under 500, so the subtraction does not go below zero.
        const std::uint32_t upTo = std::min<std::uint32_t>(ticks() + 1000 - takenUntil, 2000) + takenUntil;
        // Ends on != because a < would stop at once when upTo has wrapped past zero.
        for (std::uint32_t tick = takenUntil; tick != upTo; ++tick) {
            // The wall clock and the tick counter do not change seconds together. A tick 1500 ms
            // after the first gives firstSecond + 1, while the wall clock may already show
            // firstSecond + 2, so the loop below takes the seconds from one before to two after.
            const std::time_t around = firstSecond + std::time_t((tick - firstTick) / 1000);
            for (std::time_t second = around - 1; second <= around + 2; ++second)
                std::ofstream(folder / (std::to_string(second) + "_" + std::to_string(tick) + ".ini")) << "taken";
        }
        takenUntil = upTo;
    }

    CSyncPairStore store;
    const CSyncPair* first = store.AddPair(u"/a", u"P/a");
    // "first" is still used after this call, so adding a pair must not move the ones already in
    // the store.
    const CSyncPair* second = store.AddPair(u"/b", u"P/b");
    EXPECT_NE(first->m_strFileName, second->m_strFileName);
    for (const CSyncPair* pair : {first, second}) {
        SCOPED_TRACE(std::string(pair->m_strFileName.begin(), pair->m_strFileName.end()));
        // The store is not saved here and AddPair must not write the file itself, so a file found
        // under the name can only be one of those taken above.
        EXPECT_FALSE(fs::exists(folder / pair->m_strFileName)) << "a name that was taken";
    }
}

TEST(SyncPairRecords, UpdateRemoveAndFolderRecords)
{
    CSyncPair pair;
    pair.UpdateFile(u"/pc/a.txt", u"/s/a.txt", 1, 2);
    pair.UpdateFile(u"/PC/A.TXT", u"/S/A.txt", 3, 4); // the same file: times replaced
    pair.UpdateFile(u"/pc/b.txt", u"/s/b.txt", 5, 6); // the same folders: no new folder record
    pair.UpdateFile(u"/pc/sub/c.txt", u"top.txt", 7, 8); // a handle without "/": empty handset folder
    ASSERT_EQ(pair.m_files.size(), 3u);
    EXPECT_EQ(std::tie(pair.m_files[0]->pcTime, pair.m_files[0]->hsTime), std::make_tuple(3, 4));
    ASSERT_EQ(pair.m_folders.size(), 2u);
    EXPECT_EQ(pair.m_folders[0]->pcFolder, u"/pc/");
    EXPECT_EQ(pair.m_folders[0]->hsFolder, u"/s");
    EXPECT_EQ(pair.m_folders[1]->pcFolder, u"/pc/sub/");
    EXPECT_EQ(pair.m_folders[1]->hsFolder, u"");

    // The rows run in order on one pair, each seeing what the rows before it left: b goes, then a,
    // then c. An empty path counts as not given; when both are given, both must match, so
    // "/pc/a.txt" with "/s/other" removes nothing.
    const struct
    {
        const char16_t* pc;
        const char16_t* hs;
        bool removed;
        // Null means that no record is left.
        const char16_t* left; // first remaining record's PC path
    } removals[] = {
        {u"", u"", false, u"/pc/a.txt"},
        {u"/pc/a.txt", u"/s/other", false, u"/pc/a.txt"},
        {u"", u"/S/B.TXT", true, u"/pc/a.txt"},
        {u"/pc/A.txt", u"", true, u"/pc/sub/c.txt"},
        {u"/pc/sub/c.txt", u"top.txt", true, nullptr},
    };
    for (const auto& r : removals) {
        SCOPED_TRACE(std::string(r.pc, r.pc + std::char_traits<char16_t>::length(r.pc)));
        EXPECT_EQ(pair.RemoveFile(r.pc, r.hs), r.removed);
        if (r.left)
            EXPECT_EQ(pair.m_files.front()->pcPath, r.left);
        else
            EXPECT_TRUE(pair.m_files.empty());
    }

    // A PC folder that differs still removes a record whose handset folder matches.
    EXPECT_TRUE(pair.RemoveFolder(u"/elsewhere/", u"/S"));
    ASSERT_EQ(pair.m_folders.size(), 1u);
    EXPECT_EQ(pair.m_folders[0]->pcFolder, u"/pc/sub/");
    // The record that is left has an empty handset folder, yet empty arguments must not match it:
    // an empty path is "not given" here too.
    EXPECT_FALSE(pair.RemoveFolder(u"", u""));
    EXPECT_TRUE(pair.RemoveFolder(u"/PC/SUB/", u""));
    EXPECT_TRUE(pair.m_folders.empty());
}

} // namespace
