/*
 * Runs one phone sync as a chain of small steps held in m_steps. kTimerBegin posts BEGIN, its
 * reply arms kTimerSendNext, and SendNextStep sends the front step. The answer is kept in
 * m_current and END is posted; the reply to END arms kTimerProcess, where ProcessStepReply acts on
 * the answer. That arms kTimerBegin for the next step or, with the queue empty, lets AfterStep ask
 * the decider for more work. Follow-up checks go to the front of the queue, so one install or
 * uninstall is settled before the next starts.
 */
#include "modules/Wareshelf/sync/CAppSyncDlg.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/ResourceImages.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "sdk/CxMsgQueue.h"
#include "wareshelf_ids.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QString>

#include <algorithm>

namespace wareshelf {

namespace {

constexpr int kCmdBegin = 1;
constexpr int kCmdEnd = 2;
constexpr int kCmdHandles = 3;
constexpr int kCmdProperty = 4;
constexpr int kCmdIcon = 5;
constexpr int kCmdPackage = 6;
constexpr int kCmdInstall = 7;
constexpr int kCmdUninstall = 8;

constexpr int kErrPhoneGone = 54;
// Set here when a save step fails rather than taken from a reply, so that ShowSyncError can name
// the application by its label.
constexpr int kErrImport = 300;
// Tested in dwFlags of a property reply and copied into the phone entry or the installed record as
// the memory-card state.
constexpr std::uint32_t kOnMemoryCardFlag = 1u << 18;
constexpr UINT kSyncPictureId = 7610;

// Sent as the package name of a handles request and read back from the reply, where they tell the
// lists before and after an install from the opening read of the phone.
const char16_t kPreQuery[] = u"PreQueryHandles";
const char16_t kAfterQuery[] = u"AftQueryHandles";

std::u16string number(int value)
{
    return QString::number(value).toStdU16String();
}

// The package part of a handle "[name](n)".
std::u16string_view handleName(std::u16string_view handle)
{
    return handle.substr(0, handle.find(u'('));
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return QString::fromUtf16(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf16(b.data(), qsizetype(b.size())), Qt::CaseInsensitive)
        == 0;
}

// Copies the bytes out, so the result outlives the reply that holds them; a null block gives an
// empty vector.
std::vector<std::uint8_t> bytesOf(const relay::HeapBytes& bytes)
{
    if (bytes.isNull())
        return {};
    return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

std::u16string firstHandleOf(const relay::CAppMgrCmdBlk& record)
{
    return record.m_obj.handles.empty() ? std::u16string() : record.m_obj.handles.front();
}

} // namespace

BEGIN_MESSAGE_MAP(CAppSyncDlg, CDialog)
ON_MESSAGE(relay::WM_APPMGR_REPLY, &CAppSyncDlg::OnAppMgrReply)
ON_WM_TIMER()
END_MESSAGE_MAP()

CAppSyncDlg::CAppSyncDlg(CAppRecordStore& store, CSyncTable& syncList, SyncViewOps& view, CWnd* parent)
    : CDialog(IDD, parent)
    , m_store(store)
    , m_list(syncList)
    , m_view(view)
{ }

// Replies still queued when the window goes are freed with it (owned posts).
CAppSyncDlg::~CAppSyncDlg() = default;

void CAppSyncDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ids::kSyncBar, m_bar);
}

// Prepares the run but sends nothing itself: the opening handles request is queued, and the 50 ms
// timer starts the chain after this method has returned.
BOOL CAppSyncDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* picture = GetDlgItem(ids::kSyncPicture); picture && g_hSkinInstance) {
        if (auto* label = qobject_cast<QLabel*>(picture->widget()))
            label->setPixmap(compat::ui::loadModuleBitmap(g_hSkinInstance, kSyncPictureId));
    }
    m_bar.SetRange32(0, 0);
    m_phoneId = m_store.GetCurrentPhoneId();
    // The table must be read before the decider is built, because m_bHadTable is passed by value
    // and settles what happens to installed packages the phone no longer reports.
    m_bHadTable = m_store.ReadSyncTable(m_phoneId, m_table);
    // SyncActions is a private base, so the conversion has to be made here, inside the class;
    // make_unique could not do it.
    m_decider = std::make_unique<SyncDecider>(m_table, m_list, m_bHadTable, static_cast<SyncActions&>(*this));
    QueueAppRequest(kCmdHandles, u"", false);
    SetTimer(kTimerBegin, 50);
    m_nExpected = 0;
    // OK stays hidden until Finish puts it in the place of Cancel.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->ShowWindow(SW_HIDE);
    SetDlgItemText(ids::kSyncCounter, u"");
    SetText(ids::kReadingPhone);
    m_nDivisor = 1;
    return TRUE;
}

