/*
 * Shows a dialog while one file-manager request is out. SendRequest posts a record that names this
 * window for the reply, TakeReply adopts the answer into m_pReply, and EndDialog lets the caller
 * go on. CFMProgressDlg shows an item count and can only note a cancel; CFMFileProgressDlg adds a
 * byte bar polled from g_pCommunicationInfo and can leave before the answer. In a batch one dialog
 * runs again for each file, keeping its clips, controls and timer, while FramePacer holds back its
 * repaints.
 */
#include "modules/Dossola/view/CFMProgressDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/MessageText.h"
#include "sdk/ModuleMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMovie>

#include <algorithm>
#include <cmath>

using namespace dossola;

namespace {

constexpr std::size_t kStatusNameUnits = 14;

// Must accept no more than the range NameFit measures, 0x20 to 0x7E, or its shortcut would pass
// letters of unknown width.
bool printableAscii(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x20 && unit < 0x7f; });
}

// Drops one unit from the end at a time and measures again with the dots added. When nothing else
// fits the result is "..." alone, even if that is wider than the width.
std::u16string fitText(const std::u16string& text, const QFontMetrics& metrics, int width)
{
    QString shown = QString::fromStdU16String(text);
    if (metrics.horizontalAdvance(shown) <= width)
        return text;
    QString cut = shown;
    while (!cut.isEmpty()) {
        cut.chop(1);
        shown = cut + QStringLiteral("...");
        if (metrics.horizontalAdvance(shown) <= width)
            break;
    }
    return shown.toStdU16String();
}

} // namespace

namespace dossola {

void TransferAnimation::Create(CDialog& dialog, int frameId)
{
    // A dialog run again keeps the clips it made.
    if (m_created)
        return;
    m_created = true;
    const int clips[3] = {kUploadClip, kDownloadClip, kDeleteClip};
    CWnd* frame = dialog.GetDlgItem(frameId);
    const QRect area = frame && frame->widget() ? frame->widget()->geometry() : QRect();
    compat::ui::registerResourceImages();
    for (int i = 0; i < 3; ++i) {
        // The dialog owns the label and the label owns its movie through Qt parents, so nothing
        // here deletes them.
        auto* label = new QLabel(&dialog);
        label->setObjectName(QStringLiteral("clip%1").arg(clips[i]));
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(area);
        label->hide();
        // A clip whose image is not found keeps an empty label; Play and Stop therefore test for a
        // movie.
        if (const compat::ImageEntry* image
            = compat::ResourceChain::process().findImage(compat::ResourceId(clips[i]))) {
            auto* movie = new QMovie(QString::fromStdString(image->path), QByteArray(), label);
            movie->setCacheMode(QMovie::CacheAll);
            label->setMovie(movie);
        }
        m_clips[i] = label;
    }
}

void TransferAnimation::Play(int operation, bool upload)
{
    // The index follows the order of the clips array, and a removal takes the delete clip whatever
    // the upload flag says.
    const int index = operation == kFmgrRemove ? 2 : (upload ? 0 : 1);
    const int clips[3] = {kUploadClip, kDownloadClip, kDeleteClip};
    // The next file of a batch: the clip on show plays on.
    if (m_showing != 0 && m_showing == clips[index])
        return;
    for (int i = 0; i < 3; ++i) {
        if (!m_clips[i])
            continue;
        QMovie* movie = m_clips[i]->movie();
        if (i == index) {
            m_clips[i]->show();
            if (movie)
                movie->start();
        } else {
            m_clips[i]->hide();
            if (movie)
                movie->stop();
        }
    }
    // Stays 0 when Create has made no labels, so a later Play is not taken for a clip already
    // running.
    m_showing = m_clips[index] ? clips[index] : 0;
}

void TransferAnimation::Stop()
{
    for (QLabel* clip : m_clips)
        if (clip && clip->movie())
            clip->movie()->stop();
    // The label stays visible, but with no clip on record the next Play starts the movie again.
    m_showing = 0;
}

int TransferAnimation::Showing() const
{
    return m_showing;
}

FramePacer::FramePacer()
{
    m_frameEnd.setSingleShot(true);
    QObject::connect(&m_frameEnd, &QTimer::timeout, this, [this] { Flush(); });
}

void FramePacer::Watch(QWidget* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void FramePacer::Flush()
{
    // FinishBatch calls this too, ahead of the timer, which must not fire afterwards for the same
    // request.
    m_frameEnd.stop();
    if (!m_waiting || !m_window)
        return;
    m_waiting = false;
    // Counted as a paint, so the next request waits a full frame from here.
    m_lastPaint.start();
    // The held request left the window's paints marked as asked for; this
    // one paints all of them.
    m_passing = true;
    // sendEvent runs through eventFilter again before it returns; m_passing is what lets this
    // request by.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_passing = false;
}

// Lets an update request through if a frame's time has passed since the last one, otherwise holds
// it. Were kFrameMs 16, a request 5 ms after a paint would be held and the timer set to 11 ms; one
// after 20 ms would pass at once.
bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_passing)
        return false;
    // One held request stands for all that come before the flush, so these are swallowed.
    if (m_waiting)
        return true;
    // Before the first paint a whole frame counts as passed, so the first request is never held.
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : kFrameMs;
    if (since >= kFrameMs) {
        m_lastPaint.start();
        return false;
    }
    m_waiting = true;
    m_frameEnd.start(int(kFrameMs - since));
    return true;
}

} // namespace dossola

