/*
 * Checks dialogs built from templates: how values move between members and controls, what a failed
 * validation does, how modal runs end and how template units become pixels. The Exchange fixture
 * makes sure the templates are registered before a test body runs, and ExchangeDialog is built
 * from one of them. Its DoDataExchange serves both directions: creating the dialog loads the
 * members into the controls, and UpdateData(TRUE) reads them back. FakeMessageBox takes the place
 * of the message boxes, so their text can be checked without a user.
 */
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDataExchange.h"
#include "compat/ui/CDialog.h"
#include "compat/ui/CFormView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/DialogBuilder.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using verdigo::test::control;
using verdigo::test::FakeMessageBox;

// The template and DoDataExchange share these ids; a control whose id differs between the two
// would not be found by the exchange.
constexpr UINT kDialogId = 30001;
constexpr int kName = 1001;
constexpr int kCount = 1002;
constexpr int kCheck = 1003;
constexpr int kRadioFirst = 1004;
constexpr int kRadioSecond = 1005;
constexpr int kCombo = 1006;
constexpr UINT kFormId = 901;

// A small template of our own, registered once for the test program.
void registerTemplate()
{
    // The static initializer runs once per process, on the first call. Later calls only test its
    // stored result, so a failed registration is reported again for each test.
    static const bool done = [] {
        auto set = std::make_unique<compat::ResourceSet>("VerdigoUiTests");
        compat::DialogTemplate dialog;
        dialog.id = kDialogId;
        dialog.caption = u"Exchange";
        dialog.width = 200;
        dialog.height = 120;
        dialog.fontName = u"MS Sans Serif";
        using K = compat::ControlKind;
        // Positions and sizes are in dialog units, not pixels. The order counts for the radio
        // buttons: "GROUP" on First opens the group that Second continues, so the exchanged value
        // is 0 for First and 1 for Second.
        dialog.controls = {
            {K::Static, compat::kStaticControlId, u"Name:", 7, 9, 40, 8, {}},
            {K::Edit, kName, u"", 50, 7, 140, 14, {}},
            {K::Static, compat::kStaticControlId, u"Count:", 7, 27, 40, 8, {}},
            {K::Edit, kCount, u"", 50, 25, 60, 14, {}},
            {K::CheckBox, kCheck, u"Check", 7, 45, 80, 10, {}},
            {K::Radio, kRadioFirst, u"First", 7, 60, 60, 10, {"GROUP"}},
            {K::Radio, kRadioSecond, u"Second", 70, 60, 60, 10, {}},
            {K::ComboBox, kCombo, u"", 7, 75, 100, 60, {"DROPDOWNLIST"}},
            {K::Button, IDOK, u"OK", 86, 99, 50, 14, {"DEFAULT"}},
            {K::Button, IDCANCEL, u"Cancel", 143, 99, 50, 14, {}},
        };
        set->addDialog(std::move(dialog));
        compat::DialogTemplate form;
        form.id = kFormId;
        form.width = 200;
        form.height = 120;
        form.fontName = u"MS Sans Serif";
        form.controls = {{compat::ControlKind::Edit, kName, u"", 50, 7, 140, 14, {}}};
        // Marks the form as one that lives inside a parent; the dialog above has a caption
        // instead.
        form.styles.emplace_back("CHILD");
        set->addDialog(std::move(form));
        return compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Extension) != nullptr;
    }();
    ASSERT_TRUE(done);
}

class ExchangeDialog : public CDialog
{
public:
    ExchangeDialog()
        : CDialog(kDialogId)
    { }
    // The start values differ from what untouched controls would hold, so a load that did nothing
    // would be noticed.
    std::u16string name = u"abc";
    int count = 5;
    int check = 1;
    int radio = 1;
    int combo = 2;

    // The items must be in the combo box before the base class loads the members: combo starts at
    // 2, and an empty list has no index 2 to select.
    BOOL OnInitDialog() override
    {
        auto* box = verdigo::test::control<QComboBox>(this, kCombo);
        for (const char* item : {"zero", "one", "two"})
            box->addItem(QString::fromLatin1(item));
        return CDialog::OnInitDialog();
    }
    // Runs for loading and saving alike; pDX carries the direction. Each DDV call directly follows
    // the DDX call for its member, because it checks the value just moved. A failed check ends the
    // exchange there, so when name and count are both wrong only name is reported.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kName, name);
        DDV_MaxChars(pDX, name, 5);
        DDX_Text(pDX, kCount, count);
        DDV_MinMaxInt(pDX, count, 1, 99);
        DDX_Check(pDX, kCheck, check);
        DDX_Radio(pDX, kRadioFirst, radio);
        DDX_CBIndex(pDX, kCombo, combo);
    }
};

