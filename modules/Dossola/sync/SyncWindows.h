// The two windows of a folder-sync run. The step window drives the planning
// from a timer, one step per call, and stays out of sight behind its wait
// window. The transfer-list window sends the planned requests one at a time
// between an opening and a closing record, saves downloads into the task's
// PC folder, records every success in the pair store, logs every failure
// and lets the user cancel. What changed since the plan is left as it is: a
// PC file is neither replaced nor deleted, a phone folder that holds
// something is not removed. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/view/CFMProgressDlg.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dossola {

// What one planning step works on; stop is set for the last call after a cancel.
struct SyncStep
{
    std::size_t node = 0;
    int position = 0;
    int range = 0;
    std::u16string text;
    bool stop = false;
};

enum : int { kSyncStepDone = 0, kSyncStepMade = 1, kSyncStepFailed = 2 };
using SyncStepCallback = std::function<int(SyncStep&)>;

// "500.00Bytes", "2KB", "3.00MB", "1.00GB".
DOSSOLA_EXPORT std::u16string FormatSizeText(std::uint32_t bytes);

// A line for the caller's log: cut at 1048 characters with "..." at its end.
DOSSOLA_EXPORT void AppendSyncLog(FOLDERSYNC_REQUEST& request, std::uint8_t flag, const std::u16string& text);

class DOSSOLA_EXPORT CSyncWaitDlg : public CDialog
{
public:
    enum { IDD = 6090 };
    explicit CSyncWaitDlg(CWnd* parent = nullptr)
        : CDialog(IDD, parent)
    { }
};

class DOSSOLA_EXPORT CSyncStepDlg : public CDialog
{
public:
    enum { IDD = 6089 };
    static constexpr UINT_PTR kStepTimer = 1000;
    static constexpr UINT_PTR kStopTimer = 1001;

    explicit CSyncStepDlg(CWnd* parent = nullptr);
    ~CSyncStepDlg() override;

    void SetStepCallback(SyncStepCallback callback, std::size_t firstNode);
    bool m_bCancelAllowed = false;
    CSyncWaitDlg* WaitWindow() const { return m_pWait.get(); }
    const SyncStep& Step() const { return m_step; }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    void endWith(int result);

    SyncStepCallback m_callback;
    SyncStep m_step;
    CProgressCtrl m_bar;
    int m_nBarUpper = 0;
    std::unique_ptr<CSyncWaitDlg> m_pWait;
};

class DOSSOLA_EXPORT CSyncTransferDlg : public CDialog
{
public:
    enum { IDD = 15020 };
    static constexpr INT_PTR kRestarting = 3;

    CSyncTransferDlg(CWnd* owner, bool visible);
    ~CSyncTransferDlg() override;

    // Set before RunModal: the records to send, in order (taken out as sent).
    std::deque<std::unique_ptr<CFmgrCmdBlk>> m_requests;
    FOLDERSYNC_REQUEST* m_pRequest = nullptr; // for its log
    bool m_bShowDetails = false;
    bool m_bShowProgress = false;
    int* m_pDoneIndex = nullptr;
    // Per request, in the order given: whether the phone or PC did it.
    std::vector<bool> m_succeeded;

    // IDOK when every request was answered, IDCANCEL when the run stopped,
    // kRestarting (nothing shown) while the phone connection restarts.
    INT_PTR RunModal();

    int Total() const { return m_nTotal; }
    int Count() const { return m_nCount; }
    bool CancelPending() const { return m_bCancelPending; }
    // The clip on show (the upload or download clip), 0 when none.
    int Animation() const;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnFmgrReply(WPARAM, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void applySuccess(CFmgrCmdBlk& reply);
    void logFailure(const CFmgrCmdBlk& reply);
    // False when nothing was saved; changedSincePlan when a PC file the plan
    // did not see (or saw with another time) holds the name.
    bool saveDownload(const CFmgrCmdBlk& reply, std::u16string& pcPath, bool& changedSincePlan);
    void sendNext();
    // Lists the folder a phone folder removal names: true when it holds
    // nothing; a folder that holds something is logged.
    bool phoneFolderEmpty(const CFmgrCmdBlk& removal);
    // Whether the PC file a removal names has another time than planned
    // (logged when so).
    bool pcFileChangedSincePlan(const CFmgrCmdBlk& removal);
    void sendBracket(int op, bool withReply);
    void raiseDone();
    void stopRun();

    bool m_bVisible;
    bool m_bUploadAnimation = true;
    int m_nTotal = 0;
    int m_nCount = 0;
    bool m_bReplyReceived = false;
    bool m_bCancelPending = false;
    std::size_t m_nSent = 0; // requests sent so far; the last one is out
    dossola::TransferAnimation m_animation;
    CProgressCtrl m_bar;
};

} // namespace dossola
