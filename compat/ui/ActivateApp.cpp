#include "compat/ui/ActivateApp.h"

#include "compat/ui/CWnd.h"
#include "compat/win/WinMessages.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace compat::ui {

namespace {

QPointer<QCoreApplication> g_hooked;
bool g_active = false;

void spread(bool active)
{
    // Handlers may close windows: hold guarded pointers.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows) {
        if (!w)
            continue;
        CWnd* window = CWnd::fromWidget(w);
        if (window && window->GetSafeHwnd())
            window->SendMessage(WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
    }
}

} // namespace

void installActivateAppHook()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || g_hooked == app)
        return;
    g_hooked = app;
    g_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Hidden and suspended states are "not active" as well: only a change
    // between the two sends the message.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == g_active)
            return;
        g_active = active;
        spread(active);
    });
}

} // namespace compat::ui
