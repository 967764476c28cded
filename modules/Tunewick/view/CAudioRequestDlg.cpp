/*
 * Runs a batch of phone requests as one modal dialog, driven by the answers rather than by a loop.
 * Opening the dialog sends a begin record; its answer sends the first queued record, and later
 * answers go to the sink before the next record leaves, so one request at most is under way. When
 * the last answer is in, an end record is queued and the dialog closes. The transfer dialog hooks
 * into these steps to show bytes and file names.
 */
#include "modules/Tunewick/view/CAudioRequestDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "tunewick_ids.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <climits>

using namespace tunewick;

namespace {

std::u16string counterText(int done, int total)
{
    const std::string text = std::to_string(done) + "/" + std::to_string(total);
    return std::u16string(text.begin(), text.end());
}

} // namespace

BEGIN_MESSAGE_MAP(CAudioRequestDlg, CDialog)
ON_MESSAGE(WM_AUDIO_REPLY, &CAudioRequestDlg::OnAudioReplyMsg)
END_MESSAGE_MAP()

CAudioRequestDlg::CAudioRequestDlg(CWnd* parent, AudioReplySink* sink, int sessionType, bool visible)
    : CAudioRequestDlg(IDD, parent, sink, sessionType, visible)
{ }

CAudioRequestDlg::CAudioRequestDlg(UINT templateId, CWnd* parent, AudioReplySink* sink, int sessionType, bool visible)
    : CDialog(templateId, parent)
    , m_pSink(sink)
    , m_nSessionType(sessionType)
    , m_bVisible(visible)
{ }

CAudioRequestDlg::~CAudioRequestDlg() = default;

INT_PTR CAudioRequestDlg::Run()
{
    if (g_bRestartPhone) {
        m_records.clear();
        return kNotShown;
    }
    // Without the host's queue no answer could ever come: a hidden dialog
    // would wait for good.
    if (!g_pQueue) {
        m_records.clear();
        return IDCANCEL;
    }
    return DoModal();
}

BOOL CAudioRequestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_bVisible) {
        KeepOutOfSight();
    }
    if (CWnd* title = GetDlgItem(tunewick::ids::kTitle))
        title->ShowWindow(SW_HIDE);
    ShowAnimation();
    // Taken before any record leaves m_records: HandleAnswer empties that list as it goes and
    // compares m_nDone with this fixed total.
    m_nTotal = static_cast<int>(m_records.size());
    onOpened();
    if (CWnd* counter = GetDlgItem(tunewick::ids::kCounter))
        counter->SetWindowText(counterText(0, m_nTotal));
    if (g_pQueue)
        Send(MakeAudioRecord(CMD_AUDIO_BEGIN, m_nSessionType));
    m_nDone = 0;
    // The transfer dialog has another template id, so it keeps its Cancel button even for a single
    // file.
    if (templateId() == IDD && m_nTotal == 1) {
        // One request: nothing to cancel between records.
        if (CWnd* cancel = GetDlgItem(kCancel)) {
            cancel->EnableWindow(FALSE);
            RECT box{};
            cancel->GetClientRect(&box);
            resize(width(), cancel->widget()->geometry().top());
        }
    }
    return TRUE;
}

void CAudioRequestDlg::ShowAnimation()
{
    // Upload, download or delete, over the group box, moving while it waits.
    CWnd* group = GetDlgItem(tunewick::ids::kGroup);
    if (!group || !group->widget())
        return;
    // Deletions run in session type 1 like uploads, so the command is looked at before the session
    // type picks an arrow.
    const bool removing = !m_records.empty() && m_records.front()->m_nCmd == CMD_AUDIO_REMOVE;
    m_animation = new QLabel(this);
    m_animation->setGeometry(group->widget()->geometry());
    m_animation->setAlignment(Qt::AlignCenter);
    m_animation->setStyleSheet(QStringLiteral("color: #2A9D8F; font-size: 14pt;"));
    m_animationText = removing ? u"PC \u2715 Phone" : (m_nSessionType == 1 ? u"PC \u2192 Phone" : u"Phone \u2192 PC");
    m_animation->setText(QString::fromStdU16String(m_animationText));
    m_animation->show();
    group->ShowWindow(SW_HIDE);
    auto* timer = new QTimer(m_animation);
    QObject::connect(timer, &QTimer::timeout, m_animation, [this] {
        m_animationStep = (m_animationStep + 1) % 4;
        m_animation->setText(QString::fromStdU16String(m_animationText) + QString(m_animationStep, u'.'));
    });
    timer->start(300);
}

