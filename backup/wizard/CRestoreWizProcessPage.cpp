/*
 * Runs the restore as a chain in which each reply from the phone triggers the next request. Start
 * parses the backup file and asks for the storage root and its free room; nextModule then takes
 * the chosen modules one at a time. Contacts, messages and calendar are read from the phone,
 * merged with the file's records and written in a second session, with m_writing telling the two
 * passes apart. Bookmarks are replaced as one whole file, and files are uploaded singly. Failures
 * go through failModule; when no module is left, finalStep closes the run.
 */
#include "backup/wizard/CRestoreWizProcessPage.h"

#include "backup/wizard/SafekeepSettings.h"
#include "backup/wizard/WizardShared.h"
#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "datamodel/ContactInfoTypes.h"
#include "safekeepdll_ids.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxMsgQueue.h"

#include <QProgressBar>
#include <QWizard>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace safekeep {

namespace {

// The numbers repeat between record types: 1 begins a file set in a CFmgrCmdBlk but opens the
// calendar in a CCalCmdBlk. A constant is only meaningful with the record class it is sent in.
constexpr int kSetBegin = 1;
constexpr int kSetEnd = 2;
constexpr int kSetFile = 4;
constexpr int kTotalSpace = 9;
constexpr int kFreeSpace = 10;
constexpr int kGetCache = 11;
constexpr int kCalOpen = 1;
constexpr int kCalClose = 2;
constexpr int kCalNext = 4;
constexpr int kCalAdd = 5;
constexpr int kCalWriteSession = 2;
constexpr int kPbWriteSession = 1;
constexpr int kBookmarkReadAll = 3;
constexpr int kBookmarkUpdateAll = 4;
// A file the phone already holds under that name: skipped, the run goes on.
constexpr int kErrNameExists = 84;
// The storage-room estimate of one contact, message or event on the phone.
constexpr std::uint64_t kRecordRoom = 1024;

void logRestore(const std::u16string& text)
{
    // The text is passed as an argument and not as the format, so a percent sign in a phone path
    // is printed as it stands.
    if (g_pDbgUI)
        g_pDbgUI->LogMsg(u"Safekeep restore: %s\n", text.c_str());
}

// A write queue, once the read phase is over: what the merge of the file's
// and the phone's records leaves to write.
template<class Queue, class Records>
void queueWrites(Queue& queue, Records merged)
{
    // The records are moved out of the by-value parameter, and assign replaces whatever the queue
    // still held.
    queue.assign(std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end()));
}

// The head a reply confirms leaves its queue; a cancel drops all that is
// left unwritten.
template<class Queue>
void dropWritten(Queue& queue, bool cancel)
{
    // Clearing the queue is how a cancel ends a module in good order: the caller looks at the
    // queue next, finds it empty and sends the session's end instead of another record.
    if (cancel)
        queue.clear();
    else if (!queue.empty())
        queue.pop_front();
}

// The module bits of which the file gave at least one record.
std::uint32_t keptModules(const ParsedBackup& parsed)
{
    std::uint32_t kept = 0;
    if (!parsed.contacts.empty())
        kept |= kModuleContacts;
    if (!parsed.messages.empty())
        kept |= kModuleMessages;
    if (!parsed.events.empty())
        kept |= kModuleCalendar;
    if (!parsed.bookmarks.empty())
        kept |= kModuleBookmarks;
    if (!parsed.files.empty())
        kept |= kModuleFiles;
    return kept;
}

// A contact's picture comes only from the backup's own bytes, written to
// files of this load: a picture field that names any other PC file (a damaged
// or crafted backup) would have the engine send that file to the phone.
void keepOwnPictures(std::vector<CPersonalInfo>& contacts, const std::set<std::u16string>& written)
{
    for (CPersonalInfo& contact : contacts) {
        // Pictures are sorted first and changed afterwards, because deleting inside the loop would
        // shift the indexes it runs on. With picture A written by this load and B not, A is copied
        // to own, B sets foreign, all pictures are deleted and A is put back.
        std::vector<CContactInfo> own;
        bool foreign = false;
        for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
            const CContactInfo& field = contact.GetContactInfo(i);
            // An empty picture field names no file, so it neither counts as foreign nor is saved
            // for putting back.
            if (field.GetType() != cinfo::kPicture || !*field.GetInfoString())
                continue;
            if (written.count(field.GetInfoString()))
                own.push_back(field);
            else
                foreign = true;
        }
        if (!foreign)
            continue;
        logRestore(u"a contact's picture is not in the backup; it is left out");
        contact.Del(cinfo::kPicture);
        for (const CContactInfo& field : own)
            contact.Add(field.GetType(), field.GetInfoString(), field.GetLabelName(), field.GetDataId(), 0);
        // The fields have changed, so the checksum taken over the contact must be renewed before
        // the merge sees it.
        contact.UpdateCheckSumHandle();
    }
}

} // namespace

