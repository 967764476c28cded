/*
 * Carries one exchange with the phone as a chain of records: a request goes into the host's queue,
 * its reply returns as a window message, and handling that reply sends the next request.
 * OnInitDialog starts the chain with BEGIN; replies then either pull jobs off the list or, without
 * a list, ask for the phone's next entry. PostEnd and Finish close the run and each takes effect
 * once. m_bIdle tells whether a request is outstanding, m_bRunning lets the timer draw, and
 * m_bInOwner holds back a cancel while the owner works on a reply.
 */
#include "modules/MediaShelf/CTransferProgressDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/TransferAnimation.h"
#include "sdk/CxMsgQueue.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace mediashelf {

namespace {

constexpr int kCancelButton = 2;
constexpr int kMinShownChars = 10;
// What a logged failure counts as: neither stop nor retry.
constexpr int kQuietAnswer = 5;
// The progress control works with int positions, so byte counts are divided until they fit under
// this.
constexpr std::uint64_t kMaxProgress = 2147483647;

// Gives the part after the last dot, without the dot: "a.tar.gz" yields "gz", a name with no dot
// yields an empty string.
std::u16string extensionOf(const std::u16string& name)
{
    const auto dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

std::u16string sizePair(std::uint64_t done, std::uint64_t all)
{
    return compat::ui::formatByteSize(done) + u" / " + compat::ui::formatByteSize(all);
}

// Set only around the SendMessage to the owner in HandleReply.
thread_local CTransferProgressDlg* t_handlingReply = nullptr;

} // namespace

BEGIN_MESSAGE_MAP(CTransferProgressDlg, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTransferProgressDlg::CTransferProgressDlg(
    const TransferRecords& records, CWnd* parent, int transferKind, bool visible, bool quiet, TransferLog* log)
    : CDialog(IDD, parent)
    , m_nTransferKind(transferKind)
    , m_bVisible(visible)
    , m_bQuiet(quiet)
    , m_pLogList(log)
    , m_records(records)
{
    m_records.startRun();
}

CTransferProgressDlg::~CTransferProgressDlg() = default;

INT_PTR CTransferProgressDlg::DoModal()
{
    // Tested before the window exists, so OnInitDialog does not run and no BEGIN is sent.
    if (g_bRestartPhone)
        return kRestarting;
    return CDialog::DoModal();
}

OwnedRecord CTransferProgressDlg::Adopt(void* record) const
{
    // The deleter captures the records object and not the dialog, so it is m_records that must
    // outlive the record.
    const TransferRecords* records = &m_records;
    return OwnedRecord(record, [records](void* p) {
        if (p)
            records->release(p);
    });
}

std::u16string CTransferProgressDlg::ShortenName(
    const std::u16string& name, int room, const std::function<int(const std::u16string&)>& width)
{
    if (name.empty())
        return name;
    const std::u16string suffix = u"...." + extensionOf(name);
    const int left = room - width(suffix);
    // At 10 units a character and a room of 200, "summer_holiday_2009.jpg" has a suffix of 70,
    // which leaves 130. Thirteen characters measure 130 and do not exceed it, fourteen do, so the
    // result is "summer_holiday....jpg". Names of up to 10 characters never enter the loop and
    // come back whole.
    for (std::size_t length = kMinShownChars; length + 1 <= name.size(); ++length) {
        const std::u16string prefix = name.substr(0, length);
        if (width(prefix) > left)
            return prefix + suffix;
    }
    return name;
}

BOOL CTransferProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Replies are forwarded to this window; a caller that wants another one than the parent sets
    // it before DoModal.
    if (!m_pOwnerWnd)
        m_pOwnerWnd = GetParent();
    if (!m_bVisible)
        KeepOutOfSight();
    // OnCancel raises this flag to stop a request under way. It has to be down before BEGIN goes
    // out, or an earlier run's cancel would still stand.
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 0; });

    // The order is fixed: ChooseAnimation and animation() address these by position.
    const TransferAnimation::Kind kinds[]
        = {TransferAnimation::Kind::Upload, TransferAnimation::Kind::Download, TransferAnimation::Kind::Delete};
    for (std::size_t i = 0; i < m_animations.size(); ++i) {
        m_animations[i] = new TransferAnimation(kinds[i], widget());
        if (CWnd* group = GetDlgItem(mediashelf::ids::kAnimationBox))
            m_animations[i]->setGeometry(group->widget()->geometry());
        m_animations[i]->hide();
    }
    if (CWnd* label = GetDlgItem(mediashelf::ids::kUpdating))
        label->ShowWindow(SW_HIDE);
    if (CWnd* group = GetDlgItem(mediashelf::ids::kAnimationBox))
        group->ShowWindow(SW_HIDE);
    ChooseAnimation();
    if (CWnd* label = GetDlgItem(mediashelf::ids::kSizeLabel))
        label->ShowWindow(SW_HIDE);
    if (CWnd* label = GetDlgItem(mediashelf::ids::kSize))
        label->ShowWindow(SW_SHOW);

    // Refresh records carry no size, and a size that turns negative as a signed 32-bit value, such
    // as 0xFFFFFFFF, would swamp the sum.
    std::uint64_t sum = 0;
    if (m_pJobList) {
        for (const auto& job : *m_pJobList) {
            const TransferItem item = m_records.read(job.get());
            if (item.recordKind == cmdblk::kKindReflash || static_cast<std::int32_t>(item.size) < 0)
                continue;
            sum += item.size;
        }
        // With a job list the total is known here; when enumerating it starts at 0 and grows with
        // each request sent.
        m_nTotal = static_cast<int>(m_pJobList->size());
        SetDlgItemText(mediashelf::ids::kCount, compat::ui::formatInts(u"0/%d", {m_nTotal}));
    }
    // The added 1 keeps the divisor from being 0 and the range within int: 5,000,000,000 bytes
    // give 2 + 1 = 3 and a range of 1,666,666,666.
    m_nDivisor = sum / kMaxProgress + 1;
    m_progress.SetRange32(0, static_cast<int>(sum / m_nDivisor));
    m_progress.SetPos(0);

    m_bRunning = true;
    SetTimer(kTimer, kTimerMs);
    // Without a queue the dialog stays idle, so Cancel closes it at once instead of waiting for a
    // reply.
    if (g_pQueue) {
        m_bIdle = false;
        PostBegin();
    }
    m_nReplies = 0;
    return TRUE;
}