void CAppSyncDlg::SetText(UINT id)
{
    SetDlgItemText(ids::kSyncText, compat::ui::loadString(id));
}

void CAppSyncDlg::SetCounter(int done, int total)
{
    SetDlgItemText(ids::kSyncCounter, number(done) + u"/" + number(total));
}

// ---- the queue

void CAppSyncDlg::QueueAppRequest(int command, const std::u16string& text, bool atFront)
{
    auto step = std::make_unique<Step>();
    step->request = std::make_unique<relay::CAppMgrCmdBlk>();
    step->request->m_nCmd = command;
    relay::ME_APPOBJ& obj = step->request->m_obj;
    // The command decides what text means: a query marker or package name goes into szPackageName,
    // a handle goes into the handle list.
    switch (command) {
    case kCmdHandles:
        obj.szPackageName = text;
        if (text == kPreQuery) {
            m_handlesBefore.clear();
        } else {
            m_handlesAfter.clear();
            m_newHandle.clear();
        }
        break;
    case kCmdProperty:
    case kCmdIcon:
    case kCmdPackage:
        obj.nHandleCount = 1;
        obj.handles.push_back(text);
        break;
    case kCmdInstall:
        obj.szPackageName = text;
        break;
    case kCmdUninstall:
        obj.szPackageName = text;
        break;
    default:
        break;
    }
    if (atFront)
        m_steps.push_front(std::move(step));
    else
        m_steps.push_back(std::move(step));
}

// Queues three steps in a fixed order: package, icon, then a save step without a request. The
// first two replies fill the matching PhoneEntry and the save step hands that entry to the view,
// so it has to come last. A package with no entry in m_phoneApps queues nothing.
void CAppSyncDlg::QueueFetch(const PhoneApp& app)
{
    for (const PhoneEntry& entry : m_phoneApps) {
        if (entry.app.package != app.package)
            continue;
        const std::u16string handle = entry.firstHandle();
        QueueAppRequest(kCmdPackage, handle, false);
        QueueAppRequest(kCmdIcon, handle, false);
        auto save = std::make_unique<Step>();
        save->saveHandle = handle;
        m_steps.push_back(std::move(save));
        return;
    }
}

// Queues a snapshot of the phone's handles ahead of the install. If the checks by name run out,
// ProcessFailed has a later list compared with it to find a package installed under another name.
// Path and version serve here only to prove that the row exists.
void CAppSyncDlg::QueueInstall(const std::u16string& package)
{
    std::u16string path;
    std::u16string version;
    // A marked package whose row is gone (hidden or deleted) is skipped: the
    // phone would be asked to install no file.
    if (!m_view.FindRowFile(package, path, version)) {
        ShowModuleMessage(FormatText(ids::kInstallFailed, {package}), MB_OK | MB_ICONEXCLAMATION, ids::kInstallFailed);
        return;
    }
    QueueAppRequest(kCmdHandles, kPreQuery, false);
    QueueAppRequest(kCmdInstall, package, false);
    ++m_nInstalls;
}

void CAppSyncDlg::QueueUninstall(const std::u16string& package)
{
    QueueAppRequest(kCmdUninstall, package, false);
    ++m_nUninstalls;
}

void CAppSyncDlg::SetPhoneState(const std::u16string& package, const std::u16string& versionName, int state)
{
    m_decider->SetPhoneState(package, versionName, state);
}

// The decider calls this at the end of its own SetPhoneState, after m_table has changed, so the
// table written here already holds the new state.
void CAppSyncDlg::StateSettled(const std::u16string& package, int state)
{
    m_view.UpdateItemState(package, state);
    m_store.WriteSyncTable(m_phoneId, m_table);
    m_store.SetLastSyncPhoneId(m_phoneId);
}

// The null last argument leaves the record under its present package name.
void CAppSyncDlg::UpdateInstalledRecord(const PhoneApp& app)
{
    m_view.UpdateInstalledRecord(app.package, app.versionName, app.versionCode, app.label, app.onMemoryCard, nullptr);
}

