// What the backup and restore process pages share: the run state and the
// one request in flight (parked while paused, dropped while stopping), the
// module sequence's order and names, the progress bar, status line and
// Pause/Continue button laid out on the page's background, the exit
// question and the cancel action's common part. UI thread.
#pragma once

#include "safekeepdll_export.h"

#include "backup/wizard/CSafekeep.h"
#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CWnd.h"
#include "datamodel/CmdBlkRecords.h"

#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class QProgressBar;
class QPushButton;

namespace safekeep {

enum RunState : int {
    kNotStarted = 0,
    kRunning = 1,
    kPaused = 2,
    kFinished = 3,
    kStopping = 4,
};

// The pages' texts that the string table does not carry.
inline constexpr char16_t kExitQuestionText[]
    = u"Current operation is still in progress. Are you sure you want to exit the wizard?";
inline constexpr char16_t kBackupFailedText[] = u"Failed to back up %s!";
inline constexpr char16_t kRestoreFailedText[] = u"Failed to restore %s!";
inline constexpr char16_t kBackedUpText[] = u"Data backed up successfully.";
inline constexpr char16_t kRestoredText[] = u"Data restored successfully.";
inline constexpr char16_t kEmptyDataText[]
    = u"The selected item contains empty data.\nNo backup data will be generated.";
inline constexpr char16_t kNoRoomText[]
    = u"The remaining memory size is insufficient.\nPlease free up some space to increase its capacity.";
inline constexpr char16_t kDamagedQuestionText[]
    = u"The backup file is damaged: what follows the damage cannot be restored, and what precedes it may be "
      u"damaged too.\nRestore what can be read?";
inline constexpr char16_t kRecoveringText[] = u"%s data are being recovered...";

// pattern with each "%s" or "%d" replaced by the next argument, in order.
SAFEKEEPDLL_EXPORT std::u16string FormatText(std::u16string pattern, std::initializer_list<std::u16string> args);

// Both pages work the modules in this order.
inline constexpr std::uint32_t kModuleOrder[] = {1, 8, 2, 16, 4};

// "Contacts", "Messages", ... for a module bit; empty for none.
SAFEKEEPDLL_EXPORT std::u16string ModuleName(std::uint32_t module);
// The next module of mask in the pages' order; 0 when none is left.
SAFEKEEPDLL_EXPORT std::uint32_t NextModule(std::uint32_t mask);

// The index-th word of a reply's status block (little-endian 32-bit words).
inline std::uint32_t StatusWord(const std::uint8_t* bytes, int index)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(bytes[index * 4 + i]) << (8 * i);
    return value;
}

class SAFEKEEPDLL_EXPORT CProcessPage : public CWndT<CSafekeepProcessPage>
{
public:
    // Control ids of the page (both pages name them alike in code).
    enum : int { kPauseButton = 12240 };

    // title: the text of the page's large title label.
    CProcessPage(int index, const QString& caption, const std::u16string& title, QWidget* parent = nullptr);
    ~CProcessPage() override;

    // Starts the run (the wizard calls it when the page shows).
    virtual void Start() = 0;
    // The exit question; true lets the wizard close.
    bool OnQueryCancel();
    bool queryCancel() override { return OnQueryCancel(); }
    // The cancel action: flags the run, ends the current module's session,
    // sets the engine's cancel byte. Also run after every failure.
    virtual void OnCancel();
    // Pause and Continue.
    void OnPause();

    int runState() const { return m_state; }
    std::uint32_t currentModule() const { return m_current; }
    bool cancelled() const { return m_cancel; }
    bool hasParked() const { return static_cast<bool>(m_parked); }
    QProgressBar* progress() const { return m_progress; }
    QLabel* status() const { return m_status; }
    QPushButton* pauseButton() const;
    const CxSkinButton& pauseSkinButton() const { return m_pause; }
    QLabel* titleLabel() const { return m_title; }

    void initializePage() override;

protected:
    // A request record of the command, to fill and send.
    template<class Record>
    static std::unique_ptr<Record> request(int command)
    {
        auto record = std::make_unique<Record>();
        record->m_nCmd = command;
        return record;
    }
    // Hands a record to the host's queue under the sending rule: not sent
    // without a queue, parked while paused, dropped while stopping. True
    // when the record went out or was parked.
    template<class Record>
    bool Send(std::unique_ptr<Record> record)
    {
        record->m_hReplyWnd = m_hWnd;
        return SendRaw(record.release(), [](void* r) { delete static_cast<Record*>(r); });
    }
    // The same for a record that names no reply window.
    template<class Record>
    bool SendUnanswered(std::unique_ptr<Record> record)
    {
        record->m_hReplyWnd = nullptr;
        return SendRaw(record.release(), [](void* r) { delete static_cast<Record*>(r); });
    }
    using Deleter = void (*)(void*);
    bool SendRaw(void* record, Deleter deleter);

    // The module's session end for the cancel action; nothing for none.
    virtual void SendCloseRequest(std::uint32_t module) = 0;
    // A reply message reached the page: handed, owned, to its module's
    // handler; true when it was one.
    bool OnReply(UINT message, LPARAM lParam);
    virtual void onContacts(std::unique_ptr<CPbCmdBlk> r) = 0;
    virtual void onMessages(std::unique_ptr<CEmsCmdBlk> r) = 0;
    virtual void onCalendar(std::unique_ptr<relay::CCalCmdBlk> r) = 0;
    virtual void onBookmarks(std::unique_ptr<relay::CBookmarkCmdBlk> r) = 0;
    virtual void onFiles(std::unique_ptr<relay::CFmgrCmdBlk> r) = 0;
    virtual void OnTimerTick() { }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void SetStatus(const std::u16string& text);
    void SetRange(std::uint32_t upper);
    void SetPos(std::uint32_t position);
    void Advance();
    // Finish offered (or not) on the wizard, Cancel enabled as asked.
    void SetFinish(bool finish);
    void EnableCancel(bool enable);
    void EnablePause(bool enable);
    void SetEngineCancel(bool cancel);
    // A message box in the modules' style; its answer.
    int ShowMessage(const std::u16string& text, UINT style);

    RunState m_state = kNotStarted;
    bool m_cancel = false;
    std::uint32_t m_current = 0;
    std::uint32_t m_remaining = 0;
    bool m_maskTaken = false;

private:
    void layOut();
    void setPauseText(bool paused);

    struct Parked
    {
        void* record = nullptr;
        Deleter deleter = nullptr;
    };
    std::unique_ptr<Parked, void (*)(Parked*)> m_parked;
    QLabel* m_title = nullptr;
    QLabel* m_captionLabel = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    CxSkinButton m_pause;
    QImage m_background;
};

} // namespace safekeep
