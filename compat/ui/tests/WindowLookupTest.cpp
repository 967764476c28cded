// The widget → window and widget → control id lookups through every way a
// widget and its window object come and go: each must answer for the
// living pair only, never for a dead one or a stranger at its address.
#include "compat/ui/CWnd.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace {

using compat::ui::controlId;
using compat::ui::setControlId;

TEST(WindowLookup, AttachDetachAndAttachAgain)
{
    QWidget widget;
    setControlId(&widget, 12);
    CWnd first;
    ASSERT_TRUE(first.Attach(&widget));
    EXPECT_EQ(CWnd::fromWidget(&widget), &first);
    EXPECT_EQ(first.GetDlgCtrlID(), 12);

    EXPECT_EQ(first.Detach(), &widget);
    EXPECT_EQ(CWnd::fromWidget(&widget), nullptr);
    EXPECT_EQ(controlId(&widget), 12) << "the id belongs to the widget, not to its window";

    CWnd second;
    ASSERT_TRUE(second.Attach(&widget));
    EXPECT_EQ(CWnd::fromWidget(&widget), &second);
    const HWND handle = second.GetSafeHwnd();
    // Taken over again: the handle moves to the new window with the widget.
    ASSERT_TRUE(first.Attach(&widget));
    EXPECT_EQ(CWnd::fromWidget(&widget), &first);
    EXPECT_EQ(first.GetSafeHwnd(), handle);
    EXPECT_EQ(second.widget(), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), &first);
}

TEST(WindowLookup, ACompanionGivesWayToARealWindowAndDiesWithItsWidget)
{
    auto* widget = new QWidget;
    CWnd* companion = CWnd::ensureFor(widget);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(CWnd::ensureFor(widget), companion) << "one companion per widget";
    const HWND handle = companion->GetSafeHwnd();

    // The companion is deleted when a real window takes the widget (ASan
    // tells of a leak or a second delete).
    CWnd real;
    ASSERT_TRUE(real.Attach(widget));
    EXPECT_EQ(CWnd::fromWidget(widget), &real);
    EXPECT_EQ(real.GetSafeHwnd(), handle);
    EXPECT_EQ(CWnd::ensureFor(widget), &real);

    // The real window outlives its widget: it is not taken for a companion.
    delete widget;
    EXPECT_EQ(real.widget(), nullptr);
    EXPECT_FALSE(IsWindow(handle));

    // A companion nobody replaced goes with its widget.
    auto* other = new QWidget;
    ASSERT_NE(CWnd::ensureFor(other), nullptr);
    delete other;
}

TEST(WindowLookup, WidgetAndWindowMayDieInEitherOrder)
{
    // The widget first: the window lets go of it and of its handle.
    CWnd survivor;
    {
        QPushButton button;
        setControlId(&button, 5);
        ASSERT_TRUE(survivor.Attach(&button));
    }
    EXPECT_EQ(survivor.widget(), nullptr);
    EXPECT_EQ(survivor.GetSafeHwnd(), nullptr);
    EXPECT_EQ(survivor.GetDlgCtrlID(), 0);

    // The window first: the widget stays, with its id, and no window.
    QPushButton button;
    setControlId(&button, 6);
    {
        CWnd brief;
        ASSERT_TRUE(brief.Attach(&button));
        ASSERT_EQ(CWnd::fromWidget(&button), &brief);
    }
    EXPECT_EQ(CWnd::fromWidget(&button), nullptr);
    EXPECT_EQ(controlId(&button), 6);
}

// A window that is its own widget and, as it dies, asks after its sibling:
// Qt deletes a parent's children one after another, so the first one's
// address must already be unknown when the second one looks (the lookups
// take any address; they never reach into the widget).
class Sibling : public CWndT<QWidget>
{
public:
    explicit Sibling(QWidget* parent, std::vector<const QWidget*>* seen)
        : CWndT<QWidget>(parent)
        , m_seen(seen)
    { }
    ~Sibling() override
    {
        for (const QWidget* w : *m_seen) {
            if (w != this) {
                m_answers.push_back(CWnd::fromWidget(w));
                m_ids.push_back(controlId(w));
            }
        }
        *m_lastAnswers = m_answers;
        *m_lastIds = m_ids;
    }
    std::vector<CWnd*>* m_lastAnswers = nullptr;
    std::vector<int>* m_lastIds = nullptr;

private:
    std::vector<const QWidget*>* m_seen;
    std::vector<CWnd*> m_answers;
    std::vector<int> m_ids;
};

