// The basic editor's dialog for one value: a fixed list of 31 types of all
// kinds, a content of up to 500 characters, and the phone number and email
// checks. The caller sets the type (index and code), the content, whether
// the type may change and the types not to offer, and reads m_nType and
// m_strContent after IDOK. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CComboBox.h"
#include "compat/ui/CDateTimeCtrl.h"
#include "compat/ui/CEdit.h"
#include "datamodel/CContactInfo.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"

#include <array>
#include <string>
#include <vector>

class ROLODECK_EXPORT CBasicFieldEntryDlg : public CEditorDialog
{
public:
    enum { IDD = 4003 };
    static constexpr int kMaxContent = 500;

    struct BasicType
    {
        CINFO_TYPE type;
        UINT nameId;
    };
    static const std::array<BasicType, 31> kBasicTypes;
    // The name of a type in the basic list; empty when it is not there.
    static std::u16string BasicTypeName(CINFO_TYPE type);

    explicit CBasicFieldEntryDlg(CWnd* parent = nullptr);
    ~CBasicFieldEntryDlg() override;

    CEdit m_editContent;
    CDateTimeCtrl m_datePicker;
    CComboBox m_comboType;
    std::u16string m_strContent;
    int m_nTypeIndex = -1;
    int m_nChoice = -1;
    int m_bTypeMayChange = TRUE;
    CINFO_TYPE m_nType = 0;
    std::u16string m_strLabel;
    std::vector<DWORD> m_excludedTypes;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<BasicType> m_choices;
};
