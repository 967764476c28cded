// The full contact editor: the contact as entries by kind, each added and
// changed in its own sub-dialog, with photo, star, voicemail and (for a new
// contact) the account. The contact is rebuilt from the entries after every
// change. The caller assigns m_contact, the accounts and groups (not owned)
// and reads m_contact after IDOK. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CListCtrl.h"
#include "compat/ui/CStatic.h"
#include "modules/Rolodeck/editors/CContactEditorBase.h"
#include "modules/Rolodeck/editors/CTransparentCheckBox.h"
#include "modules/Rolodeck/editors/ContactEntryRows.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "rolodeck_ids.h"

#include <vector>

class ROLODECK_EXPORT CContactEditDlg : public CContactEditorBase
{
public:
    enum { IDD = 4006 };
    static constexpr int kFieldList = rolodeck::ids::kList;
    static constexpr COLORREF kBackground = 0xF2F2F2;

    explicit CContactEditDlg(CWnd* parent = nullptr);
    ~CContactEditDlg() override;

    const rolodeck::AccountList* m_pAccounts = nullptr;
    const rolodeck::GroupList* m_pGroups = nullptr;

    // The entry kind an Add menu command creates; 0 for none.
    static int KindOfCommand(UINT command);
    // The account a new contact gets: the first "com.android.phone" one,
    // else the first; null without accounts.
    static const Pim::CAccount* DefaultAccount(const rolodeck::AccountList* accounts);

    const std::vector<rolodeck::EntryRow>& Rows() const { return m_rows; }
    // Selects exactly the row at index (for keyboard users and tests).
    void SelectRow(int index);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;
    LRESULT OnPhotoDoubleClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnPhotoChanged(WPARAM wParam, LPARAM lParam);
    void OnListNotify(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    void ShowAddMenu();
    void AddEntry(int kind);
    void ModifyEntry();
    void DeleteEntries();
    void ToggleStar();
    void StoreAccount();
    // Runs the sub-dialog of the kind on fields; true with the result.
    bool RunEntryDialog(int kind, std::vector<CContactInfo>& fields);
    void Rebuild();
    void Refresh();
    void FillList();
    void SetButtonStates() override;
    void SetStarLook();
    std::u16string RowValueText(const rolodeck::EntryRow& row) const;

    CButton m_btnStar;
    CComboBox m_comboAccount;
    CButton m_btnOK;
    CTransparentCheckBox m_chkVoicemail;
    CStatic m_lblEmail;
    CStatic m_lblPhone;
    CStatic m_lblName;
    CStatic m_lblAccount;
    std::vector<rolodeck::EntryRow> m_rows;
};
