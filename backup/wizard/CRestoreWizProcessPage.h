// The restore wizard's second page: loads the chosen backup file, asks the
// phone for its storage root and free space, then restores the chosen
// modules one after another (contacts, messages, calendar, bookmarks,
// files), one request in flight. Contacts, messages and events are first
// read from the phone and only what the merge rules select is written; the
// bookmarks go back as one file, phone files one by one, and only below the
// phone's storage root. UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "backup/file/CBackupFile.h"
#include "backup/merge/MergeRules.h"
#include "backup/wizard/ProcessPage.h"
#include "backup/wizard/WizardSelection.h"
#include "datamodel/CmdBlkRecords.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace safekeep {

class SAFEKEEPDLL_EXPORT CRestoreWizProcessPage : public CProcessPage
{
public:
    explicit CRestoreWizProcessPage(int index, QWidget* parent = nullptr);
    ~CRestoreWizProcessPage() override;

    // The file and modules to restore; without them the page asks the
    // wizard's first page when it starts.
    void setSelection(RestoreSelection selection) { m_selection = std::move(selection); }

    void Start() override;
    // The run reached its end without a failure.
    bool restored() const { return m_restored; }
    // The load of the file was refused, or the user declined a damaged
    // file's records (the wizard then ends).
    bool loadRefused() const { return m_loadRefused; }
    const std::u16string& storageRoot() const { return m_storageRoot; }
    // Bytes the chosen modules will write into the phone.
    std::uint64_t neededRoom() const;

protected:
    void SendCloseRequest(std::uint32_t module) override;

private:
    void nextModule();
    void failModule();
    void finalStep();
    void endWizard();
    void startContacts();
    void startMessages();
    void startCalendar();
    bool startBookmarks();
    void writeBookmarks(const std::vector<BookmarkRecord>& records);
    void startFiles();
    void writeNextFile();
    void onRoom(std::unique_ptr<relay::CFmgrCmdBlk> r);
    void onContacts(std::unique_ptr<CPbCmdBlk> r) override;
    void onMessages(std::unique_ptr<CEmsCmdBlk> r) override;
    void onCalendar(std::unique_ptr<relay::CCalCmdBlk> r) override;
    void onBookmarks(std::unique_ptr<relay::CBookmarkCmdBlk> r) override;
    void onFiles(std::unique_ptr<relay::CFmgrCmdBlk> r) override;
    void moduleStatus(std::uint32_t module);
    void dropTemp(std::filesystem::path& path);

    RestoreSelection m_selection;
    CBackupFile m_file;
    bool m_restored = false;
    bool m_loadRefused = false;
    bool m_roomPhase = false;
    bool m_roomAsked = false;
    std::uint64_t m_freeSpace = 0;
    std::u16string m_storageRoot;
    // The session that is open: false reading, true writing.
    bool m_writing = false;

    // Contacts.
    std::vector<CPersonalInfo> m_phoneContacts;
    std::deque<ContactWrite> m_contactQueue;
    std::uint32_t m_phoneCount = 0;
    std::uint32_t m_readPerMemory[2] = {0, 0};
    DWORD m_lastHandle = 0;
    // Messages.
    std::vector<CSmContext> m_phoneMessages;
    std::deque<CSmContext> m_messageQueue;
    // Calendar.
    std::vector<CCalendarInfo> m_phoneEvents;
    std::deque<CCalendarInfo> m_eventQueue;
    std::uint32_t m_eventsRead = 0;
    // Bookmarks: the phone's bookmark file made from the backup.
    std::filesystem::path m_bookmarkFile;
    // Files: the elements still to write and the copy of the one in flight.
    std::deque<FileEntry> m_fileQueue;
    std::filesystem::path m_upload;
};

} // namespace safekeep