bool CAppSyncDlg::Post(int command, bool withReply)
{
    auto record = std::make_unique<relay::CAppMgrCmdBlk>();
    record->m_nCmd = command;
    record->m_hReplyWnd = withReply ? m_hWnd : nullptr;
    if (!g_pQueue)
        return false;
    // Ownership passes to the queue only when InsertMessage accepts the record; after a negative
    // result it must be deleted here.
    relay::CAppMgrCmdBlk* raw = record.release();
    if (g_pQueue->InsertMessage(raw, 0, 0, nullptr) < 0) {
        delete raw;
        return false;
    }
    return true;
}

// ---- the replies

LRESULT CAppSyncDlg::OnAppMgrReply(WPARAM, LPARAM lParam)
{
    if (!lParam)
        return 0;
    // The kind is read through the common header first, since it decides which record type takes
    // over the pointer.
    const auto* header = reinterpret_cast<const relay::CmdBlkHeader*>(lParam);
    if (header->m_nCmdType == relay::kKindReflash) {
        compat::adoptPosted<relay::CReflashCmdBlk>(lParam);
        // A reflash record ends the run with IDOK. END goes out without a reply window, because
        // nothing will wait for its answer.
        if (!m_bClosed) {
            Post(kCmdEnd, false);
            Close(IDOK);
        }
        return 0;
    }
    // Taken over before the closed test, so a reply that arrives after Close is still freed.
    auto reply = compat::adoptPosted<relay::CAppMgrCmdBlk>(lParam);
    if (m_bClosed || header->m_nCmdType != relay::kKindAppMgr)
        return 0;
    // With the phone gone, no END is posted and no message is shown; the run ends as cancelled.
    if (reply->m_nLastError == kErrPhoneGone) {
        Close(IDCANCEL);
        return 0;
    }
    switch (reply->m_nCmd) {
    case kCmdBegin:
        SetTimer(kTimerSendNext, 10);
        return 0;
    case kCmdEnd:
        SetTimer(kTimerProcess, 10);
        return 0;
    default:
        // The answer is only stored here. It is acted on once END has been answered, so error
        // messages and follow-up requests fall outside the BEGIN and END pair.
        if (m_current && m_current->request) {
            m_current->result = reply->m_nResult;
            m_current->lastError = reply->m_nLastError;
            m_current->reply = std::move(reply);
        }
        Post(kCmdEnd);
        return 0;
    }
}

void CAppSyncDlg::OnTimer(UINT_PTR id)
{
    // A timer repeats until it is killed, so each one is stopped as it fires and acts once.
    KillTimer(id);
    if (m_bClosed)
        return;
    switch (id) {
    case kTimerBegin:
        if (!Post(kCmdBegin))
            Close(IDCANCEL);
        return;
    case kTimerSendNext:
        SendNextStep();
        return;
    case kTimerProcess:
        ProcessStepReply();
        return;
    default:
        return;
    }
}

// Moves the front step to m_current, where it stays until ProcessStepReply takes it. A step
// without a request is carried out locally instead of being sent.
void CAppSyncDlg::SendNextStep()
{
    if (m_steps.empty())
        return;
    m_current = std::move(m_steps.front());
    m_steps.pop_front();
    Step& step = *m_current;
    if (!step.request) {
        RunSaveStep(step);
        return;
    }
    relay::CAppMgrCmdBlk& request = *step.request;
    switch (request.m_nCmd) {
    case kCmdProperty:
        // Alerts for the checks of an install or uninstall, not for the property requests of the
        // opening read.
        if (!m_installing.empty() || !m_uninstalling.empty())
            QApplication::alert(widget());
        break;
    case kCmdPackage:
        SetText(ids::kDownloading);
        break;
    case kCmdInstall: {
        SetText(ids::kInstalling);
        // AdvanceProgress uses this to choose which failure count to take off.
        m_nOperation = kCmdInstall;
        // The queued step names only the package. File path and version are read from the row now,
        // so a change made since queueing is picked up.
        std::u16string path;
        std::u16string version;
        const std::u16string package = request.m_obj.szPackageName;
        request.m_obj.szPackageName.clear();
        if (m_view.FindRowFile(package, path, version)) {
            request.m_obj.szSourcDir = path;
            request.m_obj.szPackageName = package;
            request.m_obj.szVerName = version;
        }
        break;
    }
    case kCmdUninstall:
        SetText(ids::kUninstalling);
        m_nOperation = kCmdUninstall;
        break;
    default:
        break;
    }
    // The queue takes a copy; the step keeps its own to repeat a check.
    auto record = std::make_unique<relay::CAppMgrCmdBlk>(request);
    record->m_hReplyWnd = m_hWnd;
    relay::CAppMgrCmdBlk* raw = record.release();
    if (!g_pQueue || g_pQueue->InsertMessage(raw, 0, 0, nullptr) < 0) {
        delete raw;
        Close(IDCANCEL);
    }
}

