/*
 * Plans the tasks one by one from a callback driven by the step window, then hands the resulting
 * requests to the transfer window and logs a summary. SyncRunState collects actions and requests
 * across all tasks in the same order, so the success flags from the transfer window can be matched
 * to the actions by index. Planning already creates folders and may ask the user a question, while
 * file copies and deletions wait for the transfer phase. A task that fails to plan ends the whole
 * run before that phase.
 */
#include "modules/Dossola/sync/SyncRun.h"

#include "dossola_ids.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/sync/SyncHandset.h"
#include "modules/Dossola/sync/SyncRequests.h"
#include "modules/Dossola/sync/SyncWindows.h"

#include <chrono>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace dossola {

namespace {

// What one run holds from its start to its end.
struct SyncRunState
{
    FOLDERSYNC_REQUEST* request = nullptr;
    std::vector<CSyncAction> actions;
    std::deque<std::unique_ptr<CFmgrCmdBlk>> requests;
    // Number of actions already turned into requests; the actions below this index belong to
    // earlier tasks.
    std::size_t converted = 0;
};

// Handles one task per call and moves step.node on, so the window can repaint and take a cancel
// between tasks. A null task still advances the bar but plans nothing, while a disabled one is
// passed over without advancing it.
int syncStep(SyncRunState& run, SyncStep& step)
{
    const std::vector<FOLDERSYNC_TASK*>& tasks = *run.request->tasks;
    if (step.stop || step.node >= tasks.size()) {
        run.converted = 0;
        return kSyncStepDone;
    }
    step.text = LoadText(dossola::ids::kSyncProcessingText);
    step.range = int(tasks.size());
    const FOLDERSYNC_TASK* task = tasks[step.node];
    if (task && !task->enabled) {
        step.range = int(tasks.size()) - 1;
        ++step.node;
        return kSyncStepMade;
    }
    if (task) {
        const auto log = [&run](const std::u16string& text) { AppendSyncLog(*run.request, 1, text); };
        if (!SyncFolderPair(task->pcFolder, task->hsFolder, task->mode, run.actions, log))
            return kSyncStepFailed;
        // The action list grows across tasks, so conversion resumes where the last task ended. If
        // the first task gave 3 actions and the second 2, this pass converts indexes 3 and 4 with
        // the second task's folders.
        for (std::size_t i = run.converted; i < run.actions.size(); ++i)
            run.requests.push_back(MakeSyncRequest(run.actions[i], task->pcFolder, task->hsFolder));
        run.converted = run.actions.size();
    }
    ++step.position;
    ++step.node;
    return kSyncStepMade;
}

// Finds the phone folder of display, cutting it back until a level is
// found; the names cut off are the folders to make, top first.
bool resolveOrCut(
    const std::u16string& display, std::u16string& handle, std::vector<std::u16string>& toCreate, bool& missing)
{
    std::u16string path = display;
    // For "A\B\C" where only "A\" exists, the first pass puts C in toCreate and leaves "A\B\", the
    // second puts B in front and leaves "A\", which resolves. Each pass shortens the path, so the
    // loop ends, with false once no backslash is left.
    while (!ResolveHandsetPath(path, handle)) {
        missing = true;
        if (!path.empty() && path.back() == u'\\')
            path.pop_back();
        const std::size_t cut = path.rfind(u'\\');
        if (cut == std::u16string::npos)
            return false;
        // A doubled backslash leaves an empty name, which must not become a folder to create.
        if (cut + 1 < path.size())
            toCreate.insert(toCreate.begin(), path.substr(cut + 1));
        path.resize(cut + 1);
    }
    return true;
}

} // namespace

