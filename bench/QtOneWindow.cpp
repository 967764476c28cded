// The floor of bench_keystone_start: a Qt Widgets program that shows one
// window of the host's size and ends at its first paint.
#include "PaintMark.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class Window : public QWidget
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            bench::markFirstPaint();
            QCoreApplication::exit(0);
        }
        return QWidget::event(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Window window;
    window.setGeometry(50, 50, 790, 562);
    window.show();
    return QApplication::exec();
}
