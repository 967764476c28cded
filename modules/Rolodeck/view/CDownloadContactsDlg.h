// The modal "Downloading Contacts..." dialog: reads the phone's accounts,
// groups and contacts one request at a time through the host's relay and
// keeps what it read. The document starts it and takes the contacts
// afterwards; the accounts and groups go straight into the document's lists.
// Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "modules/Rolodeck/store/PbRequests.h"
#include "modules/Rolodeck/view/BusyAnimation.h"

class ROLODECK_EXPORT CDownloadContactsDlg : public CDialog
{
public:
    enum { IDD = 4004 };
    static constexpr UINT_PTR kProgressTimer = 100;
    // A read that fails this many times in a row ends the download: the
    // phone answers the same request the same way, so asking again would
    // never end.
    static constexpr int kMaxReadFailures = 3;
    // Phone-book capability bits: SIM contacts, phone-memory contacts.
    static constexpr BYTE kCapSim = 0x10;
    static constexpr BYTE kCapPhone = 0x01;

    CDownloadContactsDlg(rolodeck::AccountList* accounts, rolodeck::GroupList* groups, CWnd* parent = nullptr);
    ~CDownloadContactsDlg() override;

    rolodeck::ContactList m_listDownloaded;
    // Reads that failed and were skipped at the user's word: the contacts
    // downloaded are then not all the phone holds.
    int m_nSkipped = 0;
    // The phone's phone-book capability; the Android agent keeps its
    // contacts in phone memory only.
    BYTE m_byPhoneBookCap = kCapPhone;

    CProgressCtrl m_barSim;
    CProgressCtrl m_barPhone;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnPbookReply(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    bool Send(int command, DWORD handle = 0, bool withReply = true);
    void HandleReply(CPbCmdBlk& reply);
    void OnReadFailed(const CPbCmdBlk& reply);
    void Cancel();
    void Finish(int result);

    rolodeck::AccountList* m_pAccounts;
    rolodeck::GroupList* m_pGroups;
    rolodeck::BusyAnimation m_busy;
    DWORD m_hLastHandle = 0;
    std::uint32_t m_nSimTotal = 0;
    std::uint32_t m_nPhoneTotal = 0;
    int m_nSimRead = 0;
    int m_nPhoneRead = 0;
    int m_nReadFailures = 0;
    bool m_bCancelled = false;
    bool m_bEngineProgress = false;
};