struct Exchange : testing::Test
{
    // Members are built before the constructor body, so app already exists when the templates are
    // registered.
    Exchange() { registerTemplate(); }
    CWinApp app;
};

// Each case fills both edit boxes and saves. The values sit on the limits or one step outside:
// five characters and 99 pass, while six characters, 100 and 0 fail. A failure must show exactly
// one message and put the focus on the box that caused it.
TEST_F(Exchange, ValidationTellsTheUserAndKeepsTheMembers)
{
    struct Case
    {
        const char* name;
        QString text;
        QString count;
        const char16_t* message; // nullptr: passes
        // Not read when message is null, so the passing case simply holds 0.
        int focused;
    };
    const Case cases[] = {
        {"valid", QStringLiteral("hello"), QStringLiteral("99"), nullptr, 0},
        {"text one too long", QStringLiteral("hello!"), QStringLiteral("7"), u"Please enter no more than 5 characters.",
            kName},
        {"number above the range", QStringLiteral("ab"), QStringLiteral("100"),
            u"Please enter an integer between 1 and 99.", kCount},
        {"number below the range", QStringLiteral("ab"), QStringLiteral("0"),
            u"Please enter an integer between 1 and 99.", kCount},
        {"not a number", QStringLiteral("ab"), QStringLiteral("12x"), u"Please enter an integer.", kCount},
        {"both wrong: only the first is told", QStringLiteral("toolong"), QStringLiteral("x"),
            u"Please enter no more than 5 characters.", kName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeDialog dialog;
        ASSERT_TRUE(dialog.Create(kDialogId));
        // Loading limits the edit box as the validation will.
        EXPECT_EQ(control<QLineEdit>(dialog.widget(), kName)->maxLength(), 5);
        // Lifts the limit that loading has set. With it in place the edit box would cut "hello!"
        // to "hello", and the too-long cases could not arise.
        control<QLineEdit>(dialog.widget(), kName)->setMaxLength(32767);
        control<QLineEdit>(dialog.widget(), kName)->setText(c.text);
        control<QLineEdit>(dialog.widget(), kCount)->setText(c.count);
        FakeMessageBox boxes;
        if (c.message)
            boxes.expect(IDOK);
        const BOOL ok = dialog.UpdateData(TRUE);
        EXPECT_EQ(ok != FALSE, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.message);
            EXPECT_EQ(boxes.shown[0].caption, u"Verdigo");
            EXPECT_EQ(boxes.shown[0].style, MB_ICONEXCLAMATION);
            EXPECT_EQ(dialog.focusWidget(), control(dialog.widget(), c.focused));
        } else {
            // Fixed values are enough here, because only the first case has no message.
            EXPECT_EQ(dialog.name, u"hello");
            EXPECT_EQ(dialog.count, 99);
        }
    }
}

// radio is 1 at the start, so the second button of the group must be checked. Each control is then
// changed to give 0, a value none of the three members starts with.
TEST_F(Exchange, LoadAndSaveEveryKind)
{
    ExchangeDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    EXPECT_EQ(control<QLineEdit>(dialog.widget(), kName)->text(), QStringLiteral("abc"));
    EXPECT_EQ(control<QLineEdit>(dialog.widget(), kCount)->text(), QStringLiteral("5"));
    EXPECT_TRUE(control<QCheckBox>(dialog.widget(), kCheck)->isChecked());
    EXPECT_FALSE(control<QRadioButton>(dialog.widget(), kRadioFirst)->isChecked());
    EXPECT_TRUE(control<QRadioButton>(dialog.widget(), kRadioSecond)->isChecked());
    EXPECT_EQ(control<QComboBox>(dialog.widget(), kCombo)->currentIndex(), 2);

    verdigo::test::click(control(dialog.widget(), kCheck));
    verdigo::test::click(control(dialog.widget(), kRadioFirst));
    control<QComboBox>(dialog.widget(), kCombo)->setCurrentIndex(0);
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.check, 0);
    EXPECT_EQ(dialog.radio, 0);
    EXPECT_EQ(dialog.combo, 0);
}

