// One organization of a contact: the type (work, other, custom), company
// and position. Takes the entry's fields in m_list and hands the new ones
// back there after IDOK; a department and any other field it has no box
// for are carried over. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CEdit.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"
#include "modules/Rolodeck/store/CContactInfoList.h"

#include <array>
#include <string>

class ROLODECK_EXPORT COrganizationDlg : public CEditorDialog
{
public:
    enum { IDD = 4008 };
    static constexpr int kLimit = 80;

    struct Column
    {
        int itemData;
        UINT textId;
        CINFO_TYPE company;
        CINFO_TYPE position;
        CINFO_TYPE department;
    };
    static const std::array<Column, 3> kColumns;

    explicit COrganizationDlg(CWnd* parent = nullptr);
    ~COrganizationDlg() override;

    void SetTypeSet(int typeSet) { m_nTypeSet = typeSet; }

    CContactInfoList m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateOK() override;

    CComboBox m_comboType;
    CEdit m_editCompany;
    CEdit m_editPosition;
    CButton m_btnOK;
    std::u16string m_strCompany;
    std::u16string m_strPosition;
    int m_nTypeSet = 0;
};
