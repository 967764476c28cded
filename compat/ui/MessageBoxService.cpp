#include "compat/ui/MessageBoxService.h"

#include "compat/ui/CWinApp.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/NoticeService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/MessageBoxHook.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace compat::ui {

namespace {

// The boxes showing now, innermost last.
std::vector<QPointer<QMessageBox>> g_openBoxes;

// The window a box stands over: its owner's when that shows, else the
// window a person sees (the active one, else a dialog that shows, else any
// window that shows), else none. A hidden owner (the panel's frame never
// shows) would put the box in the screen's corner, behind the windows that
// do show.
QWidget* boxParent(HWND ownerHandle)
{
    CWnd* owner = CWnd::FromHandlePermanent(ownerHandle);
    if (QWidget* widget = owner ? owner->widget() : nullptr; widget && widget->window()->isVisible())
        return widget->window();
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (!top->isVisible() || top->isMinimized() || (type != Qt::Window && type != Qt::Dialog)
            || qobject_cast<QMessageBox*>(top))
            continue;
        if (type == Qt::Dialog)
            return top;
        window = top;
    }
    return window;
}

class RealMessageBox : public MessageBoxService
{
public:
    int show(const MessageBoxRequest& request) override
    {
        QWidget* parent = boxParent(request.owner);
        // On the heap: the window it stands over may go while it shows
        // (a program told to stop), and takes the box with it.
        const QPointer<QMessageBox> box = new QMessageBox(parent);
        // Centred on what it stands over; with nothing to stand over, on the
        // screen and above every other window.
        if (!parent)
            box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->setWindowTitle(toQString(request.caption));
        // As the system's boxes: the text as it is, never read as markup (it
        // may carry a name from a web page or a phone).
        box->setTextFormat(Qt::PlainText);
        box->setText(toQString(request.text));
        switch (request.style & 0xF0) {
        case MB_ICONHAND:
            box->setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box->setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box->setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box->setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        if (request.style & MB_RTLREADING)
            box->setLayoutDirection(Qt::RightToLeft);
        QCheckBox* check = nullptr;
        if (!request.checkText.empty()) {
            check = new QCheckBox(toQString(request.checkText), box);
            check->setChecked(request.checked && *request.checked);
            box->setCheckBox(check);
        }
        struct Button
        {
            int id;
            const char16_t* text;
            QMessageBox::ButtonRole role;
        };
        std::vector<Button> buttons;
        switch (request.style & 0x0F) {
        case MB_OKCANCEL:
            buttons = {{IDOK, u"OK", QMessageBox::AcceptRole}, {IDCANCEL, u"Cancel", QMessageBox::RejectRole}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{IDABORT, u"&Abort", QMessageBox::RejectRole}, {IDRETRY, u"&Retry", QMessageBox::AcceptRole},
                {IDIGNORE, u"&Ignore", QMessageBox::AcceptRole}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{IDYES, u"&Yes", QMessageBox::YesRole}, {IDNO, u"&No", QMessageBox::NoRole},
                {IDCANCEL, u"Cancel", QMessageBox::RejectRole}};
            break;
        case MB_YESNO:
            buttons = {{IDYES, u"&Yes", QMessageBox::YesRole}, {IDNO, u"&No", QMessageBox::NoRole}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{IDRETRY, u"&Retry", QMessageBox::AcceptRole}, {IDCANCEL, u"Cancel", QMessageBox::RejectRole}};
            break;
        default:
            buttons = {{IDOK, u"OK", QMessageBox::AcceptRole}};
            break;
        }
        std::vector<QPushButton*> made;
        for (const auto& b : buttons)
            made.push_back(box->addButton(toQString(b.text), b.role));
        const std::size_t defaultIndex = std::min<std::size_t>((request.style >> 8) & 0x3, made.size() - 1);
        box->setDefaultButton(made[defaultIndex]);
        // Esc gives Cancel where there is one, else the only button (Win32).
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].id == IDCANCEL || buttons.size() == 1)
                box->setEscapeButton(made[i]);
        }
        g_openBoxes.push_back(box);
        box->exec();
        std::erase(g_openBoxes, box);
        if (!box)
            return IDCANCEL;
        if (check && request.checked)
            *request.checked = check->isChecked();
        int answer = IDCANCEL;
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (box->clickedButton() == made[i])
                answer = buttons[i].id;
        }
        delete box.data();
        return answer;
    }
};

RealMessageBox& realBox()
{
    static RealMessageBox box;
    return box;
}

MessageBoxService* g_messageBoxService = nullptr;

int hookHandler(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type, UINT)
{
    MessageBoxRequest request{compat::handleFromId(owner), std::u16string(text), std::u16string(caption), type};
    return MessageBoxService::current().show(request);
}

int checkHookHandler(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type,
    std::u16string_view checkText, bool* checked)
{
    MessageBoxRequest request{compat::handleFromId(owner), std::u16string(text), std::u16string(caption), type,
        std::u16string(checkText), checked};
    return MessageBoxService::current().show(request);
}

void noticeHookHandler(DWORD, std::u16string_view text, UINT ms, UINT style, int x, int y)
{
    NoticeRequest notice;
    notice.text = text;
    notice.durationMs = ms;
    notice.style = style;
    notice.corner = POINT{x, y};
    NoticeService::current().show(notice);
}

} // namespace

MessageBoxService& MessageBoxService::current()
{
    return g_messageBoxService ? *g_messageBoxService : static_cast<MessageBoxService&>(realBox());
}

void MessageBoxService::install(MessageBoxService* service)
{
    g_messageBoxService = service;
}

void closeMessageBoxes()
{
    const std::vector<QPointer<QMessageBox>> open = g_openBoxes;
    for (const QPointer<QMessageBox>& box : open) {
        if (!box)
            continue;
        if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
    }
}

void installMessageBoxHook()
{
    compat::setMessageBoxHandler(&hookHandler);
    compat::setCheckMessageBoxHandler(&checkHookHandler);
    compat::setNoticeHandler(&noticeHookHandler);
    compat::setBeepHandler([](DWORD, DWORD) { QApplication::beep(); });
}

} // namespace compat::ui

int AfxMessageBox(std::u16string_view text, UINT type, UINT)
{
    compat::ui::MessageBoxRequest request;
    CWnd* main = AfxGetMainWnd();
    request.owner = main ? main->m_hWnd : nullptr;
    request.text = text;
    CWinApp* app = AfxGetApp();
    request.caption = app && !app->m_pszAppName.empty() ? app->m_pszAppName : u"Verdigo";
    request.style = type;
    return compat::ui::MessageBoxService::current().show(request);
}

int AfxMessageBox(UINT stringId, UINT type, UINT)
{
    return AfxMessageBox(compat::ui::loadString(stringId), type);
}
