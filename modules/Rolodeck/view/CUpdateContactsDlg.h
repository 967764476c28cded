// The modal "Updating Contacts..." dialog: turns the differences between the
// working list and the phone snapshot into pending changes and writes them
// to the phone one request at a time through the host's relay. It remembers
// which contacts the phone wrote and which it deleted, so the document keeps
// its lists true to the phone however the update ends. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CDialog.h"
#include "compat/ui/CProgressCtrl.h"
#include "modules/Rolodeck/store/CContactChange.h"
#include "modules/Rolodeck/store/PbRequests.h"
#include "modules/Rolodeck/view/BusyAnimation.h"

#include <list>
#include <unordered_set>

class ROLODECK_EXPORT CUpdateContactsDlg : public CDialog
{
public:
    enum { IDD = 4005 };

    CUpdateContactsDlg(rolodeck::ContactList* working, rolodeck::ContactList* phone, CWnd* parent = nullptr);
    ~CUpdateContactsDlg() override;

    // Copies of the contacts the phone wrote, as it returned them.
    rolodeck::ContactList m_listResults;
    bool m_bStopped = false;
    rolodeck::ChangeCounts m_counts;
    // False when the phone snapshot misses contacts the download skipped.
    bool m_bPhoneListComplete = true;

    CProgressCtrl m_barUpdate;
    CProgressCtrl m_barDelete;

    // Whether an add or modify wrote the contact of that handle.
    bool WasWritten(DWORD handle) const { return m_written.contains(handle); }
    // Whether the phone took any write or delete of this update.
    bool WroteAnything() const { return !m_written.empty() || !m_deleted.empty(); }
    // Removes from the working list the deleted contacts whose delete the
    // phone confirmed or that the phone never had, and from the phone
    // snapshot the copies the phone deleted. A delete not yet confirmed
    // keeps its contact flagged for the next update.
    void RemoveDeletedContacts();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnPbookReply(WPARAM wParam, LPARAM lParam);
    void OnStop();
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()

private:
    bool Send(int command, const CPersonalInfo* contact = nullptr, bool withReply = true);
    void SendNextChange();
    void HandleReply(CPbCmdBlk& reply);
    void ShowUpdateError(const CPbCmdBlk& reply);
    void TakeFirstChange();
    // A failed answer leaves the phone's session open: close it, unanswered.
    void FailAndClose(int failedCommand);
    void CloseUnanswered();

    rolodeck::ContactList* m_pWorking;
    rolodeck::ContactList* m_pPhone;
    std::list<rolodeck::CContactChange> m_changes;
    rolodeck::BusyAnimation m_busy;
    std::unordered_set<DWORD> m_written;
    std::unordered_set<DWORD> m_deletePlanned;
    std::unordered_set<DWORD> m_deleted;
    // Handles of the snapshot's contacts that have a photo.
    std::unordered_set<DWORD> m_phonePhotos;
    bool m_bSessionOpen = false;
};
