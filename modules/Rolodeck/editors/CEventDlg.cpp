#include "modules/Rolodeck/editors/CEventDlg.h"

#include "compat/trellis/TrellisDraw.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/store/ContactFieldTable.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "rolodeck_ids.h"

#include <QDateTimeEdit>
#include <QLocale>

namespace {

constexpr int kTypeSet = 2;

} // namespace

const std::array<CEventDlg::EventType, 4> CEventDlg::kTypes = {{
    {15, 12138, 0x0720},
    {13, 12275, 0x0722},
    {14, 12256, 0x0723},
    {12, 12257, 0x0724},
}};

CEventDlg::CEventDlg(CWnd* parent)
    : CEditorDialog(IDD, parent)
    , m_today(QDate::currentDate())
{ }

CEventDlg::~CEventDlg() = default;

void CEventDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, rolodeck::ids::kTypeCombo, m_comboType);
    DDX_Control(pDX, rolodeck::ids::kEventDatePicker, m_picker);
}

BOOL CEventDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_comboType.ResetContent();
    if (m_nTypeSet == kTypeSet) {
        FillTypes(m_comboType, kTypes);
        ChooseType(m_comboType, GetFieldPart(m_field));
    }

    QDateTimeEdit* picker = m_picker.control();
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    // The picker's own floor (1752) would silently move an old date.
    picker->setMinimumDate(QDate(100, 1, 1));
    QDate date = m_today;
    if (*m_field.GetInfoString()) {
        CxString text;
        QDate read;
        if (FormatEventDate(m_field, text, &read) && read.isValid())
            date = read;
    }
    picker->setDate(date);
    picker->setTime(QTime(0, 0, 0));
    m_shown = date;

    UseTextFont({&m_comboType});
    return TRUE;
}

void CEventDlg::OnOK()
{
    const EventType* chosen = ChosenType(m_comboType, kTypes);
    if (!chosen)
        return;
    const QDate date = m_picker.control()->date();
    // A date the user did not change stays as the phone wrote it: a value
    // the dialog could not read is not ours to replace with today.
    const bool keep = *m_field.GetInfoString() && date == m_shown;
    const std::u16string value = keep ? std::u16string(m_field.GetInfoString())
                                      : compat::ui::fromQString(date.toString(QStringLiteral("yyyy-MM-dd")));
    // The label names a custom event; it stays while the type does.
    const std::u16string label = chosen->type == m_field.GetType() ? m_field.GetLabelName() : u"";
    m_field.Set(chosen->type, value.c_str(), label.c_str(), 0);
    EndDialog(IDOK);
}