LRESULT CAudioRequestDlg::OnAudioReplyMsg(WPARAM, LPARAM lParam)
{
    // The record is taken over before the test, so an answer that arrives after Finish is still
    // freed.
    AudioRecordPtr record = compat::adoptPosted<AudioRecord>(lParam);
    if (record && !m_bFinished)
        HandleAnswer(std::move(record));
    return 0;
}

void CAudioRequestDlg::Forward(bool last, AudioRecordPtr record)
{
    if (m_pSink)
        m_pSink->OnAudioReply(last, std::move(record));
}

// m_nDone is the number of the record under way, raised after its sending. With two records the
// begin answer shows 0/2 and sends the first, the next shows 1/2 and sends the second, the third
// shows 2/2 and ends the run. An empty batch ends on the begin answer, since 0 equals 0. A failed
// record does not stop the others unless the phone is not connected.
void CAudioRequestDlg::HandleAnswer(AudioRecordPtr record)
{
    m_bReplied = true;
    // The answer to a cancelled transfer is dropped here, so the sink does not report it as a
    // failure. m_bReplied is already true, so OnCancel now closes the dialog.
    if (m_bCancelPending && cancelOnError(*record)) {
        record.reset();
        OnCancel();
        return;
    }
    if (record->m_nLastError == kErrNotConnected && record->m_nResult == 0) {
        if (m_bCancelPending)
            Forward(true, std::move(record));
        OnCancel();
        return;
    }
    if (m_bCancelPending) {
        Forward(true, std::move(record));
        OnCancel();
        return;
    }
    const bool opening = record->m_nCmd == CMD_AUDIO_BEGIN;
    if (opening)
        m_nDone = 0;
    else
        onAnswered(*record);
    const bool last = m_nDone == m_nTotal;
    if (CWnd* counter = GetDlgItem(tunewick::ids::kCounter))
        counter->SetWindowText(counterText(m_nDone, m_nTotal));
    if (!opening)
        Forward(last, std::move(record));
    // The sink may run dialogs of its own, and a cancel taken in that time has already closed this
    // one.
    if (m_bFinished)
        return;
    if (!m_records.empty()) {
        AudioRecordPtr next = std::move(m_records.front());
        m_records.pop_front();
        onSending(*next);
        if (g_pQueue)
            Send(std::move(next));
    }
    if (last) {
        QueueAudioRecord(MakeAudioRecord(CMD_AUDIO_END));
        Finish(IDOK);
        return;
    }
    ++m_nDone;
}

void CAudioRequestDlg::Send(AudioRecordPtr record)
{
    m_bReplied = false;
    record->m_hReplyWnd = GetSafeHwnd();
    AudioRecordPtr refused;
    if (QueueAudioRecord(std::move(record), &refused) || !refused)
        return;
    // A full queue: no answer would ever come. The record comes back failed
    // instead, and the run takes it as any failed answer.
    refused->m_nResult = 0;
    refused->m_nLastError = kErrNoResponse;
    // Posted rather than handled at once: HandleAnswer raises m_nDone after it calls Send, and a
    // direct call would still count from the old value.
    compat::postOwned(GetSafeHwnd(), WM_AUDIO_REPLY, 0, std::move(refused));
}

// Works in two passes. With an answer still due it drops the unsent records, disables the button
// and waits; HandleAnswer then calls it again with m_bReplied set, and that pass ends the session.
// Closing at once would leave the answer without a window to go to.
void CAudioRequestDlg::OnCancel()
{
    if (m_bFinished)
        return;
    onCancelling();
    m_records.clear();
    if (!m_bReplied) {
        m_bCancelPending = true;
        if (CWnd* cancel = GetDlgItem(kCancel))
            cancel->EnableWindow(FALSE);
        return;
    }
    QueueAudioRecord(MakeAudioRecord(CMD_AUDIO_END));
    Finish(IDCANCEL);
}

void CAudioRequestDlg::Finish(int result)
{
    m_bFinished = true;
    EndDialog(result);
}

