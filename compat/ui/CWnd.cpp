#include "compat/ui/CWnd.h"

#include "compat/ui/CCmdUI.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/ControlClasses.h"

#include <QAbstractButton>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// What the window layer knows of a widget: its CWnd and its control id, by
// the widget's address. A Qt property would do, but a lookup by name first
// compares the name with every static property of the class chain, and the
// idle round asks this of every shown widget several times a second. The
// entry goes at the widget's destroyed(); its guard, cleared when the
// QObject is gone, keeps an entry that outlived its widget (one made during
// the widget's own destruction) from being taken for a new widget at the
// same address. Widgets live and die on their GUI thread, so each thread
// keeps its own table and no lookup takes a lock.
struct WidgetEntry
{
    QPointer<QWidget> guard;
    CWnd* wnd = nullptr;
    int id = 0;
};

class WidgetTable
{
public:
    // This thread's table; null for a thread that never bound a widget.
    static WidgetTable* current() { return t_table; }
    static WidgetTable& own()
    {
        // Never freed: widgets that outlive main's scope still report to it.
        if (!t_table)
            t_table = new WidgetTable;
        return *t_table;
    }

    const WidgetEntry* find(const QWidget* widget) const
    {
        auto it = m_entries.find(widget);
        return it != m_entries.end() && it->second.guard.get() == widget ? &it->second : nullptr;
    }

    void setWnd(QWidget* widget, CWnd* wnd) { entryFor(widget).wnd = wnd; }
    void setId(QWidget* widget, int id) { entryFor(widget).id = id; }

    // Forgets wnd as the window of the widget that was at that address, if
    // it still is: the widget itself may be gone already.
    void clearWnd(const QWidget* widget, const CWnd* wnd)
    {
        if (auto it = m_entries.find(widget); it != m_entries.end() && it->second.wnd == wnd)
            it->second.wnd = nullptr;
    }

private:
    WidgetEntry& entryFor(QWidget* widget)
    {
        WidgetEntry& entry = m_entries[widget];
        if (entry.guard.get() != widget) {
            // New, or left by a dead widget at this address.
            entry = WidgetEntry{widget, nullptr, 0};
            QObject::connect(widget, &QObject::destroyed, [this, widget] { m_entries.erase(widget); });
        }
        return entry;
    }

    static thread_local WidgetTable* t_table;
    std::unordered_map<const QWidget*, WidgetEntry> m_entries;
};

thread_local WidgetTable* WidgetTable::t_table = nullptr;

struct HandleTable
{
    std::mutex mutex;
    std::map<DWORD, CWnd*> windows;
};

HandleTable& handles()
{
    static HandleTable table;
    return table;
}

void registerHandle(HWND window, CWnd* wnd)
{
    auto& t = handles();
    std::lock_guard lock(t.mutex);
    if (wnd)
        t.windows[compat::handleId(window)] = wnd;
    else
        t.windows.erase(compat::handleId(window));
}

CWnd* lookupHandle(HWND window)
{
    auto& t = handles();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(compat::handleId(window));
    return it == t.windows.end() ? nullptr : it->second;
}

LRESULT routeToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* wnd = lookupHandle(window))
        return wnd->WindowProc(message, wParam, lParam);
    return ::DefWindowProc(window, message, wParam, lParam);
}

thread_local std::map<DWORD, std::unique_ptr<CWnd>> t_temporaries;

} // namespace

namespace compat::ui {

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string fromQString(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

int controlId(const QWidget* widget)
{
    const WidgetTable* table = widget ? WidgetTable::current() : nullptr;
    const WidgetEntry* entry = table ? table->find(widget) : nullptr;
    return entry ? entry->id : 0;
}

void setControlId(QWidget* widget, int id)
{
    WidgetTable::own().setId(widget, id);
    widget->setObjectName(QStringLiteral("c%1").arg(id));
}

QWidget* findControl(const QWidget* root, int id)
{
    if (!root)
        return nullptr;
    const QString name = QStringLiteral("c%1").arg(id);
    if (auto* direct = root->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        return direct;
    return root->findChild<QWidget*>(name);
}

bool copyDataSenderTrusted(WPARAM claimedSender)
{
    HWND sender = reinterpret_cast<HWND>(claimedSender);
    if (!sender)
        return true;
    DWORD owner = 0;
    if (GetWindowThreadProcessId(sender, &owner) == 0)
        return false;
    return owner == compat::sendingProcessId();
}

} // namespace compat::ui

using compat::ui::fromQString;
using compat::ui::toQString;

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    ReleaseHandle();
    // The widget may outlive us (a control, or our own widget while Qt tears
    // down its children): it must not lead to a dead object. By the address
    // we noted: our own widget part may be gone already.
    if (WidgetTable* table = m_bound ? WidgetTable::current() : nullptr)
        table->clearWnd(m_bound, this);
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    return window ? lookupHandle(window) : nullptr;
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    if (CWnd* wnd = lookupHandle(window))
        return wnd;
    auto& slot = t_temporaries[compat::handleId(window)];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = window;
        slot->m_temporary = true;
    }
    return slot.get();
}

