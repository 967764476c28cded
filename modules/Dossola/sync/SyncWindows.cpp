/*
 * Drives the two windows of a run. The step window calls the planning callback from one-shot
 * timers and shows a separate wait window while it stays hidden itself. The transfer window keeps
 * a single request outstanding: the reply to the opening bracket sends the first request, and each
 * reply applies its result and sends the next. Removals and downloads are checked again against
 * the plan just before they take effect, because files may have changed in between. Stopping waits
 * for an outstanding reply, so finished work is still recorded.
 */
#include "modules/Dossola/sync/SyncWindows.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/win/Paths.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/handset/HandsetPane.h"
#include "modules/Dossola/handset/MessageText.h"
#include "modules/Dossola/sync/SyncHandset.h"
#include "modules/Dossola/sync/SyncRequests.h"
#include "sdk/DateTimeHelpers.h"

#include <QWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace dossola {

namespace {

// Length of a whole log text including the dots: a text of 2000 characters keeps its first 1045
// and gets "..." appended.
constexpr std::size_t kSyncLogLimit = 1048;
// The engine's code for a delete that failed, given to a removal answered
// here because what it names is not as the plan saw it.
constexpr int kErrKept = 60;

// The number is formatted as plain ASCII, so each char can be widened directly; the unit comes
// from the string table.
std::u16string sizeNumber(const char* format, double value, UINT unit)
{
    char number[64];
    std::snprintf(number, sizeof number, format, value);
    const std::string digits(number);
    return std::u16string(digits.begin(), digits.end()) + LoadText(unit);
}

// The PC folder a download goes into lies inside the task's folder, with no
// link on the way down from it.
bool insideTaskFolder(const fs::path& folder, const std::u16string& taskFolder)
{
    // Two checks are made. The first compares normalised paths: with a task folder of "/m",
    // "/m/a/../b" is reduced to "b" and passes on, while "/m/../x" gives "../x" and is refused.
    // The second walks that relative path on disk.
    if (taskFolder.empty())
        return false;
    std::error_code ec;
    const fs::path top = fs::canonical(fs::path(taskFolder), ec);
    if (ec)
        return false;
    const fs::path lexical = fs::path(folder).lexically_normal();
    const fs::path lexicalTop = fs::path(taskFolder).lexically_normal();
    const fs::path relative = lexical.lexically_relative(lexicalTop);
    if (relative.empty() || *relative.begin() == "..")
        return false;
    // The walk starts at the resolved task folder, so that folder may itself be reached through a
    // link. Below it symlink_status does not follow links, so a linked, missing or non-folder
    // level is refused.
    fs::path walk = top;
    for (const fs::path& part : relative) {
        if (part == "." || part.empty())
            continue;
        walk /= part;
        if (!fs::is_directory(fs::symlink_status(walk, ec)))
            return false;
    }
    return true;
}

} // namespace

// Divides by 1024 until the value drops below it, each stage with its own unit string. 1536 bytes
// become 1.5 and print as "2", since that stage shows no decimals, while 1572864 bytes print as
// "1.50" in the next.
std::u16string FormatSizeText(std::uint32_t bytes)
{
    double value = double(bytes);
    if (value < 1024)
        return sizeNumber("%.2f", value, 2208);
    value /= 1024;
    if (value < 1024)
        return sizeNumber("%.0f", value, 2209);
    value /= 1024;
    if (value < 1024)
        return sizeNumber("%.2f", value, 2210);
    return sizeNumber("%.2f", value / 1024, 2211);
}

void AppendSyncLog(FOLDERSYNC_REQUEST& request, std::uint8_t flag, const std::u16string& text)
{
    // logFailure depends on this: a failed reply that has no message of its own adds no entry.
    if (text.empty())
        return;
    auto entry = std::make_unique<SYNC_LOG_ENTRY>();
    entry->flag = flag;
    entry->time = std::uint32_t(GetCurDateTime());
    entry->text = text.size() > kSyncLogLimit ? text.substr(0, kSyncLogLimit - 3) + u"..." : text;
    request.log.push_back(std::move(entry));
}