void CTransferProgressDlg::ChooseAnimation()
{
    // The first job speaks for the whole list. Its record kind is checked before its operation,
    // because a refresh record's operation belongs to another kind of record.
    std::size_t chosen = IsUpload() ? 0 : 1;
    if (m_pJobList && !m_pJobList->empty()) {
        const TransferItem first = m_records.read(m_pJobList->front().get());
        if (first.recordKind == m_records.recordKind() && first.operation == kOpRemove)
            chosen = 2;
    }
    for (std::size_t i = 0; i < m_animations.size(); ++i) {
        if (i == chosen) {
            m_animations[i]->show();
            m_animations[i]->play();
        } else {
            m_animations[i]->hide();
            m_animations[i]->stop();
        }
    }
}

// Passes the record on only once the queue has accepted it: until release() the owner still holds
// it, so a refused record can be kept and answered as failed.
void CTransferProgressDlg::PostRecord(OwnedRecord record, bool awaitsReply)
{
    if (!g_pQueue)
        return; // the record goes with the owner
    if (g_pQueue->InsertMessage(record.get(), 0, 0, nullptr) >= 0) {
        record.release(); // the relay's now
        return;
    }
    if (!awaitsReply)
        return;
    // A full queue: no reply will ever come. The item fails here instead and
    // takes the way of any failed reply, after the current step is done.
    m_records.setOutcome(record.get(), 0, cmdblk::kErrNoResponse);
    m_refused.push_back(std::move(record));
    ::PostMessage(m_hWnd, kRefusedMessage, 0, 0);
}

// Takes one record per posted message, in the order of refusal. The pointer travels as an LPARAM
// like that of a real reply, and OnReply adopts it again.
LRESULT CTransferProgressDlg::OnRefused()
{
    if (m_refused.empty())
        return 0;
    OwnedRecord record = std::move(m_refused.front());
    m_refused.pop_front();
    return OnReply(0, reinterpret_cast<LPARAM>(record.release()));
}

void CTransferProgressDlg::PostBegin()
{
    PostRecord(m_records.makeRequest(kOpBegin, m_hWnd, m_nTransferKind, m_nOperType, 0, 0));
}

