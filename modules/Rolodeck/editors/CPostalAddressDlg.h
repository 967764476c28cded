// One postal address of a contact: the type (home, work, other, custom) and
// seven parts. Takes the entry's fields in m_list and hands the new ones
// back there after IDOK; fields it has no box for are carried over, the
// whole-address text only while no part changed. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CEdit.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"
#include "modules/Rolodeck/store/CContactInfoList.h"

#include <array>
#include <string>

class ROLODECK_EXPORT CPostalAddressDlg : public CEditorDialog
{
public:
    enum { IDD = 4009 };
    static constexpr int kParts = 7;

    // The boxes in the order OK writes them: street, PO box, city, state,
    // neighbourhood, ZIP code, country.
    struct Box
    {
        int editId;
        int limit;
    };
    static const std::array<Box, kParts> kBoxes;
    struct Column
    {
        int itemData;
        UINT textId;
        std::array<CINFO_TYPE, kParts> types; // in box order
        CINFO_TYPE whole;
    };
    static const std::array<Column, 4> kColumns;

    explicit CPostalAddressDlg(CWnd* parent = nullptr);
    ~CPostalAddressDlg() override;

    void SetTypeSet(int typeSet) { m_nTypeSet = typeSet; }

    CContactInfoList m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateOK() override;

    CComboBox m_comboType;
    std::array<CEdit, kParts> m_edits;
    std::array<std::u16string, kParts> m_values;
    std::array<std::u16string, kParts> m_initial;
    CButton m_btnOK;
    int m_nTypeSet = 0;
};
