// The modal sync run: reads every application on the phone through the
// host's relay, lets the sync rules decide, then fetches, installs and
// uninstalls one request at a time, each wrapped in BEGIN and END and each
// install or uninstall checked by asking the phone again. The phone's sync
// table is written after every settled application, so a run that stops
// keeps what it settled. Driven by its timers and the reply messages; host
// UI thread only.
#pragma once

#include "wareshelf_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "datamodel/CmdBlkRecords.h"
#include "modules/Wareshelf/store/CAppRecordStore.h"
#include "modules/Wareshelf/sync/SyncRules.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wareshelf {

// What a run changes on the view's side: the library records and the rows.
class SyncViewOps
{
public:
    virtual ~SyncViewOps() = default;

    struct Download
    {
        std::u16string package;
        std::u16string versionName;
        std::int32_t versionCode = 0;
        std::u16string label;
        std::vector<std::uint8_t> packageBytes;
        std::vector<std::uint8_t> icon;
        bool onMemoryCard = false;
    };
    // Stores a package fetched from the phone; false when nothing was stored.
    virtual bool SavePhonePackage(const Download& download) = 0;
    // After a verified install; newName re-keys the record.
    virtual void UpdateInstalledRecord(const std::u16string& package, const std::u16string& versionName,
        std::int32_t versionCode, const std::u16string& label, std::optional<bool> onMemoryCard,
        const std::u16string* newName)
        = 0;
    virtual bool UpdateItemIcon(const std::u16string& package, const std::vector<std::uint8_t>& icon) = 0;
    // The row's installed state becomes state and its mark is cleared.
    virtual void UpdateItemState(const std::u16string& package, int state) = 0;
    // The APK file and version of the row whose package is exactly package;
    // false when there is no such row.
    virtual bool FindRowFile(const std::u16string& package, std::u16string& apkPath, std::u16string& versionName) = 0;
};

class WARESHELF_EXPORT CAppSyncDlg : public CDialog, private SyncActions
{
public:
    enum { IDD = 7003 };
    static constexpr UINT_PTR kTimerBegin = 1000;
    static constexpr UINT_PTR kTimerSendNext = 1001;
    static constexpr UINT_PTR kTimerProcess = 1002;
    static constexpr int kCheckTries = 15;

    // syncList: the wanted states the view built; entries go as they settle.
    CAppSyncDlg(CAppRecordStore& store, CSyncTable& syncList, SyncViewOps& view, CWnd* parent = nullptr);
    ~CAppSyncDlg() override;

    // The rest between two checks of an install or uninstall.
    UINT m_nCheckWaitMs = 2000;

    bool finished() const { return m_bFinished; }
    // Ended: EndDialog was called.
    bool closed() const { return m_bClosed; }
    // An install or uninstall is being checked.
    bool checking() const { return !m_installing.empty() || !m_uninstalling.empty(); }
    int installsDone() const { return m_nInstalls - m_nInstallsFailed; }
    int uninstallsDone() const { return m_nUninstalls - m_nUninstallsFailed; }
    const CSyncTable& phoneTable() const { return m_table; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnAppMgrReply(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    struct PhoneEntry
    {
        PhoneApp app;
        std::deque<std::u16string> handles;
        std::vector<std::uint8_t> packageBytes;
        std::vector<std::uint8_t> icon;
        std::u16string firstHandle() const { return handles.empty() ? std::u16string() : handles.front(); }
    };
    struct Step
    {
        std::unique_ptr<relay::CAppMgrCmdBlk> request; // null for a save step
        std::u16string saveHandle;
        std::unique_ptr<relay::CAppMgrCmdBlk> reply;
        int result = 0;
        int lastError = 0;
        std::u16string label;
        bool wait = false;
    };

    // SyncActions
    void QueueFetch(const PhoneApp& app) override;
    void QueueInstall(const std::u16string& package) override;
    void QueueUninstall(const std::u16string& package) override;
    void StateSettled(const std::u16string& package, int state) override;
    void UpdateInstalledRecord(const PhoneApp& app) override;

    void QueueAppRequest(int command, const std::u16string& text, bool atFront);
    bool Post(int command, bool withReply = true);
    void SendNextStep();
    void RunSaveStep(Step& step);
    void ProcessStepReply();
    void ProcessSucceeded(Step& step, relay::CAppMgrCmdBlk& reply);
    void ProcessFailed(Step& step, relay::CAppMgrCmdBlk& reply);
    void AfterStep();
    void Finish();
    void Close(int result);
    void ShowSyncError(const Step& step);
    void RestartProgress();
    void AdvanceProgress();
    void SetText(UINT id);
    void SetCounter(int done, int total);
    void SetPhoneState(const std::u16string& package, const std::u16string& versionName, int state);
    PhoneEntry* PhoneByHandle(const std::u16string& handle);
    void RetryCheck(Step& step);

    CAppRecordStore& m_store;
    CSyncTable& m_list;
    SyncViewOps& m_view;
    CSyncTable m_table;
    std::u16string m_phoneId;
    bool m_bHadTable = false;
    std::unique_ptr<SyncDecider> m_decider;

    std::deque<std::unique_ptr<Step>> m_steps;
    std::unique_ptr<Step> m_current;
    std::vector<PhoneEntry> m_phoneApps;
    std::size_t m_nExpected = 0;
    bool m_bPhoneDecided = false;
    bool m_bLibraryDecided = false;

    std::u16string m_installing;
    std::u16string m_expectedVersion;
    std::u16string m_newHandle;
    std::deque<std::u16string> m_handlesBefore;
    std::deque<std::u16string> m_handlesAfter;
    bool m_bPreQueryPending = false;
    int m_nRetries = 0;
    std::u16string m_uninstalling;

    int m_nInstalls = 0;
    int m_nInstallsFailed = 0;
    int m_nUninstalls = 0;
    int m_nUninstallsFailed = 0;
    int m_nOperation = 0;
    int m_nDivisor = 1;
    bool m_bCancel = false;
    bool m_bFinished = false;
    bool m_bClosed = false;

    CProgressCtrl m_bar;
};

} // namespace wareshelf
