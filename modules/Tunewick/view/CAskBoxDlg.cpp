/*
 * Asks a question in a dialog whose check box can save the user from being asked again. Ask()
 * looks up the sound setting named by the caller and, if it is 1, returns the agreeing answer
 * without showing anything. Otherwise the buttons lead to Answer(), which stores that 1 if the box
 * was ticked and the answer was agreement. An empty setting name turns the memory off.
 */
#include "modules/Tunewick/view/CAskBoxDlg.h"

#include "compat/commonry/Commonry.h"
#include "datamodel/ToolPaths.h"
#include "tunewick_ids.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kYes = 6, kNo = 7;

} // namespace

namespace tunewick {

int ReadSoundSetting(const std::u16string& name, int defaultValue)
{
    return GetSoundSetting(name.c_str(), defaultValue);
}

bool WriteSoundSetting(const std::u16string& name, int value)
{
    return SetSoundSetting(name.c_str(), value);
}

std::u16string ReadSoundText(const std::u16string& name)
{
    return GetSoundText(name.c_str());
}

bool WriteSoundText(const std::u16string& name, const std::u16string& value)
{
    return SetSoundText(name.c_str(), value.c_str());
}

int AskWithDontAsk(const std::u16string& text, UINT style, const std::u16string& valueName)
{
    CAskBoxDlg box(text, style, valueName);
    return static_cast<int>(box.Ask());
}

} // namespace tunewick

CAskBoxDlg::CAskBoxDlg(std::u16string text, UINT style, std::u16string valueName)
    : CDialog(IDD, nullptr)
    , m_text(std::move(text))
    , m_nStyle(style & 0x0F)
    , m_valueName(std::move(valueName))
{
    // Only the low four bits choose the buttons, so 0x24 counts as 4. Other values than 1, 3 and 4
    // become 0, a single OK button.
    if (m_nStyle != 1 && m_nStyle != 3 && m_nStyle != 4)
        m_nStyle = 0;
}

CAskBoxDlg::~CAskBoxDlg() = default;

INT_PTR CAskBoxDlg::Ask()
{
    // The setting holds no answer of its own; 1 stands for agreement, which is OK for styles 0 and
    // 1 and Yes for 3 and 4.
    if (!m_valueName.empty() && tunewick::ReadSoundSetting(m_valueName, 0) == 1)
        return m_nStyle <= 1 ? IDOK : kYes;
    return DoModal();
}

BOOL CAskBoxDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* text = GetDlgItem(tunewick::ids::kAskText)) {
        text->SetWindowText(m_text);
        // The question is read, never edited: it takes no caret.
        if (text->widget())
            text->widget()->setFocusPolicy(Qt::NoFocus);
    }
    // Whatever the style, the box shows the question icon the suite's other
    // questions show.
    if (CWnd* icon = GetDlgItem(tunewick::ids::kAskIcon))
        if (auto* label = qobject_cast<QLabel*>(icon->widget()))
            label->setPixmap(label->style()
                                 ->standardIcon(QStyle::SP_MessageBoxQuestion)
                                 .pixmap(std::min(label->width(), label->height())));
    // Style 1 shows the Yes and No buttons as well; OnCommand turns their answers into OK and
    // Cancel. Style 3 adds Cancel.
    const bool ok = m_nStyle == 0;
    const bool cancel = m_nStyle == 3;
    auto show = [this](int id, bool on) {
        if (CWnd* button = GetDlgItem(static_cast<UINT>(id)))
            button->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    show(IDOK, ok);
    show(kYes, !ok);
    show(kNo, !ok);
    show(IDCANCEL, cancel);
    if (ok) {
        // One button: in the middle of the box.
        if (CWnd* button = GetDlgItem(IDOK); button && button->widget()) {
            QWidget* widget = button->widget();
            widget->move((width() - widget->width()) / 2, widget->y());
        }
    }
    // No is the default when Cancel is offered too; the other two-button styles start on Yes.
    const int focus = ok ? IDOK : (m_nStyle == 3 ? kNo : kYes);
    SetDefID(static_cast<UINT>(focus));
    if (CWnd* button = GetDlgItem(static_cast<UINT>(focus)); button && button->widget())
        button->widget()->setFocus();
    // FALSE tells the dialog that the focus has been set here; TRUE would let it choose its own.
    return FALSE;
}

BOOL CAskBoxDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kYes:
        Answer(m_nStyle == 1 ? IDOK : kYes, true);
        return TRUE;
    case kNo:
        Answer(m_nStyle == 1 ? IDCANCEL : kNo, false);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CAskBoxDlg::OnOK()
{
    Answer(IDOK, true);
}

void CAskBoxDlg::OnCancel()
{
    // Esc and the close box: No for a plain yes/no question.
    Answer(m_nStyle == 4 ? kNo : IDCANCEL, false);
}

void CAskBoxDlg::Answer(int result, bool store)
{
    CWnd* box = GetDlgItem(tunewick::ids::kDontAsk);
    auto* check = box ? qobject_cast<QAbstractButton*>(box->widget()) : nullptr;
    // Refusals come with store false even when the box is ticked, because a stored 1 would be read
    // as agreement next time.
    if (store && check && check->isChecked() && !m_valueName.empty())
        tunewick::WriteSoundSetting(m_valueName, 1);
    EndDialog(result);
}