CFMRequestDlg::CFMRequestDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent)
{ }

void CFMRequestDlg::ServeBatch()
{
    m_bBatch = true;
    StayShownBetweenRuns(true);
    // A fast batch changes the texts many times a frame; the screen shows
    // no more than one picture a frame of them.
    m_pacer.Watch(this);
}

void CFMRequestDlg::FinishBatch()
{
    // Paints the last texts if the pacer still holds them, before the window goes.
    m_pacer.Flush();
    hide();
}

void CFMRequestDlg::StartAnimation(int frameId)
{
    m_animation.Create(*this, frameId);
    if (m_bVisible == 1)
        m_animation.Play(m_nOperation, m_bUpload != 0);
    else {
        KeepOutOfSight();
    }
}

void CFMRequestDlg::SendRequest(bool refreshOnly)
{
    if (refreshOnly) {
        // Up while a refresh is out. TakeReply lowers it on the answer; after a failed post no
        // answer comes, so it is lowered here.
        ProcessRefreshFlag() = true;
        m_bSent = PostReflashRecord(m_hWnd);
        if (!m_bSent)
            ProcessRefreshFlag() = false;
    } else {
        auto record = MakeFmgrRecord(m_nOperation, m_hWnd);
        record->m_nSessionType = m_nSessionType;
        record->m_nOperType = m_nOperType;
        record->m_src = m_objSource;
        record->m_dest = m_objDest;
        m_bSent = PostFmgrRecord(std::move(record));
    }
    // Nothing went out, so nothing will come back: no waiting.
    if (!m_bSent)
        EndDialog(IDOK);
}

// Returns true only for a file-manager record, which m_pReply then owns. A null lParam, a refresh
// answer or an unknown kind leaves m_pReply as it was.
bool CFMRequestDlg::TakeReply(LPARAM lParam)
{
    if (!lParam)
        return false;
    // The kind is the record's first DWORD, so it can be read before the type is known.
    const DWORD kind = *reinterpret_cast<const DWORD*>(lParam);
    if (kind == relay::kKindReflash) {
        // The adopted record is dropped at once: nobody here reads a refresh's result.
        compat::adoptPosted<CReflashCmdBlk>(lParam);
        ProcessRefreshFlag() = false;
        return false;
    }
    if (kind != relay::kKindFmgr) {
        // Not ours to read; the post's owner freed nothing we can name.
        return false;
    }
    m_pReply = compat::adoptPosted<CFmgrCmdBlk>(lParam);
    return true;
}

// -- CFMProgressDlg

BEGIN_MESSAGE_MAP(CFMProgressDlg, CDialog)
ON_MESSAGE(WM_FMGR_REPLY, &CFMProgressDlg::OnFmgrReply)
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CFMProgressDlg::OnEngineConnect)
ON_BN_CLICKED(dossola::ids::kCancelButton, &CFMProgressDlg::OnCancelButton)
END_MESSAGE_MAP()

CFMProgressDlg::CFMProgressDlg(CWnd* parent)
    : CFMRequestDlg(IDD, parent)
{ }

