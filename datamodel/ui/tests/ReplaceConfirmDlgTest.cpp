/*
 * Drives the replace-confirmation dialog through a real modal run and checks the sizes, times,
 * pictures, button layouts and result path it gives for a file about to overwrite another. A test
 * fills the dialog's public fields, then hands runModal a callback that works the controls by
 * numeric id while the dialog is up; the dialog must be ended from inside that callback. Results
 * are read from the dialog object after the run returns. The fixture supplies two folders, one for
 * the incoming and one for the existing file, while the plain text test at the end needs neither
 * folders nor a dialog.
 */
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "datamodel/ui/ReplaceConfirmText.h"

#include "compat/ui/DialogBuilder.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "sdk/DateTimeHelpers.h"
#include "sdk/VXLibConfig.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using verdigo::test::control;
using verdigo::test::runModal;

namespace {

// Gives the tests a source and a target folder below the directory named by VERDIGO_ROOT, which
// therefore has to be set before the tests start. Both folders must exist before make() is called,
// because opening a stream creates a file but no directory.
class ReplaceConfirmDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        m_from = m_root / "from";
        m_to = m_root / "to";
        fs::create_directories(m_from);
        fs::create_directories(m_to);
    }

    // Creates or overwrites a file and brings it to exactly the wanted length. The stream is a
    // temporary, so the file is closed at the end of its statement and resize_file works on a
    // finished file; a size of 0 cuts away the single byte again.
    static fs::path make(const fs::path& file, std::uintmax_t size)
    {
        std::ofstream(file, std::ios::binary).put('x');
        fs::resize_file(file, size); // sparse: no real bytes for the big ones
        return file;
    }

    static CxString text(const fs::path& path) { return CxString(compat::utf8ToUtf16(path.string()).c_str()); }

    // Returns an empty string when the id is unknown or belongs to something other than a label,
    // so a wrong id shows up as a failed text comparison instead of a null access.
    static QString label(CDialog& dialog, int id)
    {
        auto* l = qobject_cast<QLabel*>(control(dialog.widget(), id));
        return l ? l->text() : QString();
    }

    // A dialog for "photo.jpg" copied from m_from into m_to, where it exists.
    void prepare(CReplaceConfirmDlg& dialog, std::uintmax_t incoming = 2048, std::uintmax_t existing = 1024)
    {
        // Only the two paths are set; size and time fields keep their initial values, which makes
        // the dialog look at the files. The default sizes differ, so swapped sides would be
        // noticeable.
        dialog.m_strSrcPath = text(make(m_from / "photo.jpg", incoming));
        dialog.m_strDstPath = text(make(m_to / "photo.jpg", existing));
    }

    fs::path m_root;
    fs::path m_from;
    fs::path m_to;
};

} // namespace