CRestoreWizProcessPage::CRestoreWizProcessPage(int index, QWidget* parent)
    : CProcessPage(
        index, QStringLiteral("Restoring data..."), LoadStringText(safekeepdll::ids::kStrRestoreWizard), parent)
{ }

CRestoreWizProcessPage::~CRestoreWizProcessPage()
{
    // A page destroyed while the phone still owes a reply may hold staged files that no handler
    // will remove any more.
    dropTemp(m_bookmarkFile);
    dropTemp(m_upload);
}

// Clears the path along with the file, so a second call for the same member does nothing. The
// error code keeps a failed removal from throwing, which matters in the destructor.
void CRestoreWizProcessPage::dropTemp(fs::path& path)
{
    if (path.empty())
        return;
    std::error_code error;
    fs::remove(path, error);
    path.clear();
}

void CRestoreWizProcessPage::moduleStatus(std::uint32_t module)
{
    SetStatus(FormatText(kRecoveringText, {ModuleName(module)}));
}

void CRestoreWizProcessPage::endWizard()
{
    m_state = kFinished;
    // After the page change that started the run has settled.
    if (QWizard* sheet = wizard())
        QMetaObject::invokeMethod(sheet, &QWizard::reject, Qt::QueuedConnection);
}

void CRestoreWizProcessPage::Start()
{
    // One run per page. The returns for a missing relay or a missing file leave the state at
    // kNotStarted, so a later call may try again.
    if (m_state != kNotStarted)
        return;
    // Without the host's relay nothing can be asked of the phone: the run
    // does not start, and Cancel closes the wizard without a question.
    if (!g_pQueue) {
        logRestore(u"no relay to the phone; nothing is run");
        return;
    }
    SetEngineCancel(false);
    EnableCancel(true);
    // A selection already set is kept; only an empty one is fetched from the wizard's pages.
    if (m_selection.path.empty())
        m_selection = restoreSelectionOf(wizard());
    // The file chosen, by its own name: the select page lists any name with
    // ".mbk" in it, and "x.mbk.old" plus ".mbk" may be another backup.
    fs::path path(m_selection.path);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        path = withBackupExtension(path);
    if (path.filename().empty() || !fs::is_regular_file(path, error))
        return;
    m_selection.path = path.u16string();
    // Gathers the path of each picture written during this parse. The set is the list of files
    // keepOwnPictures accepts, so it has to be complete before that call; a picture that could not
    // be written adds nothing.
    std::set<std::u16string> pictures;
    const ParseResult parsed = m_file.Parse(path, {}, [&pictures](ByteSpan picture, const std::u16string&) {
        std::u16string made = writePictureFile(picture);
        if (!made.empty())
            pictures.insert(made);
        return made;
    });
    if (parsed == ParseResult::Refused) {
        m_loadRefused = true;
        ShowMessage(kLoadFailedText, MB_ICONQUESTION);
        endWizard();
        return;
    }
    // Done before the damage question and before any merge, so that both a whole and a partly read
    // file go on with checked pictures only.
    keepOwnPictures(m_file.Parsed().contacts, pictures);
    if (parsed == ParseResult::Damaged) {
        // What follows the damage is lost, and what precedes it may be
        // damaged too: the user decides before anything reaches the phone.
        logRestore(u"the backup file is damaged");
        const ParsedBackup& read = m_file.Parsed();
        // A chosen module counts when it gave a record or is marked in whole. If contacts and
        // files were chosen and the result holds only the messages bit, the mask comes to 0 and
        // the load is refused without asking.
        if (((keptModules(read) | read.whole) & m_selection.modules) == 0) {
            // Nothing of what was chosen lies before the damage.
            m_loadRefused = true;
            ShowMessage(kLoadFailedText, MB_ICONQUESTION);
            endWizard();
            return;
        }
        if (ShowMessage(kDamagedQuestionText, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            logRestore(u"not restored at the user's word");
            m_loadRefused = true;
            endWizard();
            return;
        }
        logRestore(u"what could be read is restored");
    }
    // The storage root first, then its room.
    m_remaining = m_selection.modules;
    m_maskTaken = true;
    m_state = kRunning;
    // Set before the request goes out: while it holds, onFiles passes every file-manager reply to
    // onRoom, and the module check there would otherwise discard it, as no module is current yet.
    m_roomPhase = true;
    auto r = request<relay::CFmgrCmdBlk>(kGetCache);
    r->m_nSessionType = 0;
    r->m_nOperType = 1;
    r->m_src.objType = 2;
    Send(std::move(r));
}

// Estimates from the file alone, before any merge, so records the phone already has are counted
// too. Modules that were not chosen cost nothing. 200 contacts come to 200 * 1024 = 204800 bytes,
// and a file of 5000 bytes to 6024.
std::uint64_t CRestoreWizProcessPage::neededRoom() const
{
    const ParsedBackup& parsed = m_file.Parsed();
    std::uint64_t room = 0;
    if (m_selection.modules & kModuleContacts)
        room += parsed.contacts.size() * kRecordRoom;
    if (m_selection.modules & kModuleMessages)
        room += parsed.messages.size() * kRecordRoom;
    if (m_selection.modules & kModuleCalendar)
        room += parsed.events.size() * kRecordRoom;
    if (m_selection.modules & kModuleBookmarks)
        room += parsed.bookmarkSection.size();
    if (m_selection.modules & kModuleFiles)
        for (const FileEntry& entry : parsed.files)
            room += entry.content.size() + kRecordRoom;
    return room;
}

// Three steps, each started by the reply to the one before: find the storage root, ask for its
// total space, ask for its free space. The last one leaves the room phase and starts the modules.
void CRestoreWizProcessPage::onRoom(std::unique_ptr<relay::CFmgrCmdBlk> r)
{
    switch (r->m_nCmd) {
    case kGetCache:
        // Only the first folder listed decides. If it is "/sdcard" with the lowest permission bit
        // set, that becomes the root; without the bit the root is empty and the run ends below. A
        // first folder that is no storage root path gives "/".
        if (r->m_nResult && r->m_src.objType == 2 && !r->m_src.folders.empty()) {
            const relay::ME_FMOBJ& first = *r->m_src.folders.front();
            // A phone that lists its storage folder ("/sdcard") at the top
            // restores below it; one that lists the storage's own folders
            // there restores below its root.
            if (isStorageRootPath(first.hHandle))
                m_storageRoot = (first.dwPermission & 1) ? first.hHandle : std::u16string();
            else
                m_storageRoot = u"/";
        }
        if (m_storageRoot.empty()) {
            // Nothing can be placed: said, and Cancel left to the user.
            logRestore(u"the phone names no storage root");
            // failModule names m_current in its message, and no module has begun yet, so the next
            // one due is put there first.
            m_current = NextModule(m_remaining);
            failModule();
            return;
        }
        {
            auto next = request<relay::CFmgrCmdBlk>(kTotalSpace);
            next->m_src.objType = 2;
            next->m_src.hHandle = m_storageRoot;
            Send(std::move(next));
        }
        return;
    // The total is not stored; its success only leads on to the question for the free space.
    case kTotalSpace: {
        if (!r->m_nResult) {
            failModule();
            return;
        }
        auto next = request<relay::CFmgrCmdBlk>(kFreeSpace);
        next->m_src.objType = 2;
        next->m_src.hHandle = m_storageRoot;
        Send(std::move(next));
        return;
    }
    case kFreeSpace:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        m_freeSpace = r->m_src.dwDiskSpace;
        // The phase ends before nextModule is called, so that the files module gets its own
        // replies. m_roomAsked tells nextModule that m_freeSpace is fresh and has to be compared
        // once.
        m_roomPhase = false;
        m_roomAsked = true;
        nextModule();
        return;
    default:
        return;
    }
}

// Called after the room phase and again by each module when its last reply is in. After a cancel
// or the end it does nothing, which is what stops the chain.
void CRestoreWizProcessPage::nextModule()
{
    if (m_state == kFinished || m_cancel)
        return;
    // The need must be strictly smaller than the free space: needing exactly what is free is
    // refused as well. The comparison is made before the first module only, because the flag is
    // cleared on both ways out.
    if (m_roomAsked && neededRoom() >= m_freeSpace) {
        m_roomAsked = false;
        ShowMessage(kNoRoomText, MB_ICONINFORMATION);
        m_state = kStopping;
        OnCancel();
        EnablePause(false);
        return;
    }
    m_roomAsked = false;
    for (;;) {
        const std::uint32_t module = NextModule(m_remaining);
        if (module == 0) {
            finalStep();
            return;
        }
        // The bit is cleared before the module starts, so the nextModule call that follows its
        // last reply moves on and does not start it again.
        m_remaining &= ~module;
        m_current = module;
        // Every module begins with its reading pass; a value left over from the previous module's
        // writing would make the first open reply skip it.
        m_writing = false;
        const ParsedBackup& parsed = m_file.Parsed();
        switch (module) {
        case kModuleContacts:
            SetRange(std::uint32_t(parsed.contacts.size()));
            startContacts();
            return;
        case kModuleMessages:
            SetRange(std::uint32_t(parsed.messages.size()));
            startMessages();
            return;
        case kModuleCalendar:
            SetRange(std::uint32_t(parsed.events.size()));
            startCalendar();
            return;
        case kModuleBookmarks:
            // Bookmarks travel as one file, so their progress is a single step, set to 1 when they
            // are done.
            SetRange(1);
            if (startBookmarks())
                return;
            continue; // nothing to write: on to files at once
        case kModuleFiles:
            startFiles();
            return;
        default:
            return;
        }
    }
}

// ---- contacts

void CRestoreWizProcessPage::startContacts()
{
    moduleStatus(kModuleContacts);
    m_phoneContacts.clear();
    m_readPerMemory[0] = m_readPerMemory[1] = 0;
    // This first session, of type 0, only reads; the writing one is opened once the merge is made.
    auto r = request<CPbCmdBlk>(CPbCmdBlk::kOpenSession);
    r->m_nSessionType = 0;
    Send(std::move(r));
}

// Handles both passes. Reading goes open, read first, read next until the end of the list, close;
// the close reply makes the merge and opens the write session, in which one contact goes out per
// confirmed reply. Replies that arrive when another module is current are dropped.
void CRestoreWizProcessPage::onContacts(std::unique_ptr<CPbCmdBlk> r)
{
    if (m_current != kModuleContacts)
        return;
    auto writeHead = [this] {
        // The head stays in the queue while its request is on the way; it is removed only when the
        // phone confirms it. An empty queue ends the session, also when the merge left nothing to
        // write.
        if (m_contactQueue.empty()) {
            auto close = request<CPbCmdBlk>(CPbCmdBlk::kCloseSession);
            close->m_nSessionType = kPbWriteSession;
            Send(std::move(close));
            return;
        }
        // The merge has already chosen between adding and modifying: the entry's action is the
        // command itself, and its reply comes to the kAdd and kModify cases below.
        auto write = request<CPbCmdBlk>(m_contactQueue.front().action);
        write->m_nSessionType = kPbWriteSession;
        write->m_PInfo = m_contactQueue.front().contact;
        write->m_hHandle = m_contactQueue.front().contact.GetHandle();
        Send(std::move(write));
    };
    switch (r->m_nCmd) {
    case CPbCmdBlk::kOpenSession:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        if (!m_writing) {
            m_phoneCount = r->StatusWord(5);
            SetRange(m_phoneCount);
            auto next = request<CPbCmdBlk>(CPbCmdBlk::kReadFirst);
            next->m_hHandle = CPbCmdBlk::kFirstHandle;
            Send(std::move(next));
        } else {
            // One step more than there are contacts, for closing the session: 3 contacts give a
            // range of 4, with three steps for the writes and one for the close.
            SetRange(std::uint32_t(m_contactQueue.size() + 1));
            writeHead();
        }
        return;
    case CPbCmdBlk::kReadFirst:
    case CPbCmdBlk::kReadNext: {
        if (!r->m_nResult) {
            // The end of the list arrives as a failed read with its own error code; any other
            // error is a real failure. An empty phone book ends this way on the very first read.
            if (r->m_nLastError != CPbCmdBlk::kEndOfList) {
                failModule();
                return;
            }
            SetPos(m_phoneCount);
            auto close = request<CPbCmdBlk>(CPbCmdBlk::kCloseSession);
            close->m_nSessionType = 0;
            Send(std::move(close));
            return;
        }
        CPersonalInfo& contact = r->m_PInfo;
        // Taken from empty contacts too, since the next read continues after this handle. Skipping
        // them here would ask for the same place again.
        m_lastHandle = contact.GetHandle();
        // Contacts are counted apart for memory 0 and for the rest, and only the second count
        // moves the bar. The end of the list sets it to the full count.
        ++m_readPerMemory[contact.GetMemory() == 0 ? 0 : 1];
        if (!contact.IsEmpty()) {
            contact.SetFlag(0);
            contact.UpdateCheckSumHandle();
            m_phoneContacts.push_back(contact);
        }
        SetPos(m_readPerMemory[1]);
        auto next = request<CPbCmdBlk>(CPbCmdBlk::kReadNext);
        next->m_hHandle = m_lastHandle;
        Send(std::move(next));
        return;
    }
    case CPbCmdBlk::kAdd:
    case CPbCmdBlk::kModify:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        // The confirmed head must go before writeHead looks at the queue, or the same contact
        // would be written twice.
        dropWritten(m_contactQueue, m_cancel);
        Advance();
        writeHead();
        return;
    case CPbCmdBlk::kCloseSession:
        if (!m_writing) {
            queueWrites(m_contactQueue, mergeContacts(m_file.Parsed().contacts, std::move(m_phoneContacts)));
            m_phoneContacts.clear();
            // Set before the second open is sent: the reply to an open is handled as reading or
            // writing by this flag alone.
            m_writing = true;
            moduleStatus(kModuleContacts);
            auto open = request<CPbCmdBlk>(CPbCmdBlk::kOpenSession);
            open->m_nSessionType = kPbWriteSession;
            Send(std::move(open));
            return;
        }
        Advance();
        nextModule();
        return;
    default:
        return;
    }
}

// ---- messages

void CRestoreWizProcessPage::startMessages()
{
    moduleStatus(kModuleMessages);
    m_phoneMessages.clear();
    auto r = request<CEmsCmdBlk>(CEmsCmdBlk::kBegin);
    // Begin and end name their session type, so the end of the reading pass has to carry the same
    // one as this request.
    r->m_nSessionType = CEmsCmdBlk::kReadSession;
    r->m_tTimeStamp = 0;
    Send(std::move(r));
}

// The same two passes as for contacts: the end of the read session makes the merge, and the end of
// the write session hands over to nextModule.
void CRestoreWizProcessPage::onMessages(std::unique_ptr<CEmsCmdBlk> r)
{
    if (m_current != kModuleMessages)
        return;
    auto saveHead = [this] {
        if (m_messageQueue.empty()) {
            auto end = request<CEmsCmdBlk>(CEmsCmdBlk::kEnd);
            end->m_nSessionType = CEmsCmdBlk::kWriteSession;
            Send(std::move(end));
            return;
        }
        // Saved with the flags it was backed up with: a message restored
        // unread stays unread, as the user left it.
        const CSmContext& head = m_messageQueue.front();
        auto save = request<CEmsCmdBlk>(CEmsCmdBlk::kSave);
        save->m_nSessionType = CEmsCmdBlk::kWriteSession;
        save->m_ems = head;
        // Only the copy in the request loses its handle, so the number the message had in the
        // backup is not sent as its handle; the queued message keeps it.
        save->m_ems.SetHandle(0xFFFFFFFF);
        ME_CAL_DATE time;
        head.GetTime(&time);
        save->m_tTimeStamp = static_cast<int>(time.ToTimeT());
        Send(std::move(save));
    };
    switch (r->m_nCmd) {
    case CEmsCmdBlk::kBegin:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        if (!m_writing) {
            SetRange(StatusWord(r->m_smSt.data(), 5));
            m_lastHandle = 0;
            Send(request<CEmsCmdBlk>(CEmsCmdBlk::kGetFirst));
        } else {
            // The extra step is for the end of the session, as with contacts.
            SetRange(std::uint32_t(m_messageQueue.size() + 1));
            saveHead();
        }
        return;
    case CEmsCmdBlk::kGetFirst:
    case CEmsCmdBlk::kGetNext: {
        if (!r->m_nResult) {
            // A phone without messages answers the first read with this code, and the merge then
            // works on an empty list.
            if (r->m_nLastError != cmdblk::kErrEndOfList) {
                failModule();
                return;
            }
            SetPos(std::uint32_t(m_phoneMessages.size()));
            auto end = request<CEmsCmdBlk>(CEmsCmdBlk::kEnd);
            end->m_nSessionType = CEmsCmdBlk::kReadSession;
            Send(std::move(end));
            return;
        }
        m_lastHandle = r->m_ems.GetHandle();
        m_phoneMessages.push_back(r->m_ems);
        Advance();
        auto next = request<CEmsCmdBlk>(CEmsCmdBlk::kGetNext);
        next->m_hHandle = m_lastHandle;
        Send(std::move(next));
        return;
    }
    case CEmsCmdBlk::kSave:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        dropWritten(m_messageQueue, m_cancel);
        Advance();
        saveHead();
        return;
    case CEmsCmdBlk::kEnd:
        if (!m_writing) {
            queueWrites(m_messageQueue, mergeMessages(m_file.Parsed().messages, m_phoneMessages));
            m_phoneMessages.clear();
            m_writing = true;
            // With no window to answer to or no relay, the second session is not opened and the
            // chain stops here.
            if (!GetSafeHwnd() || !g_pQueue)
                return;
            moduleStatus(kModuleMessages);
            auto begin = request<CEmsCmdBlk>(CEmsCmdBlk::kBegin);
            begin->m_nSessionType = CEmsCmdBlk::kWriteSession;
            begin->m_tTimeStamp = 0;
            Send(std::move(begin));
            return;
        }
        Advance();
        nextModule();
        return;
    default:
        return;
    }
}

// ---- calendar

void CRestoreWizProcessPage::startCalendar()
{
    moduleStatus(kModuleCalendar);
    m_phoneEvents.clear();
    // The calendar is opened twice as well, with type 0 for reading and kCalWriteSession for
    // adding.
    auto r = request<relay::CCalCmdBlk>(kCalOpen);
    r->m_nSessionType = 0;
    Send(std::move(r));
}

// Works like the contacts handler, except that a read names no handle: each kCalNext asks for the
// following event, and there is no separate command for the first one.
void CRestoreWizProcessPage::onCalendar(std::unique_ptr<relay::CCalCmdBlk> r)
{
    if (m_current != kModuleCalendar)
        return;
    auto addHead = [this] {
        if (m_eventQueue.empty()) {
            auto end = request<relay::CCalCmdBlk>(kCalClose);
            end->m_nSessionType = kCalWriteSession;
            Send(std::move(end));
            return;
        }
        auto add = request<relay::CCalCmdBlk>(kCalAdd);
        add->m_nSessionType = kCalWriteSession;
        // Unlike a restored message, an event goes out with its own handle, both in the request
        // and in the record.
        add->m_hHandle = m_eventQueue.front().GetHandle();
        add->m_Cal = m_eventQueue.front();
        Send(std::move(add));
    };
    switch (r->m_nCmd) {
    case kCalOpen:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        if (!m_writing) {
            SetRange(StatusWord(r->m_CalSt.data(), 2));
            // The count starts at a figure from the phone's status and not at 0, and every event
            // read adds one. Starting at 20, the first event puts the bar at 21.
            m_eventsRead = StatusWord(r->m_CalSt.data(), 3);
            Send(request<relay::CCalCmdBlk>(kCalNext));
        } else {
            SetRange(std::uint32_t(m_eventQueue.size() + 1));
            addHead();
        }
        return;
    case kCalNext:
        if (!r->m_nResult) {
            if (r->m_nLastError != cmdblk::kErrEndOfList) {
                failModule();
                return;
            }
            SetPos(std::uint32_t(progress()->maximum()));
            auto end = request<relay::CCalCmdBlk>(kCalClose);
            end->m_nSessionType = 0;
            Send(std::move(end));
            return;
        }
        ++m_eventsRead;
        // An empty event still counts for the progress but is kept out of the merge.
        if (!r->m_Cal.IsEmpty())
            m_phoneEvents.push_back(r->m_Cal);
        SetPos(m_eventsRead);
        Send(request<relay::CCalCmdBlk>(kCalNext));
        return;
    case kCalAdd:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        dropWritten(m_eventQueue, m_cancel);
        Advance();
        addHead();
        return;
    case kCalClose:
        if (!m_writing) {
            // The merge needs the phone's complete list, so it waits for the close of the reading
            // session; from here on a close reply means that the writing is done.
            queueWrites(m_eventQueue, mergeEvents(m_file.Parsed().events, m_phoneEvents));
            m_phoneEvents.clear();
            m_writing = true;
            if (!GetSafeHwnd() || !g_pQueue)
                return;
            moduleStatus(kModuleCalendar);
            auto begin = request<relay::CCalCmdBlk>(kCalOpen);
            begin->m_nSessionType = kCalWriteSession;
            Send(std::move(begin));
            return;
        }
        Advance();
        nextModule();
        return;
    default:
        return;
    }
}

// ---- bookmarks

bool CRestoreWizProcessPage::startBookmarks()
{
    const ParsedBackup& parsed = m_file.Parsed();
    // False tells nextModule that no request went out. No reply would come to move the run on, so
    // it has to take the next module itself.
    if (parsed.bookmarks.empty())
        return false;
    moduleStatus(kModuleBookmarks);
    // The phone takes its bookmarks only as one whole file, which replaces
    // all it holds: its own are read first, so that none saved since the
    // backup is lost.
    Send(request<relay::CBookmarkCmdBlk>(kBookmarkReadAll));
    return true;
}

void CRestoreWizProcessPage::writeBookmarks(const std::vector<BookmarkRecord>& records)
{
    // The phone's own bookmark file: the section in network byte order.
    compat::MadeTempFile made = compat::makeTempFile(compat::tempFolder(), "bmk");
    const Bytes section = bookmarkSection(records, true);
    // A file that could not be written in full is removed at once through dropTemp; the phone
    // would otherwise replace its bookmarks with a cut one.
    if (!made || !compat::writeAll(made.fd.get(), section.data(), section.size())) {
        m_bookmarkFile = made.path;
        dropTemp(m_bookmarkFile);
        logRestore(u"the bookmark file cannot be written");
        failModule();
        return;
    }
    // Closed before the path is handed over, since the file is read by name from then on. The
    // member keeps the path until the reply, when the file can go.
    made.fd.close();
    m_bookmarkFile = made.path;
    auto r = request<relay::CBookmarkCmdBlk>(kBookmarkUpdateAll);
    r->strfilename = CxString(m_bookmarkFile.u16string().c_str());
    Send(std::move(r));
}

// Two replies make up the module: the phone's own bookmarks, then the confirmation of the merged
// file. A failed read that reports the end of the list means the phone has none, and the run goes
// on with an empty list.
void CRestoreWizProcessPage::onBookmarks(std::unique_ptr<relay::CBookmarkCmdBlk> r)
{
    if (m_current != kModuleBookmarks)
        return;
    if (r->m_nCmd == kBookmarkReadAll) {
        std::vector<BookmarkRecord> phone;
        if (r->m_nResult) {
            auto read = TakeEngineBookmarkFile(fs::path(std::u16string(static_cast<const char16_t*>(r->strfilename))));
            if (!read) {
                // Written over, what could not be read would be lost.
                logRestore(u"the phone's bookmark file cannot be read");
                failModule();
                return;
            }
            phone = std::move(*read);
        } else if (r->m_nLastError != cmdblk::kErrEndOfList) {
            failModule();
            return;
        }
        // If the phone holds A and B and only C is found missing, the new file carries A, B and C
        // in that order. With nothing missing, the phone's bookmarks are left untouched.
        std::vector<BookmarkRecord> missing = missingBookmarks(m_file.Parsed().bookmarks, phone);
        if (missing.empty()) {
            SetPos(1);
            nextModule();
            return;
        }
        phone.insert(phone.end(), std::make_move_iterator(missing.begin()), std::make_move_iterator(missing.end()));
        writeBookmarks(phone);
        return;
    }
    if (r->m_nCmd != kBookmarkUpdateAll)
        return;
    // Removed before the result is looked at, so that a failed update leaves no file behind
    // either.
    dropTemp(m_bookmarkFile);
    if (!r->m_nResult) {
        failModule();
        return;
    }
    SetPos(1);
    nextModule();
}

// ---- files

void CRestoreWizProcessPage::startFiles()
{
    m_fileQueue.clear();
    for (const FileEntry& entry : m_file.Parsed().files) {
        // Only below the phone's storage root; ".." and other escapes stay out.
        const bool below = m_storageRoot == u"/" ? isPlainPhonePath(entry.path) && entry.path.size() > 1
                                                 : isBelowRoot(entry.path, {m_storageRoot});
        if (!below) {
            logRestore(u"not restored, outside the phone's storage: " + entry.path);
            continue;
        }
        m_fileQueue.push_back(entry);
    }
    // Counted after the check, so that skipped entries do not keep the bar from reaching its end.
    SetRange(std::uint32_t(m_fileQueue.size()));
    moduleStatus(kModuleFiles);
    auto r = request<relay::CFmgrCmdBlk>(kSetBegin);
    r->m_nSessionType = 1;
    r->m_nOperType = 1;
    Send(std::move(r));
}

// Sends the head of the queue and leaves it there for onFiles to remove on the reply. An empty
// queue ends the set, and that reply starts the next module.
void CRestoreWizProcessPage::writeNextFile()
{
    if (m_fileQueue.empty()) {
        auto end = request<relay::CFmgrCmdBlk>(kSetEnd);
        end->m_nOperType = 1;
        Send(std::move(end));
        return;
    }
    const FileEntry& entry = m_fileQueue.front();
    auto r = request<relay::CFmgrCmdBlk>(kSetFile);
    r->m_nSessionType = 1;
    r->m_nOperType = 1;
    r->m_src.objType = entry.objType;
    r->m_src.hHandle = entry.path;
    // The phone names the upload after the element: the path's last part,
    // checked above, and not the stored name, which may be a display name
    // ("@$@Music,80,@$@") or anything a damaged file holds.
    r->m_src.strName = entry.path.substr(entry.path.rfind(u'/') + 1);
    r->m_src.strHandsetName = entry.handsetName;
    r->m_src.dwPermission = entry.permission;
    r->m_src.tDate = entry.date;
    r->m_dest.objType = 2;
    // The destination is the folder that holds the element: "/sdcard/Music/a.mp3" gives
    // "/sdcard/Music" here and the name "a.mp3" above.
    r->m_dest.hHandle = entry.path.substr(0, entry.path.rfind(u'/'));
    // Only entries of type 1 carry content, which goes to a temporary file the request names.
    // Entries of another type are sent without a data file.
    if (entry.objType == 1) {
        compat::MadeTempFile made = compat::makeTempFile(compat::tempFolder(), "VXx");
        if (!made || !compat::writeAll(made.fd.get(), entry.content.data(), entry.content.size())) {
            m_upload = made.path;
            dropTemp(m_upload);
            logRestore(u"the file cannot be staged for the phone: " + entry.path);
            failModule();
            return;
        }
        made.fd.close();
        // Remembered in the member, because the file has to outlive this call: it is removed when
        // the reply arrives, or by the destructor.
        m_upload = made.path;
        r->m_src.nFileSize = static_cast<std::uint32_t>(entry.content.size());
        r->m_src.sDataFilePath = m_upload.u16string();
    }
    Send(std::move(r));
}

void CRestoreWizProcessPage::onFiles(std::unique_ptr<relay::CFmgrCmdBlk> r)
{
    if (m_roomPhase) {
        onRoom(std::move(r));
        return;
    }
    if (m_current != kModuleFiles)
        return;
    switch (r->m_nCmd) {
    case kSetBegin:
        if (!r->m_nResult) {
            failModule();
            return;
        }
        writeNextFile();
        return;
    case kSetFile: {
        // Only the copy this page made is removed, whatever the reply names.
        dropTemp(m_upload);
        const int error = r->m_nLastError;
        // A name already taken lets the run go on even with a failed result. A lost connection or
        // a missing upload folder stops it even when the result says success; any other error
        // stops it only together with a failed result.
        if ((!r->m_nResult && error != kErrNameExists && error != cmdblk::kErrNoUploadFolder)
            || error == cmdblk::kErrNotConnected || error == cmdblk::kErrNoUploadFolder) {
            m_state = kStopping;
            failModule();
            return;
        }
        // The message needs the path at the head of the queue, so it is written before dropWritten
        // takes the entry off.
        if (error == kErrNameExists)
            logRestore(u"already on the phone, skipped: " + (m_fileQueue.empty() ? u"" : m_fileQueue.front().path));
        Advance();
        dropWritten(m_fileQueue, m_cancel);
        writeNextFile();
        return;
    }
    // The result is not examined: each file has been confirmed on its own by now.
    case kSetEnd:
        nextModule();
        return;
    default:
        return;
    }
}

// ---- failure, cancel, end

void CRestoreWizProcessPage::SendCloseRequest(std::uint32_t module)
{
    // Bookmarks have no case here, as they are read and written by single requests with no session
    // to close. The contacts' close is sent without waiting for an answer.
    switch (module) {
    case kModuleContacts:
        SendUnanswered(request<CPbCmdBlk>(CPbCmdBlk::kCloseSession));
        break;
    case kModuleCalendar:
        Send(request<relay::CCalCmdBlk>(kCalClose));
        break;
    case kModuleMessages:
        Send(request<CEmsCmdBlk>(CEmsCmdBlk::kEnd));
        break;
    case kModuleFiles: {
        auto r = request<relay::CFmgrCmdBlk>(kSetEnd);
        r->m_nOperType = 1;
        Send(std::move(r));
        break;
    }
    default:
        break;
    }
}

// Every failed step ends here. The handlers return right after it without calling nextModule, so
// the modules still waiting are not started.
void CRestoreWizProcessPage::failModule()
{
    ShowMessage(FormatText(kRestoreFailedText, {ModuleName(m_current)}), MB_OK);
    OnCancel();
    SetFinish(false);
}

void CRestoreWizProcessPage::finalStep()
{
    m_file.Close();
    EnablePause(false);
    m_state = kFinished;
    // With no current module, a reply that comes in late matches none of the handlers' checks and
    // is dropped.
    m_current = 0;
    m_remaining = 0;
    SetFinish(true);
    EnableCancel(false);
    // Only a run that was not cancelled is recorded as restored and has its path stored as the
    // last backup file.
    if (!m_cancel) {
        m_restored = true;
        WriteLastBackupFile(m_selection.path);
        SetStatus(kRestoredText);
    }
}

} // namespace safekeep