void CWnd::DeleteTempMap()
{
    t_temporaries.clear();
}

CWnd* CWnd::fromWidget(const QWidget* widget)
{
    const WidgetTable* table = widget ? WidgetTable::current() : nullptr;
    const WidgetEntry* entry = table ? table->find(widget) : nullptr;
    return entry ? entry->wnd : nullptr;
}

CWnd* CWnd::ensureFor(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (CWnd* wnd = fromWidget(widget))
        return wnd;
    // A companion for a widget nobody attached: it dies with the widget.
    auto* companion = new CWnd;
    companion->m_companion = true;
    companion->Attach(widget);
    return companion;
}

BOOL CWnd::CreateHandle(std::u16string_view className, std::u16string_view title)
{
    if (m_hWnd)
        return TRUE;
    HWND owner = nullptr;
    if (m_widget && !m_widget->isWindow()) {
        for (QWidget* p = m_widget->parentWidget(); p && !owner; p = p->parentWidget()) {
            if (CWnd* parent = fromWidget(p))
                owner = parent->m_hWnd;
        }
    }
    m_hWnd = compat::createWindow(className, title, &routeToWindow, owner);
    if (!m_hWnd)
        return FALSE;
    registerHandle(m_hWnd, this);
    return TRUE;
}

BOOL CWnd::CreateMessageOnly(std::u16string_view className, std::u16string_view title)
{
    return CreateHandle(className, title);
}

void CWnd::BindWidget(QWidget* self)
{
    m_widget = self;
    m_bound = self;
    WidgetTable::own().setWnd(self, this);
    CreateHandle(u"", u"");
}

BOOL CWnd::Attach(QWidget* widget)
{
    if (!widget || m_widget)
        return FALSE;
    CWnd* former = fromWidget(widget);
    if (former == this)
        return TRUE;
    m_widget = widget;
    if (former && former->m_hWnd) {
        // Hand the handle over, so messages already aimed at it reach us.
        m_hWnd = former->m_hWnd;
        former->m_hWnd = nullptr;
        registerHandle(m_hWnd, this);
        former->Detach();
        if (former->m_companion)
            delete former;
    }
    m_bound = widget;
    WidgetTable::own().setWnd(widget, this);
    m_destroyed = QObject::connect(widget, &QObject::destroyed, [this] { OnWidgetDestroyed(); });
    return CreateHandle(u"", u"");
}

QWidget* CWnd::Detach()
{
    QWidget* widget = m_widget.data();
    QObject::disconnect(m_destroyed);
    if (WidgetTable* table = m_bound ? WidgetTable::current() : nullptr)
        table->clearWnd(m_bound, this);
    m_bound = nullptr;
    m_widget = nullptr;
    return widget;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent)
        return FALSE;
    QWidget* control = compat::ui::findControl(parent->widget(), static_cast<int>(id));
    if (!control || !Attach(control))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

void CWnd::OnWidgetDestroyed()
{
    // The widget is going: so is the handle.
    QObject::disconnect(m_destroyed);
    ReleaseHandle();
    if (WidgetTable* table = m_bound ? WidgetTable::current() : nullptr)
        table->clearWnd(m_bound, this);
    m_bound = nullptr;
    m_widget = nullptr;
    if (m_companion)
        delete this;
}