// Index 2 of 5 with "holiday_photo_01.jpg" and 1024 bytes gives "2/5 : holiday_photo_...  1024"
// and then string 2208. The dots follow short names as well, a size of 0 is left out, and a total
// of 0 gives the plain wait text.
std::u16string CFMProgressDlg::StatusText(const ME_FMOBJ& source, int index, int total)
{
    if (total == 0)
        return LoadText(dossola::ids::kWaitText);
    const std::u16string name = source.strName.substr(0, kStatusNameUnits) + u"...";
    if (source.nFileSize > 0)
        return FormatText(u"%d/%d : %s  %ld", {index, total, name, source.nFileSize}) + LoadText(2208);
    return FormatText(u"%d/%d : %s  ", {index, total, name});
}

BOOL CFMProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetDlgItem(dossola::ids::kHiddenText)->ShowWindow(SW_HIDE);
    // The frame control only marks where the clips go; StartAnimation reads its geometry, which
    // hiding does not change.
    GetDlgItem(dossola::ids::kProgressFrame)->ShowWindow(SW_HIDE);
    StartAnimation(dossola::ids::kProgressFrame);
    SetDlgItemText(dossola::ids::kStatusText, StatusText(m_objSource, m_nIndex, m_nTotal));
    CWnd* cancel = GetDlgItem(dossola::ids::kCancelButton);
    // A cancel does not stop the request under way, so the button is offered only for two items or
    // more. Otherwise it shrinks to one pixel beyond the dialog's corner.
    if (m_nTotal >= 2)
        cancel->SetWindowText(LoadText(dossola::ids::kCancelText));
    else
        cancel->MoveWindow(-1, -1, 1, 1);
    SendRequest(m_bRefreshOnly != 0);
    return TRUE;
}

void CFMProgressDlg::OnCancel()
{
    // Esc and the close box do nothing: the reply is still on its way.
}

void CFMProgressDlg::OnCancelButton()
{
    GetDlgItem(dossola::ids::kCancelButton)->EnableWindow(FALSE);
    // Only noted here; OnFmgrReply passes it to the handset view once the running request is
    // answered.
    m_bCancelPressed = 1;
}

LRESULT CFMProgressDlg::OnFmgrReply(WPARAM, LPARAM lParam)
{
    // The return value is not used: whatever the reply was, the wait is over.
    TakeReply(lParam);
    if (m_bCancelPressed && m_pHandSetView)
        m_pHandSetView->TransferCancelled();
    m_animation.Stop();
    EndDialog(IDOK);
    return 0;
}

// Closes on any engine report without reading wParam. No reply is taken on this path, yet the
// result is IDOK, so callers cannot read IDOK as "answered".
LRESULT CFMProgressDlg::OnEngineConnect(WPARAM, LPARAM)
{
    m_animation.Stop();
    EndDialog(IDOK);
    return 0;
}

// -- CFMFileProgressDlg

BEGIN_MESSAGE_MAP(CFMFileProgressDlg, CDialog)
ON_MESSAGE(WM_FMGR_REPLY, &CFMFileProgressDlg::OnFmgrReply)
ON_WM_TIMER()
END_MESSAGE_MAP()

CFMFileProgressDlg::CFMFileProgressDlg(CWnd* parent)
    : CFMRequestDlg(IDD, parent)
{ }

void CFMFileProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, dossola::ids::kBar, m_bar);
}

// At least 1, because OnInitDialog and OnTimer divide by it. A file of 5,000,000 bytes gives 0 + 1
// = 1, so the bar counts single bytes.
int CFMFileProgressDlg::RangeScale(std::uint32_t size)
{
    const std::int32_t asSigned = std::int32_t(size);
    return std::max(1, asSigned / 2147483647 + 1);
}

std::u16string CFMFileProgressDlg::FitTextToControl(const std::u16string& text, const QFont& font, int width)
{
    return fitText(text, QFontMetrics(font), width);
}

// Works out once how many printable ASCII letters fit whichever they are, so short names need no
// measuring. With a width of 200 and a widest letter of 11.5, 17 fit and 16 are allowed. The early
// returns leave m_safeUnits at its initial value.
CFMFileProgressDlg::NameFit::NameFit(const QFont& font, int width)
    : m_metrics(font)
    , m_width(width)
{
    // Extra spacing would break a bound built from the widths of single letters.
    if (font.letterSpacing() != 0 || font.wordSpacing() != 0)
        return;
    const QFontMetricsF exact(font);
    qreal widest = 0;
    for (char16_t unit = 0x20; unit < 0x7f; ++unit) {
        // A letter drawn from another font could be wider than this one's.
        if (!exact.inFont(QChar(unit)))
            return;
        widest = std::max(widest, exact.horizontalAdvance(QChar(unit)));
    }
    if (widest <= 0)
        return;
    // One letter's width to spare for kerning and rounding.
    m_safeUnits = std::max(0, int(std::floor(qreal(width) / widest)) - 1);
}

