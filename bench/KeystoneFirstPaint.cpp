// The host's start as the user sees it, for bench_keystone_start: the
// application object with the skin and every module the tree built, loaded
// as the host program loads them, ended at the main frame's first paint.
// Exit code 0 after that paint.
#include "compat/win/LibraryFiles.h"
#include "compat/win/Modules.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"

#include "PaintMark.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

class FirstPaint : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            bench::markFirstPaint();
            QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    CHostApp app(argc, argv, [](const char16_t* name) -> HINSTANCE {
        return compat::libraryInstalled(name) ? LoadLibraryW(name) : nullptr;
    });
    if (!app.InitInstance())
        return 2;
    FirstPaint watcher;
    app.frame()->installEventFilter(&watcher);
    return QCoreApplication::exec();
}