TEST(WindowLookup, WindowsThatAreWidgetsGoWithTheirParentsChildren)
{
    std::vector<const QWidget*> seen;
    std::vector<CWnd*> answers;
    std::vector<int> ids;
    auto* parent = new QWidget;
    auto* first = new Sibling(parent, &seen);
    auto* second = new Sibling(parent, &seen);
    setControlId(first, 1);
    setControlId(second, 2);
    seen = {first, second};
    for (Sibling* s : {first, second}) {
        s->m_lastAnswers = &answers;
        s->m_lastIds = &ids;
    }
    ASSERT_EQ(CWnd::fromWidget(first), first);
    ASSERT_EQ(CWnd::fromWidget(second), second);
    const HWND handle = second->GetSafeHwnd();

    delete parent;
    // The second one was the last to go, and found the first one gone.
    EXPECT_EQ(answers, std::vector<CWnd*>{nullptr});
    EXPECT_EQ(ids, std::vector<int>{0});
    EXPECT_FALSE(IsWindow(handle));
}

// A child that, as it dies, gives its dying parent an id and a window: the
// parent has already said it is going, so only its end can clear that.
class LateNamer : public QWidget
{
public:
    using QWidget::QWidget;
    ~LateNamer() override
    {
        setControlId(parentWidget(), 77);
        late->Attach(parentWidget());
    }
    CWnd* late = nullptr;
};

TEST(WindowLookup, ANewWidgetAtADeadOnesAddressIsAStranger)
{
    // Placement on the same storage: the new widget has the old one's
    // address for certain.
    alignas(QPushButton) unsigned char storage[sizeof(QPushButton)];
    auto* old = new (storage) QPushButton;
    setControlId(old, 42);
    CWnd window;
    ASSERT_TRUE(window.Attach(old));
    old->~QPushButton();
    auto* stranger = new (storage) QPushButton;
    EXPECT_EQ(CWnd::fromWidget(stranger), nullptr);
    EXPECT_EQ(controlId(stranger), 0);
    stranger->~QPushButton();

    // A window whose handle ended before its widget died no longer hears
    // of the widget's end; going later, it leaves the newcomer's window be.
    auto earlier = std::make_unique<CWnd>();
    auto* first = new (storage) QPushButton;
    ASSERT_TRUE(earlier->Attach(first));
    ASSERT_TRUE(earlier->DestroyWindow());
    first->~QPushButton();
    auto* second = new (storage) QPushButton;
    CWnd later;
    ASSERT_TRUE(later.Attach(second));
    earlier.reset();
    EXPECT_EQ(CWnd::fromWidget(second), &later);
    later.Detach();
    second->~QPushButton();

    // A window that is its widget, then a plain widget where it was.
    struct Own : CWndT<QWidget>
    { };
    alignas(Own) unsigned char ownStorage[sizeof(Own)];
    auto* own = new (ownStorage) Own;
    setControlId(own, 9);
    ASSERT_EQ(static_cast<void*>(static_cast<QWidget*>(own)), static_cast<void*>(ownStorage));
    own->~Own();
    auto* plain = new (ownStorage) QWidget;
    EXPECT_EQ(CWnd::fromWidget(plain), nullptr);
    EXPECT_EQ(controlId(plain), 0);
    plain->~QWidget();

    // Known again only after it dies: an id and a window given to a widget
    // while its children were being deleted.
    alignas(QWidget) unsigned char parentStorage[sizeof(QWidget)];
    auto* parent = new (parentStorage) QWidget;
    CWnd late;
    (new LateNamer(parent))->late = &late;
    parent->~QWidget();
    EXPECT_EQ(late.widget(), nullptr);
    auto* next = new (parentStorage) QWidget;
    EXPECT_EQ(CWnd::fromWidget(next), nullptr);
    EXPECT_EQ(controlId(next), 0);
    next->~QWidget();
}

} // namespace
