// The full editor's dialog for one single-valued field (phone, email, IM,
// website, note, other): offers the types of one entry kind, a free label
// for custom types, and checks phone numbers and email addresses. The
// caller reads m_field after IDOK. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CComboBox.h"
#include "compat/ui/CEdit.h"
#include "datamodel/CContactInfo.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"

#include <string>

class ROLODECK_EXPORT CFieldEntryDlg : public CEditorDialog
{
public:
    enum { IDD = 4007 };
    static constexpr int kMaxContent = 128;
    static constexpr int kMaxLabel = 40;

    explicit CFieldEntryDlg(CWnd* parent = nullptr);
    ~CFieldEntryDlg() override;

    void SetKindAndMask(int kind, int mask);

    CContactInfo m_field;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnContentChange();
    void OnTypeChange();

    DECLARE_MESSAGE_MAP()

private:
    void UpdateState();
    CINFO_TYPE ChosenType(bool* found = nullptr) const;

    CEdit m_editContent;
    CEdit m_editLabel;
    CButton m_btnOK;
    CComboBox m_comboType;
    std::u16string m_strLabel;
    std::u16string m_strContent;
    int m_nKind = 0;
    int m_nMask = 0;
};
