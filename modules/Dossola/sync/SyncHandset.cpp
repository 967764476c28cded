/*
 * Talks to the phone through hidden modal dialogs and turns the replies into SyncNode trees or
 * handles. Listing and folder creation post a session begin, run the request and post the session
 * end; ReadHandsetLevel alone skips that bracket, since its caller holds the session. Replies flow
 * through takeEntries into nodes, and readLevel then descends into the folders just added. No
 * state is kept between calls: failure comes back as null or false, and inside a tree as listed =
 * false.
 */
#include "modules/Dossola/sync/SyncHandset.h"

#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/view/CFMProgressDlg.h"

namespace dossola {

namespace {

// A session bracket; the relay frees its reply, nobody waits for it.
void syncSession(int op)
{
    auto record = MakeFmgrRecord(op, nullptr);
    record->m_nSessionType = 0;
    record->m_nOperType = 1;
    PostFmgrRecord(std::move(record));
}

std::unique_ptr<CFmgrCmdBlk> hiddenRequest(int op, int sessionType, const ME_FMOBJ& source, const ME_FMOBJ* dest)
{
    CFMProgressDlg dialog;
    dialog.m_nOperation = op;
    dialog.m_nSessionType = sessionType;
    dialog.m_nOperType = 1;
    dialog.m_bVisible = 0;
    dialog.m_objSource = source;
    if (dest)
        dialog.m_objDest = *dest;
    // Blocks until the dialog closes. The reply is then moved out before the local dialog is
    // destroyed, and may be null.
    dialog.DoModal();
    return std::move(dialog.m_pReply);
}

ME_FMOBJ folderObject(const std::u16string& handle)
{
    ME_FMOBJ object = NewFmObj();
    object.hHandle = object.strName = object.strHandsetName = handle;
    object.objType = kObjFolder;
    return object;
}

// One listing in its own session; null when it failed.
std::unique_ptr<CFmgrCmdBlk> listFolder(const std::u16string& handle)
{
    syncSession(kFmgrBegin);
    // An empty handle stands for the phone's top level, the one case where the cache is tried
    // first.
    auto reply = hiddenRequest(handle.empty() ? kFmgrGetCache : kFmgrGet, 0, folderObject(handle), nullptr);
    // The engine's cache may not hold the top level yet: then the phone is asked.
    if (handle.empty() && (!reply || reply->m_nResult == 0 || reply->m_src.folders.empty()))
        reply = hiddenRequest(kFmgrGet, 0, folderObject(handle), nullptr);
    // Ended before the reply is judged, so a failed listing closes its session too.
    syncSession(kFmgrEnd);
    if (!reply || reply->m_nResult == 0)
        return nullptr;
    return reply;
}

void fillSyncNode(SyncNode& node, const ME_FMOBJ& object)
{
    node.handle = object.hHandle;
    node.name = object.strName;
    node.folder = object.objType == kObjFolder;
    // The planner compares this with PC file times in seconds; its download pass skips a phone
    // file at -1.
    node.time = int(object.tDate);
    node.size = object.nFileSize;
    node.permission = object.dwPermission;
}

// The reply's entries as the node's children, the folders not yet read.
void takeEntries(const CFmgrCmdBlk& reply, SyncNode& node)
{
    for (const auto& file : reply.m_src.files) {
        auto child = std::make_unique<SyncNode>();
        fillSyncNode(*child, *file);
        node.files.push_back(std::move(child));
    }
    for (const auto& folder : reply.m_src.folders) {
        auto child = std::make_unique<SyncNode>();
        fillSyncNode(*child, *folder);
        child->folder = true;
        node.folders.push_back(std::move(child));
    }
}

// With depthLeft 2 the start folder and its children are listed, while grandchildren arrive with 0
// and are marked unlisted without a request, even if empty. One such mark makes SyncPlanner::Plan
// refuse the whole tree.
bool readLevel(const std::u16string& handle, SyncNode& node, int depthLeft)
{
    if (depthLeft <= 0) {
        node.listed = false;
        return false;
    }
    const auto reply = listFolder(handle);
    if (!reply) {
        node.listed = false;
        return false;
    }
    takeEntries(*reply, node);
    // A sub-folder that fails marks itself; the caller sees it in the tree.
    for (const auto& folder : node.folders)
        readLevel(folder->handle, *folder, depthLeft - 1);
    return true;
}

} // namespace

// Descends one level per round, taking the first folder whose shown path begins display.
// "Phone\Music\" matches "Phone\" first, then the full text. Without the final backslash the last
// step finds no match and the result is false.
bool ResolveHandsetPath(const std::u16string& display, std::u16string& handle)
{
    std::u16string prefix;
    std::u16string current;
    for (;;) {
        const auto reply = listFolder(current);
        if (!reply)
            return false;
        bool matched = false;
        for (const auto& entry : reply->m_src.folders) {
            if (!(entry->dwPermission & kPermListed))
                continue;
            // The closing backslash keeps a folder "Mus" from matching "Music\".
            const std::u16string candidate = prefix + FolderDisplayName(entry->strName) + u"\\";
            if (display.starts_with(candidate)) {
                current = entry->hHandle;
                prefix = candidate;
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
        if (prefix == display) {
            handle = current;
            return !handle.empty();
        }
    }
}

bool ReadHandsetTree(const std::u16string& handle, SyncNode& tree, int depthLimit)
{
    tree = SyncNode();
    tree.handle = handle;
    tree.folder = true;
    // "/a/b" gives "b"; a handle without a slash leaves the name empty.
    if (const std::size_t slash = handle.rfind(u'/'); slash != std::u16string::npos)
        tree.name = handle.substr(slash + 1);
    return readLevel(handle, tree, depthLimit);
}

bool ReadHandsetLevel(const std::u16string& handle, SyncNode& level)
{
    // listed stays true even on failure here, so callers must go by the return value.
    level = SyncNode();
    level.handle = handle;
    level.folder = true;
    if (handle.empty())
        return false;
    const auto reply = hiddenRequest(kFmgrGet, 0, folderObject(handle), nullptr);
    if (!reply || reply->m_nResult == 0)
        return false;
    takeEntries(*reply, level);
    return true;
}

bool CreateHandsetFolder(const std::u16string& parent, const std::u16string& name, std::u16string& handle)
{
    if (!IsOneComponent(name))
        return false;
    ME_FMOBJ source = NewFmObj();
    source.strName = name;
    source.objType = kObjFolder;
    ME_FMOBJ dest = NewFmObj();
    dest.hHandle = parent;
    dest.objType = kObjFolder;
    syncSession(kFmgrBegin);
    const auto reply = hiddenRequest(kFmgrSet, 1, source, &dest);
    syncSession(kFmgrEnd);
    // The planner uploads into the returned handle, so a reply without one counts as failure and
    // leaves the caller's handle untouched.
    if (!reply || reply->m_nResult == 0 || reply->m_src.hHandle.empty())
        return false;
    handle = reply->m_src.hHandle;
    return true;
}

} // namespace dossola
