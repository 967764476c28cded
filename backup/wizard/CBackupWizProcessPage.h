// The backup wizard's second page: reads the chosen modules from the phone
// one after another (contacts, messages, calendar, bookmarks, files), one
// request in flight, spooling records to disk as they arrive, fetching the
// phone's bookmark file and the chosen phone files, and at the end writes
// the backup file through CBackupFile. Any failure discards what was
// gathered; a backup file is written whole or not at all. UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "backup/file/CBackupFile.h"
#include "backup/wizard/ProcessPage.h"
#include "backup/wizard/WizardSelection.h"
#include "datamodel/CmdBlkRecords.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace safekeep {

class SAFEKEEPDLL_EXPORT CBackupWizProcessPage : public CProcessPage
{
public:
    // How often a phone file whose copy fails is asked for again.
    static constexpr int kFileRetries = 3;

    explicit CBackupWizProcessPage(int index, QWidget* parent = nullptr);
    ~CBackupWizProcessPage() override;

    // The choices to work on; without them the page asks the wizard's first
    // page when it starts.
    void setSelection(BackupSelection selection) { m_selection = std::move(selection); }
    // Where spool files and file copies go (the suite's temp folder by default).
    void setSpoolFolder(std::filesystem::path folder) { m_spoolFolder = std::move(folder); }

    void Start() override;
    // The backup file was written.
    bool written() const { return m_written; }
    const CBackupFile& backupFile() const { return m_file; }

protected:
    void SendCloseRequest(std::uint32_t module) override;
    void OnTimerTick() override;

private:
    struct FileItem
    {
        relay::ME_FMOBJ entry;
        std::filesystem::path copy; // the local copy of a file's bytes
    };

    void nextModule();
    void startContacts();
    void startMessages();
    void startCalendar();
    void startBookmarks();
    void startFiles();
    void onContacts(std::unique_ptr<CPbCmdBlk> r) override;
    void onMessages(std::unique_ptr<CEmsCmdBlk> r) override;
    void onCalendar(std::unique_ptr<relay::CCalCmdBlk> r) override;
    void onBookmarks(std::unique_ptr<relay::CBookmarkCmdBlk> r) override;
    void onFiles(std::unique_ptr<relay::CFmgrCmdBlk> r) override;
    void listNextFolder();
    void fetchNextFile();
    void endFiles();
    // A failed step: the message, the cancel action and the discard.
    void failModule();
    // Makes the module's spool file; false (the module failed) when it cannot.
    bool makeSpool(int slot);
    // Appends one record to the module's spool; false (failed) when the write did.
    bool spool(int slot, const std::vector<std::uint8_t>& record);
    void finalStep();
    void discard();
    void dropBookmarkData();
    void moduleStatus(std::uint32_t module);
    // The poll of the engine's own progress while it reads a whole store.
    void startProgressTimer();
    void stopProgressTimer();

    BackupSelection m_selection;
    std::filesystem::path m_spoolFolder;
    CBackupFile m_file;
    std::array<std::unique_ptr<CSpoolFile>, 3> m_spools;
    bool m_engineProgress = false;
    bool m_timer = false;
    bool m_written = false;
    bool m_finalDone = false;

    // Contacts.
    std::uint32_t m_contactCount = 0;
    DWORD m_lastContact = 0;
    // The contact last read, written at the session's next reply: the engine
    // writes a contact's picture file only after handing the contact back.
    std::optional<CPersonalInfo> m_heldContact;
    // Messages: totals and running counters of memory 0 and 1.
    std::array<std::uint32_t, 2> m_messageTotals{};
    std::array<std::uint32_t, 2> m_messageCounts{};
    DWORD m_lastMessage = 0;
    // Calendar.
    std::uint32_t m_eventCount = 0;
    std::uint32_t m_eventsRead = 0;
    // Bookmarks: the phone's bookmark file as the engine copied it.
    std::filesystem::path m_bookmarkData;
    std::optional<std::vector<BookmarkRecord>> m_bookmarks;
    // Files.
    std::deque<relay::ME_FMOBJ> m_folderQueue;
    std::vector<relay::ME_FMOBJ> m_folderList;
    std::vector<FileItem> m_fileList;
    std::deque<std::size_t> m_pending;
    int m_fileTries = 0;
};

} // namespace safekeep
