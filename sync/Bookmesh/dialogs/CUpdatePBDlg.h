// The modal "Updating Contacts..." dialog: confirms the changes, then writes
// them to the phone in one write session, one request at a time through the
// host's relay, and after each contact written stores the pair's phone
// handle and checksums in the mapping file (that record alone, in place).
// Ends with IDOK when the session closed normally. GUI thread only.
#pragma once

#include "bookmesh_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "datamodel/CPbCmdBlk.h"
#include "sync/Bookmesh/dialogs/CPbConfirmDlg.h"

#include <array>
#include <memory>

class BOOKMESH_EXPORT CUpdatePBDlg : public CDialog
{
public:
    enum { IDD = 13015 };
    static constexpr UINT_PTR kProgressTimer = 100;
    static constexpr std::size_t kParkingSlots = 10;

    CUpdatePBDlg(const bookmesh::SyncRun& run, bookmesh::ContactList& oldList, bookmesh::ContactList& newList,
        CWnd* parent = nullptr);
    ~CUpdatePBDlg() override;

    int m_nUpdated = 0;
    int m_nDeleted = 0;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnPbReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnConfirm(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnStop();

    DECLARE_MESSAGE_MAP()

private:
    bool Queue(int command, const CPersonalInfo* contact = nullptr, bool withReply = true);
    void OpenSession(int type);
    void CloseSession();
    void SendNextChange();
    void HandleReply(CPbCmdBlk& reply);
    void StoreMapping(CPersonalInfo& contact);
    void Animate();
    void Fail(const std::u16string& text);
    void Finish(int result);

    const bookmesh::SyncRun& m_run;
    bookmesh::ContactList& m_old;
    bookmesh::ContactList& m_new;
    CProgressCtrl m_barUpdate;
    CProgressCtrl m_barDelete;
    std::unique_ptr<CPbConfirmDlg> m_confirm;
    std::list<bookmesh::PB_CHANGE>::iterator m_next;
    bookmesh::ContactList::iterator m_current;
    CPbMappingTable m_table;
    bool m_tableLoaded = false;
    int m_nSessionType = 1;
    int m_nCounter = 0;
    bool m_bEngineProgress = false;
    bool m_bCancelRequest = false;
    bool m_bCancelled = false;
    bool m_bEraseMode = false;
    bool m_bStopQuestion = false;
    bool m_bEnded = false;
    std::array<std::unique_ptr<CPbCmdBlk>, kParkingSlots> m_parked;
};