// Stores a fetched application through the view without asking the phone. BEGIN has already been
// sent for this step, so END is posted here just as after a reply, and the outcome waits in
// step.result. A missing entry leaves result at 0 and counts as a failed import.
void CAppSyncDlg::RunSaveStep(Step& step)
{
    SetText(ids::kSavingToPc);
    if (PhoneEntry* entry = PhoneByHandle(step.saveHandle)) {
        SyncViewOps::Download download;
        download.package = entry->app.package;
        download.versionName = entry->app.versionName;
        download.versionCode = entry->app.versionCode;
        download.label = entry->app.label;
        download.packageBytes = entry->packageBytes;
        download.icon = entry->icon;
        download.onMemoryCard = entry->app.onMemoryCard;
        step.label = entry->app.label;
        step.result = m_view.SavePhonePackage(download) ? 1 : 0;
    }
    if (!step.result)
        step.lastError = kErrImport;
    AdvanceProgress();
    Post(kCmdEnd);
}

// The pointer leads into m_phoneApps and is valid only until an entry is added or erased.
CAppSyncDlg::PhoneEntry* CAppSyncDlg::PhoneByHandle(const std::u16string& handle)
{
    for (PhoneEntry& entry : m_phoneApps)
        if (entry.firstHandle() == handle)
            return &entry;
    return nullptr;
}

// Acts on the finished step and picks what comes next. A save step is judged by its result alone;
// a request step that got no reply ends the run.
void CAppSyncDlg::ProcessStepReply()
{
    std::unique_ptr<Step> step = std::move(m_current);
    if (!step)
        return;
    if (!step->request) {
        if (!step->result) {
            ShowSyncError(*step);
            Close(IDCANCEL);
            return;
        }
        const std::u16string handle = step->saveHandle;
        const auto found = std::find_if(m_phoneApps.begin(), m_phoneApps.end(),
            [&handle](const PhoneEntry& entry) { return entry.firstHandle() == handle; });
        if (found != m_phoneApps.end()) {
            // Copied before the erase, which destroys the entry that found points at.
            const PhoneApp app = found->app;
            m_phoneApps.erase(found);
            SetPhoneState(app.package, app.versionName, 1);
        }
    } else if (!step->reply) {
        Close(IDCANCEL);
        return;
    } else if (step->result == 1) {
        ProcessSucceeded(*step, *step->reply);
    } else {
        ProcessFailed(*step, *step->reply);
    }
    if (m_bClosed)
        return;
    // Handlers set wait when a check is to follow; it must be read before the step is freed.
    const bool wait = step->wait;
    step.reset();
    // Cancel takes effect here, after the answer to the running step has been handled. Pressed
    // during the pause between two checks, it lets the next check run first.
    if (m_bCancel) {
        Close(IDCANCEL);
        return;
    }
    if (!m_steps.empty()) {
        SetTimer(kTimerBegin, wait ? m_nCheckWaitMs : 10);
        return;
    }
    AfterStep();
}

// Repeats a check by moving its request into a new step at the front, ahead of other queued work.
// The wait flag on the old step makes ProcessStepReply pause for m_nCheckWaitMs before the repeat.
void CAppSyncDlg::RetryCheck(Step& step)
{
    auto again = std::make_unique<Step>();
    again->request = std::move(step.request);
    m_steps.push_front(std::move(again));
    step.wait = true;
}

