// The strip button the music and video players share (MediaShelf): which
// button changes its look, whom its click reaches and what its parent hears
// of the mouse. Its looks per frame count are the video thumb's cases.
#include "modules/MediaShelf/skin/SkinStripButton.h"

#include "compat/ui/CWnd.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using mediashelf::SkinStrip;
using mediashelf::SkinStripButton;

// A strip of three 10 x 8 frames.
std::unique_ptr<SkinStrip> threeFrames()
{
    // A width of 30 cut into frames of 10 gives 30 / 10 = 3 frames. All of them are the same grey,
    // so the tests tell looks apart by frame() and not by pixels.
    QImage picture(30, 8, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    return std::make_unique<SkinStrip>(picture, 10, 8);
}

// Holds plain copies of the event's values: the event itself lives on the stack of send() and is
// gone by the time a test looks.
struct Heard
{
    QEvent::Type type;
    QPointF at;
    Qt::MouseButton button;
};

// A parent window that keeps what reaches it: the mouse in its own
// coordinates and the commands sent to it.
class Listener : public CWndT<QWidget>
{
public:
    // Moves without a button held reach it too.
    Listener() { setMouseTracking(true); }

    // Notes the command and still passes it on, so the window's usual handling runs as well. The
    // wParam is kept whole, with the control id in its low word.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }

    std::vector<WPARAM> commands;
    std::vector<Heard> mouse;

protected:
    void mousePressEvent(QMouseEvent* event) override { keep(event); }
    void mouseMoveEvent(QMouseEvent* event) override { keep(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { keep(event); }

private:
    void keep(QMouseEvent* event) { mouse.push_back({event->type(), event->position(), event->button()}); }
};

// Delivers one mouse event directly, with no real pointer involved. sendEvent returns after the
// handlers have run, so a test can check the outcome on its next line.
void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    // Qt's buttons() tells what is down after the event: a press includes its own button, a
    // release no longer does. A move sent with NoButton therefore has nothing held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(SkinStripButton, OnlyTheLeftButtonPressesAndClicks)
{
    struct Case
    {
        const char* what;
        Qt::MouseButton button;
        // The frame expected while the button is down. For the right and middle buttons it stays
        // at the hover look that the enter event gave.
        int pressed;
        // How many WM_COMMAND messages the parent must have after the release.
        size_t commands;
    } const cases[] = {
        {"left", Qt::LeftButton, SkinStripButton::kPressed, 1},
        {"right", Qt::RightButton, SkinStripButton::kHover, 0},
        {"middle", Qt::MiddleButton, SkinStripButton::kHover, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new parent for each case starts with empty lists, so a command from the case before
        // can't be counted. It also deletes the button, its child.
        Listener parent;
        parent.resize(60, 30);
        auto* button = new SkinStripButton(&parent);
        button->setStrip(threeFrames());
        compat::ui::setControlId(button, 1234);
        parent.show();
        // The enter event is made by hand to bring on the hover look first. From there an ignored
        // press shows as no change, and a left press as a change to kPressed.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(button, &enter);
        ASSERT_EQ(button->frame(), SkinStripButton::kHover);
        send(button, QEvent::MouseButtonPress, QPoint(5, 5), c.button);
        EXPECT_EQ(button->frame(), c.pressed);
        send(button, QEvent::MouseButtonRelease, QPoint(5, 5), c.button);
        EXPECT_EQ(button->frame(), SkinStripButton::kHover);
        // Has to be an ASSERT: front() below must not run on an empty list.
        ASSERT_EQ(parent.commands.size(), c.commands);
        if (c.commands) {
            // Compares the whole wParam, so the high word, the notification code, must be 0
            // (BN_CLICKED) beside the id 1234.
            EXPECT_EQ(parent.commands.front(), WPARAM{1234});
        }
        // Qt itself hands a mouse event that a child ignores on to the parent, so an empty list
        // also shows that the button accepted press and release, whichever button was used.
        EXPECT_TRUE(parent.mouse.empty()) << "nothing forwarded unless asked";
    }
}

TEST(SkinStripButton, TheClickGoesOnlyToTheWindowItSitsOn)
{
    // A plain widget between the button and a window: the window hears
    // nothing, as a plain slider passes no command up.
    Listener window;
    window.resize(80, 40);
    auto* plain = new QWidget(&window);
    plain->setGeometry(10, 10, 60, 20);
    auto* button = new SkinStripButton(plain);
    button->setStrip(threeFrames());
    window.show();
    send(button, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton);
    EXPECT_TRUE(window.commands.empty());
    // No enter event was sent, so the hover look comes from the click itself. It shows that the
    // button did take the press and release, and that the empty command list is not due to a dead
    // button.
    EXPECT_EQ(button->frame(), SkinStripButton::kHover);
}

TEST(SkinStripButton, ForwardingHandsTheMouseToTheParentInItsCoordinates)
{
    Listener parent;
    parent.resize(100, 30);
    auto* button = new SkinStripButton(&parent);
    button->setStrip(threeFrames());
    // An offset that differs in x and y, so swapped or missing coordinates would show in the
    // results.
    button->move(40, 6);
    button->setForwardMouse(true);
    parent.show();
    send(button, QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton);
    // This point lies outside the button and, at -50 + 40 = -10, left of the parent too: positions
    // must be handed on without being cut to either.
    send(button, QEvent::MouseMove, QPoint(-50, 4), Qt::NoButton);
    send(button, QEvent::MouseButtonRelease, QPoint(9, 1), Qt::RightButton);
    // Each place is the sent point plus the button's corner (40, 6): (3, 4) gives (43, 10), (-50,
    // 4) gives (-10, 10) and (9, 1) gives (49, 7). The right button's release is expected too,
    // though that button clicks nothing.
    const std::vector<Heard> expected = {
        {QEvent::MouseButtonPress, {43, 10}, Qt::LeftButton},
        {QEvent::MouseMove, {-10, 10}, Qt::NoButton},
        {QEvent::MouseButtonRelease, {49, 7}, Qt::RightButton},
    };
    // The sizes must match before the loop indexes both lists; it also rules out an event that
    // arrives twice.
    ASSERT_EQ(parent.mouse.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parent.mouse[i].type, expected[i].type);
        EXPECT_EQ(parent.mouse[i].at, expected[i].at);
        EXPECT_EQ(parent.mouse[i].button, expected[i].button);
    }
}

TEST(SkinStripButton, ANewStripStartsNormalAtItsFrameSize)
{
    QWidget parent;
    auto* button = new SkinStripButton(&parent);
    button->resize(3, 3);
    button->setStrip(nullptr);
    EXPECT_EQ(button->size(), QSize(3, 3)) << "no strip keeps the size";
    button->setStrip(threeFrames());
    EXPECT_EQ(button->size(), QSize(10, 8));
    parent.show();
    send(button, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    // The next strip has to arrive while the button is held down, otherwise the return to kNormal
    // below would prove nothing. No release is sent in between.
    ASSERT_EQ(button->frame(), SkinStripButton::kPressed);
    // Two frames of 6 x 12, unlike the first strip in frame count, width and height.
    QImage two(12, 12, QImage::Format_ARGB32);
    two.fill(Qt::gray);
    button->setStrip(std::make_unique<SkinStrip>(two, 6, 12));
    EXPECT_EQ(button->frame(), SkinStripButton::kNormal);
    EXPECT_EQ(button->size(), QSize(6, 12));
}

} // namespace