// -- the step window

BEGIN_MESSAGE_MAP(CSyncStepDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(dossola::ids::kCancel, &CSyncStepDlg::OnCancel)
END_MESSAGE_MAP()

CSyncStepDlg::CSyncStepDlg(CWnd* parent)
    : CDialog(IDD, parent)
    , m_pWait(std::make_unique<CSyncWaitDlg>(parent))
{ }

CSyncStepDlg::~CSyncStepDlg() = default;

void CSyncStepDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, dossola::ids::kSyncStepBar, m_bar);
}

// Has to be called before DoModal, because OnInitDialog starts neither the timer nor the wait
// window without a callback.
void CSyncStepDlg::SetStepCallback(SyncStepCallback callback, std::size_t firstNode)
{
    m_callback = std::move(callback);
    m_step.node = firstNode;
}

BOOL CSyncStepDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Never seen: the wait window is what shows while the steps run.
    KeepOutOfSight();
    if (!m_callback)
        return TRUE;
    if (!m_bCancelAllowed) {
        CWnd* cancel = GetDlgItem(dossola::ids::kCancel);
        const QRect button = cancel->widget()->geometry();
        cancel->ShowWindow(SW_HIDE);
        const QRect bar = m_bar.widget()->geometry();
        // QRect's right edge is inclusive, hence the + 1: a bar starting at 10 and a button ending
        // at 209 give a width of 200.
        m_bar.MoveWindow(bar.left(), bar.top(), button.right() - bar.left() + 1, bar.height());
    }
    m_bar.SetRange32(0, 0);
    SetTimer(kStepTimer, 100);
    // Not disabled, which would grey its text: the modal step window
    // already keeps input away from it.
    m_pWait->Create(CSyncWaitDlg::IDD, GetParent());
    m_pWait->ShowWindow(SW_SHOW);
    return TRUE;
}

// Closes the wait window along with the dialog. The handle is tested because that window is not
// created when there is no callback.
void CSyncStepDlg::endWith(int result)
{
    if (m_pWait->GetSafeHwnd())
        m_pWait->DestroyWindow();
    EndDialog(result);
}

void CSyncStepDlg::OnTimer(UINT_PTR id)
{
    // Each timer fires once. It has to be killed before the callback runs, since planning can open
    // a message box whose message loop would deliver the timer again in the middle of a step.
    KillTimer(id);
    if (id == kStopTimer) {
        // The callback gets a copy with stop set so it can drop its progress. Its answer is not
        // looked at, as the window closes as cancelled either way.
        SyncStep last = m_step;
        last.position = last.range = -1;
        last.stop = true;
        m_callback(last);
        endWith(IDCANCEL);
        return;
    }
    if (id != kStepTimer || !m_callback)
        return;
    switch (m_callback(m_step)) {
    case kSyncStepDone:
        endWith(IDOK);
        break;
    case kSyncStepMade: {
        // The range can change from step to step, so the bar is given a new one when it differs
        // from the last.
        if (m_nBarUpper != m_step.range) {
            m_nBarUpper = m_step.range;
            m_bar.SetRange32(0, m_step.range);
        }
        m_bar.SetPos(m_step.position);
        SetDlgItemText(dossola::ids::kInfo, m_step.text);
        // The short pause returns to the message loop, which lets a press on Cancel be handled
        // before the next task.
        SetTimer(kStepTimer, 2);
        break;
    }
    case kSyncStepFailed:
        endWith(IDCANCEL);
        break;
    default:
        break;
    }
}

void CSyncStepDlg::OnCancel()
{
    if (!m_bCancelAllowed)
        return;
    // Stopping swaps the step timer for the stop timer, so the window closes from OnTimer and no
    // further step is started by the old timer.
    KillTimer(kStepTimer);
    SetTimer(kStopTimer, 100);
}

// -- the transfer-list window

BEGIN_MESSAGE_MAP(CSyncTransferDlg, CDialog)
ON_MESSAGE(WM_FMGR_REPLY, &CSyncTransferDlg::OnFmgrReply)
END_MESSAGE_MAP()

