// The modal "Confirm Updates in Contacts" dialog: compares the phone book as
// the phone last had it with the one the synchronisation left, shows every
// difference, checks the phone's capacity and builds the ordered list of
// changes the updating dialog sends. GUI thread only.
#pragma once

#include "bookmesh_export.h"

#include "compat/trellis/CReportCtrl.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CImageList.h"
#include "sync/Bookmesh/dialogs/SyncRun.h"

#include <list>

namespace bookmesh {

struct PB_CHANGE
{
    enum Kind : int { kAdd = 1, kModify = 2, kDelete = 3 };
    int kind = kAdd;
    // In the new list for adds and modifies, in the old one for deletes.
    ContactList::iterator node;
};

// The pending changes of old against new, in sending order (SIM deletes,
// modifies, adds, then the handset's), with the counts the dialog shows.
struct ChangePlan
{
    std::list<PB_CHANGE> changes;
    int added = 0;
    int modified = 0;
    int removed = 0;
    int unchanged = 0;
    int newSim = 0;
    int newHandset = 0;
    int oldSim = 0;
    int oldHandset = 0;
};
BOOKMESH_EXPORT ChangePlan PlanChanges(ContactList& oldList, ContactList& newList);

} // namespace bookmesh

class BOOKMESH_EXPORT CPbConfirmDlg : public CDialog
{
public:
    enum { IDD = 13018 };

    CPbConfirmDlg(const bookmesh::SyncRun& run, bookmesh::ContactList& oldList, bookmesh::ContactList& newList,
        CWnd* parent = nullptr);
    ~CPbConfirmDlg() override;

    bookmesh::ChangePlan m_plan;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void AddRow(const CPersonalInfo* fresh, const CPersonalInfo* old, int image);

    const bookmesh::SyncRun& m_run;
    bookmesh::ContactList& m_old;
    bookmesh::ContactList& m_new;
    CReportCtrl m_list;
    CImageList m_images;
};
