/*
 * Sets up one QApplication for the whole test program and gives tests the means to drive its
 * windows: finding controls, sending input, pumping events until a condition holds, and saving
 * pictures. DoModal blocks its caller, so runModal and ModalWatch act from a timer that the modal
 * loop itself serves on the same thread. Failures are reported as non-fatal, so a helper returns
 * after one and the test goes on.
 */
#include "sdk/tests/support/gui/GuiTest.h"

#include "compat/testing/ChildProcess.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CView.h"
#include "compat/ui/MessagePump.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace verdigo::test {

namespace {

// The QApplication of the test program, made before the first test.
class GuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // CTest sets these too; a program started by hand gets the same.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The last argument 0 keeps a value that is already set. The variables must be in place
        // before the QApplication is made, as Qt reads them while it starts.
        setenv("QT_FONT_DPI", "96", 0);
        setenv("LANG", "C.UTF-8", 0);
        // Whatever Qt keeps goes to its test folders, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        QFont font(QStringLiteral("Liberation Sans"));
        // A size in pixels, unlike one in points, does not change with the DPI.
        font.setPixelSize(11);
        QApplication::setFont(font);
        compat::ui::MessagePump::joinCurrentThread();
        compat::ui::installMessageBoxHook();
        m_strictBoxes = std::make_unique<FakeMessageBox>();
    }
    void TearDown() override
    {
        // The fake goes first, so the previous service is back before the application ends.
        m_strictBoxes.reset();
        m_app.reset();
    }

private:
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // members declared ahead of m_app and outlive it.
    int m_argc = 1;
    char m_name[16] = "gui-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<FakeMessageBox> m_strictBoxes;
};

// Runs during static initialization, before the tests start. googletest takes ownership of the
// environment and deletes it.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

// May return null after the failure, so callers that use the result directly must check it; click
// accepts null.
QWidget* control(const QWidget* root, int id)
{
    QWidget* found = compat::ui::findControl(root, id);
    if (!found)
        ADD_FAILURE() << "no control " << id;
    return found;
}

void click(QWidget* widget)
{
    if (!widget)
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Triggers the button without a position, so it need not be in view; a disabled button
        // ignores it.
        button->click();
        return;
    }
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Qt wants both the button that caused the event and those held after it: a press has left and
// left, a move none and left, a release left and none. A move sent here is therefore always a
// drag.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    // Delivered before sendEvent returns, which is why the event can live on the stack.
    QCoreApplication::sendEvent(widget, &event);
}

void tap(QWidget* widget, QPoint at)
{
    sendMouse(widget, QEvent::MouseButtonPress, at);
    sendMouse(widget, QEvent::MouseButtonRelease, at);
}

void typeText(QWidget* widget, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        widget = combo->lineEdit();
    // Typing over the selection replaces the old text: "7" typed into "42" leaves "7". An empty
    // text sends no keys and so leaves the field as it was.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    QTest::keyClicks(widget, text);
}

void pressKey(QWidget* widget, int key)
{
    QTest::keyClick(widget, static_cast<Qt::Key>(key));
}

// The condition is checked before the clock, so one that already holds succeeds even with a zero
// deadline and without handling an event. The 20 ms cap on a round lets the deadline be checked
// while events keep coming.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool pumpUntilIdle(std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    // Two quiet turns in a row: a turn may post what the next one runs.
    int quiet = 0;
    while (quiet < 2) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Pending input starts the count again: quiet, busy, quiet, quiet takes four turns.
        quiet = compat::hasPendingInput() ? 0 : quiet + 1;
    }
    return true;
}

bool pumpUntilSettled(QueueRelay& relay, std::chrono::milliseconds deadline)
{
    return pumpUntil(
        [&relay] {
            if (!relay.Settled())
                return false;
            // An answer handled here may send a request that the relay takes
            // and answers before the second look: its answer is still unread.
            const std::size_t taken = relay.Taken();
            // With 4 requests taken before the pump and 5 after it, this is false and the outer
            // loop tries again. The inner pump has its own default deadline, so the whole call can
            // run past the one given.
            return pumpUntilIdle() && relay.Settled() && relay.Taken() == taken;
        },
        deadline);
}

// Blocks in DoModal while the timer below waits for the dialog to be visible and the active modal
// widget, then hands it to the driver. Without a driver acted is true from the start, and the
// dialog has to end by itself before the deadline.
int runModal(CDialog& dialog, const std::function<void(CDialog&)>& driver, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    bool acted = !driver;
    // The driver runs from the dialog's own loop only. A child dialog that
    // has ended gives the dialog back before its loop returns; a driver
    // started from that loop, waiting for the dialog to go on, would hold up
    // the very DoModal call the dialog waits for.
    const int ownLoop = QThread::currentThread()->loopLevel() + 1;
    // Called with no loop running, the level is 0, so the dialog's loop is 1 and that of a child
    // dialog is 2.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = dialog.widget();
        if (!acted && w && w->isVisible() && QApplication::activeModalWidget() == w
            && QThread::currentThread()->loopLevel() == ownLoop) {
            // Marked before the call, so the driver runs at most once and later ticks only watch
            // the deadline.
            acted = true;
            driver(dialog);
            return;
        }
        if (timer.elapsed() > deadline.count()) {
            // Stopped first so that the failure is reported once; ending the dialog then lets
            // DoModal return instead of hanging the test program.
            poll.stop();
            ADD_FAILURE() << (acted ? "the dialog was still open at the deadline" : "the dialog never showed");
            dialog.EndDialog(IDCANCEL);
        }
    });
    poll.start();
    const int result = static_cast<int>(dialog.DoModal());
    poll.stop();
    // Also fails for a dialog that closed before a tick found it showing.
    EXPECT_TRUE(acted) << "the driver never ran";
    return result;
}