// Handles replies with result 1. A property reply has three readings: while m_installing is set it
// checks an install, while m_uninstalling is set it shows that the package is still there, and
// otherwise it describes one application of the opening read. The two names are not set together,
// because checks run ahead of the next queued command.
void CAppSyncDlg::ProcessSucceeded(Step& step, relay::CAppMgrCmdBlk& reply)
{
    relay::ME_APPOBJ& obj = reply.m_obj;
    switch (reply.m_nCmd) {
    case kCmdHandles:
        if (obj.szPackageName == kPreQuery) {
            m_handlesBefore = obj.handles;
            m_bPreQueryPending = true;
        } else if (obj.szPackageName == kAfterQuery) {
            m_handlesAfter = obj.handles;
            // Takes each earlier package off the later list, so what is left is new. With
            // [one](1), [two](2) before and [one](1), [two](5), [three](3) after, [three](3)
            // remains, since the number in parentheses is not compared.
            for (const std::u16string& before : m_handlesBefore) {
                const auto same = std::find_if(
                    m_handlesAfter.begin(), m_handlesAfter.end(), [&before](const std::u16string& after) {
                        return sameIgnoringCase(handleName(after), handleName(before));
                    });
                if (same != m_handlesAfter.end())
                    m_handlesAfter.erase(same);
            }
            m_newHandle = m_handlesAfter.empty() ? std::u16string() : m_handlesAfter.front();
            m_handlesBefore.clear();
            m_handlesAfter.clear();
            // Without a new handle the expected package is asked for once more. The retry count is
            // used up by now, so this check is not repeated.
            QueueAppRequest(kCmdProperty, m_newHandle.empty() ? u"[" + m_installing + u"](0)" : m_newHandle, true);
        } else {
            // Each handle gets one property request, so the bar runs to the number of handles.
            // AfterStep compares the same number with the entries collected.
            m_nExpected = obj.handles.size();
            m_bar.SetRange32(0, int(m_nExpected));
            m_bar.SetPos(0);
            SetCounter(0, int(m_nExpected));
            for (const std::u16string& handle : obj.handles)
                QueueAppRequest(kCmdProperty, handle, false);
        }
        return;
    case kCmdProperty:
        if (!m_installing.empty()) {
            const bool found = !m_newHandle.empty();
            if (!found && obj.szPackageName != m_installing) {
                // Another package answered: not the one being installed yet.
                ProcessFailed(step, reply);
                return;
            }
            // A handle found by comparing the lists is accepted whatever its version. Otherwise a
            // known expected version must match, so an update does not count as done while the
            // phone still reports the old version.
            if (found || m_expectedVersion.empty() || obj.szVerName == m_expectedVersion) {
                m_expectedVersion = obj.szVerName;
                const std::u16string newName = obj.szPackageName;
                m_view.UpdateInstalledRecord(m_installing, obj.szVerName, std::int32_t(obj.nVersionCode), obj.szLabel,
                    (obj.dwFlags & kOnMemoryCardFlag) != 0, found ? &newName : nullptr);
                // The record has just been given its new name, so the icon step must look it up
                // under that name.
                if (found)
                    m_installing = newName;
                // m_installing stays set, because the install is settled only when the icon reply
                // has been handled.
                QueueAppRequest(kCmdIcon, firstHandleOf(reply), true);
                AdvanceProgress();
            } else if (--m_nRetries > 0) {
                RetryCheck(step);
            } else {
                SetPhoneState(m_installing, u"", 0);
                ++m_nInstallsFailed;
                m_installing.clear();
            }
            m_newHandle.clear();
            return;
        }
        if (!m_uninstalling.empty()) {
            // An answer here means the package still exists. m_nRetries starts at 15, so the
            // fifteenth such answer gives up and settles the package with state 1.
            if (--m_nRetries > 0) {
                RetryCheck(step);
            } else {
                SetPhoneState(m_uninstalling, u"", 1);
                m_uninstalling.clear();
                ++m_nUninstallsFailed;
            }
            return;
        }
        AdvanceProgress();
        {
            PhoneEntry entry;
            entry.app.label = obj.szLabel;
            entry.app.package = obj.szPackageName;
            entry.app.versionName = obj.szVerName;
            entry.app.versionCode = std::int32_t(obj.nVersionCode);
            entry.app.onMemoryCard = (obj.dwFlags & kOnMemoryCardFlag) != 0;
            entry.handles = obj.handles;
            m_phoneApps.push_back(std::move(entry));
        }
        return;
    case kCmdIcon:
        if (!m_installing.empty()) {
            // Last step of an install. m_expectedVersion now holds the version the phone reported,
            // and that one goes into the sync table.
            m_view.UpdateItemIcon(m_installing, bytesOf(obj.pIconData));
            SetPhoneState(m_installing, m_expectedVersion, 1);
            m_installing.clear();
            m_expectedVersion.clear();
            AdvanceProgress();
            return;
        }
        AdvanceProgress();
        if (PhoneEntry* entry = PhoneByHandle(firstHandleOf(reply)); entry && obj.nIconSize > 0)
            entry->icon = bytesOf(obj.pIconData);
        return;
    case kCmdPackage:
        AdvanceProgress();
        // Bytes lost or cut on the way (a temporary file that went missing)
        // are no package: the save step then fails instead of storing them.
        if (PhoneEntry* entry = PhoneByHandle(firstHandleOf(reply));
            entry && obj.nPackageSize > 0 && obj.pPackageData.size() == obj.nPackageSize)
            entry->packageBytes = bytesOf(obj.pPackageData);
        return;
    case kCmdInstall:
        AdvanceProgress();
        // Result 1 is not taken as proof of the install: the package is looked up under the handle
        // [name](0), for the first time after the pause.
        m_installing = obj.szPackageName;
        m_expectedVersion = obj.szVerName;
        QueueAppRequest(kCmdProperty, u"[" + m_installing + u"](0)", true);
        m_nRetries = kCheckTries;
        step.wait = true;
        return;
    case kCmdUninstall:
        m_uninstalling = obj.szPackageName;
        QueueAppRequest(kCmdProperty, u"[" + m_uninstalling + u"](0)", true);
        m_nRetries = kCheckTries;
        step.wait = true;
        AdvanceProgress();
        return;
    default:
        return;
    }
}

