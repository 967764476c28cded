/*
 * Moves values between a dialog's controls and its variables, in the direction set by
 * m_bSaveAndValidate. A DDX function finds its control by id and copies one value; a DDV function
 * then checks that value, or sets a length limit when the dialog is being filled. The exchange
 * object remembers the last control prepared, so a check belongs directly after the exchange of
 * the same control. A failure shows a message and sets the failed flag, after which the functions
 * that test it return at once and focusFailedControl can still find the culprit.
 */
#include "compat/ui/CDataExchange.h"

#include "compat/ui/CWnd.h"
#include "compat/ui/ControlClasses.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

using compat::ui::fromQString;
using compat::ui::toQString;

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate)
    , m_pDlgWnd(dialog)
{ }

QWidget* CDataExchange::PrepareCtrl(int id)
{
    // Recorded even when no control is found, as DDV_MaxChars and focusFailedControl look the
    // control up again by this id.
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    return m_pDlgWnd ? compat::ui::findControl(m_pDlgWnd->widget(), id) : nullptr;
}

QWidget* CDataExchange::PrepareEditCtrl(int id)
{
    QWidget* control = PrepareCtrl(id);
    // Must follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    m_failed = true;
}

void CDataExchange::focusFailedControl()
{
    QWidget* control = m_pDlgWnd ? compat::ui::findControl(m_pDlgWnd->widget(), m_idLastControl) : nullptr;
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    // Selecting the whole text lets the user type over the rejected entry.
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && m_bEditLastControl)
        edit->selectAll();
}

namespace {

void failWith(CDataExchange* pDX, const std::u16string& text)
{
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    pDX->Fail();
}

QString controlText(QWidget* control)
{
    return compat::ui::controlWindowText(control);
}

void setControlText(QWidget* control, const QString& text)
{
    compat::ui::setControlWindowText(control, text);
}

// Integers as the Win32 edit conversion reads them: optional blanks and
// sign, digits, optional trailing blanks; nothing else.
bool parseInteger(const QString& text, long long* value)
{
    // Trimming takes the blanks off both ends, so a string of blanks counts as empty and is
    // refused.
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty())
        return false;
    // strtoll sets errno on overflow but never clears it, so an older error would be mistaken for
    // one here.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(bytes.c_str(), &end, 10);
    // Parsing must reach the end of the text: "12a" stops at the a, and a lone "-" stops at its
    // start, so both are refused.
    if (errno != 0 || !end || *end != '\0')
        return false;
    *value = parsed;
    return true;
}

// An integer in an edit box: shown in decimal, read back only within the
// type's range.
template<class Integer>
void exchangeInteger(CDataExchange* pDX, int id, Integer& value)
{
    if (pDX->failed())
        return;
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (!control)
        return;
    if (!pDX->m_bSaveAndValidate) {
        setControlText(control, QString::number(value));
        return;
    }
    // Parsing in long long lets the range test see values the target type can't hold: for UINT, -1
    // and 4294967296 are both refused rather than wrapped. The variable keeps its old value on
    // failure.
    long long parsed = 0;
    if (!parseInteger(controlText(control), &parsed)
        || parsed < static_cast<long long>(std::numeric_limits<Integer>::min())
        || parsed > static_cast<long long>(std::numeric_limits<Integer>::max())) {
        failWith(pDX, compat::ui::loadString(AFX_IDP_PARSE_INT));
        return;
    }
    value = static_cast<Integer>(parsed);
}

} // namespace

