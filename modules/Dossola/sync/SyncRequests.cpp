/*
 * Turns a planned action into the record queued for the engine, and later turns the answered
 * record back into pair history. The record carries what both ends need: source, destination, the
 * PC time seen while planning, and the two task folders that act as the key for finding the pair.
 * Counting relies on actions and success flags sharing one index, and the summary text is built
 * from those counts without touching the store.
 */
#include "modules/Dossola/sync/SyncRequests.h"

#include "compat/ui/UiStrings.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/HandsetObjects.h"

#include <filesystem>
#include <iterator>
#include <string>

namespace dossola {

namespace {

int replyTime(std::uint32_t value)
{
    return int(value); // 0xFFFFFFFF is the engine's "unknown", -1 here
}

} // namespace

// The kind decides what the action's texts mean: text0 is the PC side (a file for an upload, a
// folder for a download), text1 the phone side and text3 the bare file name. A kind outside the
// switch returns null before the common fields are set.
std::unique_ptr<CFmgrCmdBlk> MakeSyncRequest(
    const CSyncAction& action, const std::u16string& taskPc, const std::u16string& taskHs)
{
    std::unique_ptr<CFmgrCmdBlk> record;
    switch (action.kind) {
    case SYNC_UPLOAD_NEW:
    case SYNC_UPLOAD_CHANGED:
        record = MakeFmgrRecord(kFmgrSet, nullptr);
        record->m_nSessionType = 1;
        record->m_nOperType = 2;
        record->m_src.objType = kObjFile;
        record->m_src.sDataFilePath = action.text0;
        record->m_src.strName = action.text3;
        record->m_src.tDate = std::uint32_t(action.pcTime);
        record->m_src.nFileSize = action.pcSize;
        record->m_dest.objType = kObjFolder;
        record->m_dest.hHandle = record->m_dest.strHandsetName = action.text1;
        break;
    case SYNC_DOWNLOAD_NEW:
    case SYNC_DOWNLOAD_CHANGED:
        record = MakeFmgrRecord(kFmgrGet, nullptr);
        record->m_nSessionType = 0;
        record->m_nOperType = 4;
        record->m_src.objType = kObjFile;
        record->m_src.hHandle = record->m_src.strHandsetName = action.text1;
        record->m_src.strName = action.text3;
        record->m_src.tDate = std::uint32_t(action.hsTime);
        record->m_src.nFileSize = action.hsSize;
        // Here the destination handle is a PC folder. The file name is joined to it once the reply
        // is back, in saveDownload and again in RecordSyncReply.
        record->m_dest.hHandle = action.text0;
        // What the plan saw at the PC name: a file of that time, or nothing.
        // The copy replaces only that (the destination stays on this side).
        if (action.kind == SYNC_DOWNLOAD_CHANGED) {
            // saveDownload reads these two fields just before replacing the file. A pcTime of -1
            // wraps to 0xFFFFFFFF, which it takes as unknown and then skips the time comparison.
            record->m_dest.objType = kObjFile;
            record->m_dest.tDate = std::uint32_t(action.pcTime);
        }
        break;
    case SYNC_DELETE_HANDSET_FILE:
    case SYNC_DELETE_HANDSET_FOLDER:
        record = MakeFmgrRecord(kFmgrRemove, nullptr);
        record->m_nSessionType = 1;
        record->m_nOperType = 4;
        record->m_src.objType = action.kind == SYNC_DELETE_HANDSET_FILE ? kObjFile : kObjFolder;
        record->m_src.hHandle = action.text1;
        break;
    case SYNC_DELETE_PC_FILE:
    case SYNC_DELETE_PC_FOLDER:
        record = MakeFmgrRecord(kFmgrRemovePcFile, nullptr);
        record->m_nSessionType = 1;
        record->m_nOperType = 4;
        record->m_src.objType = action.kind == SYNC_DELETE_PC_FILE ? kObjFile : kObjFolder;
        record->m_src.hHandle = action.text0;
        // As for a download: the file goes only as the plan saw it.
        if (action.kind == SYNC_DELETE_PC_FILE) {
            // pcFileChangedSincePlan reads this mark just before the removal is sent; a folder
            // removal is not given one.
            record->m_dest.objType = kObjFile;
            record->m_dest.tDate = std::uint32_t(action.pcTime);
        }
        break;
    default:
        return nullptr;
    }
    // The transfer window does not exist while requests are being made, so sendNext fills in the
    // reply window as each one goes out.
    record->m_hReplyWnd = nullptr;
    record->m_nResult = record->m_nLastError = 0;
    record->m_dest.sGenre = taskPc;
    record->m_dest.sProvider = taskHs;
    return record;
}

// Loads the store afresh for each reply, so it works on what the previous reply saved. A task
// without a pair returns false before anything is changed, which is the normal outcome for a run
// that keeps no history.
bool RecordSyncReply(const CFmgrCmdBlk& reply)
{
    CSyncPairStore store;
    store.Load();
    CSyncPair* pair = store.FindPair(reply.m_dest.sGenre, reply.m_dest.sProvider);
    if (!pair)
        return false;
    const ME_FMOBJ& src = reply.m_src;
    switch (reply.m_nCmd) {
    case kFmgrGet: {
        if (!IsOneComponent(src.strName))
            return false;
        std::u16string folder = reply.m_dest.hHandle;
        if (!folder.empty() && folder.back() != u'/')
            folder += u'/';
        const std::u16string pcPath = folder + src.strName;
        // The PC time is read from the file now on disk, so this must run after the download has
        // been saved; the phone time is the one carried by the reply.
        pair->UpdateFile(pcPath, src.hHandle, PcFileTime(std::filesystem::path(pcPath)), replyTime(src.tDate));
        break;
    }
    case kFmgrSet: {
        const int pcTime = PcFileTime(std::filesystem::path(src.sDataFilePath));
        // Without the PC file there is no time to pair with the phone copy, and recording -1 would
        // describe a file that is not there.
        if (pcTime == -1)
            return false;
        pair->UpdateFile(src.sDataFilePath, src.hHandle, pcTime, replyTime(src.tDate));
        break;
    }
    case kFmgrRemove:
        // One side is enough to name the entry: the phone handle for a phone removal here, the PC
        // path for a PC removal below.
        src.objType == kObjFolder ? pair->RemoveFolder(u"", src.hHandle) : pair->RemoveFile(u"", src.hHandle);
        break;
    case kFmgrRemovePcFile:
        src.objType == kObjFolder ? pair->RemoveFolder(src.hHandle, u"") : pair->RemoveFile(src.hHandle, u"");
        break;
    default:
        return false;
    }
    return store.Save(true, pair);
}

// Entry i of both lists must describe the same request. Deletions are left out of both counts: a
// new upload, a deletion and a changed download with flags true, true, false give added 1 and
// modified 0. If the flags are shorter or empty, the actions beyond them count as not done.
SyncCounts CountSyncResults(const std::vector<CSyncAction>& actions, const std::vector<bool>& succeeded)
{
    SyncCounts counts;
    for (std::size_t i = 0; i < actions.size() && i < succeeded.size(); ++i) {
        if (!succeeded[i])
            continue;
        const int kind = actions[i].kind;
        if (kind == SYNC_UPLOAD_NEW || kind == SYNC_DOWNLOAD_NEW)
            ++counts.added;
        else if (kind == SYNC_UPLOAD_CHANGED || kind == SYNC_DOWNLOAD_CHANGED)
            ++counts.modified;
    }
    return counts;
}

std::u16string SyncSummaryText(bool cancelled, const SyncCounts& counts, std::int64_t milliseconds)
{
    const std::u16string format
        = compat::ui::loadString(cancelled ? dossola::ids::kSyncAbortedText : dossola::ids::kSyncDoneText);
    // Adding a half before truncating rounds to the nearest second: 1499 ms gives 1 and 1500 ms
    // gives 2.
    const int seconds = int(double(milliseconds) * 0.001 + 0.5);
    // Each "%d" in turn takes the next number; a language file's text is
    // never handed to printf.
    const int values[] = {counts.added, counts.modified, seconds};
    std::u16string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // With counts 3 and 1 and 2 seconds, "%d/%d in %d" becomes "3/1 in 2". A fourth "%d" finds
        // no value left and is copied as it stands, as is a lone "%" at the end.
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd' && next < std::size(values)) {
            const std::string number = std::to_string(values[next++]);
            text.append(number.begin(), number.end());
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace dossola