void CWnd::ReleaseHandle()
{
    QObject::disconnect(m_destroyed);
    if (!m_hWnd)
        return;
    HWND window = m_hWnd;
    if (m_temporary) {
        m_hWnd = nullptr;
        return;
    }
    // Unregister first: the procedure must not reach a half-destroyed object.
    registerHandle(window, nullptr);
    ::DestroyWindow(window);
    m_hWnd = nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    SendMessage(WM_DESTROY);
    if (m_widget)
        m_widget->hide();
    ReleaseHandle();
    PostNcDestroy();
    return TRUE;
}

BOOL CWnd::SendCreate()
{
    if (!m_hWnd)
        return FALSE;
    if (std::exchange(m_createSent, true))
        return TRUE;
    const std::u16string title = GetWindowText();
    CREATESTRUCTW create;
    if (m_widget) {
        const QRect at = m_widget->geometry();
        create.x = at.x();
        create.y = at.y();
        create.cx = at.width();
        create.cy = at.height();
        create.style = static_cast<LONG>((m_widget->isVisibleTo(m_widget->parentWidget()) ? WS_VISIBLE : 0)
            | (m_widget->isEnabled() ? 0 : WS_DISABLED));
    }
    create.lpszName = title.c_str();
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) != -1)
        return TRUE;
    DestroyWindow();
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    if (message == WM_COMMAND)
        return OnCommand(wParam, lParam);
    if (message == WM_NOTIFY)
        return OnNotify(wParam, lParam, result);
    if (message == WM_COPYDATA && !compat::ui::copyDataSenderTrusted(wParam))
        return TRUE; // refused: the claimed sender is not the sending process's
    using Kind = MessageMapEntry::Kind;
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->kind != Kind::End; ++e) {
            if (e->kind == Kind::Message && e->code == message) {
                *result = e->message(this, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == 0)
        return FALSE;
    return OnCmdMsg(id, code, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return FALSE;
    const UINT id = static_cast<UINT>(header->idFrom);
    using Kind = MessageMapEntry::Kind;
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->kind != Kind::End; ++e) {
            if (e->kind == Kind::Notify && e->code == header->code && id >= e->first && id <= e->last) {
                e->notify(this, id, header, result);
                return TRUE;
            }
        }
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SETTEXT:
        SetWindowText(lParam ? std::u16string_view(reinterpret_cast<const char16_t*>(lParam)) : std::u16string_view());
        return TRUE;
    default:
        if (message == compat::raiseMessage() && m_widget) {
            // A hidden window stays hidden: it has nothing to show yet.
            QWidget* top = m_widget->window();
            if (!top->isVisible())
                return 0;
            if (top->isMinimized())
                top->showNormal();
            top->raise();
            top->activateWindow();
            return 1;
        }
        return 0;
    }
}

void CWnd::OnClose()
{
    if (m_widget)
        m_widget->close();
    else
        DestroyWindow();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd ? ::SendMessage(m_hWnd, message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd ? ::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep)
{
    if (!m_widget)
        return;
    const auto children = m_widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QPointer<QWidget> child : children) {
        if (!child)
            continue;
        if (CWnd* wnd = fromWidget(child))
            wnd->SendMessage(message, wParam, lParam);
        if (deep && child) {
            if (CWnd* wnd = fromWidget(child)) {
                wnd->SendMessageToDescendants(message, wParam, lParam, TRUE);
            } else {
                CWnd walker;
                walker.m_widget = child;
                walker.SendMessageToDescendants(message, wParam, lParam, TRUE);
                walker.m_widget = nullptr;
            }
        }
    }
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return ensureFor(compat::ui::findControl(m_widget, id));
}

int CWnd::GetDlgCtrlID() const
{
    return compat::ui::controlId(m_widget);
}

void CWnd::SetDlgCtrlID(int id)
{
    if (m_widget)
        compat::ui::setControlId(m_widget, id);
}

