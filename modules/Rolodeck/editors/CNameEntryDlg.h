// The parts of a contact's name: eight boxes in an advanced layout, given
// and family name only in the basic one. Takes the name entry's fields in
// m_list and hands the new ones back there after IDOK; fields it has no box
// for are carried over. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CEdit.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"
#include "modules/Rolodeck/store/CContactInfoList.h"

#include <array>
#include <string>

class ROLODECK_EXPORT CNameEntryDlg : public CEditorDialog
{
public:
    enum { IDD = 4010 };

    struct NameField
    {
        int editId;
        int labelId;
        int limit;
        CINFO_TYPE type;
        bool basic;
        int basicTop; // client pixels; -1 hidden in the basic layout
    };
    // In the order of the rows and of the fields OK writes.
    static const std::array<NameField, 8> kNameFields;
    static constexpr int kFirstTop = 40;
    static constexpr int kRowStep = 25;
    static constexpr int kLabelHeight = 17;
    static constexpr int kEditHeight = 19;

    explicit CNameEntryDlg(CWnd* parent = nullptr);
    ~CNameEntryDlg() override;

    bool IsAdvanced() const { return m_bAdvanced; }

    CContactInfoList m_list;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void showEvent(QShowEvent* event) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyLayout();
    void UpdateOK() override;
    void SwitchLayout(bool advanced);

    std::array<CEdit, 8> m_edits;
    std::array<std::u16string, 8> m_values;
    std::array<std::u16string, 8> m_initial;
    CButton m_btnOK;
    struct Measured
    {
        int left = 0;
        int width = 0;
    };
    std::array<Measured, 16> m_measured; // label, edit per part
    bool m_bAdvanced = false;
    bool m_bMeasured = false;
};
