/*
 * Carries out add, edit and delete requests for folder pairs. Add and edit run the settings dialog
 * and, after OK, write its values into the caller's task and renew the pair's history; delete
 * drops the history of each listed task. Each change loads a store of its own and saves it
 * unstamped.
 */
#include "modules/Dossola/sync/FolderSyncRequest.h"

#include "modules/Dossola/sync/CFMSyncSettingDlg.h"
#include "modules/Dossola/sync/SyncPlan.h"

namespace dossola {

namespace {

// A confirmed task starts its pair's history afresh: the old pair goes with
// its file, and a both-ways task gets a new one.
void renewPair(const FOLDERSYNC_TASK& old, const FOLDERSYNC_TASK& now)
{
    CSyncPairStore store;
    store.Load();
    store.DeletePair(old.pcFolder, old.hsFolder);
    if (now.mode == SYNC_MODE_BOTH)
        store.AddPair(now.pcFolder, now.hsFolder);
    store.Save(false);
}

} // namespace

void HandleFolderSyncTask(CWnd* parent, WPARAM code, FOLDERSYNC_REQUEST* request, const std::u16string& treeRoot)
{
    if (!request)
        return;
    if (code == kFolderSyncDelete) {
        if (!request->tasks)
            return;
        for (const FOLDERSYNC_TASK* task : *request->tasks) {
            if (!task)
                continue;
            CSyncPairStore store;
            store.Load();
            store.DeletePair(task->pcFolder, task->hsFolder);
            store.Save(false);
        }
        return;
    }
    if ((code != kFolderSyncAdd && code != kFolderSyncEdit) || !request->task)
        return;
    FOLDERSYNC_TASK& task = *request->task;
    // An edit may change the folders, and the old history can be found only under the former
    // paths, so they are copied before the task is overwritten.
    const FOLDERSYNC_TASK old = task;
    CFMSyncSettingDlg dialog(parent);
    dialog.m_strTreeRoot = treeRoot;
    if (code == kFolderSyncAdd) {
        // Stays 0 when the dialog is cancelled, which tells the caller that nothing was added.
        task.mode = 0;
    } else {
        dialog.m_nSyncMode = task.mode;
        dialog.m_strPCPath = task.pcFolder;
        dialog.m_strHandsetPath = task.hsFolder;
    }
    if (dialog.DoModal() != IDOK)
        return;
    task.mode = dialog.m_nSyncMode;
    task.pcFolder = dialog.m_strPCPath;
    task.hsFolder = dialog.m_strHandsetPath;
    renewPair(code == kFolderSyncAdd ? task : old, task);
}

} // namespace dossola
