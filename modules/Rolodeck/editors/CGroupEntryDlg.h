// The groups a contact belongs to: one row per group of the contact's
// account, ticked for a membership; a click swaps the tick. After IDOK
// m_listResult holds one membership field per ticked group, followed by the
// contact's memberships of groups the dialog did not list. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CiList.h"
#include "compat/ui/CImageList.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"
#include "modules/Rolodeck/store/CContactInfoList.h"
#include "modules/Rolodeck/store/ContactLists.h"

class ROLODECK_EXPORT CGroupEntryDlg : public CEditorDialog
{
public:
    enum { IDD = 4011 };
    static constexpr int kTicked = 0;
    static constexpr int kUnticked = 1;

    explicit CGroupEntryDlg(CWnd* parent = nullptr);
    ~CGroupEntryDlg() override;

    // None owned; all must outlive the dialog.
    void SetSource(
        const CPersonalInfo* contact, const rolodeck::AccountList* accounts, const rolodeck::GroupList* groups);

    // The account whose groups are listed, and the column caption.
    const CxString& ChosenAccount() const { return m_hAccount; }

    CiList m_list;
    CContactInfoList m_listResult;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnClickList(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    const CPersonalInfo* m_pContact = nullptr;
    const rolodeck::AccountList* m_pAccounts = nullptr;
    const rolodeck::GroupList* m_pGroups = nullptr;
    CImageList m_images;
    CxString m_hAccount;
};
