// The two modal phone-request dialogs. Each opens an engine session, sends
// its records one at a time through the host's queue, hands each answer to
// its sink, counts "k/n", lets the user cancel and closes the session.
// CAudioTransferDlg (downloads, uploads) adds a byte progress bar fed by the
// engine's shared progress record; its counts are 64-bit, so batches over
// 4 GiB draw a bar that rises to its end. Host UI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/Tunewick/view/AudioRecords.h"

class QLabel;

class TUNEWICK_EXPORT CAudioRequestDlg : public CDialog
{
public:
    enum { IDD = 15022 };
    static constexpr int kCancel = 2;
    // What Run answers while the phone restarts: nothing was sent.
    static constexpr INT_PTR kNotShown = 3;

    CAudioRequestDlg(CWnd* parent, tunewick::AudioReplySink* sink, int sessionType, bool visible);
    ~CAudioRequestDlg() override;

    void SetRecords(tunewick::AudioRecordList records) { m_records = std::move(records); }
    // DoModal unless the phone restarts.
    INT_PTR Run();

    int total() const { return m_nTotal; }
    int answered() const { return m_nDone; }
    bool cancelPending() const { return m_bCancelPending; }

protected:
    CAudioRequestDlg(UINT templateId, CWnd* parent, tunewick::AudioReplySink* sink, int sessionType, bool visible);

    BOOL OnInitDialog() override;
    void OnCancel() override;
    LRESULT OnAudioReplyMsg(WPARAM wParam, LPARAM lParam);

    virtual void onOpened() { }
    virtual void onAnswered(const tunewick::AudioRecord&) { }
    virtual void onSending(const tunewick::AudioRecord&) { }
    virtual void onCancelling() { }
    virtual bool cancelOnError(const tunewick::AudioRecord&) const { return false; }

    void HandleAnswer(tunewick::AudioRecordPtr record);
    // Queues a record whose answer the dialog waits for.
    void Send(tunewick::AudioRecordPtr record);
    void ShowAnimation();
    void Forward(bool last, tunewick::AudioRecordPtr record);
    void Finish(int result);

    tunewick::AudioReplySink* m_pSink;
    tunewick::AudioRecordList m_records;
    int m_nSessionType;
    bool m_bVisible;
    int m_nTotal = 0;
    int m_nDone = 0;
    bool m_bReplied = false;
    bool m_bCancelPending = false;
    bool m_bFinished = false;
    QLabel* m_animation = nullptr;
    std::u16string m_animationText;
    int m_animationStep = 0;

    DECLARE_MESSAGE_MAP()
};

class TUNEWICK_EXPORT CAudioTransferDlg : public CAudioRequestDlg
{
public:
    enum { IDD = 15020 };
    static constexpr UINT_PTR kProgressTimer = 1000;

    CAudioTransferDlg(CWnd* parent, tunewick::AudioReplySink* sink, int sessionType, bool visible);
    ~CAudioTransferDlg() override;

    // Bar position for bytes at this scale; the scale keeps the range in 31 bits.
    static std::int64_t ScaleFor(std::uint64_t totalBytes);
    std::int64_t scale() const { return m_nScale; }
    std::uint64_t transferred() const { return m_nTransferred; }
    CProgressCtrl m_bar;

    // One progress step, as the timer takes it (tests call it directly).
    void ReadProgress();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void onOpened() override;
    void onAnswered(const tunewick::AudioRecord& record) override;
    void onSending(const tunewick::AudioRecord& record) override;
    void onCancelling() override;
    bool cancelOnError(const tunewick::AudioRecord& record) const override;
    void OnTimer(UINT_PTR id);

    std::int64_t m_nScale = 1;
    std::uint64_t m_nTransferred = 0;

    DECLARE_MESSAGE_MAP()
};