CSyncTransferDlg::CSyncTransferDlg(CWnd* owner, bool visible)
    : CDialog(IDD, owner)
    , m_bVisible(visible)
{ }

CSyncTransferDlg::~CSyncTransferDlg() = default;

int CSyncTransferDlg::Animation() const
{
    return m_animation.Showing();
}

void CSyncTransferDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, dossola::ids::kBar, m_bar);
}

INT_PTR CSyncTransferDlg::RunModal()
{
    // While the phone restarts, no window is opened and nothing is sent, so m_succeeded stays
    // empty.
    if (g_bRestartPhone)
        return kRestarting;
    return DoModal();
}

// The begin bracket asks for a reply, which starts the queue. The end bracket does not, because
// the window is about to close.
void CSyncTransferDlg::sendBracket(int op, bool withReply)
{
    auto record = MakeFmgrRecord(op, withReply ? m_hWnd : nullptr);
    record->m_nSessionType = 0;
    record->m_nOperType = 1;
    if (withReply)
        m_bReplyReceived = false;
    // A record that could not be posted will get no answer, so the flag is set at once.
    // OnInitDialog and stopRun would otherwise wait for a reply that cannot come.
    if (!PostFmgrRecord(std::move(record)) && withReply)
        m_bReplyReceived = true;
}

BOOL CSyncTransferDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_bVisible)
        KeepOutOfSight();
    GetDlgItem(dossola::ids::kTitle)->ShowWindow(SW_HIDE);
    GetDlgItem(dossola::ids::kFrame)->ShowWindow(SW_HIDE);
    m_animation.Create(*this, dossola::ids::kFrame);
    m_animation.Play(0, m_bUploadAnimation);
    m_nTotal = int(m_requests.size());
    // One flag per request in queue order, all false until raiseDone sets one. The size is fixed
    // here because the queue shrinks as requests go out.
    m_succeeded.assign(m_requests.size(), false);
    SetDlgItemText(dossola::ids::kCounter, FormatText(u"0/%d", {m_nTotal}));
    m_nCount = 0;
    sendBracket(kFmgrBegin, true);
    // The flag can be true at this point only if posting the begin bracket failed.
    if (m_bReplyReceived) {
        // Nothing went out, so nothing will come back.
        EndDialog(IDCANCEL);
        return TRUE;
    }
    CWnd* cancel = GetDlgItem(IDCANCEL);
    QRect button = cancel->widget()->geometry();
    if (m_nTotal == 1) {
        // A run of one request cannot be cancelled: the button is cut off.
        cancel->EnableWindow(FALSE);
        // Ends the window half a button's height above the button, so the disabled Cancel is not
        // seen.
        if (m_bVisible)
            setFixedHeight(button.top() - button.height() / 2);
    }
    if (m_bShowProgress)
        m_bar.SetRange32(0, m_nTotal);
    else
        m_bar.ShowWindow(SW_HIDE);
    if (!m_bShowDetails) {
        CWnd* name = GetDlgItem(dossola::ids::kFileName);
        const QRect place = name->widget()->geometry();
        name->ShowWindow(SW_HIDE);
        GetDlgItem(dossola::ids::kSizeLabel)->ShowWindow(SW_HIDE);
        GetDlgItem(dossola::ids::kSize)->ShowWindow(SW_HIDE);
        if (cancel->IsWindowEnabled()) {
            // Without the details, Cancel moves up to where the file name was, and the new
            // position is used for the height below.
            cancel->MoveWindow(button.left(), place.top(), button.width(), button.height());
            button = cancel->widget()->geometry();
        }
    }
    if (cancel->IsWindowEnabled() && m_bVisible)
        setFixedHeight(button.bottom() + 1 + 7);
    return TRUE;
}