void CTransferProgressDlg::PostEnd()
{
    // One END per run, however the run ended.
    if (m_bEndPosted || !g_pQueue)
        return;
    m_bEndPosted = true;
    // No reply window is given, and a refused END is simply freed: a made-up failed reply would
    // have no step left to continue.
    PostRecord(m_records.makeRequest(kOpEnd, nullptr, 0, m_nOperType, 0, 0), false);
}

void CTransferProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, mediashelf::ids::kProgress, m_progress);
}

LRESULT CTransferProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The reply message is the module's, so it is not in the static map.
    if (message == m_records.replyMessage())
        return OnReply(wParam, lParam);
    if (message == kRefusedMessage)
        return OnRefused();
    return CDialog::WindowProc(message, wParam, lParam);
}

// The base class would close the dialog here; the empty body leaves ending the run to Finish.
void CTransferProgressDlg::OnOK() { }

CTransferProgressDlg* CTransferProgressDlg::HandlingReply()
{
    return t_handlingReply;
}

void CTransferProgressDlg::ShowOwnerBytes(std::uint64_t done, std::uint64_t total)
{
    SetDlgItemText(mediashelf::ids::kSize, sizePair(done, total));
}

// Called by the run itself as well as by the button. While the owner works, the wish is only
// noted. While a request is outstanding, the unsent jobs are dropped and bCancel is raised; the
// reply then leads OnReply back here with m_bIdle set. When idle, the run ends with END and
// IDCANCEL.
void CTransferProgressDlg::OnCancel()
{
    if (m_bInOwner) {
        // The owner may be copying a file the reply brought: the run ends
        // once it is done.
        m_bCancelRequested = true;
        if (CWnd* button = GetDlgItem(kCancelButton))
            button->EnableWindow(FALSE);
        return;
    }
    if (m_pJobList)
        m_pJobList->clear();
    if (!m_bIdle) {
        m_bCancelRequested = true;
        if (CWnd* button = GetDlgItem(kCancelButton))
            button->EnableWindow(FALSE);
        if (g_pCommunicationInfo)
            g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 1; });
        return;
    }
    PostEnd();
    Finish(IDCANCEL);
}

// The first result stands: after a cancel inside HandleReply, the Finish(IDOK) for the last reply
// does nothing.
void CTransferProgressDlg::Finish(int result)
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    KillTimer(kTimer);
    EndDialog(result);
}

LRESULT CTransferProgressDlg::OnReply(WPARAM, LPARAM lParam)
{
    // Adopted before any test, so that each early return frees the record.
    OwnedRecord record = Adopt(reinterpret_cast<void*>(lParam));
    if (!record)
        return 0;
    if (m_bFinished)
        return 0; // a reply after the end is only freed
    // Keeps OnTimer from redrawing while a message box or the owner pumps messages; each way out
    // of the reply handling sets it again.
    m_bRunning = false;
    const TransferItem item = m_records.read(record.get());
    // A refresh goes to the owner marked as last and ends the run with IDOK, whatever jobs remain.
    if (item.recordKind == cmdblk::kKindReflash) {
        if (m_pOwnerWnd)
            ::SendMessage(*m_pOwnerWnd, m_records.replyMessage(), 1, reinterpret_cast<LPARAM>(record.release()));
        PostEnd();
        m_bRunning = true;
        Finish(IDOK);
        return 0;
    }
    // Must come before OnCancel, which would otherwise wait for the reply that has just arrived.
    m_bIdle = true;
    if (item.lastError == kErrNotConnected || m_bCancelRequested) {
        m_bLinkLost = m_bLinkLost || item.lastError == kErrNotConnected;
        record.reset();
        OnCancel();
        m_bRunning = true;
        return 0;
    }
    HandleReply(std::move(record), item);
    return 0;
}