void CWnd::SetDlgItemText(int id, std::u16string_view text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

std::u16string CWnd::GetDlgItemText(int id) const
{
    CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText() : std::u16string();
}

void CWnd::SetWindowText(std::u16string_view text)
{
    if (m_hWnd) {
        const std::u16string copy(text);
        ::SetWindowText(m_hWnd, copy.c_str());
    }
    QWidget* w = m_widget;
    if (!w)
        return;
    compat::ui::setControlWindowText(w, toQString(text));
}

std::u16string CWnd::GetWindowText() const
{
    QWidget* w = m_widget;
    if (!w) {
        char16_t buffer[512];
        return m_hWnd && ::GetWindowText(m_hWnd, buffer, 512) >= 0 ? std::u16string(buffer) : std::u16string();
    }
    return fromQString(compat::ui::controlWindowText(w));
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_widget)
        return FALSE;
    const bool wasDisabled = !m_widget->isEnabled();
    m_widget->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_widget && m_widget->isEnabled() ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int command)
{
    if (!m_widget)
        return FALSE;
    const BOOL wasVisible = m_widget->isVisible() ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        m_widget->hide();
        break;
    case SW_SHOWMAXIMIZED:
        m_widget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        m_widget->showMinimized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        m_widget->showNormal();
        break;
    default:
        m_widget->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_widget && m_widget->isVisible() ? TRUE : FALSE;
}

void CWnd::SetFocus()
{
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

void CWnd::Invalidate(BOOL)
{
    if (m_widget)
        m_widget->update();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    if (!m_widget)
        return;
    // A window may be made smaller than its layout would have it, as a
    // Windows window can; Qt would keep it at the layout's minimum size.
    if (m_widget->isWindow()) {
        const QSize least = m_widget->minimumSize();
        if (width < least.width() || height < least.height())
            m_widget->setMinimumSize(std::min(width, least.width()), std::min(height, least.height()));
    }
    m_widget->setGeometry(x, y, width, height);
}

void CWnd::GetClientRect(RECT* rect) const
{
    if (!rect)
        return;
    const QRect r = m_widget ? m_widget->rect() : QRect();
    *rect = RECT{0, 0, r.width(), r.height()};
}

void CWnd::GetWindowRect(RECT* rect) const
{
    if (!rect)
        return;
    QRect r;
    if (m_widget)
        r = QRect(m_widget->mapToGlobal(QPoint(0, 0)), m_widget->frameSize());
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

CWnd* CWnd::GetParent() const
{
    for (QWidget* p = m_widget ? m_widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (CWnd* wnd = fromWidget(p))
            return wnd;
    }
    return nullptr;
}

CFrameWnd* CWnd::GetParentFrame() const
{
    for (QWidget* p = m_widget ? m_widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(fromWidget(p)))
            return frame;
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    CFrameWnd* top = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
    for (CFrameWnd* f = GetParentFrame(); f; f = f->GetParentFrame())
        top = f;
    return top;
}

CWnd* CWnd::GetOwner() const
{
    if (m_owner)
        return FromHandle(m_owner);
    return GetParent();
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    return m_hWnd ? ::SetTimer(m_hWnd, id, elapseMs, proc) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return m_hWnd ? ::KillTimer(m_hWnd, id) : FALSE;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    if (dx.failed()) {
        dx.focusFailedControl();
        return FALSE;
    }
    return TRUE;
}

namespace {

// Whether the window that gets the control's WM_COMMAND has a handler for id
// in its own tables (not along a frame's route).
bool handledByOwnWindow(QWidget* control, UINT id)
{
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
        if (CWnd* wnd = CWnd::fromWidget(p)) {
            CommandProbe probe;
            return wnd->CCmdTarget::OnCmdMsg(id, CN_COMMAND, &probe) && probe.found;
        }
    }
    return false;
}

// The widgets below parent in findChildren's order (depth first, each
// before its own children), without its cast of every object through the
// meta-object: a widget says what it is by a flag.
void collectWidgets(const QObject* parent, std::vector<QWidget*>& into)
{
    for (QObject* child : parent->children()) {
        if (child->isWidgetType())
            into.push_back(static_cast<QWidget*>(child));
        collectWidgets(child, into);
    }
}

} // namespace

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!m_widget || !target)
        return;
    std::vector<QWidget*> children;
    collectWidgets(m_widget, children);
    for (QWidget* child : children) {
        const int id = compat::ui::controlId(child);
        if (id <= 0)
            continue;
        // The window a control tells of its clicks may handle the command
        // itself (a bar's own buttons): the control is then left as it is.
        if (handledByOwnWindow(child, static_cast<UINT>(id)))
            continue;
        CCmdUI ui(static_cast<UINT>(id));
        ui.m_pOther = child;
        // Only buttons are disabled for want of a handler, as in MFC.
        ui.DoUpdate(target, disableIfNoHandler && qobject_cast<QAbstractButton*>(child) != nullptr);
    }
}