TEST_F(ReplaceConfirmDlgTest, SizeTexts)
{
    // Byte counts are padded on the right to four columns and KB or MB values on the left to five,
    // hence the uneven blanks: 1572864 / 1048576 = 1.5 is written as two blanks and 1.5. Zero
    // counts as unknown, 1024 is the first value in KB, and 3 GB stays in MB as 3072.0.
    const struct
    {
        long long bytes;
        const char* text;
    } cases[] = {
        {0, "Size: Unknown"},
        {5, "Size: 5   Bytes"},
        {1023, "Size: 1023 Bytes"},
        {1024, "Size:   1.0 KB"},
        {1572864, "Size:   1.5 MB"},
        // Past 2 GB a looked-up size must not wrap into a negative int.
        {3LL * 1024 * 1024 * 1024, "Size: 3072.0 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CReplaceConfirmDlg dialog;
        dialog.m_strSrcPath = text(make(m_from / "in.bin", static_cast<std::uintmax_t>(c.bytes)));
        // This file is not created, so the existing side has to fall back to the unknown text in
        // each round.
        dialog.m_strDstPath = text(m_to / "missing.bin");
        dialog.m_lSrcTime = 0;
        dialog.m_lDstTime = 0;
        QString src, dst;
        // The label texts are copied into locals while the dialog is open, and the comparisons
        // follow after it has closed. The value passed to EndDialog is what runModal returns.
        const int result = runModal(dialog, [&](CDialog& d) {
            src = label(d, 599);
            dst = label(d, 601);
            d.EndDialog(594);
        });
        EXPECT_EQ(result, 594);
        EXPECT_EQ(src.toStdString(), c.text);
        EXPECT_EQ(dst.toStdString(), "Size: Unknown"); // no such file
        // The formatting function is asked directly as well, so a wrong format can be told from a
        // wrong lookup in the dialog.
        EXPECT_EQ(compat::utf16ToUtf8(sundrix::ui::sizeText(c.bytes)), c.text);
    }

    // A size the caller gives is shown without looking at the file.
    CReplaceConfirmDlg dialog;
    // The files are really 10 bytes long. If the dialog looked at them despite the given 2048, the
    // label would show 10 Bytes instead of 2.0 KB.
    prepare(dialog, 10, 10);
    dialog.m_nSrcSize = 2048;
    QString src;
    runModal(dialog, [&](CDialog& d) {
        src = label(d, 599);
        d.EndDialog(594);
    });
    EXPECT_EQ(src.toStdString(), "Size:   2.0 KB");
}

TEST_F(ReplaceConfirmDlgTest, TimesShowUnknownOnlyWhereTheyCannotBeHad)
{
    CReplaceConfirmDlg dialog;
    dialog.m_strSrcPath = text(m_from / "gone.txt"); // cannot be looked up
    dialog.m_strDstPath = text(make(m_to / "gone.txt", 10));
    // The time stamp is remembered before the dialog opens, to prove further down that reading the
    // time leaves the file's own stamp unchanged.
    const fs::file_time_type stamp = fs::last_write_time(m_to / "gone.txt");
    QString src, dst;
    runModal(dialog, [&](CDialog& d) {
        src = label(d, 600);
        dst = label(d, 602);
        d.EndDialog(594);
    });
    EXPECT_EQ(src.toStdString(), "Modified: Unknown");
    const LONG expected = sundrix::ui::fileModifiedTime(m_to / "gone.txt");
    // Zero stands for an unknown time. Without this stop the comparison below could pass with both
    // sides saying Unknown.
    ASSERT_NE(expected, 0);
    EXPECT_EQ(fs::last_write_time(m_to / "gone.txt"), stamp);
    EXPECT_EQ(dst.toStdString(), compat::utf16ToUtf8(sundrix::ui::modifiedText(expected)));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(dst.toStdString().rfind("Modified: ", 0), 0u);

    CReplaceConfirmDlg given;
    prepare(given);
    // The arguments run month, day, year, hour, minute, second, as the expected 12/14/2026
    // 10:05:00 shows.
    given.m_lSrcTime = DateTimeToLong(12, 14, 2026, 10, 5, 0);
    // The existing file is there and could be looked up, but an explicit zero is taken as given
    // and shown as Unknown. Only the untouched initial value, as in the first dialog above, leads
    // to a lookup.
    given.m_lDstTime = 0;
    runModal(given, [&](CDialog& d) {
        src = label(d, 600);
        dst = label(d, 602);
        d.EndDialog(594);
    });
    EXPECT_EQ(src.toStdString(), "Modified: 12/14/2026 10:05:00");
    EXPECT_EQ(dst.toStdString(), "Modified: Unknown");
}

TEST_F(ReplaceConfirmDlgTest, FourButtonAndTwoButtonLayouts)
{
    HINSTANCE skin = LoadLibraryW(u"ReplaceDlgSkin");
    ASSERT_NE(skin, nullptr) << moduleLoadError();

    // The same checks run once with all four buttons and once with two; a fresh dialog is needed
    // per round because the layout flag is set before the dialog opens.
    for (int allButtons : {1, 0}) {
        SCOPED_TRACE(allButtons);
        CReplaceConfirmDlg dialog;
        prepare(dialog);
        dialog.m_hModule = skin;
        dialog.m_bAllButtons = allButtons;
        runModal(dialog, [&](CDialog& d) {
            QWidget* w = d.widget();
            QWidget* yes = control(w, 593);
            QWidget* all = control(w, 3);
            QWidget* no = control(w, 4);
            QWidget* cancel = control(w, 594);
            QWidget* place = control(w, 606);
            // The name field and its save button stay hidden until button 595 asks for another
            // name.
            EXPECT_FALSE(control(w, 596)->isVisible());
            EXPECT_FALSE(control(w, 597)->isVisible());
            EXPECT_EQ(label(d, 598), QStringLiteral("' photo.jpg '"));
            if (allButtons) {
                for (QWidget* b : {yes, all, no, cancel})
                    EXPECT_TRUE(b->isVisible());
                // Comparing only the left edges fixes the order of the buttons without tying this
                // branch to exact positions.
                EXPECT_LT(yes->x(), all->x());
                EXPECT_LT(all->x(), no->x());
                EXPECT_LT(no->x(), cancel->x());
            } else {
                EXPECT_TRUE(yes->isVisible());
                EXPECT_TRUE(no->isVisible());
                EXPECT_FALSE(all->isVisible());
                EXPECT_FALSE(cancel->isVisible());
                // Yes stands where No was, No where Cancel was.
                EXPECT_EQ(yes->geometry(), compat::ui::dialogUnitsToPixels(192, 128, 50, 14));
                // The two places lie 246 - 192 = 54 dialog units apart, which is a button width of
                // 50 and a gap of 4. The hidden Cancel button keeps its geometry, so the next
                // check can compare No with it.
                EXPECT_EQ(no->geometry(), compat::ui::dialogUnitsToPixels(246, 128, 50, 14));
                EXPECT_EQ(no->geometry(), cancel->geometry());
            }
            // The skin's picture is drawn at its place once the input is idle,
            // its magenta frame left out.
            const QPoint inside = place->geometry().topLeft() + QPoint(20, 8);
            // One sample point lies well inside the picture, the other in its outermost border,
            // where the magenta frame would be.
            const QPoint frame = place->geometry().topLeft() + QPoint(1, 1);
            ASSERT_TRUE(verdigo::test::pumpUntil(
                [&] { return w->grab().toImage().pixelColor(inside) == QColor(0, 128, 128); }));
            // This comes after the wait on purpose: before the picture is drawn there is no
            // magenta anywhere, and the check would pass without proving anything.
            EXPECT_NE(w->grab().toImage().pixelColor(frame), QColor(255, 0, 255));
            verdigo::test::grab(w, allButtons ? "four-buttons" : "two-buttons");
            d.EndDialog(594);
        });
    }
}

// With the suite's skin the dialog shows the skin's replace picture, keyed
// on magenta, and a file icon beside each file's size and time.
TEST_F(ReplaceConfirmDlgTest, ShowsTheSkinsPictureAndTheFilesIcons)
{
    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr) << moduleLoadError();
    CReplaceConfirmDlg dialog;
    prepare(dialog);
    dialog.m_hModule = skin;
    runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        // The area is a fixed 32 x 32 pixels from the control's top left corner, whatever size the
        // control itself has.
        const QRect place(control(w, 606)->geometry().topLeft(), QSize(32, 32));
        // The top right pixel of the area serves as the background colour against which drawn
        // pixels are counted.
        const QColor ground = w->grab().toImage().pixelColor(place.topLeft() + QPoint(31, 0));
        int drawn = 0;
        ASSERT_TRUE(verdigo::test::pumpUntil([&] {
            const QImage shot = w->grab().toImage();
            // The predicate runs repeatedly, so the count starts anew with each screenshot.
            // QRect's right and bottom are inclusive, so the loops visit 32 x 32 = 1024 pixels, of
            // which more than 100 must differ from the background.
            drawn = 0;
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x)
                    drawn += shot.pixelColor(x, y) != ground;
            return drawn > 100;
        }));
        // Once the picture is there, not one pixel of the area may still have the key colour.
        const QImage shot = w->grab().toImage();
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                ASSERT_NE(shot.pixelColor(x, y), QColor(255, 0, 255)) << x << "," << y;
        for (int id : {603, 604}) {
            auto* icon = qobject_cast<QLabel*>(control(w, id));
            ASSERT_NE(icon, nullptr);
            EXPECT_FALSE(icon->pixmap().isNull()) << id;
        }
        verdigo::test::grab(w, "replace-confirm");
        d.EndDialog(594);
    });
}