// Marks the latest request as done. m_nSent counts from 1 and one request is open at a time, so
// after the third send the slot is 2. Sending the next request before calling this would mark the
// wrong one.
void CSyncTransferDlg::raiseDone()
{
    if (m_pDoneIndex)
        ++*m_pDoneIndex;
    if (m_nSent > 0 && m_nSent - 1 < m_succeeded.size())
        m_succeeded[m_nSent - 1] = true;
}

// pcPath is filled before the checks so the caller can name the file in the log even when the save
// is refused. changedSincePlan tells a file left alone on purpose from a copy that failed.
bool CSyncTransferDlg::saveDownload(const CFmgrCmdBlk& reply, std::u16string& pcPath, bool& changedSincePlan)
{
    changedSincePlan = false;
    const ME_FMOBJ& file = reply.m_src;
    std::u16string folder = reply.m_dest.hHandle;
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    pcPath = folder + file.strName;
    if (!IsOneComponent(file.strName) || !insideTaskFolder(fs::path(folder), reply.m_dest.sGenre))
        return false;
    const fs::path target(pcPath);
    std::error_code ec;
    const fs::file_status there = fs::symlink_status(target, ec);
    // The status is taken without following links, so a link or a folder at the target name is
    // refused and not written through.
    if (fs::exists(there) && !fs::is_regular_file(there))
        return false;
    // The plan saw nothing there, or a file of another time: what the user
    // saved since is newer than the plan and stays.
    if (fs::exists(there)) {
        const bool planned = reply.m_dest.objType == kObjFile;
        const std::uint32_t plannedTime = reply.m_dest.tDate;
        // A download planned at time 1000 that now finds the file at 1005 is left alone, and so is
        // one planned as new that finds any file. With an unknown planned time the comparison is
        // skipped and the file is replaced.
        if (!planned || (plannedTime != 0xFFFFFFFFu && PcFileTime(target) != int(plannedTime))) {
            changedSincePlan = true;
            return false;
        }
    }
    // The copy takes the name only once it is whole: a full disk or a
    // vanished data file leaves the old file as it was.
    EngineDataFiles engineFiles;
    return SaveListedFile(file, target, ".vxsync", engineFiles);
}

// Records and counts a request once its effect is confirmed on this side. The result of
// RecordSyncReply is ignored, since a task without a pair has nothing to record but its transfer
// still counts.
void CSyncTransferDlg::applySuccess(CFmgrCmdBlk& reply)
{
    switch (reply.m_nCmd) {
    case kFmgrBegin:
    case kFmgrEnd:
        // The begin reply restarts the count, so it is not itself taken for a finished request.
        m_nCount = 0;
        break;
    case kFmgrGet: {
        std::u16string pcPath;
        bool changedSincePlan = false;
        // The engine has delivered the file, but it counts after reaching its PC name. A failed
        // save is logged and leaves both history and success flag unset.
        if (!saveDownload(reply, pcPath, changedSincePlan)) {
            if (m_pRequest)
                AppendSyncLog(*m_pRequest, 1,
                    changedSincePlan ? u"Left alone, changed on the PC after planning: " + pcPath
                                     : LoadText(dossola::ids::kCopyFailed) + u" " + pcPath);
            break;
        }
        RecordSyncReply(reply);
        raiseDone();
        break;
    }
    case kFmgrSet:
        // An upload whose PC file went away is not recorded, nor counted.
        if (PcFileTime(fs::path(reply.m_src.sDataFilePath)) == -1)
            break;
        RecordSyncReply(reply);
        raiseDone();
        break;
    case kFmgrRemove:
    case kFmgrRemovePcFile:
        RecordSyncReply(reply);
        raiseDone();
        break;
    default:
        break;
    }
}

