/*
 * Opening the dialog builds the animation labels, plays the download one and puts a single listing
 * request for m_folder on the relay's queue, with this window as the place to reply. The matching
 * reply record is kept for the caller and ends the dialog, whether the phone succeeded or not. The
 * static session end works without any dialog: it only queues a closing record.
 */
#include "backup/wizard/CFolderDownloadDlg.h"

#include "backup/wizard/WizardShared.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Messages.h"
#include "safekeepdll_ids.h"
#include "sdk/CxMsgQueue.h"

#include <QFont>
#include <QLabel>
#include <QMovie>

#include <algorithm>

namespace safekeep {

namespace {

constexpr int kListingEnd = 2;
constexpr int kListingGet = 3;

} // namespace

BEGIN_MESSAGE_MAP(CFolderDownloadDlg, CDialog)
ON_MESSAGE(relay::WM_FMGR_REPLY, &CFolderDownloadDlg::OnFmgrReply)
END_MESSAGE_MAP()

CFolderDownloadDlg::CFolderDownloadDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

CFolderDownloadDlg::~CFolderDownloadDlg() = default;

void CFolderDownloadDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
}

bool CFolderDownloadDlg::EndFolderSession()
{
    if (!g_pQueue)
        return false;
    auto record = std::make_unique<relay::CFmgrCmdBlk>();
    record->m_nCmd = kListingEnd;
    // With no reply window, nobody waits for an answer to this record.
    record->m_hReplyWnd = nullptr;
    // The queue owns the record only once it has accepted it. On a negative result the unique_ptr
    // still holds it and frees it on return.
    if (g_pQueue->InsertMessage(record.get(), 0, 0, nullptr) < 0)
        return false;
    record.release();
    return true;
}

BOOL CFolderDownloadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (QWidget* self = widget())
        self->setWindowFlag(Qt::FramelessWindowHint, true);
    CWnd* frame = GetDlgItem(safekeepdll::ids::kClipFrame);
    // The frame control only marks where the animations go: its geometry is taken, then it is
    // hidden. Without it the labels get an empty rectangle.
    const QRect area = frame && frame->widget() ? frame->widget()->geometry() : QRect();
    if (frame)
        frame->ShowWindow(SW_HIDE);
    compat::ui::registerResourceImages();
    const int clips[3] = {kUploadClip, kDownloadClip, kDeleteClip};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(widget());
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(area);
        label->hide();
        // A missing clip leaves its control empty; the dialog works on.
        if (const compat::ImageEntry* image
            = compat::ResourceChain::process().findImage(compat::ResourceId(clips[i]))) {
            // The movie belongs to the label and the label to the dialog's widget, so both go with
            // the dialog.
            auto* movie = new QMovie(QString::fromStdString(image->path), QByteArray(), label);
            movie->setCacheMode(QMovie::CacheAll);
            label->setMovie(movie);
        }
        m_clips[i] = label;
    }
    // Only the download clip plays, over and over.
    m_clips[1]->show();
    if (QMovie* movie = m_clips[1]->movie())
        movie->start();
    m_showing = kDownloadClip;
    if (CWnd* text = GetDlgItem(safekeepdll::ids::kFolderText)) {
        text->SetWindowText(LoadStringText(safekeepdll::ids::kDownloadingFolder));
        if (QWidget* label = text->widget()) {
            QFont font(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kPageFontFace)));
            // Three points below the page text but never under 6: a setting of 12 gives 9, one of
            // 8 gives 6.
            font.setPointSize(std::max(LoadStringInt(safekeepdll::ids::kPageTextSize) - 3, 6));
            label->setFont(font);
        }
    }
    auto record = std::make_unique<relay::CFmgrCmdBlk>();
    record->m_nCmd = kListingGet;
    record->m_nSessionType = 0;
    record->m_nOperType = 1;
    record->m_hReplyWnd = m_hWnd;
    record->m_src = m_folder;
    if (g_pQueue && g_pQueue->InsertMessage(record.get(), 0, 0, nullptr) >= 0) {
        record.release();
        m_sent = true;
    } else {
        // Nothing went out, so nothing will come back: no waiting.
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

LRESULT CFolderDownloadDlg::OnFmgrReply(WPARAM, LPARAM lParam)
{
    // The posted record is owned from here on, so one of another command is freed on return and
    // the wait continues.
    auto record = compat::adoptPosted<relay::CFmgrCmdBlk>(lParam);
    if (!record || record->m_nCmd != kListingGet)
        return 0;
    m_reply = std::move(record);
    for (QLabel* clip : m_clips)
        if (clip && clip->movie())
            clip->movie()->stop();
    m_showing = 0;
    EndDialog(IDOK);
    return 0;
}

} // namespace safekeep