// The order of the steps matters: both sides are checked for existence before anything is created,
// because creating a folder first would hide that it was missing.
bool SyncFolderPair(const std::u16string& pc, const std::u16string& hs, int mode, std::vector<CSyncAction>& actions,
    const std::function<void(const std::u16string&)>& log)
{
    const fs::path pcPath(pc);
    std::error_code ec;
    const bool pcMissing = !fs::exists(pcPath, ec);
    if (pcMissing && mode != SYNC_MODE_HANDSET_TO_PC && mode != SYNC_MODE_BOTH)
        fs::create_directories(pcPath, ec);
    std::u16string handle;
    std::vector<std::u16string> toCreate;
    bool hsMissing = false;
    if (mode == SYNC_MODE_PC_TO_HANDSET || mode == SYNC_MODE_BOTH) {
        if (!resolveOrCut(hs, handle, toCreate, hsMissing))
            return false;
    }
    // Asked when exactly one side is gone and the pair has been synchronised before. The text
    // names the side that still exists, and any answer but Yes stops before a folder is made on
    // either side.
    if (mode == SYNC_MODE_BOTH && pcMissing != hsMissing) {
        CSyncPairStore store;
        store.Load();
        const CSyncPair* pair = store.FindPair(pc, hs);
        if (pair && pair->m_nLastSyncTime != -1) {
            const std::u16string text = FormatString(dossola::ids::kClearQuestionText, {pcMissing ? hs : pc});
            if (ShowText(text, MB_YESNO | MB_ICONQUESTION, dossola::ids::kClearQuestionText) != IDYES)
                return false;
        }
    }
    // Names come top first, and each call's result handle is the parent for the next. Afterwards
    // handle refers to the deepest folder, the one whose tree is read.
    for (const std::u16string& name : toCreate)
        if (!CreateHandsetFolder(handle, name, handle))
            return false;
    // A missing phone folder is an empty plan and not a failure. This comes before the PC folder
    // is made, so nothing is created for it.
    if (mode == SYNC_MODE_HANDSET_TO_PC && !ResolveHandsetPath(hs, handle))
        return true; // nothing there to fetch
    if (mode == SYNC_MODE_BOTH && pcMissing)
        fs::create_directories(pcPath, ec);
    if (mode == SYNC_MODE_HANDSET_TO_PC && pcMissing)
        fs::create_directories(pcPath, ec);
    SyncNode hsTree;
    if (!ReadHandsetTree(handle, hsTree))
        return false;
    SyncNode pcTree;
    // A partial tree is refused, since files left out of the listing would look to the planner
    // like files that do not exist.
    if (!ReadPcSyncTree(pcPath, pcTree)) {
        if (log)
            log(u"The PC folder could not be read whole: " + pc);
        return false;
    }
    SyncPlanner planner(actions, &CreateHandsetFolder, log);
    // One-way modes plan without history, so no pair is looked up, changed or saved.
    if (mode != SYNC_MODE_BOTH)
        return planner.Plan(mode, pc, handle, pcTree, hsTree, nullptr);
    CSyncPairStore store;
    store.Load();
    CSyncPair* pair = store.FindPair(pc, hs);
    // The store is written after the plan has succeeded, so a failed plan leaves the saved history
    // alone. A both-ways task without a stored pair is still planned, with null history.
    if (!planner.Plan(mode, pc, handle, pcTree, hsTree, pair))
        return false;
    if (pair)
        store.Save(true, pair);
    return true;
}

void RunFolderSync(CWnd* parent, FOLDERSYNC_REQUEST* request, bool transfersVisible)
{
    // The modal windows below keep messages flowing, so another run could be asked for while this
    // one is open. Such a call returns without a log entry, and each later exit must clear the
    // flag or no further run could start.
    static bool running = false;
    if (!request || running)
        return;
    running = true;
    AppendSyncLog(*request, 0, LoadText(dossola::ids::kSyncStartedText) + u" \n");
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    if (!request->tasks || request->tasks->empty()) {
        running = false;
        return;
    }
    SyncRunState run;
    run.request = request;
    CSyncStepDlg stepWindow(parent);
    stepWindow.SetStepCallback([&run](SyncStep& step) { return syncStep(run, step); }, 0);
    // Reached by a cancel as well as by a task that could not be planned. Both are reported as
    // aborted with zero counts.
    if (stepWindow.DoModal() != IDOK) {
        // The requests already made are not sent.
        request->cancelled = 1;
        AppendSyncLog(*request, 0, SyncSummaryText(true, {}, elapsed()));
        running = false;
        return;
    }
    bool cancelled = false;
    std::vector<bool> succeeded;
    // With nothing to send the transfer window is skipped, and the empty flag list makes the
    // counts zero.
    if (!run.requests.empty()) {
        CSyncTransferDlg transfers(parent, transfersVisible);
        transfers.m_requests = std::move(run.requests);
        transfers.m_pRequest = request;
        transfers.m_bShowDetails = true;
        transfers.m_bShowProgress = true;
        int done = -1;
        transfers.m_pDoneIndex = &done;
        // Results other than IDCANCEL, including the one given when the phone is restarting, leave
        // the run marked as not cancelled.
        if (transfers.RunModal() == IDCANCEL) {
            cancelled = true;
            request->cancelled = 1;
        }
        succeeded = transfers.m_succeeded;
    }
    // Work finished before a cancel is still counted here.
    const SyncCounts counts = CountSyncResults(run.actions, succeeded);
    AppendSyncLog(*request, cancelled ? 1 : 0, SyncSummaryText(cancelled, counts, elapsed()));
    running = false;
}

} // namespace dossola