// Handles results other than 1, and property replies that name a different package from the one
// being installed. A failed property query is expected during checks; other failures, apart from a
// missing icon, show an error and end the run.
void CAppSyncDlg::ProcessFailed(Step& step, relay::CAppMgrCmdBlk& reply)
{
    // An application without an icon is no failed run: it goes on iconless.
    if (reply.m_nCmd == kCmdIcon && reply.m_nLastError == relay::kErrEndOfList) {
        reply.m_obj.pIconData.reset();
        reply.m_obj.nIconSize = 0;
        ProcessSucceeded(step, reply);
        return;
    }
    if (reply.m_nCmd == kCmdProperty && !m_installing.empty()) {
        // After fifteen checks by name, the handle list is fetched and compared with the snapshot.
        // Clearing m_bPreQueryPending allows this only once per install, so a further failure
        // settles the package with state 0.
        if (--m_nRetries > 0) {
            RetryCheck(step);
        } else if (m_bPreQueryPending) {
            QueueAppRequest(kCmdHandles, kAfterQuery, true);
            m_bPreQueryPending = false;
        } else {
            SetPhoneState(m_installing, u"", 0);
            m_installing.clear();
            ++m_nInstallsFailed;
        }
        return;
    }
    // For an uninstall the failed query is the wanted outcome and is taken to mean that the
    // package is gone.
    if (reply.m_nCmd == kCmdProperty && !m_uninstalling.empty()) {
        SetPhoneState(m_uninstalling, u"", 0);
        m_uninstalling.clear();
        AdvanceProgress();
        return;
    }
    ShowSyncError(step);
    Close(IDCANCEL);
}

// Runs when the queue is empty and passes through two phases, each at most once: the phone's
// applications, then what is left of the sync list. A phase that queues nothing falls through to
// the next; one that queues steps restarts the chain, and this method is reached again when they
// are done.
void CAppSyncDlg::AfterStep()
{
    if (m_phoneApps.size() >= m_nExpected && !m_bPhoneDecided) {
        m_bPhoneDecided = true;
        std::vector<PhoneApp> apps;
        for (const PhoneEntry& entry : m_phoneApps)
            apps.push_back(entry.app);
        m_decider->DecidePhoneApps(apps);
        if (!m_steps.empty()) {
            RestartProgress();
            SetTimer(kTimerBegin, 10);
            return;
        }
    }
    if (m_list.GetCount() > 0 && !m_bLibraryDecided) {
        m_bLibraryDecided = true;
        m_decider->DecideLibraryApps();
        if (!m_steps.empty()) {
            RestartProgress();
            SetTimer(kTimerBegin, 10);
            return;
        }
    }
    Finish();
}