// Each way of closing is tried on a new dialog. Escape must be indistinguishable from Cancel and
// also end with 594.
TEST_F(ReplaceConfirmDlgTest, ButtonsEndWithTheirActionAndPath)
{
    const struct
    {
        const char* name;
        int button; // 0: Esc
        int result;
        // True where the result must be the source path, false where it must come back empty.
        bool path;
    } cases[] = {
        {"yes", 593, 593, true},
        {"yes to all", 3, 3, true},
        {"no", 4, 4, false},
        {"cancel", 594, 594, false},
        {"escape", 0, 594, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReplaceConfirmDlg dialog;
        prepare(dialog);
        // The field starts with leftover text, so No, Cancel and Escape must actively clear it; an
        // initially empty field would hide a forgotten reset.
        dialog.m_strResultPath = u"stale";
        const int result = runModal(dialog, [&](CDialog& d) {
            if (c.button)
                verdigo::test::click(control(d.widget(), c.button));
            else
                verdigo::test::pressKey(d.widget(), Qt::Key_Escape);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.m_strResultPath, c.path ? dialog.m_strSrcPath : CxString());
    }
}

// With photo.jpg, photo(1).jpg and photo(2).jpg in the target folder, the proposal must be
// photo(3).jpg. The direct call at the end shows that counting starts at 1 even if the plain name
// is free, since no README is created here.
TEST_F(ReplaceConfirmDlgTest, ProposesTheFirstFreeNumberedNameAndGrowsForIt)
{
    for (const char* taken : {"photo(1).jpg", "photo(2).jpg"})
        make(m_to / taken, 1);
    CReplaceConfirmDlg dialog;
    prepare(dialog);
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        // The closed height is kept, so that opening the name row can be shown to enlarge the
        // dialog and closing it to restore exactly the old height.
        const int before = w->height();
        verdigo::test::click(control(w, 595));
        auto* edit = control<QLineEdit>(w, 596);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("photo(3).jpg"));
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(control(w, 597)->isVisible());
        EXPECT_GT(w->height(), before);
        EXPECT_LE(control(w, 597)->geometry().bottom(), w->height());
        // While a new name is being entered, Yes and Yes to all are disabled; the second click on
        // 595 has to enable them again.
        EXPECT_FALSE(control(w, 593)->isEnabled());
        EXPECT_FALSE(control(w, 3)->isEnabled());
        EXPECT_EQ(w->focusWidget(), control(w, 597));
        verdigo::test::grab(w, "new-name");

        verdigo::test::click(control(w, 595));
        EXPECT_EQ(w->height(), before);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_TRUE(control(w, 593)->isEnabled());
        EXPECT_TRUE(control(w, 3)->isEnabled());

        // The row was closed by the second click, so a third one opens it again before its save
        // button can be pressed.
        verdigo::test::click(control(w, 595));
        verdigo::test::click(control(w, 597));
    });
    EXPECT_EQ(result, 597);
    EXPECT_EQ(dialog.m_strResultPath, text(m_to / "photo(3).jpg"));

    // A name without extension gets no trailing dot.
    EXPECT_EQ(sundrix::ui::freeNumberedName(m_to, "README"), m_to / "README(1)");
}

