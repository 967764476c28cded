#include "backup/controls/CPathEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace safekeep {

namespace {

// Takes Enter for the edit, as a Windows edit that wants all keys would get
// it: the key becomes the edit's WM_KEYDOWN and goes no further, so the
// dialog never presses its default button.
class EnterToEdit : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (CWnd* edit = CWnd::fromWidget(qobject_cast<QWidget*>(watched)))
            edit->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
        return true;
    }
};

const QString kEnterFilterName = QStringLiteral("safekeep-enter-to-edit");

} // namespace

BEGIN_MESSAGE_MAP(CPathEdit, CEdit)
ON_MESSAGE(WM_KEYDOWN, &CPathEdit::OnKeyDown)
END_MESSAGE_MAP()

BOOL CPathEdit::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CEdit::Create(text, style, rect, parent, id))
        return FALSE;
    hookKeys();
    return TRUE;
}

void CPathEdit::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    hookKeys();
}

void CPathEdit::hookKeys()
{
    QLineEdit* edit = control();
    if (!edit || edit->findChild<QObject*>(kEnterFilterName, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new EnterToEdit(edit);
    filter->setObjectName(kEnterFilterName);
    edit->installEventFilter(filter);
}

LRESULT CPathEdit::OnKeyDown(WPARAM key, LPARAM lParam)
{
    if (key == VK_RETURN)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_PATH_EDIT_ENTER, 0, 0);
    return DefWindowProc(WM_KEYDOWN, key, lParam);
}

} // namespace safekeep
