// The modal "Downloading Contacts..." dialog of a synchronisation: reads the
// phone's accounts and contacts in one read session, one request at a time
// through the host's relay, reports the share read to the caller's window
// and stops when that window asks. Ends with IDOK when the whole list was
// read. GUI thread only.
#pragma once

#include "bookmesh_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "datamodel/CPbCmdBlk.h"
#include "sync/Bookmesh/dialogs/SyncRun.h"

class BOOKMESH_EXPORT CDLPBDlg : public CDialog
{
public:
    enum { IDD = 13014 };
    static constexpr UINT_PTR kProgressTimer = 100;
    static constexpr DWORD kSimMemory = 0x10;
    static constexpr DWORD kHandsetMemory = 0x01;

    explicit CDLPBDlg(const bookmesh::SyncRun& run, CWnd* parent = nullptr);
    ~CDLPBDlg() override;

    bookmesh::ContactList m_lstContacts;
    bookmesh::AccountList* m_pAccounts = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnPbReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnSyncProgress(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    bool Queue(int command, DWORD handle = 0, bool withReply = true);
    void HandleReply(CPbCmdBlk& reply);
    void Advance();
    void Finish(int result);

    const bookmesh::SyncRun& m_run;
    CProgressCtrl m_barSim;
    CProgressCtrl m_barHandset;
    std::uint32_t m_total[2] = {0, 0};
    int m_nRead[2] = {0, 0};
    DWORD m_hLast = 0;
    int m_nFrame = 0;
    bool m_bCancelled = false;
    bool m_bEngineProgress = false;
    bool m_bStopRequested = false;
    bool m_bEnded = false;
};