void DDX_Text(CDataExchange* pDX, int id, std::u16string& value)
{
    if (pDX->failed())
        return;
    QWidget* control = pDX->PrepareEditCtrl(id);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        value = fromQString(controlText(control));
    else
        setControlText(control, toQString(value));
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    exchangeInteger(pDX, id, value);
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value)
{
    exchangeInteger(pDX, id, value);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    if (pDX->failed())
        return;
    auto* button = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
    if (!button)
        return;
    auto* box = qobject_cast<QCheckBox*>(button);
    if (pDX->m_bSaveAndValidate) {
        // The partial state is tested first, because isChecked() is true for it as well.
        value = box && box->checkState() == Qt::PartiallyChecked ? 2 : (button->isChecked() ? 1 : 0);
        return;
    }
    if (box && value == 2) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        button->setChecked(value != 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    if (pDX->failed())
        return;
    auto* first = qobject_cast<QRadioButton*>(pDX->PrepareCtrl(id));
    if (!first || !first->parentWidget())
        return;
    // The group: radio buttons from the first one on, in creation order, up
    // to the next control that starts a group of its own.
    std::vector<QRadioButton*> group;
    // Children before the first button are skipped. With radios A, B, C and a label after C, the
    // group is A, B, C: any child that is no radio button ends it, as does a radio marked as
    // starting a group. The first button's own mark is not looked at.
    bool inGroup = false;
    for (QObject* child : first->parentWidget()->children()) {
        auto* radio = qobject_cast<QRadioButton*>(child);
        if (child == first) {
            inGroup = true;
        } else if (inGroup && (!radio || radio->property("verdigo.group").toBool())) {
            break;
        }
        if (inGroup && radio)
            group.push_back(radio);
    }
    if (pDX->m_bSaveAndValidate) {
        // Stays -1 when no button of the group is checked.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->isChecked())
                value = static_cast<int>(i);
        }
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        // An auto-exclusive button that is checked can't be unchecked by setChecked(false), so
        // exclusivity is lifted for the change. Without this, a value of -1, which matches no
        // button, could not clear the group.
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(static_cast<int>(i) == value);
        group[i]->setAutoExclusive(true);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index)
{
    if (pDX->failed())
        return;
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
    if (!combo)
        return;
    // Reading gives -1 when nothing is selected; writing an index past the last item clears the
    // selection.
    if (pDX->m_bSaveAndValidate)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index < combo->count() ? index : -1);
}

void DDX_CBString(CDataExchange* pDX, int id, std::u16string& value)
{
    if (pDX->failed())
        return;
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
    if (!combo)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = fromQString(combo->currentText());
        return;
    }
    // Matches by prefix and without regard to case, so "re" selects an item "Red" if it is the
    // first that fits. With no match the result is -1, which clears the selection. An editable box
    // takes the text as given instead.
    const int found = combo->findText(toQString(value), Qt::MatchStartsWith);
    if (combo->isEditable())
        combo->setEditText(toQString(value));
    else
        combo->setCurrentIndex(found);
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index)
{
    if (pDX->failed())
        return;
    auto* list = qobject_cast<QListWidget*>(pDX->PrepareCtrl(id));
    if (!list)
        return;
    // The row is -1 when the list has no current item, and writing -1 back leaves none current.
    if (pDX->m_bSaveAndValidate)
        index = list->currentRow();
    else
        list->setCurrentRow(index);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // Attaches once: later exchanges, in either direction, find the widget already there and
    // return.
    if (control.widget())
        return;
    QWidget* widget = pDX->PrepareCtrl(id);
    // PreSubclassWindow runs only after a successful Attach, so an override can already use the
    // widget.
    if (widget && control.Attach(widget))
        control.PreSubclassWindow();
}

void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int count)
{
    if (pDX->failed())
        return;
    if (!pDX->m_bSaveAndValidate) {
        // Relies on the control prepared last, so this must directly follow the DDX_Text of the
        // same edit box. For a count of 5 and 8 characters already there, the limit becomes 8;
        // saving still refuses more than 5.
        QWidget* control
            = pDX->m_pDlgWnd ? compat::ui::findControl(pDX->m_pDlgWnd->widget(), pDX->m_idLastControl) : nullptr;
        // Like EM_LIMITTEXT, the limit never cuts text already there.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setMaxLength(std::max(count, static_cast<int>(edit->text().size())));
        return;
    }
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (static_cast<int>(value.size()) > count)
        failWith(pDX, compat::ui::formatInts(compat::ui::loadString(AFX_IDP_PARSE_STRING_SIZE), {count}));
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue)
{
    // Ranges are checked only when saving, so a variable outside its range is still shown. Both
    // bounds are allowed values: with 1 to 10, 10 passes and 11 fails.
    if (pDX->failed() || !pDX->m_bSaveAndValidate)
        return;
    if (value < minValue || value > maxValue)
        failWith(pDX, compat::ui::formatInts(compat::ui::loadString(AFX_IDP_PARSE_INT_RANGE), {minValue, maxValue}));
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue)
{
    if (pDX->failed() || !pDX->m_bSaveAndValidate)
        return;
    // Compared as unsigned, so values above 2147483647 are ordered correctly, which the int
    // version could not do.
    if (value < minValue || value > maxValue)
        failWith(pDX, compat::ui::formatInts(compat::ui::loadString(AFX_IDP_PARSE_INT_RANGE), {minValue, maxValue}));
}
