// The modal dialog through which the media modules talk to the phone when a
// command needs more than one request: opens the exchange (BEGIN), runs a
// job list one record at a time or walks the phone's list (enumeration
// mode, no job list), shows the file in flight and the progress, hands each
// reply to the owner window and closes the exchange (END). What a record
// is comes from the module's TransferRecords. Host UI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/MediaShelf/TransferLog.h"
#include "modules/MediaShelf/TransferRecords.h"

#include <array>
#include <deque>
#include <functional>

namespace mediashelf {

class TransferAnimation;

class MEDIASHELF_EXPORT CTransferProgressDlg : public CDialog
{
public:
    enum { IDD = 15020 };
    static constexpr UINT_PTR kTimer = 3300;
    static constexpr UINT kTimerMs = 200;
    // DoModal's answer while the phone restarts: nothing was shown.
    static constexpr INT_PTR kRestarting = 3;
    // Posted to itself for a request the host's queue refused.
    static constexpr UINT kRefusedMessage = WM_USER + 0x3301;

    CTransferProgressDlg(
        const TransferRecords& records, CWnd* parent, int transferKind, bool visible, bool quiet, TransferLog* log);
    ~CTransferProgressDlg() override;

    INT_PTR DoModal() override;

    CWnd* m_pOwnerWnd = nullptr;
    JobList* m_pJobList = nullptr;
    int m_nOperType = 3;
    std::uint32_t m_nMediaKind = 0;
    // The phone's link went (a reply said not connected): the run ended
    // with IDCANCEL though nobody cancelled it.
    bool m_bLinkLost = false;

    int m_nTransferKind;
    bool m_bVisible;
    bool m_bQuiet;
    TransferLog* m_pLogList;

    // Kinds 1 and 4 read from the phone; every other kind writes to it.
    bool IsUpload() const { return m_nTransferKind != 1 && m_nTransferKind != 4; }
    // The phone went away during the run: the dialog ended without a word,
    // and its owner says what that left undone.
    bool PhoneVanished() const { return m_bLinkLost; }
    int total() const { return m_nTotal; }
    int replies() const { return m_nReplies; }
    TransferAnimation* animation(int which) const { return m_animations[static_cast<std::size_t>(which)]; }

    // The name label's text for a name: whole when it fits the room (in
    // pixels, measured by width), otherwise the first prefix of at least 10
    // characters that no longer fits, "...." and the extension.
    static std::u16string ShortenName(
        const std::u16string& name, int room, const std::function<int(const std::u16string&)>& width);

    // The run whose owner is handling one of its replies on this thread now;
    // null outside that.
    static CTransferProgressDlg* HandlingReply();
    // Shows the bytes of work the owner does for a reply (a file it copies).
    void ShowOwnerBytes(std::uint64_t done, std::uint64_t total);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnReply(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    // The reply handling after the record was read; false when it stopped.
    void HandleReply(OwnedRecord record, const TransferItem& item);
    OwnedRecord Adopt(void* record) const;
    // awaitsReply false: nothing waits for the record's reply (an END).
    void PostRecord(OwnedRecord record, bool awaitsReply = true);
    LRESULT OnRefused();
    void PostBegin();
    void PostEnd();
    void DispatchNextJob();
    void ShowNameOf(const TransferItem& item);
    void ShowCount();
    std::u16string EnumerationFailureText(const TransferItem& item) const;
    std::u16string JobFailureText(const TransferItem& item) const;
    int Report(const std::u16string& text);
    void ChooseAnimation();
    void Finish(int result);

    const TransferRecords& m_records;
    CProgressCtrl m_progress;
    std::array<TransferAnimation*, 3> m_animations{};
    bool m_bRunning = false;
    bool m_bIdle = true;
    bool m_bCancelRequested = false;
    bool m_bFinished = false;
    int m_nTotal = 0;
    int m_nReplies = 0;
    // 64-bit: a batch of many large pictures passes 4 GiB.
    std::uint64_t m_nDivisor = 1;
    std::uint64_t m_nBytesDone = 0;
    std::uint32_t m_nSizeInFlight = 0;
    bool m_bEndPosted = false;
    // The owner is handling a reply: a Cancel waits until it is done.
    bool m_bInOwner = false;
    // Requests the queue refused, answered as failed through kRefusedMessage.
    std::deque<OwnedRecord> m_refused;
};

} // namespace mediashelf