void CSyncTransferDlg::logFailure(const CFmgrCmdBlk& reply)
{
    std::u16string error;
    switch (reply.m_nLastError) {
    case kErrMemory:
        error = LoadText(dossola::ids::kMemoryText);
        // Running out of memory is also shown in a message box, while the other errors go to the
        // log alone.
        ShowText(error, MB_OK, dossola::ids::kMemoryText);
        break;
    case kErrRights:
        error = LoadText(dossola::ids::kStorageExceeded);
        break;
    case kErrDrm:
        error = LoadText(dossola::ids::kDrmRefused);
        break;
    default:
        error = LoadText(dossola::ids::kUploadFailedText);
        break;
    }
    std::u16string text;
    switch (reply.m_nCmd) {
    case kFmgrGet:
        text = LoadText(dossola::ids::kFileDownloadFailed) + u" " + reply.m_src.hHandle;
        break;
    case kFmgrSet:
        // The upload line is the one that includes the error text; downloads and removals log a
        // fixed sentence with the handle.
        text = FormatString(dossola::ids::kSyncFailedText, {error, reply.m_src.sDataFilePath, reply.m_dest.hHandle});
        break;
    case kFmgrRemove:
    case kFmgrRemovePcFile:
        text = LoadText(reply.m_src.objType == kObjFolder ? dossola::ids::kFolderDeleteFailedText
                                                          : dossola::ids::kRemoveFailed)
            + u" " + reply.m_src.hHandle;
        break;
    default:
        break;
    }
    if (m_pRequest)
        AppendSyncLog(*m_pRequest, 1, text);
}

// The queue must not be empty. The file checks for removals run here, not at planning, so they see
// what earlier requests of the same run have done, such as emptying a folder.
void CSyncTransferDlg::sendNext()
{
    std::unique_ptr<CFmgrCmdBlk> record = std::move(m_requests.front());
    m_requests.pop_front();
    ++m_nSent;
    record->m_hReplyWnd = m_hWnd;
    CWnd* nameControl = GetDlgItem(dossola::ids::kFileName);
    const auto fit = [nameControl](const std::u16string& text) {
        return CFMFileProgressDlg::FitTextToControl(
            text, nameControl->widget()->font(), nameControl->widget()->width() - 15);
    };
    std::u16string name, size;
    switch (record->m_nCmd) {
    case kFmgrGet:
        name = fit(record->m_src.hHandle);
        size = FormatSizeText(record->m_src.nFileSize);
        m_bUploadAnimation = false;
        break;
    case kFmgrSet:
        name = fit(record->m_src.sDataFilePath);
        size = FormatSizeText(record->m_src.nFileSize);
        m_bUploadAnimation = true;
        break;
    case kFmgrRemove:
    case kFmgrRemovePcFile:
        name = fit(record->m_src.hHandle);
        // The upload animation stands for work on the phone side, so a phone removal uses it and a
        // PC removal does not.
        m_bUploadAnimation = record->m_nCmd == kFmgrRemove;
        break;
    default:
        break;
    }
    m_animation.Play(0, m_bUploadAnimation);
    SetDlgItemText(dossola::ids::kFileName, name);
    SetDlgItemText(dossola::ids::kSize, size);
    m_bReplyReceived = false;
    // The phone removes a folder with all it holds: one planned as empty goes
    // only while it still is, and a PC file only as the plan saw it. Other
    // removals are answered here as failed.
    const bool kept = record->m_nCmd == kFmgrRemove ? record->m_src.objType == kObjFolder && !phoneFolderEmpty(*record)
        : record->m_nCmd == kFmgrRemovePcFile       ? pcFileChangedSincePlan(*record)
                                                    : false;
    if (kept) {
        record->m_nResult = 0;
        record->m_nLastError = kErrKept;
        // The refusal is posted to this window and not handled on the spot. OnFmgrReply raises
        // m_nCount after sendNext returns, so a direct call would count this request too early.
        // When posted, it arrives like an engine failure and gets a log line from logFailure.
        if (!compat::postOwned(m_hWnd, WM_FMGR_REPLY, 0, std::move(record))) {
            m_bReplyReceived = true;
            stopRun();
        }
        return;
    }
    if (!PostFmgrRecord(std::move(record))) {
        // The relay is gone: nothing more will be answered.
        m_bReplyReceived = true;
        stopRun();
    }
}