// The timer lives in the state its callback writes to, so the callback cannot fire once the state
// is gone and may hold a bare pointer to it.
struct ModalWatch::State
{
    QTimer poll;
    bool ran = false;
};

ModalWatch::ModalWatch(std::function<void(QWidget*)> driver)
    : m_state(std::make_shared<State>())
{
    // A window already up does not count, so a watch made inside a dialog waits for the next one.
    // QPointer turns null when that window is deleted, so a new window at the same address is not
    // mistaken for it.
    QPointer<QWidget> before
        = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
    m_state->poll.setInterval(5);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    State* state = m_state.get();
    QObject::connect(&state->poll, &QTimer::timeout, [state, before, driver = std::move(driver), timer] {
        QWidget* now
            = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (now && now != before && now->isVisible()) {
            // Stopped before the driver runs, so windows that the driver opens do not set it off
            // again.
            state->poll.stop();
            state->ran = true;
            driver(now);
        } else if (timer->elapsed() > 20000) {
            state->poll.stop();
            ADD_FAILURE() << "no modal window showed";
        }
    });
    state->poll.start();
}

ModalWatch::~ModalWatch()
{
    m_state->poll.stop();
    EXPECT_TRUE(m_state->ran) << "no modal window showed while the watch stood";
}

bool ModalWatch::ran() const
{
    return m_state->ran;
}

// The caller must keep the result until the modal window has shown; a discarded one is destroyed
// at once and fails the test.
std::unique_ptr<ModalWatch> whenModalShows(std::function<void(QWidget*)> driver)
{
    return std::make_unique<ModalWatch>(std::move(driver));
}

void expectPrintCommandsWriteOnePage(CView& view, const std::string& name)
{
    const QString folder = QString::fromUtf8(std::getenv("VERDIGO_ROOT"));
    for (const UINT command : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT}) {
        SCOPED_TRACE(command);
        // The command number in the name keeps the second print from passing on the first one's
        // file.
        const QString pdf = folder + QStringLiteral("/%1-%2.pdf").arg(QString::fromStdString(name)).arg(command);
        compat::ui::setPrintOutputFile(pdf);
        EXPECT_TRUE(view.OnCmdMsg(command, CN_COMMAND, nullptr));
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no page was written";
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // The line end matters: without it the page tree's "/Type /Pages" would be counted as
        // well.
        EXPECT_EQ(bytes.count("/Type /Page\n"), 1);
        EXPECT_GT(bytes.size(), 4000) << "the page holds the view's drawing";
    }
    compat::ui::setPrintOutputFile(QString());
}

std::filesystem::path artifactFolder()
{
    // A variable that is set but empty counts as not set.
    if (const char* folder = std::getenv("VERDIGO_ARTIFACTS"); folder && *folder)
        return folder;
    return compat::programFolder() / "artifacts";
}

// Adds up the painted regions, each in the coordinates of its own widget. The base class returns
// false, so the event still reaches the widget and it paints as usual.
bool PaintRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        painted += static_cast<QPaintEvent*>(event)->region();
    return QObject::eventFilter(watched, event);
}

// Inside a test the file name starts with suite and test, so grab "main" in All/Dialog.Opens/0
// becomes All_Dialog.Opens_0-main.png. The same name used twice in one test overwrites the first
// picture.
std::filesystem::path grab(QWidget* widget, const std::string& name)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string file = info ? std::string(info->test_suite_name()) + "." + info->name() + "-" + name : name;
    // Plain file names, so scripts/gui-gallery can show every grab.
    for (char& c : file) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    const std::filesystem::path folder = artifactFolder();
    std::error_code ec;
    // The error code only keeps this from throwing; a folder that could not be made shows up as a
    // failed save below.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / (file + ".png");
    // A null widget fails the expectation instead of being dereferenced.
    const bool saved = widget && widget->grab().save(QString::fromStdString(path.string()), "PNG");
    EXPECT_TRUE(saved) << "grab not written: " << path;
    return path;
}

// The static runs the scan once per process, however many tests call this. A missing inspector or
// a scan not done in 120 seconds fails no test, since the result is not used.
void warmMediaFramework()
{
    // Qt Multimedia's GStreamer backend scans every plugin on its first use
    // with a fresh cache; its inspector builds the same registry file.
    static const bool warmed = [] {
        const std::filesystem::path inspector = "/usr/bin/gst-inspect-1.0";
        if (!std::filesystem::exists(inspector))
            return false;
        // Three lines of output: the pipe never fills.
        ChildProcess scan({inspector.string(), "--version"});
        return scan.wait(120000).has_value();
    }();
    (void)warmed;
}

} // namespace verdigo::test