// The whole sequence of refused names runs in one dialog, because a refusal must leave it open and
// ready for the next attempt. The fresh name is still free in the second language round, as the
// dialog only returns a path and writes no file.
TEST_F(ReplaceConfirmDlgTest, SavingUnderABadOrAnExistingNameKeepsTheDialogOpen)
{
    make(m_to / "taken.jpg", 1);
    for (const char16_t* language : {u"English", u"Arabic"}) {
        // The language is global state that outlives the dialog, so it is put back to English
        // after the loop.
        VXLibConfig::SetLanguage(language);
        SCOPED_TRACE(compat::utf16ToUtf8(language));
        // Two answers are queued for exactly the two boxes expected: one for forbidden characters,
        // one for the name already taken.
        verdigo::test::FakeMessageBox boxes({IDOK, IDOK});
        CReplaceConfirmDlg dialog;
        prepare(dialog);
        const int result = runModal(dialog, [&](CDialog& d) {
            QWidget* w = d.widget();
            verdigo::test::click(control(w, 595));
            auto* edit = control<QLineEdit>(w, 596);

            // An empty name only takes the focus back.
            edit->clear();
            verdigo::test::click(control(w, 597));
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(w->focusWidget(), edit);

            verdigo::test::typeText(edit, QStringLiteral("a:b?.jpg"));
            verdigo::test::click(control(w, 597));
            EXPECT_TRUE(w->isVisible());
            // The refused name stays fully selected, and the next typed text therefore replaces it
            // instead of being appended.
            EXPECT_EQ(edit->selectedText(), QStringLiteral("a:b?.jpg"));

            verdigo::test::typeText(edit, QStringLiteral("taken.jpg"));
            verdigo::test::click(control(w, 597));
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(edit->selectedText(), QStringLiteral("taken.jpg"));

            verdigo::test::typeText(edit, QStringLiteral("fresh.jpg"));
            verdigo::test::click(control(w, 597));
        });
        EXPECT_EQ(result, 597);
        EXPECT_EQ(dialog.m_strResultPath, text(m_to / "fresh.jpg"));

        // The entries are indexed below, so the test stops here if there are not exactly two.
        ASSERT_EQ(boxes.shown.size(), 2u);
        // The string view compares the characters; comparing the bare pointers would not compare
        // the text. Only the reading-direction flag differs between the rounds, the expected texts
        // stay English.
        const UINT rtl = std::u16string_view(language) == u"Arabic" ? MB_RTLREADING : 0;
        EXPECT_EQ(boxes.shown[0].caption, u"Verdigo");
        EXPECT_EQ(boxes.shown[0].text,
            u"The file name cannot contain any of the following characters:\n\\ / : * ? \" < > |.");
        // The mask leaves other style bits out of the comparison, yet catches a reading flag set
        // in the English round.
        EXPECT_EQ(boxes.shown[0].style & (MB_ICONERROR | MB_RTLREADING), MB_ICONERROR | rtl);
        EXPECT_EQ(boxes.shown[1].caption, u"Rename");
        EXPECT_EQ(boxes.shown[1].text, u"A file with the specified name already exists.");
        EXPECT_EQ(boxes.shown[1].style & MB_RTLREADING, rtl);
    }
    VXLibConfig::SetLanguage(u"English");
}