void CTransferProgressDlg::HandleReply(OwnedRecord record, const TransferItem& item)
{
    // The missing list decides, not an empty one: a job run whose list has been used up is still a
    // job run.
    const bool enumeration = m_pJobList == nullptr;
    const bool listing = item.operation == kOpBegin || item.operation == kOpGetFirst || item.operation == kOpGetNext;
    // BEGIN's record is of no use to the owner. Dropping it skips the byte count and the owner's
    // turn below, and makes a retry send a new BEGIN.
    if (item.operation == kOpBegin) {
        m_nReplies = 0;
        record.reset();
    }
    const bool jobPath = (listing && !enumeration) || (item.operation >= kOpGet && item.operation <= kOpSend)
        || m_records.isFolderOperation(item.operation);
    if (listing && enumeration) {
        // The end of the list is no failure, whatever the listing.
        if (item.result == 0 && item.lastError != kErrEndOfList) {
            if (m_nOperType == 3 && item.operation != kOpBegin)
                Report(EnumerationFailureText(item));
            else
                OnCancel();
        }
        if (g_pQueue) {
            if (item.lastError == kErrEndOfList) {
                // Makes the last test below succeed, which ends the run with IDOK.
                m_nReplies = m_nTotal;
            } else if (!m_bFinished) {
                // m_nTotal doubles as the index to ask for: GetFirst goes out with 0, the
                // following GetNext with 1. Raising it after each request keeps it ahead of
                // m_nReplies, so only the end of the list makes the two equal.
                const int operation = item.operation == kOpBegin ? kOpGetFirst : kOpGetNext;
                PostRecord(m_records.makeRequest(operation, m_hWnd, 0, m_nOperType, m_nTotal, m_nMediaKind));
                m_bIdle = false;
                ++m_nTotal;
            }
        }
    } else if (jobPath) {
        if (item.result == 0 && m_bVisible && !enumeration) {
            const int answer = Report(JobFailureText(item));
            // For a restricted item the user is told, but the answer is ignored and the run goes
            // on. Otherwise an answer that is neither stop nor retry, kQuietAnswer included, falls
            // through to the next job.
            if (item.lastError != kErrRestricted) {
                if (answer == IDOK || answer == IDABORT) {
                    OnCancel();
                } else if (answer == IDRETRY) {
                    if (!g_pQueue) {
                        OnCancel();
                    } else {
                        // A retry sends the same record again and returns before the counting
                        // below, so the job is counted once.
                        m_bIdle = false;
                        if (record)
                            PostRecord(std::move(record));
                        else
                            PostBegin();
                        m_bRunning = true;
                        return;
                    }
                }
            }
        }
    } else if (m_records.isSetAsOperation(item.operation)) {
        if (item.result == 0 && m_bVisible && !enumeration)
            // Whatever the phone's reason, the user learns the command failed
            // (an empty box would tell nothing).
            Report(compat::ui::loadString(mediashelf::ids::kCommandFailed));
    }

    // Refresh.
    const bool last = m_nReplies == m_nTotal;
    ShowCount();
    if (record) {
        // A failed job's size counts too, so the bar moves on past it.
        m_nBytesDone += m_nSizeInFlight;
        m_progress.SetPos(static_cast<int>(m_nBytesDone / m_nDivisor));
        SetDlgItemText(mediashelf::ids::kSize, sizePair(m_nSizeInFlight, m_nSizeInFlight));
        LRESULT owner = 0;
        if (m_pOwnerWnd) {
            // The previous value is put back afterwards, so a run started by the owner inside this
            // call does not erase the outer one.
            CTransferProgressDlg* const outer = std::exchange(t_handlingReply, this);
            m_bInOwner = true;
            owner = ::SendMessage(
                *m_pOwnerWnd, m_records.replyMessage(), last ? 1 : 0, reinterpret_cast<LPARAM>(record.release()));
            m_bInOwner = false;
            t_handlingReply = outer;
        }
        // The owner stops the run by answering 1; the flag covers a Cancel pressed during its
        // work. A job run is idle here and ends at once, while an enumeration that has already
        // sent its next request waits for that reply.
        if (owner == 1 || m_bCancelRequested) {
            OnCancel();
            m_bRunning = true;
            return;
        }
    }
    if (!m_bFinished)
        DispatchNextJob();
    if (last) {
        PostEnd();
        Finish(IDOK);
    }
    // BEGIN's reply counts as number 0. With two jobs it leaves 1, the first job's reply leaves 2,
    // and the second finds 2 == 2 and is the last. An empty job list therefore ends at BEGIN's
    // reply.
    ++m_nReplies;
    m_bRunning = true;
}

void CTransferProgressDlg::DispatchNextJob()
{
    if (!m_pJobList || m_pJobList->empty())
        return;
    OwnedRecord job = std::move(m_pJobList->front());
    m_pJobList->pop_front();
    // The list was filled before this dialog had a window, so the reply address can only be set
    // now.
    m_records.setReplyWindow(job.get(), m_hWnd);
    const TransferItem item = m_records.read(job.get());
    m_bIdle = false;
    if (item.recordKind != cmdblk::kKindReflash) {
        ShowNameOf(item);
        m_nSizeInFlight = item.size;
        if (item.size >= 1000)
            SetDlgItemText(mediashelf::ids::kSize, sizePair(0, item.size));
    }
    PostRecord(std::move(job));
}

