/*
 * Runs a backup as a chain of requests to the phone, one module at a time. Each reply handler
 * stores what arrived and sends the next request, and the last reply of a module leads back to
 * nextModule. Contacts, messages and calendar events go to spool files, phone files to temporary
 * copies and bookmarks to memory, until finalStep gathers them into m_file and writes the target.
 * m_current tells the handlers which module's replies still count, and m_finalDone lets the ending
 * happen once. A failure also ends in finalStep, so code that has called failModule must return
 * without sending anything more.
 */
#include "backup/wizard/CBackupWizProcessPage.h"

#include "backup/wizard/SafekeepSettings.h"
#include "backup/wizard/WizardShared.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "safekeepdll_ids.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxMsgQueue.h"

#include <QProgressBar>

#include <algorithm>

namespace fs = std::filesystem;

namespace safekeep {

namespace {

// Spool slots.
constexpr int kSpoolContacts = 0;
constexpr int kSpoolMessages = 1;
constexpr int kSpoolCalendar = 2;

// These numbers go into requests and are matched against m_nCmd in the replies. They have meaning
// only within one kind of command block: 3 fetches a file or folder in one and all bookmarks in
// another.
constexpr int kFmgrBegin = 1;
constexpr int kFmgrEnd = 2;
constexpr int kFmgrGet = 3;
constexpr int kCalBegin = 1;
constexpr int kCalEnd = 2;
constexpr int kCalRead = 4;
constexpr int kBookmarkGetAll = 3;
constexpr std::uint32_t kFileKind = 1;
constexpr std::uint32_t kFolderKind = 2;

// Folds only A to Z, so "C:/Pics" equals "c:/pics" while accented letters must match exactly. The
// size test comes first because std::equal reads as many characters from b as a has.
bool samePath(const std::u16string& a, const std::u16string& b)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Carries over the description of the object alone. The child lists and the path of the fetched
// data stay behind; finalStep passes a file's copy to AddFileEntry separately.
FileEntry entryOf(const relay::ME_FMOBJ& object)
{
    FileEntry entry;
    entry.objType = static_cast<std::uint16_t>(object.objType);
    entry.path = object.hHandle;
    entry.name = object.strName;
    entry.handsetName = object.strHandsetName;
    entry.permission = object.dwPermission;
    return entry;
}

// Decimal digits are ASCII, so widening them one char at a time gives correct UTF-16.
std::u16string toText(std::size_t number)
{
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

void logBackup(const std::u16string& text)
{
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"Safekeep backup: %s\n", text.c_str());
}

} // namespace

CBackupWizProcessPage::CBackupWizProcessPage(int index, QWidget* parent)
    : CProcessPage(
        index, QStringLiteral("Backing up data..."), LoadStringText(safekeepdll::ids::kStrBackupWizard), parent)
{ }

// The temporary copies go after a successful backup too. discard clears the paths it has removed,
// so they are not removed twice, and the error_code overload keeps a failed removal from throwing
// out of the destructor.
CBackupWizProcessPage::~CBackupWizProcessPage()
{
    stopProgressTimer();
    dropBookmarkData();
    for (FileItem& item : m_fileList)
        if (!item.copy.empty()) {
            std::error_code error;
            fs::remove(item.copy, error);
        }
}

void CBackupWizProcessPage::Start()
{
    // A run that has begun is not started again. When the relay is absent the state stays
    // kNotStarted, so a later call can still start the run.
    if (m_state != kNotStarted)
        return;
    // Without the host's relay nothing can be asked of the phone: the run
    // does not start, and Cancel closes the wizard without a question.
    if (!g_pQueue) {
        logBackup(u"no relay to the phone; nothing is run");
        return;
    }
    m_engineProgress = false;
    SetEngineCancel(false);
    EnableCancel(true);
    // The wizard's choices are fetched only if no selection has been set on the page; a module
    // mask or a path already present is kept.
    if (m_selection.modules == 0 && m_selection.path.empty())
        m_selection = backupSelectionOf(wizard());
    m_selection.path = withBackupExtension(fs::path(m_selection.path)).u16string();
    // Both lists begin with the checked folders but serve different ends: the walk empties
    // m_folderQueue, while m_folderList keeps all folders for duplicate checks and for the entries
    // in the backup.
    for (const SelectedFolder& folder : m_selection.checkedFolders) {
        m_folderQueue.push_back(folder.folder);
        m_folderList.push_back(folder.folder);
    }
    m_file.Info().mask |= m_selection.modules;
    m_file.Info().note = m_selection.note;
    nextModule();
}

void CBackupWizProcessPage::moduleStatus(std::uint32_t module)
{
    SetStatus(FormatText(LoadStringText(safekeepdll::ids::kCopyingStatus), {ModuleName(module)}));
}

void CBackupWizProcessPage::startProgressTimer()
{
    // The id 100 must match the one in stopProgressTimer. m_timer remembers that the timer runs,
    // so stopping can be called from several endings without harm.
    SetTimer(100, 300);
    m_timer = true;
}

void CBackupWizProcessPage::stopProgressTimer()
{
    if (m_timer) {
        KillTimer(100);
        m_timer = false;
    }
}

// Takes the module mask once, then removes one bit per call before starting that module. With
// contacts and calendar chosen, two calls start one module each, and the third finds no bit left
// and goes to finalStep.
void CBackupWizProcessPage::nextModule()
{
    if (m_finalDone)
        return;
    if (!m_maskTaken) {
        m_remaining = m_selection.modules;
        m_maskTaken = true;
    }
    // A cancelled run is treated as having no modules left, so it reaches finalStep, which
    // discards instead of writing.
    const std::uint32_t module = m_cancel ? 0 : NextModule(m_remaining);
    if (module == 0) {
        finalStep();
        return;
    }
    m_remaining &= ~module;
    m_current = module;
    // A pause the user asked for outlasts the change of module.
    if (m_state != kPaused)
        m_state = kRunning;
    switch (module) {
    case kModuleContacts:
        if (makeSpool(kSpoolContacts))
            startContacts();
        break;
    case kModuleMessages:
        if (makeSpool(kSpoolMessages))
            startMessages();
        break;
    case kModuleCalendar:
        if (makeSpool(kSpoolCalendar))
            startCalendar();
        break;
    case kModuleBookmarks:
        startBookmarks();
        break;
    case kModuleFiles:
        startFiles();
        break;
    default:
        break;
    }
}

// On false the failure has already been shown and the run ended, so the caller just skips starting
// the module.
bool CBackupWizProcessPage::makeSpool(int slot)
{
    auto file = std::make_unique<CSpoolFile>(m_spoolFolder);
    if (!file->Create()) {
        logBackup(u"the spool file cannot be made");
        failModule();
        return false;
    }
    m_spools[std::size_t(slot)] = std::move(file);
    return true;
}

// A false result means failModule has already run and the spools may have been dropped. The caller
// must return at once and send no further request.
bool CBackupWizProcessPage::spool(int slot, const std::vector<std::uint8_t>& record)
{
    CSpoolFile* file = m_spools[std::size_t(slot)].get();
    if (file && file->Append(record))
        return true;
    logBackup(u"a record cannot be written to the spool file");
    failModule();
    return false;
}

// ---- contacts

void CBackupWizProcessPage::startContacts()
{
    startProgressTimer();
    moduleStatus(kModuleContacts);
    m_heldContact.reset();
    auto r = request<CPbCmdBlk>(CPbCmdBlk::kOpenSession);
    r->m_nSessionType = 0;
    Send(std::move(r));
}

// Opens the session, reads the first contact, then asks for each next one by the handle of the
// last, and closes the session at the end of the list. Contacts are spooled one reply late.
void CBackupWizProcessPage::onContacts(std::unique_ptr<CPbCmdBlk> r)
{
    // finalStep sets m_current to 0, so a reply that arrives after the run has ended, or after the
    // module has changed, is dropped here.
    if (m_current != kModuleContacts)
        return;
    switch (r->m_nCmd) {
    case CPbCmdBlk::kOpenSession: {
        if (!r->m_nResult) {
            failModule();
            return;
        }
        m_contactCount = r->StatusWord(5);
        if (!m_engineProgress)
            SetRange(m_contactCount);
        auto next = request<CPbCmdBlk>(CPbCmdBlk::kReadFirst);
        next->m_hHandle = CPbCmdBlk::kFirstHandle;
        Send(std::move(next));
        return;
    }
    case CPbCmdBlk::kReadFirst:
    case CPbCmdBlk::kReadNext: {
        // The engine took this request only after the held contact's
        // picture was on disk: the contact goes into the backup whole now.
        if (m_heldContact) {
            Bytes record;
            putContact(record, *m_heldContact);
            m_heldContact.reset();
            if (!spool(kSpoolContacts, record))
                return;
        }
        // Tested only after the held contact is spooled, because the end-of-list reply is what
        // releases the last one. With contacts A and B, the reply carrying B spools A, and the
        // end-of-list reply spools B.
        if (!r->m_nResult) {
            if (r->m_nLastError != CPbCmdBlk::kEndOfList) {
                failModule();
                return;
            }
            if (!m_engineProgress)
                SetPos(m_contactCount);
            Send(request<CPbCmdBlk>(CPbCmdBlk::kCloseSession));
            return;
        }
        // The handle is taken even from an empty contact. Such a contact is not held for the
        // backup, but the walk must still continue from its position.
        m_lastContact = r->m_PInfo.GetHandle();
        r->m_PInfo.Dump();
        if (!r->m_PInfo.IsEmpty()) {
            r->m_PInfo.SetFlag(0);
            m_heldContact = r->m_PInfo;
        }
        if (!m_engineProgress)
            Advance();
        auto next = request<CPbCmdBlk>(CPbCmdBlk::kReadNext);
        next->m_hHandle = m_lastContact;
        Send(std::move(next));
        return;
    }
    case CPbCmdBlk::kCloseSession:
        stopProgressTimer();
        // The engine counts only the store it reads: the next module's
        // progress is the page's own again.
        m_engineProgress = false;
        nextModule();
        return;
    default:
        return;
    }
}

// ---- messages

void CBackupWizProcessPage::startMessages()
{
    moduleStatus(kModuleMessages);
    auto r = request<CEmsCmdBlk>(CEmsCmdBlk::kBegin);
    r->m_nSessionType = CEmsCmdBlk::kReadSession;
    Send(std::move(r));
}

void CBackupWizProcessPage::onMessages(std::unique_ptr<CEmsCmdBlk> r)
{
    if (m_current != kModuleMessages)
        return;
    switch (r->m_nCmd) {
    case CEmsCmdBlk::kBegin:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        // Element 0 and element 1 of both arrays belong to the two compound counts read from each
        // message below; element 1 is the one shown on the progress bar.
        m_messageTotals = {StatusWord(r->m_smSt.data(), 4), StatusWord(r->m_smSt.data(), 5)};
        m_messageCounts = {StatusWord(r->m_smSt.data(), 6), StatusWord(r->m_smSt.data(), 7)};
        if (!m_engineProgress)
            SetRange(m_messageTotals[1]);
        Send(request<CEmsCmdBlk>(CEmsCmdBlk::kGetFirst));
        return;
    case CEmsCmdBlk::kGetFirst:
    case CEmsCmdBlk::kGetNext: {
        if (!r->m_nResult) {
            if (r->m_nLastError != cmdblk::kErrEndOfList) {
                failModule();
                return;
            }
            if (!m_engineProgress)
                SetPos(m_messageTotals[1]);
            Send(request<CEmsCmdBlk>(CEmsCmdBlk::kEnd));
            return;
        }
        m_lastMessage = r->m_ems.GetHandle();
        const int parts0 = r->m_ems.GetCompoundCount(0);
        const int parts1 = r->m_ems.GetCompoundCount(1);
        // Part counts are added if at least one of them is positive and within its total. With
        // totals 10 and 50, parts 2 and -1 add 2 and 0, while parts 0 and 60 add nothing.
        if ((parts0 > 0 && std::uint32_t(parts0) <= m_messageTotals[0])
            || (parts1 > 0 && std::uint32_t(parts1) <= m_messageTotals[1])) {
            m_messageCounts[0] += std::uint32_t(std::max(parts0, 0));
            m_messageCounts[1] += std::uint32_t(std::max(parts1, 0));
        }
        if (!r->m_ems.IsEmpty()) {
            Bytes record;
            // When putMessage returns false the message is left out and the walk goes on; only a
            // failed spool write ends the handler here.
            if (putMessage(record, r->m_ems) && !spool(kSpoolMessages, record))
                return;
        }
        SetPos(m_messageCounts[1]);
        auto next = request<CEmsCmdBlk>(CEmsCmdBlk::kGetNext);
        next->m_hHandle = m_lastMessage;
        Send(std::move(next));
        return;
    }
    case CEmsCmdBlk::kEnd:
        nextModule();
        return;
    default:
        return;
    }
}

// ---- calendar

void CBackupWizProcessPage::startCalendar()
{
    startProgressTimer();
    moduleStatus(kModuleCalendar);
    auto r = request<relay::CCalCmdBlk>(kCalBegin);
    r->m_nSessionType = 0;
    Send(std::move(r));
}

// Unlike contacts and messages, events are read without passing a handle: the same kCalRead
// request is repeated until the reply reports the end of the list.
void CBackupWizProcessPage::onCalendar(std::unique_ptr<relay::CCalCmdBlk> r)
{
    if (m_current != kModuleCalendar)
        return;
    switch (r->m_nCmd) {
    case kCalBegin:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        // The read count starts from the status block rather than from zero, and each successful
        // read adds one, including reads that return an empty event.
        m_eventCount = StatusWord(r->m_CalSt.data(), 2);
        m_eventsRead = StatusWord(r->m_CalSt.data(), 3);
        if (!m_engineProgress)
            SetRange(m_eventCount);
        Send(request<relay::CCalCmdBlk>(kCalRead));
        return;
    case kCalRead:
        if (!r->m_nResult) {
            if (r->m_nLastError != cmdblk::kErrEndOfList) {
                failModule();
                return;
            }
            if (!m_engineProgress)
                SetPos(m_eventCount);
            Send(request<relay::CCalCmdBlk>(kCalEnd));
            return;
        }
        r->m_Cal.Dump();
        ++m_eventsRead;
        if (!r->m_Cal.IsEmpty()) {
            Bytes record;
            if (putEvent(record, r->m_Cal) && !spool(kSpoolCalendar, record))
                return;
        }
        if (!m_engineProgress)
            SetPos(m_eventsRead);
        Send(request<relay::CCalCmdBlk>(kCalRead));
        return;
    case kCalEnd:
        stopProgressTimer();
        m_engineProgress = false;
        nextModule();
        return;
    default:
        return;
    }
}

// ---- bookmarks

void CBackupWizProcessPage::startBookmarks()
{
    // A single request fetches all bookmarks, so the bar has one step.
    SetRange(1);
    moduleStatus(kModuleBookmarks);
    Send(request<relay::CBookmarkCmdBlk>(kBookmarkGetAll));
}

void CBackupWizProcessPage::onBookmarks(std::unique_ptr<relay::CBookmarkCmdBlk> r)
{
    if (m_current != kModuleBookmarks || r->m_nCmd != kBookmarkGetAll)
        return;
    // An end-of-list error means there are no bookmarks. The module then completes normally and
    // m_bookmarks stays unset; other errors fail the module.
    if (!r->m_nResult) {
        if (r->m_nLastError != cmdblk::kErrEndOfList) {
            failModule();
            return;
        }
        SetPos(1);
        nextModule();
        return;
    }
    m_bookmarkData = fs::path(std::u16string(static_cast<const char16_t*>(r->strfilename)));
    auto records = TakeEngineBookmarkFile(m_bookmarkData);
    // Cleared before the result is tested, so the discard that follows a failure does not try to
    // remove a file that has already been taken.
    m_bookmarkData.clear();
    if (!records) {
        logBackup(u"the phone's bookmark file cannot be read");
        failModule();
        return;
    }
    m_bookmarks = std::move(*records);
    SetPos(1);
    nextModule();
}

void CBackupWizProcessPage::dropBookmarkData()
{
    RemoveEngineFile(m_bookmarkData);
    m_bookmarkData.clear();
}

// ---- files

void CBackupWizProcessPage::startFiles()
{
    // Empty until the walk has counted the files.
    SetRange(0);
    moduleStatus(kModuleFiles);
    auto r = request<relay::CFmgrCmdBlk>(kFmgrBegin);
    r->m_nSessionType = 0;
    r->m_nOperType = 1;
    Send(std::move(r));
}

// Walks the folders breadth first. The front folder stays queued while its request is out and is
// popped by the reply in onFiles. Once the queue is empty, m_pending is filled with indexes into
// m_fileList and fetching begins.
void CBackupWizProcessPage::listNextFolder()
{
    while (!m_folderQueue.empty() && m_folderQueue.front().objType != kFolderKind)
        m_folderQueue.pop_front();
    if (m_folderQueue.empty()) {
        // With no files found the session is closed straight away. The listed folders can still
        // become entries in finalStep.
        if (m_fileList.empty()) {
            endFiles();
            return;
        }
        if (!m_engineProgress)
            SetRange(std::uint32_t(m_fileList.size()));
        m_pending.clear();
        for (std::size_t i = 0; i < m_fileList.size(); ++i)
            m_pending.push_back(i);
        m_fileTries = 0;
        fetchNextFile();
        return;
    }
    auto r = request<relay::CFmgrCmdBlk>(kFmgrGet);
    r->m_nSessionType = 0;
    r->m_nOperType = 1;
    r->m_src = m_folderQueue.front();
    r->m_src.folders.clear();
    r->m_src.files.clear();
    Send(std::move(r));
}

void CBackupWizProcessPage::fetchNextFile()
{
    // Entries that are not plain files are passed over without a fetch. They stay in m_fileList
    // and so still count in the totals.
    while (!m_pending.empty() && m_fileList[m_pending.front()].entry.objType != kFileKind)
        m_pending.pop_front();
    if (m_pending.empty()) {
        endFiles();
        return;
    }
    const FileItem& item = m_fileList[m_pending.front()];
    const std::size_t found = m_fileList.size();
    // The entry being fetched is still in m_pending, hence the added one: with 5 found and 3
    // pending, the status shows 3 of 5.
    SetStatus(FormatText(LoadStringText(safekeepdll::ids::kCopyingFileStatus),
        {ModuleName(kModuleFiles), item.entry.strName, toText(found - m_pending.size() + 1), toText(found)}));
    auto r = request<relay::CFmgrCmdBlk>(kFmgrGet);
    r->m_nSessionType = 0;
    r->m_nOperType = 1;
    r->m_src = item.entry;
    Send(std::move(r));
}

void CBackupWizProcessPage::endFiles()
{
    auto r = request<relay::CFmgrCmdBlk>(kFmgrEnd);
    r->m_nOperType = 1;
    Send(std::move(r));
}

// kFmgrGet serves both the folder walk and the file fetches, so the objType of the reply decides
// which of the two it continues.
void CBackupWizProcessPage::onFiles(std::unique_ptr<relay::CFmgrCmdBlk> r)
{
    if (m_current != kModuleFiles)
        return;
    switch (r->m_nCmd) {
    case kFmgrBegin:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        listNextFolder();
        return;
    case kFmgrGet:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        if (r->m_src.objType == kFolderKind) {
            if (m_folderQueue.empty())
                return;
            m_folderQueue.pop_front();
            for (const auto& sub : r->m_src.folders) {
                // A folder whose lowest permission bit is clear is not queued, so the walk does
                // not go below it through this entry. Files get the same test.
                if (!(sub->dwPermission & 1))
                    continue;
                const bool unchecked
                    = std::any_of(m_selection.uncheckedFolders.begin(), m_selection.uncheckedFolders.end(),
                        [&](const SelectedFolder& f) { return samePath(f.folder.hHandle, sub->hHandle); });
                // A checked folder below another is listed once.
                const bool known = std::any_of(m_folderList.begin(), m_folderList.end(),
                    [&](const relay::ME_FMOBJ& f) { return samePath(f.hHandle, sub->hHandle); });
                // An unchecked folder also cuts off the walk below it, except for folders that
                // were checked themselves and so were queued at the start. The known test covers
                // folders already walked, so none is queued twice.
                if (unchecked || known)
                    continue;
                relay::ME_FMOBJ folder = *sub;
                folder.folders.clear();
                folder.files.clear();
                m_folderQueue.push_back(folder);
                m_folderList.push_back(std::move(folder));
            }
            for (const auto& file : r->m_src.files) {
                if (!(file->dwPermission & 1))
                    continue;
                const bool known = std::any_of(m_fileList.begin(), m_fileList.end(),
                    [&](const FileItem& item) { return samePath(item.entry.hHandle, file->hHandle); });
                if (!known)
                    m_fileList.push_back({*file, {}});
            }
            listNextFolder();
            return;
        }
        if (r->m_src.objType == kFileKind && !m_pending.empty()) {
            FileItem& item = m_fileList[m_pending.front()];
            const fs::path fetched(r->m_src.sDataFilePath);
            compat::MadeTempFile copy
                = compat::makeTempFile(m_spoolFolder.empty() ? compat::tempFolder() : m_spoolFolder, "VXx");
            bool copied = copy && compat::copyFileInto(fetched, copy.fd.get());
            copy.fd.close();
            // The fetched file is removed whether or not the copy succeeded; a retry therefore
            // asks the phone for it again.
            RemoveEngineFile(fetched);
            std::error_code error;
            // m_fileTries counts failures in a row for the file at the front. If kFileRetries were
            // 3, two failures would lead to a new fetch and the third would fail the module. The
            // partial copy is removed here because item.copy does not yet record it.
            if (!copied) {
                if (!copy.path.empty())
                    fs::remove(copy.path, error);
                // The same file again, a few times, then the module fails.
                if (++m_fileTries >= kFileRetries) {
                    logBackup(u"a phone file cannot be copied: " + item.entry.hHandle);
                    failModule();
                    return;
                }
                fetchNextFile();
                return;
            }
            m_fileTries = 0;
            item.copy = copy.path;
            item.entry.sDataFilePath = copy.path.u16string();
            // Popped only after the copy is recorded, which moves the fetch on to the next file.
            // With 5 files and 2 left after the pop, the bar stands at 3.
            m_pending.pop_front();
            if (!m_engineProgress)
                SetPos(std::uint32_t(m_fileList.size() - m_pending.size()));
            fetchNextFile();
        }
        return;
    case kFmgrEnd:
        nextModule();
        return;
    default:
        return;
    }
}

// ---- engine progress, failure, cancel

void CBackupWizProcessPage::OnTimerTick()
{
    if (!g_pCommunicationInfo)
        return;
    // One load supplies the total and the count together, so range and position come from the same
    // snapshot.
    const COMMUNICATION_INFO_DATA progress = g_pCommunicationInfo->load();
    // The engine counts items of its own while it reads a whole store.
    if (progress.nCurMemory != 1)
        return;
    // From here on most of the handlers leave the bar alone, so their own counts do not compete
    // with the engine's. The close reply for contacts or calendar clears the flag.
    m_engineProgress = true;
    SetRange(std::uint32_t(progress.nItemTotal));
    SetPos(std::uint32_t(progress.nItemCount));
}

// Bookmarks fall to the default because they are fetched without opening a session, so there is
// nothing to close.
void CBackupWizProcessPage::SendCloseRequest(std::uint32_t module)
{
    switch (module) {
    case kModuleContacts:
        SendUnanswered(request<CPbCmdBlk>(CPbCmdBlk::kCloseSession));
        break;
    case kModuleCalendar:
        Send(request<relay::CCalCmdBlk>(kCalEnd));
        break;
    case kModuleFiles: {
        auto r = request<relay::CFmgrCmdBlk>(kFmgrEnd);
        r->m_nOperType = 1;
        Send(std::move(r));
        break;
    }
    case kModuleMessages:
        Send(request<CEmsCmdBlk>(CEmsCmdBlk::kEnd));
        break;
    default:
        break;
    }
}

// The name is read first because finalStep resets m_current to 0. Callers must not touch the
// spools or send requests afterwards.
void CBackupWizProcessPage::failModule()
{
    const std::u16string name = ModuleName(m_current);
    ShowMessage(FormatText(kBackupFailedText, {name}), MB_ICONEXCLAMATION);
    OnCancel();
    // Nothing more is read: what was gathered is discarded at once.
    finalStep();
}

// Several paths can lead here, such as a failure and a late nextModule, so m_finalDone is set
// before any other work. The spools are closed before they are handed to m_file.
void CBackupWizProcessPage::finalStep()
{
    if (m_finalDone)
        return;
    m_finalDone = true;
    m_state = kFinished;
    m_current = 0;
    stopProgressTimer();
    for (auto& spoolFile : m_spools)
        if (spoolFile)
            spoolFile->Close();
    if (m_cancel || m_selection.modules == 0) {
        discard();
        return;
    }
    // Gather the sections and count the items.
    std::size_t items = 0;
    const std::pair<int, std::uint8_t> spooled[]
        = {{kSpoolContacts, kTagContacts}, {kSpoolMessages, kTagMessages}, {kSpoolCalendar, kTagCalendar}};
    // A spool without records adds no section. A spool with records counts as one item however
    // many it holds: 200 contacts and 3 folders give 4. The sum only has to tell an empty backup
    // from one with content.
    for (const auto& [slot, tag] : spooled) {
        if (const CSpoolFile* file = m_spools[std::size_t(slot)].get(); file && file->records() > 0) {
            m_file.SetSpool(tag, *file);
            ++items;
        }
    }
    for (const relay::ME_FMOBJ& folder : m_folderList) {
        // The storage root may be walked like other folders but gets no entry of its own.
        if (samePath(folder.hHandle, m_selection.storageRoot))
            continue;
        m_file.AddFileEntry(entryOf(folder));
        ++items;
    }
    for (const FileItem& item : m_fileList) {
        m_file.AddFileEntry(entryOf(item.entry), item.copy);
        ++items;
    }
    if (m_bookmarks && !m_bookmarks->empty()) {
        items += m_bookmarks->size();
        m_file.SetBookmarks(std::move(*m_bookmarks));
    }
    m_bookmarks.reset();
    EnablePause(false);
    // Nothing was gathered, so no target file is written and the last-backup settings keep their
    // values.
    if (items == 0) {
        SetStatus(kEmptyDataText);
        return;
    }
    const fs::path target(m_selection.path);
    std::string why;
    const TargetState state = backupTargetState(target.parent_path());
    const bool writable = state == TargetState::Usable || state == TargetState::Missing;
    // The checks run left to right, so Write is not tried without a file name or with an
    // unsuitable folder. In those cases the reason in the log is empty.
    if (target.filename().empty() || !writable || !m_file.Write(target, &why)) {
        logBackup(u"the backup file cannot be written: " + std::u16string(why.begin(), why.end()));
        SetFinish(false);
        EnableCancel(true);
        ShowMessage(kWriteFailedText, MB_ICONEXCLAMATION);
        return;
    }
    m_written = true;
    // A backup made of folders alone leaves the bar at position 0, since no file was fetched. It
    // is filled here so that success does not show an empty bar.
    if (progress()->maximum() <= 1 && progress()->value() == 0) {
        SetRange(1);
        SetPos(1);
    }
    SetFinish(true);
    EnableCancel(false);
    const std::uint32_t mask = m_selection.modules;
    // Recorded only after the write has succeeded, so a failed or cancelled run does not replace
    // the last backup's path and options.
    WriteLastBackupFile(m_selection.path);
    WriteLastBackupOption(mask);
    SetStatus(kBackedUpText);
}

// Drops everything gathered so far. Each copy path is cleared after its removal, which keeps the
// destructor from trying again, and m_remaining is zeroed so no module is left to start.
void CBackupWizProcessPage::discard()
{
    m_remaining = 0;
    m_file.SetAbandoned(true);
    dropBookmarkData();
    m_bookmarks.reset();
    for (FileItem& item : m_fileList) {
        std::error_code error;
        if (!item.copy.empty())
            fs::remove(item.copy, error);
        item.copy.clear();
    }
    for (auto& spoolFile : m_spools)
        spoolFile.reset();
    EnablePause(false);
}

} // namespace safekeep
