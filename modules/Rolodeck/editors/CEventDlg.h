// One event of a contact (birthday, anniversary, other, custom) and its
// date. Takes a copy of the field in m_field and hands the edited one back
// there after IDOK. A stored date the dialog cannot read stays as it was
// unless the user picks a date. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CComboBox.h"
#include "compat/ui/CDateTimeCtrl.h"
#include "datamodel/CContactInfo.h"
#include "modules/Rolodeck/editors/CEditorDialog.h"

#include <QDate>

#include <array>

class ROLODECK_EXPORT CEventDlg : public CEditorDialog
{
public:
    enum { IDD = 4013 };

    struct EventType
    {
        int itemData;
        UINT textId;
        CINFO_TYPE type;
    };
    static const std::array<EventType, 4> kTypes;

    explicit CEventDlg(CWnd* parent = nullptr);
    ~CEventDlg() override;

    void SetTypeSet(int typeSet) { m_nTypeSet = typeSet; }
    // The date the picker starts from when the field has none; today unless
    // a test fixes it.
    void SetToday(const QDate& today) { m_today = today; }

    CContactInfo m_field;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComboBox m_comboType;
    CDateTimeCtrl m_picker;
    int m_nTypeSet = 0;
    QDate m_today;
    QDate m_shown;
};