std::u16string CFMFileProgressDlg::NameFit::operator()(const std::u16string& text) const
{
    // Anything longer, or with a unit outside printable ASCII, is measured in full.
    if (text.size() <= std::size_t(m_safeUnits) && printableAscii(text))
        return text;
    return fitText(text, m_metrics, m_width);
}

CFMFileProgressDlg::~CFMFileProgressDlg()
{
    if (m_bTimerSet)
        KillTimer(kTransferTimer);
}

BOOL CFMFileProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // m_pName also marks the first run: a dialog that serves another file keeps the controls it
    // found.
    if (!m_pName) {
        GetDlgItem(dossola::ids::kTitle)->ShowWindow(SW_HIDE);
        GetDlgItem(dossola::ids::kFrame)->ShowWindow(SW_HIDE);
        m_pName = GetDlgItem(dossola::ids::kFileName);
        m_pCounter = GetDlgItem(dossola::ids::kCounter);
        m_pSize = GetDlgItem(dossola::ids::kSize);
        m_pCancel = GetDlgItem(IDCANCEL);
    }
    StartAnimation(dossola::ids::kFrame);
    // Enabled again for a dialog that serves the next file of a batch.
    m_pCancel->EnableWindow(TRUE);
    // Worked out anew for each file, as the bar's range and OnTimer's positions must use the same
    // scale.
    m_nRangeScale = RangeScale(m_objSource.nFileSize);
    // The request goes out first: the texts are set while the engine works.
    SendRequest(false);
    // The label's font and width stay as the template made them.
    if (!m_nameFit)
        m_nameFit.emplace(m_pName->widget()->font(), m_pName->widget()->width());
    m_pName->SetWindowText((*m_nameFit)(m_objSource.strName));
    m_bar.SetRange32(0, int(m_objSource.nFileSize / std::uint32_t(m_nRangeScale)));
    m_bar.SetPos(0);
    if (m_nTotal > 0) {
        m_pCounter->SetWindowText(FormatText(u"%d/%d", {m_nIndex, m_nTotal}));
        // Hides the previous file's byte figures; OnTimer shows the label again once it has new
        // ones.
        m_pSize->ShowWindow(SW_HIDE);
    }
    // A batch's dialog keeps its timer from the first file to the last.
    if (m_bSent && !m_bTimerSet) {
        // The bar is fed by polling, five times a second.
        SetTimer(kTransferTimer, 200);
        m_bTimerSet = true;
    }
    return TRUE;
}

void CFMFileProgressDlg::OnTimer(UINT_PTR id)
{
    // Between two files of a batch there is no transfer to show.
    if (id != kTransferTimer || !g_pCommunicationInfo || !isModal() || !m_pSize)
        return;
    // Both byte counts below are taken from this one copy.
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    // Without a large payload the bar and the size label stay as they are.
    if (!progress.bLargePayload)
        return;
    const std::uint32_t done = progress.nDoneBytes;
    const std::uint32_t total = progress.nTotalBytes;
    m_bar.SetPos(int(done / std::uint32_t(m_nRangeScale)));
    m_pSize->SetWindowText(compat::ui::formatByteSize(done) + u" / " + compat::ui::formatByteSize(total));
    m_pSize->ShowWindow(SW_SHOW);
}

// Unlike CFMProgressDlg, does not wait for the answer: it tells the handset view, raises bCancel
// in the shared transfer data and closes with IDCANCEL.
void CFMFileProgressDlg::OnCancel()
{
    KillTimer(kTransferTimer);
    // Lets OnInitDialog set the timer again if the dialog is run once more.
    m_bTimerSet = false;
    if (m_pHandSetView)
        m_pHandSetView->TransferCancelled();
    GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 1; });
    m_animation.Stop();
    EndDialog(IDCANCEL);
}

LRESULT CFMFileProgressDlg::OnFmgrReply(WPARAM, LPARAM lParam)
{
    TakeReply(lParam);
    // In a batch the timer and the clip run on, and Play finds its clip already showing for the
    // next file.
    if (!ServesBatch()) {
        KillTimer(kTransferTimer);
        m_bTimerSet = false;
        m_animation.Stop();
    }
    EndDialog(IDOK);
    return 0;
}