TEST_F(Exchange, ModalDialogEndsByKeysButtonsAndEndDialog)
{
    struct Case
    {
        const char* name;
        // Called by runModal while the dialog is running, and has to bring the run to an end.
        std::function<void(CDialog&)> drive;
        int result;
    };
    // Enter goes to the count box, not to the OK button, so the default button has to pick it up.
    // The start values pass validation, with three characters of five and 5 within 1 to 99, so OK
    // can close the dialog.
    const Case cases[] = {
        {"Esc cancels", [](CDialog& d) { verdigo::test::pressKey(d.widget(), Qt::Key_Escape); }, IDCANCEL},
        {"Enter is the default button",
            [](CDialog& d) { verdigo::test::pressKey(control(d.widget(), kCount), Qt::Key_Return); }, IDOK},
        {"Cancel button", [](CDialog& d) { verdigo::test::click(control(d.widget(), IDCANCEL)); }, IDCANCEL},
        {"any code", [](CDialog& d) { d.EndDialog(42); }, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeDialog dialog;
        EXPECT_EQ(verdigo::test::runModal(dialog, c.drive), c.result);
    }
}

TEST_F(Exchange, ADialogKeptOutOfSightIsStillModalButNeverPlacedOrFramed)
{
    class Waiting : public ExchangeDialog
    {
    public:
        BOOL OnInitDialog() override
        {
            const BOOL result = ExchangeDialog::OnInitDialog();
            KeepOutOfSight();
            return result;
        }
    };
    Waiting dialog;
    bool modal = false;
    QSize size;
    Qt::WindowFlags flags;
    EXPECT_EQ(verdigo::test::runModal(dialog,
                  [&](CDialog& d) {
                      // Modality, size and flags are read while the dialog runs, since they
                      // describe the running state and not what is left afterwards. The expected 1
                      // x 1 size replaces the 300 x 195 pixels of the template.
                      modal = QApplication::activeModalWidget() == d.widget();
                      size = d.widget()->size();
                      flags = d.widget()->windowFlags();
                      d.EndDialog(7);
                  }),
        7);
    EXPECT_TRUE(modal) << "the program's other windows wait for it";
    EXPECT_EQ(size, QSize(1, 1));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint)) << "no window manager places it";
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
}

// One dialog object is run several times. After a run it must be visible but no longer modal, and
// its native window must be the one from the run before.
TEST_F(Exchange, ADialogRunOncePerStepStaysOnScreenBetweenRuns)
{
    class Step : public ExchangeDialog
    {
    public:
        bool endAtOnce = false;
        BOOL OnInitDialog() override
        {
            const BOOL result = ExchangeDialog::OnInitDialog();
            // Calling EndDialog during initialization ends the run before it starts to wait.
            if (endAtOnce)
                EndDialog(9);
            return result;
        }
    };
    Step dialog;
    dialog.StayShownBetweenRuns(true);
    // Null in the first round, when there is no earlier window to compare with.
    const QWidget* window = nullptr;
    struct Run
    {
        const char* name;
        std::function<void(CDialog&)> drive;
        int result;
    };
    const Run runs[] = {
        {"Esc", [](CDialog& d) { verdigo::test::pressKey(d.widget(), Qt::Key_Escape); }, IDCANCEL},
        {"OK button", [](CDialog& d) { verdigo::test::click(control(d.widget(), IDOK)); }, IDOK},
        {"EndDialog", [](CDialog& d) { d.EndDialog(42); }, 42},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        bool modal = false;
        EXPECT_EQ(verdigo::test::runModal(dialog,
                      [&](CDialog& d) {
                          // Has to be read before drive ends the run; once runModal returns, the
                          // dialog is expected not to be modal.
                          modal = QApplication::activeModalWidget() == d.widget();
                          run.drive(d);
                      }),
            run.result);
        EXPECT_TRUE(modal);
        EXPECT_TRUE(dialog.isVisible()) << "still on screen for the next step";
        EXPECT_FALSE(dialog.isModal());
        if (window)
            EXPECT_EQ(dialog.window()->windowHandle(), window->windowHandle()) << "the same window";
        window = dialog.window();
    }
    // A step that ends before it waits returns at once and leaves it shown.
    dialog.endAtOnce = true;
    // Called directly and not through runModal: the run ends in OnInitDialog, so there is nothing
    // to drive.
    EXPECT_EQ(dialog.DoModal(), 9);
    EXPECT_TRUE(dialog.isVisible());
    // The dialog stays up between runs, so the test takes it off the screen itself.
    dialog.hide();
    EXPECT_FALSE(dialog.isVisible());
}

