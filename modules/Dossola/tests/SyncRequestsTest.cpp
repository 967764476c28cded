// Sync actions as requests, what a successful reply records in its pair (and
// that only that pair is stamped), and the run's counts and summary line.
#include "modules/Dossola/sync/SyncRequests.h"
#include "modules/Dossola/tests/ZipTestArchives.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace dossola;
using namespace dossola::test;
namespace fs = std::filesystem;

namespace {

// Builds the action that MakeSyncRequest turns into a request. The times and sizes 11, 22, 33 and
// 44 all differ, so a request that picks the wrong side's time or size shows up as a wrong number.
CSyncAction syncAction(int kind, std::u16string text0, std::u16string text1, std::u16string text3 = {})
{
    CSyncAction a;
    a.kind = kind;
    a.text0 = std::move(text0);
    a.text1 = std::move(text1);
    a.text3 = std::move(text3);
    a.pcTime = 11;
    a.hsTime = 22;
    a.pcSize = 33;
    a.hsSize = 44;
    return a;
}

TEST(SyncRequests, EachKindBecomesItsRequest)
{
    const struct
    {
        int kind;
        int cmd, session, oper;
        // 1 for the file kinds, 2 for the two folder removals, which otherwise expect the same
        // values as the file removals.
        std::uint32_t srcType;
        const char16_t* srcHandle;
        const char16_t* srcDataPath;
        const char16_t* destHandle;
        // Taken from the side the file comes from: uploads carry the PC's 11 and 33, downloads the
        // phone's 22 and 44. Removals move no file and carry 0xFFFFFFFF and 0.
        std::uint32_t tDate, size;
    } cases[] = {
        {SYNC_UPLOAD_NEW, kFmgrSet, 1, 2, 1, u"", u"/pc/a.mp3", u"/sd/M", 11, 33},
        {SYNC_UPLOAD_CHANGED, kFmgrSet, 1, 2, 1, u"", u"/pc/a.mp3", u"/sd/M", 11, 33},
        {SYNC_DOWNLOAD_NEW, kFmgrGet, 0, 4, 1, u"/sd/M", u"", u"/pc/a.mp3", 22, 44},
        {SYNC_DOWNLOAD_CHANGED, kFmgrGet, 0, 4, 1, u"/sd/M", u"", u"/pc/a.mp3", 22, 44},
        {SYNC_DELETE_HANDSET_FILE, kFmgrRemove, 1, 4, 1, u"/sd/M", u"", u"", 0xFFFFFFFFu, 0},
        {SYNC_DELETE_PC_FILE, kFmgrRemovePcFile, 1, 4, 1, u"/pc/a.mp3", u"", u"", 0xFFFFFFFFu, 0},
        {SYNC_DELETE_HANDSET_FOLDER, kFmgrRemove, 1, 4, 2, u"/sd/M", u"", u"", 0xFFFFFFFFu, 0},
        {SYNC_DELETE_PC_FOLDER, kFmgrRemovePcFile, 1, 4, 2, u"/pc/a.mp3", u"", u"", 0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto record
            = MakeSyncRequest(syncAction(c.kind, u"/pc/a.mp3", u"/sd/M", u"a.mp3"), u"/pc/", u"Phone\\M\\");
        // The checks below dereference the record, so a null one has to end the test here.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(std::tie(record->m_nCmd, record->m_nSessionType, record->m_nOperType),
            std::make_tuple(c.cmd, c.session, c.oper));
        EXPECT_EQ(record->m_nReplyMsg, WM_FMGR_REPLY);
        EXPECT_EQ(record->m_hReplyWnd, nullptr);
        EXPECT_EQ(record->m_src.objType, c.srcType);
        EXPECT_EQ(record->m_src.hHandle, c.srcHandle);
        EXPECT_EQ(record->m_src.sDataFilePath, c.srcDataPath);
        EXPECT_EQ(record->m_dest.hHandle, c.destHandle);
        EXPECT_EQ(record->m_src.tDate, c.tDate);
        EXPECT_EQ(record->m_src.nFileSize, c.size);
        // Both folders of the pair travel in the destination for every kind, removals included.
        // RecordSyncReply is handed nothing but the record, so these must arrive unchanged.
        EXPECT_EQ(record->m_dest.sGenre, u"/pc/");
        EXPECT_EQ(record->m_dest.sProvider, u"Phone\\M\\");
    }
    // An unknown kind yields null instead of a request, so a caller has to check before use.
    EXPECT_EQ(MakeSyncRequest(syncAction(99, u"", u""), u"", u""), nullptr);
}

TEST(SyncRequests, ASuccessfulReplyIsRecordedInItsPairAlone)
{
    const fs::path pc = ScratchFolder("sync-reply");
    std::ofstream(pc / "song.mp3") << "x";
    const std::u16string folder = pc.u16string() + u"/";
    {
        // This store lives only in this block. What the replies change is checked through a fresh
        // store loaded from what was saved.
        CSyncPairStore store;
        store.AddPair(folder, u"Phone\\Music\\");
        CSyncPair* other = store.AddPair(u"/other/", u"Phone\\Other\\");
        other->m_nLastSyncTime = 777;
        CSyncPair* ours = store.FindPair(folder, u"Phone\\Music\\");
        ours->UpdateFile(folder + u"gone.mp3", u"/sd/Music/gone.mp3", 1, 1);
        ours->UpdateFile(folder + u"Old/x.mp3", u"/sd/Music/Old/x.mp3", 1, 1);
        ASSERT_TRUE(store.Save(false));
    }
    // The phone folder is spelled in lower case while the pair was added as "Phone\Music\", so
    // these replies reach the pair only if letter case is ignored.
    auto reply = [&](int kind, std::u16string text0, std::u16string text1, std::u16string name) {
        auto record = MakeSyncRequest(syncAction(kind, text0, text1, name), folder, u"phone\\music\\");
        // An upload request leaves the source handle empty, so the reply's handle is filled in
        // here as phone folder plus name, such as "/sd/Music/missing.mp3". Other kinds keep
        // theirs. The test relies on both upload kinds being numbered no higher than
        // SYNC_UPLOAD_CHANGED.
        record->m_src.hHandle = kind <= SYNC_UPLOAD_CHANGED ? text1 + u"/" + name : record->m_src.hHandle;
        // Replaces the 22 from syncAction, so the 500 expected below can only come from the reply.
        record->m_src.tDate = 500;
        return record;
    };
    EXPECT_TRUE(RecordSyncReply(*reply(SYNC_DOWNLOAD_NEW, folder, u"/sd/Music/song.mp3", u"song.mp3")));
    EXPECT_TRUE(RecordSyncReply(*reply(SYNC_DELETE_HANDSET_FILE, u"", u"/sd/Music/gone.mp3", u"")));
    EXPECT_TRUE(RecordSyncReply(*reply(SYNC_DELETE_PC_FOLDER, folder + u"Old/", u"", u"")));
    // An upload whose PC file has gone meanwhile records nothing.
    EXPECT_FALSE(RecordSyncReply(*reply(SYNC_UPLOAD_NEW, folder + u"missing.mp3", u"/sd/Music", u"missing.mp3")));
    // A reply of a one-way task finds no pair.
    auto oneWay = MakeSyncRequest(syncAction(SYNC_DOWNLOAD_NEW, folder, u"/sd/x", u"x"), u"/nowhere/", u"P\\");
    EXPECT_FALSE(RecordSyncReply(*oneWay));

    CSyncPairStore store;
    ASSERT_TRUE(store.Load());
    const CSyncPair* ours = store.FindPair(folder, u"Phone\\Music\\");
    ASSERT_NE(ours, nullptr);
    // Two records at the start, less gone.mp3, plus song.mp3. Removing the PC folder Old leaves
    // the file record of Old/x.mp3 in place.
    ASSERT_EQ(ours->m_files.size(), 2u);
    EXPECT_EQ(ours->m_files[0]->pcPath, folder + u"Old/x.mp3");
    EXPECT_EQ(ours->m_files[1]->pcPath, folder + u"song.mp3");
    EXPECT_EQ(ours->m_files[1]->hsTime, 500);
    EXPECT_GT(ours->m_files[1]->pcTime, 0);
    EXPECT_NE(ours->m_nLastSyncTime, -1);
    // The Old folder record went with the PC folder's removal.
    for (const auto& record : ours->m_folders)
        EXPECT_NE(record->pcFolder, folder + u"Old/");
    // Still the value saved before the replies, so stamping one pair leaves its neighbour's time
    // alone.
    EXPECT_EQ(store.FindPair(u"/other/", u"Phone\\Other\\")->m_nLastSyncTime, 777);
}

TEST(SyncRequests, CountsComeFromTheRequestsThatSucceeded)
{
    // With all five successful, the new ones at 0 and 3 give Added 2 and the changed ones at 1 and
    // 4 give Modified 2. The deletion at 2 counts as neither.
    const std::vector<CSyncAction> actions = {syncAction(SYNC_UPLOAD_NEW, u"", u""),
        syncAction(SYNC_DOWNLOAD_CHANGED, u"", u""), syncAction(SYNC_DELETE_PC_FILE, u"", u""),
        syncAction(SYNC_DOWNLOAD_NEW, u"", u""), syncAction(SYNC_UPLOAD_CHANGED, u"", u"")};
    const struct
    {
        // Matched to the actions by position, and may be shorter than the list: actions without an
        // entry are not counted.
        std::vector<bool> succeeded;
        SyncCounts counts;
    } cases[] = {
        {{true, true, true, true, true}, {2, 2}},
        {{false, true, true, true, false}, {1, 1}}, // failures in between do not shift the kinds
        {{false, false, false, false, false}, {0, 0}}, {{true}, {1, 0}}, // a run that stopped after the first request
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountSyncResults(actions, c.succeeded), c.counts);
    }
    // Milliseconds are rounded to the nearest second, halves upwards: 2499 gives 2 and 2500 gives
    // 3.
    EXPECT_EQ(SyncSummaryText(false, {3, 1}, 2499), u"Folder synchronized - Added: 3, Modified: 1, Time: 2 sec.");
    EXPECT_EQ(
        SyncSummaryText(true, {0, 0}, 2500), u"User aborted synchronization - Added: 0, Modified: 0, Time: 3 sec.");
}

} // namespace
