// A window: a compat/win handle (so messages reach it by id, from this
// process or another) joined to a Qt widget. The handle lives from the
// moment a widget is bound or attached until the CWnd or the widget dies,
// whichever is first, so IsWindow turns false with the widget. Classes that
// are widgets derive from CWndT<QSomething>; controls made elsewhere (by a
// dialog template) are attached to a CWnd. A CWnd without a widget is a
// message-only window. GUI thread only; the procedure runs on the thread
// that made the handle.
#pragma once

#include "compat/ui/CCmdTarget.h"
#include "compat/win/Messages.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>
#include <utility>

class CDataExchange;
class CFrameWnd;

class VERDIGOUI_EXPORT CWnd : public CCmdTarget
{
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    QWidget* widget() const { return m_widget.data(); }

    // The CWnd of a handle of this thread's windows; for any other handle a
    // temporary stand-in (valid until the next idle time); null for null.
    static CWnd* FromHandle(HWND window);
    // Only real CWnds of this process; null otherwise.
    static CWnd* FromHandlePermanent(HWND window);
    // The CWnd a widget is bound to, or null; asked on the widget's thread.
    // Any address may be asked: a dead widget's, or a new widget's at a
    // dead one's address, gives null.
    static CWnd* fromWidget(const QWidget* widget);
    // The CWnd of a widget, attaching a companion owned by the widget when it
    // has none yet.
    static CWnd* ensureFor(QWidget* widget);
    static void DeleteTempMap();

    // A message-only window: a handle and a procedure, nothing shown.
    BOOL CreateMessageOnly(std::u16string_view className, std::u16string_view title = {});
    // Takes on a widget made elsewhere; the widget's former CWnd, if any,
    // hands over its handle, so messages to it now reach this object.
    BOOL Attach(QWidget* widget);
    QWidget* Detach();
    // Takes on a dialog's control; PreSubclassWindow runs after.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // A control class's set-up for a widget it takes on from a dialog
    // (SubclassDlgItem, DDX_Control), where its own Create never runs.
    virtual void PreSubclassWindow() { }
    // Ends the handle (WM_DESTROY first) and hides the widget; the object
    // stays. PostNcDestroy runs last.
    virtual BOOL DestroyWindow();
    // Sends WM_CREATE, once: the constructor runs before a derived class
    // exists, so whoever makes the window (a template, a dialog, the first
    // polish of the widget) sends it when the whole object is there. A
    // handler's -1 destroys the window: FALSE then.
    BOOL SendCreate();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
    virtual void PostNcDestroy() { }
    virtual void OnClose();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);
    void SetDlgItemText(int id, std::u16string_view text);
    std::u16string GetDlgItemText(int id) const;

    void SetWindowText(std::u16string_view text);
    std::u16string GetWindowText() const;
    int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void SetFocus();
    void Invalidate(BOOL erase = TRUE);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;

    CWnd* GetParent() const;
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    // The window that gets this one's notifications: the owner when set,
    // else the parent.
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) { m_owner = owner ? owner->m_hWnd : nullptr; }

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // DDX/DDV: load (FALSE) or save and validate (TRUE); FALSE when a
    // validation failed (the user was told, the control has the focus).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange*) { }
    // Runs update-UI for every child control with an id against target.
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

protected:
    // For classes that are the widget themselves.
    void BindWidget(QWidget* self);
    void ReleaseHandle();

private:
    BOOL CreateHandle(std::u16string_view className, std::u16string_view title);
    void OnWidgetDestroyed();

    QPointer<QWidget> m_widget;
    // The address fromWidget knows us by, kept apart from m_widget: that
    // turns null before our destructor runs when the widget goes first.
    const QWidget* m_bound = nullptr;
    QMetaObject::Connection m_destroyed;
    HWND m_owner = nullptr;
    bool m_temporary = false;
    bool m_createSent = false;
    // Made by ensureFor: dies with the widget, or when a real CWnd attaches.
    bool m_companion = false;
};

// A widget class that is also a window: W is a QWidget subclass.
template<class W>
class CWndT : public W, public CWnd
{
public:
    template<class... Args>
    explicit CWndT(Args&&... args)
        : W(std::forward<Args>(args)...)
    {
        BindWidget(this);
    }
    ~CWndT() override { ReleaseHandle(); }

protected:
    bool event(QEvent* e) override
    {
        // Polished before it is first shown: a window nobody sent WM_CREATE
        // to gets it now.
        if (e->type() == QEvent::Polish && m_hWnd)
            SendCreate();
        return W::event(e);
    }
};

namespace compat::ui {

// The control id a widget carries (object name "c<id>"), 0 when none;
// asked on the widget's thread, as fromWidget.
VERDIGOUI_EXPORT int controlId(const QWidget* widget);
VERDIGOUI_EXPORT void setControlId(QWidget* widget, int id);
// The descendant of root with that id: direct children first.
VERDIGOUI_EXPORT QWidget* findControl(const QWidget* root, int id);

VERDIGOUI_EXPORT QString toQString(std::u16string_view text);
VERDIGOUI_EXPORT std::u16string fromQString(const QString& text);

// WM_COPYDATA's wParam names the sending window; true when it is null or a
// window of the process that really sent the message.
VERDIGOUI_EXPORT bool copyDataSenderTrusted(WPARAM claimedSender);

} // namespace compat::ui