void CTransferProgressDlg::ShowNameOf(const TransferItem& item)
{
    CWnd* label = GetDlgItem(mediashelf::ids::kName);
    if (!label || item.name.empty())
        return;
    // Measured in the label's own font, so the widths match what is drawn.
    const QFontMetrics metrics(label->widget()->font());
    RECT client{};
    label->GetClientRect(&client);
    const auto width
        = [&metrics](const std::u16string& text) { return metrics.horizontalAdvance(QString::fromStdU16String(text)); };
    label->SetWindowText(ShortenName(item.name, client.right - client.left, width));
}

void CTransferProgressDlg::ShowCount()
{
    SetDlgItemText(mediashelf::ids::kCount, compat::ui::formatInts(u"%d/%d", {m_nReplies, m_nTotal}));
}

// In quiet mode the text goes to the log and no box opens, so the caller neither stops nor
// retries.
int CTransferProgressDlg::Report(const std::u16string& text)
{
    if (m_bQuiet) {
        AddTransferLog(m_pLogList, 1, text);
        return kQuietAnswer;
    }
    return ShowMessageWithHint(text.c_str(), 0, m_records.moduleBit(), 0, &m_records.hintAnswer());
}

std::u16string CTransferProgressDlg::EnumerationFailureText(const TransferItem& item) const
{
    const TransferTexts texts = m_records.texts();
    if (!IsUpload())
        return compat::ui::loadString(texts.downloadFailed);
    if (item.lastError == kErrStorageLimit) {
        const std::uint32_t limit = m_records.storageLimit(item.itemKind);
        // The limit is shown in units of 1024: 2097152 appears as 2048. A limit of 0 means there
        // is no figure to name, and the general text is used.
        if (limit != 0)
            return compat::ui::formatInts(compat::ui::loadString(mediashelf::ids::kStorageLimited), {limit >> 10});
        return compat::ui::loadString(texts.memoryLow);
    }
    return compat::ui::loadString(texts.uploadFailed);
}

std::u16string CTransferProgressDlg::JobFailureText(const TransferItem& item) const
{
    const bool upload = IsUpload();
    if (item.lastError == kErrRestricted) {
        const std::u16string restricted = compat::ui::loadString(mediashelf::ids::kRestricted);
        return upload ? restricted + u"\n\n" + compat::ui::loadString(mediashelf::ids::kProtected) : restricted;
    }
    if (!upload)
        return FillText(
            compat::ui::loadString(mediashelf::ids::kDownloadNamedFailed), m_records.phoneItemName(item.index));
    // Only uploads get this far, so the called method's download text is not used here.
    if (item.lastError == kErrStorageLimit)
        return EnumerationFailureText(item);
    if (item.lastError == kErrStorageExceeded)
        return compat::ui::loadString(mediashelf::ids::kStorageExceeded);
    // The module's own texts come before the general ones below, including those for Remove.
    if (auto extra = m_records.extraJobFailure(item, upload))
        return *extra;
    if (item.operation == kOpRemove) {
        if (item.lastError == kErrAlreadyDeleted)
            return GetRemindMessage(ACTION_GENERAL, ACTION_BY_NUMBER, 71);
        if (item.lastError == kErrProtected)
            return compat::ui::loadString(mediashelf::ids::kProtected);
        return compat::ui::loadString(mediashelf::ids::kCommandFailed);
    }
    return compat::ui::loadString(m_records.texts().uploadFailed);
}

void CTransferProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != kTimer || !m_bRunning || !g_pCommunicationInfo)
        return;
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    if (!progress.bLargePayload)
        return;
    // m_nBytesDone holds answered jobs only. The part of the current one is added for display and
    // not stored, since HandleReply adds its full size when the reply comes.
    m_progress.SetPos(static_cast<int>((m_nBytesDone + progress.nDoneBytes) / m_nDivisor));
    SetDlgItemText(mediashelf::ids::kSize, sizePair(progress.nDoneBytes, progress.nTotalBytes));
    ShowCount();
}

void CTransferProgressDlg::OnDestroy()
{
    KillTimer(kTimer);
    // The entries are null until OnInitDialog has filled them.
    for (auto* animation : m_animations)
        if (animation)
            animation->stop();
}

} // namespace mediashelf