// Puts OK in the place of Cancel and leaves the dialog open. Both buttons' handlers close with
// IDOK from now on.
void CAppSyncDlg::Finish()
{
    SetDlgItemText(ids::kSyncText, FormatText(ids::kSyncDone, {number(installsDone()), number(uninstallsDone())}));
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (ok && cancel) {
        if (QWidget* w = cancel->widget())
            ok->MoveWindow(w->x(), w->y(), w->width(), w->height());
        ok->ShowWindow(SW_SHOW);
        cancel->ShowWindow(SW_HIDE);
    }
    m_bFinished = true;
    QApplication::alert(widget());
    // A failed install or uninstall advances fewer units than were planned for it, so the bar is
    // filled explicitly.
    m_bar.SetPos(m_bar.control()->maximum());
    SetDlgItemText(ids::kSyncCounter, u"");
}

// The first result counts and later calls do nothing. m_bClosed also makes OnTimer and
// OnAppMgrReply ignore whatever still arrives.
void CAppSyncDlg::Close(int result)
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    for (UINT_PTR id : {kTimerBegin, kTimerSendNext, kTimerProcess})
        KillTimer(id);
    EndDialog(result);
}

void CAppSyncDlg::ShowSyncError(const Step& step)
{
    SetDlgItemText(ids::kSyncCounter, u"");
    // A save step has no reply and so no package name here; its message uses the step's label.
    const std::u16string package = step.reply ? step.reply->m_obj.szPackageName : std::u16string();
    std::u16string text;
    switch (step.lastError) {
    case 52:
        text = compat::ui::loadString(ids::kPhoneMemoryFull);
        break;
    case 101:
        text = FormatText(ids::kInstallFailed, {package});
        break;
    case 102:
        text = FormatText(ids::kUninstallFailed, {package});
        break;
    case kErrImport:
        text = FormatText(ids::kImportFailed, {step.label});
        break;
    case 20:
    case 51:
    case 100:
        text = FormatText(ids::kSyncFailed, {number(step.lastError)}) + u"\r\n"
            + compat::ui::loadString(ids::kCommandFailed);
        break;
    case 89:
        text = FormatText(ids::kSyncFailed, {number(step.lastError)}) + u"\r\n"
            + compat::ui::loadString(ids::kBadFileName);
        break;
    default:
        text = FormatText(ids::kSyncFailed, {number(step.lastError)});
        break;
    }
    ShowModuleMessage(text, MB_OK | MB_ICONEXCLAMATION, ids::kSyncFailed);
}

// ---- progress

void CAppSyncDlg::RestartProgress()
{
    // Units match the AdvanceProgress calls of each job: a fetch 3 (package, icon, save), an
    // install 3 (command, check, icon), an uninstall 2 (command, check). A fetch is counted on its
    // save step, so its two requests add nothing. Two uninstalls give a range of 4, a divisor of 2
    // and the counter 0/2.
    int units = 0;
    for (const auto& step : m_steps) {
        int size = 0;
        if (!step->request)
            size = 3;
        else if (step->request->m_nCmd == kCmdInstall)
            size = 3;
        else if (step->request->m_nCmd == kCmdUninstall)
            size = 2;
        if (size) {
            units += size;
            m_nDivisor = size;
        }
    }
    m_bar.SetRange32(0, units);
    m_bar.SetPos(0);
    SetCounter(0, units / std::max(1, m_nDivisor));
}

void CAppSyncDlg::AdvanceProgress()
{
    const int position = m_bar.GetPos() + 1;
    m_bar.SetPos(position);
    // A failed job has already moved the bar by one unit for its command, and that unit is taken
    // off again. With two uninstalls the maximum is 4; if the first fails its checks and the
    // second succeeds, position is 3, done is 2 and the counter shows 1/2.
    int done = position;
    if (m_nOperation == kCmdInstall)
        done -= m_nInstallsFailed;
    else if (m_nOperation == kCmdUninstall)
        done -= m_nUninstallsFailed;
    const int upper = m_bar.control()->maximum();
    const int divisor = std::max(1, m_nDivisor);
    SetCounter(done / divisor, upper / divisor);
}

// ---- buttons

void CAppSyncDlg::OnCancel()
{
    if (m_bFinished) {
        Close(IDOK);
        return;
    }
    // Before the end, Cancel only sets the flag that ProcessStepReply tests, so the outcome of the
    // running step is still handled.
    m_bCancel = true;
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
}

// The base class handler is not called, so pressing Enter during a run does not end the dialog.
void CAppSyncDlg::OnOK()
{
    if (m_bFinished)
        Close(IDOK);
}

} // namespace wareshelf
