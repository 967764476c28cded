// The GUI test harness: every test program that links it runs with a
// QApplication on the offscreen platform (96 dpi, Liberation Sans), the
// thread's message queue joined to Qt's loop, and a message-box fake that
// fails the test on any box nobody scripted. Helpers find controls by id,
// click and type, run a modal dialog with a driver, wait on a condition with
// a deadline, and grab widgets into $VERDIGO_ARTIFACTS for review.
#pragma once

#include "compat/ui/CWnd.h"

#include <QEvent>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class CDialog;
class CView;

namespace verdigo::test {

class QueueRelay;

// The control with that id under root (object name "c<id>"); fails the
// test when there is none.
QWidget* control(const QWidget* root, int id);
template<class T>
T* control(const QWidget* root, int id)
{
    return qobject_cast<T*>(control(root, id));
}
inline QWidget* control(const CWnd& window, int id)
{
    return control(window.widget(), id);
}

void click(QWidget* widget);
// A left-button mouse event at a point of the widget, sent at once: a press
// or a move with the button held, a release with none held.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at);
// A left press and release at a point of the widget.
void tap(QWidget* widget, QPoint at);
// Replaces the text of an edit (or an editable combo box) as typed keys.
void typeText(QWidget* widget, const QString& text);
void pressKey(QWidget* widget, int key);

// Runs Qt's loop until the condition holds; false after the deadline. (The
// sleeping wait for threads without a loop is verdigo::test::waitUntil.)
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Runs Qt's loop until the thread's message queue and Qt's posted events are
// both empty (what posted clicks and messages set off has run); false after
// the deadline.
bool pumpUntilIdle(std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Runs Qt's loop until the fake relay has taken and answered all that was
// sent to it and the answers' handling sent nothing more; false after the
// deadline. A fake logs a request only when its thread takes it, which
// pumpUntilIdle does not wait for: counts of a fake's log are read after this.
bool pumpUntilSettled(QueueRelay& relay, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Calls driver (when given) once the dialog shows, from DoModal's own loop
// (never from the loop of a child dialog it opened), and returns DoModal's
// code. A dialog still open at the deadline is cancelled
// and fails the test, as does a driver that never ran.
int runModal(CDialog& dialog, const std::function<void(CDialog&)>& driver = {},
    std::chrono::milliseconds deadline = std::chrono::seconds(20));

// The same for any modal loop: the driver runs when a new modal or popup
// widget shows (message boxes, menus). Keep the returned object until the
// modal loop has run: its end stops the watch and fails the test when the
// driver never ran.
class ModalWatch
{
public:
    explicit ModalWatch(std::function<void(QWidget*)> driver);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;
    bool ran() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
[[nodiscard]] std::unique_ptr<ModalWatch> whenModalShows(std::function<void(QWidget*)> driver);

// Runs each of the view's print commands (print, print direct) into a PDF
// file under $VERDIGO_ROOT named after name and the command, instead of a
// printer, and checks that each writes one page holding the view's drawing.
void expectPrintCommandsWriteOnePage(CView& view, const std::string& name);

// Has the media framework behind Qt Multimedia build its plugin registry
// now, once a process, where a fresh cache would have the first player do it
// inside a bounded wait (seconds on a loaded machine). Nothing when the
// framework's tool is missing.
void warmMediaFramework();

// Gathers what a widget is asked to paint from its making on: which parts
// of it a change had painted again.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Where grabs go: $VERDIGO_ARTIFACTS, else "artifacts" beside the program.
std::filesystem::path artifactFolder();
// Grabs the widget into <test suite>.<test name>-<name>.png; the path.
std::filesystem::path grab(QWidget* widget, const std::string& name);

} // namespace verdigo::test
