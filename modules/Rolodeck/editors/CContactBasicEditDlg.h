// The contact editor for phones with the older agent: a name and a flat
// list of typed values, each added or changed in the basic field dialog,
// with photo and voicemail. The caller assigns m_contact and reads it after
// IDOK; fields the list does not show are carried over. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CButton.h"
#include "compat/ui/CEdit.h"
#include "compat/ui/CListCtrl.h"
#include "datamodel/CPersonalInfo.h"
#include "modules/Rolodeck/editors/CContactEditorBase.h"

#include <string>
#include <vector>

class ROLODECK_EXPORT CContactBasicEditDlg : public CContactEditorBase
{
public:
    enum { IDD = 4002 };

    // The types the list shows, in display order (the last two never get
    // rows).
    static const std::vector<CINFO_TYPE> kOrder;

    struct Row
    {
        CINFO_TYPE type = 0;
        int order = 0;
        std::u16string label; // of the field the row came from
        std::u16string value;
    };

    explicit CContactBasicEditDlg(CWnd* parent = nullptr);
    ~CContactBasicEditDlg() override;

    virtual void GetExcludedTypes(CINFO_TYPE type, std::vector<DWORD>& excluded) const;

    std::u16string m_strName;
    // Longest name the phone takes; 0 for no limit.
    int m_nMaxNameLength = 0;

    const std::vector<Row>& Rows() const { return m_rows; }
    void SelectRow(int index);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnListNotify(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    void SortRows();
    void SetButtonStates() override;
    void AddRow();
    void ModifyRow();
    void DeleteRows();
    static std::u16string RowTypeText(const Row& row);

    CEdit m_editName;
    CButton m_chkVoicemail;
    CButton m_btnAdd;
    std::vector<Row> m_rows;
};