// 500 is outside 1 to 99, so the first OK shows a message and the dialog stays open; 50 passes and
// the second OK ends the run. Exactly one message over both clicks shows that the corrected value
// raised none.
TEST_F(Exchange, OkWithBadDataStaysOpenUntilFixed)
{
    ExchangeDialog dialog;
    FakeMessageBox boxes({IDOK});
    const int result = verdigo::test::runModal(dialog, [&](CDialog& d) {
        verdigo::test::typeText(control(d.widget(), kCount), QStringLiteral("500"));
        verdigo::test::grab(d.widget(), "exchange");
        verdigo::test::click(control(d.widget(), IDOK));
        EXPECT_TRUE(d.widget()->isVisible()) << "a failed validation keeps the dialog";
        // Relies on typeText replacing what is there; added to the old text, it would make 50050
        // and fail again.
        verdigo::test::typeText(control(d.widget(), kCount), QStringLiteral("50"));
        verdigo::test::click(control(d.widget(), IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.count, 50);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Please enter an integer between 1 and 99.");
}

TEST_F(Exchange, TemplateGeometryUsesFixedDialogUnits)
{
    ExchangeDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    // 200 x 120 units at 6 x 13 base units.
    EXPECT_EQ(dialog.size(), QSize(300, 195));
    // Across, a unit is 6/4 pixels, and down it is 13/8. The name box at 50, 7 with size 140 x 14
    // gives 75, 11.375, 210 and 22.75, rounded to 75, 11, 210 and 23.
    EXPECT_EQ(control(dialog.widget(), kName)->geometry(), QRect(75, 11, 210, 23));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Liberation Sans"));
    // Halves round up: 1 unit across is 1.5 and becomes 2, 3 units are 4.5 and become 5. Down,
    // 1.625 becomes 2 and 8.125 becomes 8.
    EXPECT_EQ(compat::ui::dialogUnitsToPixels(1, 1, 3, 5), QRect(2, 2, 5, 8));
    EXPECT_EQ(FindWindow(nullptr, u"Exchange"), dialog.m_hWnd) << "the caption is the title FindWindow sees";
    EXPECT_EQ(dialog.GetDefID(), static_cast<UINT>(IDOK));
    EXPECT_EQ(dialog.GetDlgItem(kName)->GetDlgCtrlID(), kName);
    EXPECT_EQ(CDialog(999).DoModal(), -1) << "no template";
}

// Both templates measure 200 x 120 units, so both windows start at 300 x 195 pixels. Only the form
// follows a resize; the dialog goes back to its template size.
TEST_F(Exchange, ADialogKeepsItsTemplateSizeAndAChildFormTakesTheSizeItIsGiven)
{
    ExchangeDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialogId));
    dialog.resize(500, 400);
    EXPECT_EQ(dialog.size(), QSize(300, 195));

    CFormView form(kFormId); // built before it has a parent, as a template makes it
    EXPECT_EQ(form.size(), QSize(300, 195));
    ASSERT_NE(form.GetDlgItem(kName), nullptr);
    form.resize(500, 400);
    EXPECT_EQ(form.size(), QSize(500, 400));
}

// The application font is shared by the whole test program. Everything is therefore measured into
// locals and the font restored before the first check, as an ASSERT that returned earlier would
// leave the changed font to later tests.
TEST_F(Exchange, ALargerUiFontGrowsTheDialogAndItsFontAlike)
{
    const QFont saved = QGuiApplication::font();
    QFont large = saved;
    large.setPixelSize(18); // half as large again as the 12-pixel design font
    QGuiApplication::setFont(large);
    ExchangeDialog dialog;
    const bool created = dialog.Create(kDialogId);
    const QSize size = dialog.size();
    // Looks for the control only if the dialog was created; the failure itself is reported after
    // the font is restored.
    const QRect name = created ? control(dialog.widget(), kName)->geometry() : QRect();
    const int fontPixels = dialog.font().pixelSize();
    const QRect units = compat::ui::dialogUnitsToPixels(1, 1, 3, 5);
    large.setPixelSize(6); // smaller than designed: never below the design size
    QGuiApplication::setFont(large);
    const QRect small = compat::ui::dialogUnitsToPixels(1, 1, 3, 5);
    QGuiApplication::setFont(saved);

    ASSERT_TRUE(created);
    // The factor is 18 / 12 = 1.5: 300 becomes 450, and 195 becomes 292.5, rounded up to 293.
    EXPECT_EQ(size, QSize(450, 293));
    // The factor applies to pixels that are already rounded. The height of 14 units is 22.75, so
    // 23, and 23 times 1.5 is 34.5, so 35; scaling 22.75 directly would give 34.
    EXPECT_EQ(name, QRect(113, 17, 315, 35));
    EXPECT_EQ(fontPixels, 17) << "11 pixels of the 8-point font, times 1.5";
    EXPECT_EQ(units, QRect(3, 3, 8, 12));
    // 6 / 12 would halve everything, but the factor stops at 1, so the result equals the one at
    // the design font.
    EXPECT_EQ(small, QRect(2, 2, 5, 8));
}

} // namespace
