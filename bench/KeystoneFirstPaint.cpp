// The host's start as the user sees it, for bench_keystone_start: the
// application object with the skin, the two substitutes and the fake module,
// ended at the main frame's first paint. Exit code 0 after that paint.
#include "compat/win/Modules.h"
#include "host/CHostApp.h"
#include "host/CMainFrame.h"

#include "PaintMark.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <map>
#include <string>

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
    const std::map<std::u16string, std::u16string> names{{u"Lacquer", u"Lacquer"}, {u"Cloudlet", u"Cloudlet"},
        {u"Rolodeck", u"KeystoneFakeModule"}, {u"Twinner", u"Twinner"}};
    CHostApp app(argc, argv, [&names](const char16_t* name) -> HINSTANCE {
        const auto it = names.find(name);
        return it == names.end() ? nullptr : LoadLibraryW(it->second.c_str());
    });
    if (!app.InitInstance())
        return 2;
    FirstPaint watcher;
    app.frame()->installEventFilter(&watcher);
    return QCoreApplication::exec();
}