// A file that is already gone does not count as changed, so its removal goes ahead. Without a file
// mark or a known time there is nothing to compare, and the answer is false.
bool CSyncTransferDlg::pcFileChangedSincePlan(const CFmgrCmdBlk& removal)
{
    const std::uint32_t planned = removal.m_dest.tDate;
    if (removal.m_dest.objType != kObjFile || planned == 0xFFFFFFFFu)
        return false;
    const fs::path file(removal.m_src.hHandle);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)) || PcFileTime(file) == int(planned))
        return false;
    if (m_pRequest)
        AppendSyncLog(*m_pRequest, 1, u"Left alone, changed on the PC after planning: " + removal.m_src.hHandle);
    return true;
}

// One level is enough, since any file or subfolder means the folder is not empty. A listing that
// fails also answers false, so a folder whose content is unknown is kept, without the log line
// used for one found to hold something.
bool CSyncTransferDlg::phoneFolderEmpty(const CFmgrCmdBlk& removal)
{
    SyncNode level;
    const bool listed = ReadHandsetLevel(removal.m_src.hHandle, level);
    if (listed && level.files.empty() && level.folders.empty())
        return true;
    if (listed && m_pRequest)
        AppendSyncLog(
            *m_pRequest, 1, u"Kept the phone folder " + removal.m_src.hHandle + u": it holds files never synchronised");
    return false;
}

// Works in two passes when a reply is outstanding. The first empties the queue and sets
// m_bCancelPending; the reply then brings OnFmgrReply back here with m_bReplyReceived true, and
// the second pass sends the end bracket and closes.
void CSyncTransferDlg::stopRun()
{
    GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    m_requests.clear();
    if (!m_bReplyReceived) {
        m_bCancelPending = true;
        return;
    }
    sendBracket(kFmgrEnd, false);
    m_animation.Stop();
    EndDialog(IDCANCEL);
}

void CSyncTransferDlg::OnCancel()
{
    // A single request cannot be cancelled; a second press changes nothing.
    if (m_nTotal == 1 || m_bCancelPending)
        return;
    stopRun();
}

LRESULT CSyncTransferDlg::OnFmgrReply(WPARAM, LPARAM lParam)
{
    if (!lParam)
        return 0;
    // The first DWORD tells which record type was posted. It must be read before adoption, because
    // adopting the pointer as the wrong type would destroy it as that type.
    if (*reinterpret_cast<const DWORD*>(lParam) == relay::kKindReflash) {
        compat::adoptPosted<CReflashCmdBlk>(lParam);
        sendBracket(kFmgrEnd, false);
        // A reflash ends the run as IDOK, so the caller does not mark it as cancelled.
        EndDialog(IDOK);
        return 0;
    }
    auto reply = compat::adoptPosted<CFmgrCmdBlk>(lParam);
    m_bReplyReceived = true;
    if (reply->m_nLastError == kErrNotConnected || m_bCancelPending || g_bRestartPhone) {
        // What was done is kept: a success answered now is still applied.
        if (reply->m_nResult != 0)
            applySuccess(*reply);
        // Cleared before stopRun, which closes the window this time because the reply is in.
        m_bCancelPending = false;
        stopRun();
        return 0;
    }
    if (reply->m_nResult != 0)
        applySuccess(*reply);
    else
        logFailure(*reply);
    // m_nCount runs one ahead: with 2 requests, the begin reply shows 0/2 and raises it to 1, the
    // first reply shows 1/2 and raises it to 2, and the second shows 2/2 and finishes. Failed
    // requests are counted too, so the run still reaches its end.
    const bool finished = m_nCount == m_nTotal;
    SetDlgItemText(dossola::ids::kCounter, FormatText(u"%d/%d", {m_nCount, m_nTotal}));
    if (!m_requests.empty())
        sendNext();
    if (finished) {
        sendBracket(kFmgrEnd, false);
        if (m_bShowProgress)
            m_bar.SetPos(m_nTotal);
        m_animation.Stop();
        EndDialog(IDOK);
        return 0;
    }
    if (m_bShowProgress)
        m_bar.SetPos(m_nCount);
    ++m_nCount;
    return 0;
}

} // namespace dossola
