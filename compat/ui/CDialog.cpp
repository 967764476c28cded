/*
 * Builds a dialog's controls from its template on first use and runs it modal or modeless. DoModal
 * and Create both go through build, then OnInitDialog loads the data, then the window shows.
 * Enter, Esc and the close box become WM_COMMAND messages, which the message map sends to OnOK or
 * OnCancel for IDOK and IDCANCEL. Those end in EndDialog, which records the result and stops
 * whichever wait DoModal is in.
 */
#include "compat/ui/CDialog.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/DialogBuilder.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : CWndT<QDialog>(parent ? parent->widget() : nullptr)
    , m_nIDTemplate(templateId)
{ }

CDialog::~CDialog() = default;

const compat::DialogTemplate* CDialog::dialogTemplate() const
{
    return m_nIDTemplate ? compat::ResourceChain::process().findDialog(m_nIDTemplate) : nullptr;
}

bool CDialog::build()
{
    // A dialog run once for each step of a batch asks this every run.
    if (m_built)
        return true;
    // The property says the dialog is already built, so the template is not applied a second time
    // and SendCreate is not called here.
    if (property("verdigo.built").toBool()) {
        m_built = true;
        return true;
    }
    const compat::DialogTemplate* dialog = dialogTemplate();
    if (!dialog)
        return false;
    if (dialog->hasStyle(compat::ControlStyle::Child)) {
        setWindowFlags(Qt::Widget);
    } else {
        // No "?" button; the close box stays.
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    }
    compat::ui::buildFromTemplate(this, *dialog);
    ::SetWindowText(m_hWnd, dialog->caption.c_str());
    m_built = SendCreate();
    return m_built;
}

INT_PTR CDialog::DoModal()
{
    if (!build())
        return -1;
    m_modal = true;
    // The object may run again, and an m_ended left from the last run would end this one at once.
    m_ended = false;
    m_result = 0;
    setModal(true);
    OnInitDialog();
    // EndDialog inside OnInitDialog ends it before it shows.
    if (!m_ended && m_stayShown) {
        // Modal by its attribute while shown; this loop only waits for the end.
        QEventLoop loop;
        m_runLoop = &loop;
        if (!isVisible())
            show();
        // show() can run handlers that call EndDialog, and an exit asked of a loop not yet running
        // is lost, so the flag is checked again.
        if (!m_ended)
            loop.exec(QEventLoop::DialogExec);
        m_runLoop = nullptr;
    } else if (!m_ended) {
        exec();
    }
    m_modal = false;
    if (!m_stayShown)
        hide();
    return m_result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (templateId)
        m_nIDTemplate = templateId;
    if (parent && parentWidget() != parent->widget()) {
        const Qt::WindowFlags flags = windowFlags();
        // setParent without flags would turn the dialog into a plain child widget, so its own are
        // passed along.
        setParent(parent->widget(), flags);
    }
    if (!build())
        return FALSE;
    m_modal = false;
    OnInitDialog();
    show();
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    // Ended from OnInitDialog, a dialog that stays shown has no loop yet: only m_result and
    // m_ended are set, and DoModal skips the wait.
    if (m_modal && m_runLoop)
        m_runLoop->exit(result);
    else if (m_modal && !m_stayShown)
        done(result);
    else if (!m_modal)
        hide();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

UINT CDialog::GetDefID() const
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault())
            return static_cast<UINT>(compat::ui::controlId(button));
    }
    return IDOK;
}

void CDialog::SetDefID(UINT id)
{
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setDefault(compat::ui::controlId(button) == static_cast<int>(id));
}

void CDialog::reject()
{
    // Esc and the close box come here: they are IDCANCEL commands.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void CDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter on the numeric pad carries KeypadModifier.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            const UINT id = GetDefID();
            QWidget* button = compat::ui::findControl(this, static_cast<int>(id));
            // A hidden or disabled default button swallows the key; with no button of that id the
            // command still goes out, with a null handle.
            if (button && (!button->isVisible() || !button->isEnabled()))
                return;
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button ? CWnd::ensureFor(button)->m_hWnd : nullptr));
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CDialog::KeepOutOfSight()
{
    // Changing the flags hides a visible window, so this must come before show().
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setMinimumSize(0, 0);
    setFixedSize(1, 1);
    move(-1, -1);
    setWindowOpacity(0);
}