TEST(ReplaceConfirmTextTest, ALongNameShowsItsLongestFittingEnding)
{
    // One pixel per character keeps the arithmetic visible.
    const auto measure = [](const std::u16string& t) { return static_cast<int>(t.size()); };
    // The limit covers only the kept part of the name, not the quotes, blanks or dots. With a
    // limit of 8 the last eight characters, name.txt, remain; with 0 nothing but the dots is left.
    EXPECT_EQ(sundrix::ui::fittedNameText(u"short.txt", 9, measure), u"' short.txt '");
    EXPECT_EQ(sundrix::ui::fittedNameText(u"a-very-long-name.txt", 8, measure), u"' ...name.txt '");
    EXPECT_EQ(sundrix::ui::fittedNameText(u"x", 0, measure), u"' ... '");
    // A character outside the basic plane is never cut in half.
    EXPECT_EQ(sundrix::ui::fittedNameText(u"ab\U0001F600c", 2, measure), u"' ...c '");
    // The emoji takes two UTF-16 units. A limit of 2 would begin in the middle of the pair, so
    // only c is kept, while 3 has room for the pair and c.
    EXPECT_EQ(sundrix::ui::fittedNameText(u"ab\U0001F600c", 3, measure), u"' ...\U0001F600c '");
}

TEST_F(ReplaceConfirmDlgTest, ALongNameIsCutAtItsBeginningInTheDialog)
{
    CReplaceConfirmDlg dialog;
    // The name is 120 + 11 = 131 characters long, far more than the label is expected to hold.
    const std::string longName = std::string(120, 'n') + "-ending.jpg";
    dialog.m_strSrcPath = text(make(m_from / longName, 1));
    dialog.m_strDstPath = text(make(m_to / longName, 1));
    runModal(dialog, [&](CDialog& d) {
        auto* name = qobject_cast<QLabel*>(control(d.widget(), 598));
        const QString shown = name->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("' ...n"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("-ending.jpg '"))) << shown.toStdString();
        // Here the full text counts, including quotes and dots, measured with the label's own
        // font.
        EXPECT_LE(name->fontMetrics().horizontalAdvance(shown), name->width());
        d.EndDialog(594);
    });
}
