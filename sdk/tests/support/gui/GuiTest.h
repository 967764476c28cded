// The GUI test harness: every test program that links it runs with a
// QApplication on the offscreen platform (96 dpi, Liberation Sans), the
// thread's message queue joined to Qt's loop, and a message-box fake that
// fails the test on any box nobody scripted. Helpers find controls by id,
// click and type, run a modal dialog with a driver, wait on a condition with
// a deadline, and grab widgets into $VERDIGO_ARTIFACTS for review.
#pragma once

#include "compat/ui/CWnd.h"

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

class CDialog;

namespace verdigo::test {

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
// Replaces the text of an edit (or an editable combo box) as typed keys.
void typeText(QWidget* widget, const QString& text);
void pressKey(QWidget* widget, int key);

// Runs Qt's loop until the condition holds; false after the deadline.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Calls driver once the dialog shows, inside DoModal, and returns DoModal's
// code. When the driver leaves the dialog open, the dialog is cancelled
// after the deadline and the test fails.
int runModal(CDialog& dialog, const std::function<void(CDialog&)>& driver,
    std::chrono::milliseconds deadline = std::chrono::seconds(10));
// The same for any modal loop: the driver runs when a new modal or popup
// widget shows (message boxes, menus).
void whenModalShows(const std::function<void(QWidget*)>& driver);

// Where grabs go: $VERDIGO_ARTIFACTS, else "artifacts" beside the program.
std::filesystem::path artifactFolder();
// Grabs the widget into <test suite>.<test name>-<name>.png; the path.
std::filesystem::path grab(QWidget* widget, const std::string& name);

} // namespace verdigo::test