BEGIN_MESSAGE_MAP(CAudioTransferDlg, CAudioRequestDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

CAudioTransferDlg::CAudioTransferDlg(CWnd* parent, AudioReplySink* sink, int sessionType, bool visible)
    : CAudioRequestDlg(IDD, parent, sink, sessionType, visible)
{ }

CAudioTransferDlg::~CAudioTransferDlg() = default;

void CAudioTransferDlg::DoDataExchange(CDataExchange* pDX)
{
    CAudioRequestDlg::DoDataExchange(pDX);
    DDX_Control(pDX, tunewick::ids::kProgress, m_bar);
}

// Bytes per bar step, at least 1, so dividing by it is always possible. For 5 GiB, 5368709120 /
// 2147483647 gives 2, plus 1 is 3, and the range becomes 1789569706, which fits an int.
std::int64_t CAudioTransferDlg::ScaleFor(std::uint64_t totalBytes)
{
    return static_cast<std::int64_t>(totalBytes / static_cast<std::uint64_t>(INT_MAX)) + 1;
}

void CAudioTransferDlg::onOpened()
{
    std::uint64_t total = 0;
    for (const auto& record : m_records) {
        if (record->m_file.m_nSize > 0)
            total += static_cast<std::uint64_t>(record->m_file.m_nSize);
    }
    m_nScale = ScaleFor(total);
    m_bar.SetRange32(0, static_cast<int>(static_cast<std::int64_t>(total) / m_nScale));
    m_bar.SetPos(0);
    if (CWnd* bytes = GetDlgItem(tunewick::ids::kBytes))
        bytes->ShowWindow(SW_HIDE);
    SetTimer(kProgressTimer, 200);
}

// Only confirmed songs add to m_nTransferred. After a failed one the bar falls back to the
// confirmed bytes, even if ReadProgress had drawn it further.
void CAudioTransferDlg::onAnswered(const AudioRecord& record)
{
    if (record.m_nResult && (record.m_nCmd == CMD_AUDIO_GETDATA || record.m_nCmd == CMD_AUDIO_ADDDATA)
        && record.m_file.m_nSize > 0)
        m_nTransferred += static_cast<std::uint64_t>(record.m_file.m_nSize);
    m_bar.SetPos(static_cast<int>(static_cast<std::int64_t>(m_nTransferred) / m_nScale));
}

void CAudioTransferDlg::onSending(const AudioRecord& record)
{
    CWnd* label = GetDlgItem(tunewick::ids::kFileName);
    if (!label || !label->widget())
        return;
    std::u16string name = static_cast<const char16_t*>(record.m_file.m_szName);
    const auto slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        name = name.substr(slash + 1);
    const QFontMetrics metrics(label->widget()->font());
    const int room = label->widget()->contentsRect().width();
    std::u16string shown = name;
    // Drops one character at a time until the name with its dots fits; when nothing fits, the loop
    // ends with the dots alone.
    while (!name.empty() && metrics.horizontalAdvance(QString::fromStdU16String(shown)) > room) {
        name.pop_back();
        shown = name + u"...";
    }
    label->SetWindowText(shown);
}

void CAudioTransferDlg::onCancelling()
{
    KillTimer(kProgressTimer);
    // The engine is asked to break off only while a request is under way; on OnCancel's second
    // pass m_bReplied is true and the flag is left alone.
    if (!m_bReplied && g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 1; });
}

bool CAudioTransferDlg::cancelOnError(const AudioRecord& record) const
{
    return record.m_nLastError == kErrCancelled;
}

void CAudioTransferDlg::OnTimer(UINT_PTR id)
{
    if (id == kProgressTimer)
        ReadProgress();
}

void CAudioTransferDlg::ReadProgress()
{
    if (!g_pCommunicationInfo)
        return;
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    if (!progress.bLargePayload)
        return;
    // The shared record counts the song under way, so the confirmed songs are added for the bar,
    // while the text below shows the shared record's own figures.
    const std::uint64_t done = m_nTransferred + progress.nDoneBytes;
    m_bar.SetPos(static_cast<int>(static_cast<std::int64_t>(done) / m_nScale));
    if (CWnd* bytes = GetDlgItem(tunewick::ids::kBytes)) {
        bytes->SetWindowText(compat::ui::formatByteSize(progress.nDoneBytes) + u" / "
            + compat::ui::formatByteSize(progress.nTotalBytes));
        bytes->ShowWindow(SW_SHOW);
    }
}
