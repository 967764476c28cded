/*
 * Copies files on a worker thread while the UI thread goes on answering, in two ways. The dialog
 * starts its worker at the end of OnInitDialog and polls it by timer: Run publishes the index and
 * byte count through atomics, ShowState draws them, and OnTimer joins the worker and closes the
 * window. ReplaceFileDuringTransfer opens no dialog but waits in a local event loop. In both,
 * results are read only after the join.
 */
#include "modules/MediaShelf/CFileCopyDlg.h"

#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/CTransferProgressDlg.h"
#include "modules/MediaShelf/store/WholeFile.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QTimer>

#include <mutex>

namespace mediashelf {

namespace {

constexpr std::uint64_t kCopyMaxProgress = 2147483647;

std::mutex g_copyHookLock;
std::function<void(std::size_t)> g_beforeCopy;

// The hook runs with the lock held, so setBeforeCopy waits for a running hook, and a hook must not
// call setBeforeCopy itself.
void beforeCopy(std::size_t index)
{
    std::lock_guard lock(g_copyHookLock);
    if (g_beforeCopy)
        g_beforeCopy(index);
}

} // namespace

BEGIN_MESSAGE_MAP(CFileCopyDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CFileCopyDlg::CFileCopyDlg(std::vector<Copy> copies, CWnd* parent)
    : CDialog(CTransferProgressDlg::IDD, parent)
    , m_copies(std::move(copies))
    , m_copied(m_copies.size(), false)
{ }

CFileCopyDlg::~CFileCopyDlg()
{
    m_cancel = true;
    // Destroying a std::thread that is still joinable ends the program, and the worker uses this
    // object's members, so it has to be joined first.
    if (m_worker.joinable())
        m_worker.join();
}

void CFileCopyDlg::setBeforeCopy(std::function<void(std::size_t)> hook)
{
    std::lock_guard lock(g_copyHookLock);
    g_beforeCopy = std::move(hook);
}

void CFileCopyDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kProgress, m_progress);
}

BOOL CFileCopyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The transfer window without its phone animations: nothing here
    // touches the phone.
    for (int hidden : {ids::kUpdating, ids::kAnimationBox, ids::kSizeLabel})
        if (CWnd* item = GetDlgItem(hidden))
            item->ShowWindow(SW_HIDE);
    for (const Copy& copy : m_copies) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(copy.source, ec);
        // A source whose size cannot be read adds nothing to the total; its copy is still tried.
        if (!ec)
            m_nTotalBytes += size;
    }
    // Scales the bytes to fit the bar's int range. For 5,000,000,000 bytes the divisor is 2 + 1 =
    // 3 and the range ends at 1,666,666,666; the added 1 also keeps it from being zero.
    m_nDivisor = m_nTotalBytes / kCopyMaxProgress + 1;
    m_progress.SetRange32(0, static_cast<int>(m_nTotalBytes / m_nDivisor));
    m_progress.SetPos(0);
    ShowState();
    SetTimer(CTransferProgressDlg::kTimer, CTransferProgressDlg::kTimerMs);
    // Started last, when the total, the divisor and the controls are in place.
    m_worker = std::thread([this] { Run(); });
    return TRUE;
}

void CFileCopyDlg::Run()
{
    // After a cancel the copies not yet begun keep their false in m_copied.
    for (std::size_t i = 0; i < m_copies.size() && !m_cancel; ++i) {
        m_current = i;
        beforeCopy(i);
        m_copied[i] = ReplaceFileWhole(m_copies[i].source, m_copies[i].target, &m_bytesDone, &m_cancel);
    }
    // Set as the worker's last step, so the join in OnTimer hardly waits.
    m_finished = true;
}

void CFileCopyDlg::ShowState()
{
    const std::size_t current = m_current.load();
    // m_shown starts at the largest size_t, so the first file counts as a change too. Name and
    // count are redrawn only when the index moves.
    if (current != m_shown && current < m_copies.size()) {
        m_shown = current;
        if (CWnd* label = GetDlgItem(ids::kName)) {
            const QFontMetrics metrics(label->widget()->font());
            RECT client{};
            label->GetClientRect(&client);
            const auto width = [&metrics](const std::u16string& text) {
                return metrics.horizontalAdvance(QString::fromStdU16String(text));
            };
            label->SetWindowText(CTransferProgressDlg::ShortenName(
                m_copies[current].source.filename().u16string(), client.right - client.left, width));
        }
        SetDlgItemText(ids::kCount,
            compat::ui::formatInts(u"%d/%d", {static_cast<int>(current + 1), static_cast<int>(m_copies.size())}));
    }
    // Held to the total, since a source that grew after it was measured could push the count past
    // it.
    const std::uint64_t done = std::min(m_bytesDone.load(), m_nTotalBytes);
    m_progress.SetPos(static_cast<int>(done / m_nDivisor));
    SetDlgItemText(ids::kSize, compat::ui::formatByteSize(done) + u" / " + compat::ui::formatByteSize(m_nTotalBytes));
}

void CFileCopyDlg::OnTimer(UINT_PTR id)
{
    if (id != CTransferProgressDlg::kTimer)
        return;
    ShowState();
    if (!m_finished)
        return;
    KillTimer(CTransferProgressDlg::kTimer);
    m_worker.join();
    EndDialog(m_cancel ? IDCANCEL : IDOK);
}

void CFileCopyDlg::OnCancel()
{
    // The copy in flight stops within a buffer; the timer closes the window.
    m_cancel = true;
}

bool ReplaceFileDuringTransfer(const std::filesystem::path& source, const std::filesystem::path& target)
{
    CTransferProgressDlg* const run = CTransferProgressDlg::HandlingReply();
    std::error_code ec;
    const std::uint64_t total = std::filesystem::file_size(source, ec);
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    bool copied = false;
    QEventLoop loop;
    std::thread worker([&] {
        beforeCopy(0);
        copied = ReplaceFileWhole(source, target, &done, &cancel);
        finished = true;
        // Queued, so the quit is delivered by the loop's own thread, even if the worker finishes
        // between the check of `finished` and exec.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer tick;
    tick.setInterval(CTransferProgressDlg::kTimerMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (run)
            run->ShowOwnerBytes(std::min(done.load(), total), total);
    });
    tick.start();
    if (!finished)
        loop.exec();
    // The loop ends early only when the application quits.
    if (!finished)
        cancel = true;
    // The worker refers to this function's locals, so it must have ended before they go; `copied`
    // is read only after this.
    worker.join();
    // The last tick may have come before the last bytes, so a whole copy is shown as complete
    // here.
    if (run && copied)
        run->ShowOwnerBytes(total, total);
    return copied;
}

} // namespace mediashelf
