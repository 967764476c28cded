/*
 * Runs the two dialogs that cut an area out of a picture, one with a given source file and one
 * with a folder list, and checks captures, zoom, mouse selection, animated sources and who owns
 * the result. Captures and animation frames arrive while events are processed, so the tests change
 * something, poll with pumpUntil and only then look at the bitmap. After OK either the capture or,
 * for an animation, the player belongs to the caller, who deletes it; after Cancel both pointers
 * are null. The fixture sets the registry root and skin globals before a dialog is built.
 */
#include "datamodel/ui/CImgOpenSelAreaDlg.h"
#include "datamodel/ui/CImgSelAreaDlg.h"
#include "datamodel/ui/ImageFolderPane.h"

#include "ImageDlgFixtures.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/CxGIFAni.h"
#include "datamodel/ui/SelAreaGeometry.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace fs = std::filesystem;
using sundrix::test::u16;
using sundrix::ui::selarea::Box;
using verdigo::test::control;
using verdigo::test::pumpUntil;
using verdigo::test::runModal;

namespace {

// A control that is absent or not a label gives an empty text, which makes the comparison fail
// without a null access.
QString labelText(QWidget* dialog, int id)
{
    auto* label = control<QLabel>(dialog, id);
    return label ? label->text() : QString();
}

void chooseResolution(QWidget* dialog, const QString& text)
{
    auto* combo = control<QComboBox>(dialog, 536);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt reserves for a choice by the user,
    // so the signal is sent by hand.
    emit combo->activated(index);
}

// Meant to be polled: each call repaints the source window at once and then looks at the outcome.
// Both conditions are needed, because a bitmap from the previous state can still be there while a
// new capture is due.
bool captureMade(CImgSelAreaDlg& dialog)
{
    dialog.sourceWindow()->repaint();
    return !dialog.captureNeeded() && dialog.m_pCaptureBmp;
}

// Frames of an animated source reach the source area: true once frames of
// `colours` different colours were shown (the frame sits centred, white
// around it).
bool framesPlayed(CImgSelAreaDlg& dialog, std::set<QRgb>& seen, std::size_t colours)
{
    // The bitmap counts only while a player exists; otherwise the capture of a still picture could
    // be taken for a frame.
    const QImage* frame = dialog.m_pAniGif ? dialog.m_pCaptureBmp : nullptr;
    // The centre pixel lies inside the frame, and the mask drops the alpha byte so that only the
    // colour is compared. The set grows from call to call, so a caller who wants to watch a second
    // animation must empty it first.
    if (frame && !frame->isNull())
        seen.insert(frame->pixel(frame->width() / 2, frame->height() / 2) & 0xFFFFFF);
    return seen.size() >= colours;
}

// The still-only controls are off and the zoom row hidden while an
// animated source plays.
void expectAnimatedState(QWidget* w)
{
    for (int id : {546, 550, 551, 554, 536, 549}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(control(w, id)->isEnabled());
    }
    // 546, 549, 550 and 551 are in both lists and have to be disabled as well as hidden; 547 and
    // 548 are only checked for being hidden.
    for (int id : {546, 547, 548, 549, 550, 551}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(control(w, id)->isVisible());
    }
    EXPECT_FALSE(control<QAbstractButton>(w, 554)->isChecked());
}

class SelAreaDlgTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no dialog is opened without its
    // skin.
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
    }

    fs::path m_root;
};

} // namespace

// The 100 x 50 picture is smaller than the default 160 x 120 capture, so there is nothing to zoom,
// and the labels give the picture's size, not that of the capture.
TEST_F(SelAreaDlgTest, SmallPictureCentredWithCaptureAndEstimate)
{
    CImgSelAreaDlg dialog;
    dialog.m_strSrcFile = u16(sundrix::test::writePicture(m_root / "small.png", 100, 50)).c_str();
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        EXPECT_EQ(dialog.m_pCaptureBmp->size(), QSize(160, 120));
        EXPECT_FALSE(control(w, 546)->isEnabled()) << "nothing to zoom";
        EXPECT_EQ(labelText(w, 547), QStringLiteral("100%"));
        EXPECT_EQ(labelText(w, 555), QStringLiteral("100"));
        EXPECT_EQ(labelText(w, 556), QStringLiteral("50"));
        // The trailing blank belongs to the label's format; the size itself is an estimate, so it
        // only has to be greater than zero.
        EXPECT_TRUE(labelText(w, 559).endsWith(QLatin1Char(' ')));
        EXPECT_GT(labelText(w, 559).trimmed().toDouble(), 0.0);
        EXPECT_FALSE(control(w, 549)->isEnabled()) << "the selection is where Reset puts it";
        const QWidget* source = dialog.sourceWindow();
        // The expected selection comes from the same geometry function with the window's current
        // size, so the test does not depend on the size the window has on screen.
        EXPECT_EQ(
            dialog.tracker().m_rect, sundrix::ui::selarea::resetSelection(source->width(), source->height(), 160, 120));
        // The preview frame is two pixels larger each way than the 160 x 120 capture.
        EXPECT_EQ(dialog.previewFrame().size(), QSize(162, 122));
        verdigo::test::grab(w, "small-source");

        chooseResolution(w, QStringLiteral("80x60"));
        EXPECT_EQ(dialog.m_nTargetWidth, 80);
        EXPECT_EQ(
            dialog.tracker().m_rect, sundrix::ui::selarea::resetSelection(source->width(), source->height(), 80, 60));
        // Changing the resolution outdates the capture, so the new size can be checked only after
        // another wait.
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        EXPECT_EQ(dialog.m_pCaptureBmp->size(), QSize(80, 60));

        // A corner dragged with the mouse keeps 4:3, and Reset is offered.
        const Box before = dialog.tracker().m_rect;
        QWidget* window = dialog.sourceWindow();
        // Two pixels inside the lower right corner, so that the press grabs the corner instead of
        // landing outside the selection.
        const QPoint corner(before.right - 2, before.bottom - 2);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, corner);
        // The drag goes 40 pixels across but only 5 down. The height must follow the width to keep
        // 4:3, and the tolerance of 0.03 allows for rounding to whole pixels.
        QTest::mouseMove(window, corner + QPoint(40, 5));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, corner + QPoint(40, 5));
        const Box after = dialog.tracker().m_rect;
        EXPECT_GT(after.width(), before.width());
        EXPECT_NEAR(static_cast<double>(after.width()) / after.height(), 4.0 / 3.0, 0.03);
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        EXPECT_TRUE(control(w, 549)->isEnabled());
        // The selection remembered before the drag was the reset one for 80 x 60, so Reset has to
        // bring back exactly that box.
        verdigo::test::click(control(w, 549));
        EXPECT_EQ(dialog.tracker().m_rect, before);

        verdigo::test::click(control(w, 550));
        // The click must mark the capture as outdated at once; the next wait then shows that a new
        // one is made before OK is pressed.
        EXPECT_TRUE(dialog.captureNeeded());
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        verdigo::test::click(control(w, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(dialog.m_pCaptureBmp, nullptr) << "after OK the capture is the caller's";
    EXPECT_EQ(dialog.m_pCaptureBmp->size(), QSize(80, 60));
    EXPECT_EQ(dialog.m_bFreeResult, 0);
    // The caller now owns the bitmap. The pointer is cleared too, because the dialog object is
    // still alive and would otherwise keep the address of freed memory.
    delete dialog.m_pCaptureBmp;
    dialog.m_pCaptureBmp = nullptr;
}

// A 1200 x 900 source exceeds the source area, so the slider starts at 99, fully zoomed out, with
// a percentage below 100 and nothing to scroll. Moving it to 0 is the other extreme: the picture
// at 100% and a scroll bar in use.
TEST_F(SelAreaDlgTest, LargePictureZoomsAndScrolls)
{
    CImgSelAreaDlg dialog;
    dialog.m_strSrcFile = u16(sundrix::test::writePicture(m_root / "large.jpg", 1200, 900)).c_str();
    dialog.m_nColorBits = 1;
    runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        auto* slider = control<QSlider>(w, 546);
        auto* hBar = control<QScrollBar>(w, 542);
        EXPECT_TRUE(slider->isEnabled());
        EXPECT_EQ(slider->value(), 99);
        EXPECT_FALSE(hBar->isEnabled());
        // The last character, the percent sign, is cut off before the number is read.
        EXPECT_LT(labelText(w, 547).chopped(1).toInt(), 100);

        // Black and white only at one bit.
        std::set<QRgb> colours;
        // Every pixel is collected, since a single grey one would show that the reduction to one
        // bit was skipped.
        for (int y = 0; y < dialog.m_pCaptureBmp->height(); ++y)
            for (int x = 0; x < dialog.m_pCaptureBmp->width(); ++x)
                colours.insert(dialog.m_pCaptureBmp->pixel(x, y) & 0xFFFFFF);
        for (QRgb c : colours)
            EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;

        slider->setValue(0);
        EXPECT_DOUBLE_EQ(dialog.zoomFactor(), 0.01);
        EXPECT_TRUE(hBar->isEnabled());
        EXPECT_EQ(hBar->maximum(), 90);
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        EXPECT_EQ(labelText(w, 547), QStringLiteral("100%"));
        // Scrolling to the middle of the 0 to 90 range shows another part of the picture, so the
        // old capture no longer fits.
        hBar->setValue(45);
        EXPECT_TRUE(dialog.captureNeeded());
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        verdigo::test::grab(w, "zoomed-in");

        verdigo::test::click(control(w, 551));
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        // The label held the width of a 1200 x 900 picture and now reads 900: button 551 has
        // swapped the sides.
        EXPECT_EQ(labelText(w, 555), QStringLiteral("900"));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.m_pCaptureBmp, nullptr) << "Cancel deletes the capture";
}

TEST_F(SelAreaDlgTest, MissingOrDamagedSourceGivesNoCapture)
{
    // The two damaged files are written while the list is built, before the first dialog opens;
    // the first path is never created.
    for (const fs::path& file : {m_root / "missing.png", sundrix::test::writeTruncatedJpeg(m_root / "cut.jpg"),
             sundrix::test::writeGarbage(m_root / "noise.bmp", 900)}) {
        SCOPED_TRACE(file.string());
        CImgSelAreaDlg dialog;
        dialog.m_strSrcFile = u16(file).c_str();
        const int result = runModal(dialog, [&](CDialog& d) {
            QWidget* w = d.widget();
            // A truncated JPEG may still decode in part, so the checks for an empty state apply
            // only where no image was loaded.
            if (!dialog.sourceImage()) {
                EXPECT_TRUE(pumpUntil([&] { return labelText(w, 547) == QStringLiteral("0%"); }));
                EXPECT_FALSE(control(w, 546)->isEnabled());
                EXPECT_EQ(labelText(w, 559), QString());
                EXPECT_EQ(dialog.m_pCaptureBmp, nullptr);
            }
            // The picture buttons and OK are pressed in either case and must cope with having no
            // source; OK still ends with IDOK.
            verdigo::test::click(control(w, 550));
            verdigo::test::click(control(w, 551));
            verdigo::test::click(control(w, IDOK));
        });
        EXPECT_EQ(result, IDOK);
        // The pointer may be null here, which delete accepts, or hold a capture of the partly
        // decoded JPEG.
        delete dialog.m_pCaptureBmp;
        dialog.m_pCaptureBmp = nullptr;
    }
}

TEST_F(SelAreaDlgTest, OpenVariantPicksTheSourceFromTheList)
{
    const fs::path folder = m_root / "shots";
    fs::create_directories(folder);
    sundrix::test::writePicture(folder / "one.jpg", 800, 600);
    sundrix::test::writePicture(folder / "two.png", 90, 160);
    // Sorted by name the rows are one.jpg, three.gif and two.png, so the unreadable file is row 1
    // and the PNG row 2.
    sundrix::test::writeGarbage(folder / "three.gif", 300);
    const std::u16string key = u"Software\\Veltrax\\Verdigo\\Photo";
    {
        // The braces end the profile object's life before the dialog opens. Its entry [0] puts the
        // root folder into the history as the most recent one.
        CxRegSDK profile(HKEY_CURRENT_USER, key.c_str());
        profile.WriteProfileStringW(u"Open & Select Area", u"[0]", u16(m_root).c_str());
    }

    CImgOpenSelAreaDlg dialog;
    dialog.m_strFolder = u16(folder).c_str();
    dialog.m_hRegRoot = HKEY_CURRENT_USER;
    dialog.m_strRegPath = u"Software\\Veltrax\\Verdigo";
    dialog.m_strRegKey = u"Photo";
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        auto& list = dialog.pane().list();
        // The rows and the worker's results arrive separately, so both the count and the end of
        // the work are awaited before item data is read.
        ASSERT_TRUE(pumpUntil([&] { return list.GetItemCount() == 3 && list.WorkerDone(); }));
        ASSERT_TRUE(pumpUntil([&] { return list.HasOwnIcon(0) && list.HasOwnIcon(2); }));
        // Width and height are packed into one number, the width in the upper 16 bits: 800 * 65536
        // + 600 = 52429400.
        EXPECT_EQ(list.GetItemData(0), 800u * 65536 + 600u);
        EXPECT_EQ(list.control()->topLevelItem(0)->toolTip(0), QStringLiteral("Size: 800 x 600"));
        EXPECT_FALSE(list.HasOwnIcon(1)) << "three.gif is garbage";
        // The folder box offers the current folder and the one stored in the history.
        EXPECT_EQ(control<QComboBox>(w, 540)->count(), 2);

        list.SelectRow(2);
        // The source must be loaded by the time SelectRow returns, as there is no wait in between;
        // only the capture comes later.
        ASSERT_NE(dialog.sourceImage(), nullptr);
        EXPECT_EQ(dialog.sourceImage()->GetWidth(), 90);
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        EXPECT_EQ(labelText(w, 556), QStringLiteral("160"));
        list.SelectRow(0);
        // The width is part of the condition, so that a capture of the earlier 90 x 160 picture
        // cannot end the wait.
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog) && dialog.sourceImage()->GetWidth() == 800; }));
        verdigo::test::grab(w, "open-select-area");

        // The dialog grows: the list column follows the source area's edge.
        const QRect listBefore = control(w, 538)->geometry();
        const QSize sourceBefore = dialog.sourceWindow()->size();
        // The extra 120 pixels of width go to the source area and push the list to the right; the
        // extra 80 of height go to both.
        w->resize(w->size() + QSize(120, 80));
        EXPECT_EQ(control(w, 538)->x(), listBefore.x() + 120);
        EXPECT_EQ(control(w, 538)->height(), listBefore.height() + 80);
        EXPECT_EQ(dialog.sourceWindow()->size(), sourceBefore + QSize(120, 80));
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        verdigo::test::grab(w, "open-select-area-grown");
        verdigo::test::click(control(w, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(dialog.m_pCaptureBmp, nullptr);
    delete dialog.m_pCaptureBmp;
    dialog.m_pCaptureBmp = nullptr;
    EXPECT_EQ(compat::utf16ToUtf8(static_cast<const char16_t*>(dialog.m_strFolder)), folder.string());
    CxRegSDK profile(HKEY_CURRENT_USER, key.c_str());
    // Read back through a new profile object: the folder used last has moved to [0] and the former
    // entry has slid down to [1].
    EXPECT_EQ(compat::utf16ToUtf8(
                  static_cast<const char16_t*>(profile.GetProfileStringW(u"Open & Select Area", u"[0]", u""))),
        folder.string());
    EXPECT_EQ(compat::utf16ToUtf8(
                  static_cast<const char16_t*>(profile.GetProfileStringW(u"Open & Select Area", u"[1]", u""))),
        m_root.string());
}

// While an animation plays, m_pCaptureBmp holds the frame on show; after OK it must be null, and
// the stopped player is the result instead.
TEST_F(SelAreaDlgTest, AnAnimatedSourcePlaysAndOkHandsBackThePlayer)
{
    const fs::path gif = sundrix::test::writeAnimatedGif(m_root / "wave.gif", 64, 48, 3);
    CImgSelAreaDlg dialog;
    dialog.m_strSrcFile = u16(gif).c_str();
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        std::set<QRgb> seen;
        // Two of the three colours are enough to prove movement, since polling may miss a frame.
        // Whatever was seen must still be one of the animation's own colours.
        ASSERT_TRUE(pumpUntil([&] { return framesPlayed(dialog, seen, 2); })) << "the frames change";
        for (QRgb c : seen)
            EXPECT_TRUE(c == (sundrix::test::animationColour(0) & 0xFFFFFF)
                || c == (sundrix::test::animationColour(1) & 0xFFFFFF)
                || c == (sundrix::test::animationColour(2) & 0xFFFFFF))
                << std::hex << c;
        ASSERT_NE(dialog.m_pAniGif, nullptr);
        EXPECT_EQ(dialog.m_pAniGif->GetFrameCount(), 3);
        EXPECT_EQ(dialog.m_pCaptureBmp->size(), dialog.sourceWindow()->size()) << "frames fill the source area";
        expectAnimatedState(w);
        EXPECT_EQ(labelText(w, 555), QStringLiteral("64"));
        EXPECT_EQ(labelText(w, 556), QStringLiteral("48"));
        const double kb = static_cast<double>(fs::file_size(gif)) / 1024.0;
        EXPECT_EQ(labelText(w, 559), QString::asprintf("%7.2f ", kb)) << "the file's own size";

        // Nothing cuts an animation: the selection stays where it was.
        const Box before = dialog.tracker().m_rect;
        QWidget* window = dialog.sourceWindow();
        // The same grip on the corner that resizes the selection over a still picture must have no
        // effect here.
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(before.right - 2, before.bottom - 2));
        QTest::mouseMove(window, QPoint(before.right + 30, before.bottom + 20));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(before.right + 30, before.bottom + 20));
        EXPECT_EQ(dialog.tracker().m_rect, before);
        verdigo::test::grab(w, "animated-source");
        verdigo::test::click(control(w, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(dialog.m_pAniGif, nullptr) << "after OK the player is the caller's";
    EXPECT_FALSE(dialog.m_pAniGif->IsPlaying());
    EXPECT_EQ(dialog.m_pCaptureBmp, nullptr) << "no capture of an animation";
    delete dialog.m_pAniGif;
    dialog.m_pAniGif = nullptr;
}

TEST_F(SelAreaDlgTest, CancelDeletesThePlayer)
{
    CImgSelAreaDlg dialog;
    dialog.m_strSrcFile = u16(sundrix::test::writeAnimatedGif(m_root / "wave.gif", 40, 30, 2)).c_str();
    const int result = runModal(dialog, [&](CDialog& d) {
        std::set<QRgb> seen;
        // One frame is enough, as it shows that a player exists for Cancel to delete.
        ASSERT_TRUE(pumpUntil([&] { return framesPlayed(dialog, seen, 1); }));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_pAniGif, nullptr);
    EXPECT_EQ(dialog.m_pCaptureBmp, nullptr);
}

TEST_F(SelAreaDlgTest, OpenVariantSwitchesBetweenAnimatedAndStillSources)
{
    const fs::path folder = m_root / "mixed";
    fs::create_directories(folder);
    // The prefixes a and b fix the order of the rows: the animation is row 0, the still picture
    // row 1.
    sundrix::test::writeAnimatedGif(folder / "a-wave.gif", 50, 40, 3);
    sundrix::test::writePicture(folder / "b-still.png", 120, 90);

    CImgOpenSelAreaDlg dialog;
    dialog.m_strFolder = u16(folder).c_str();
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        auto& list = dialog.pane().list();
        ASSERT_TRUE(pumpUntil([&] { return list.GetItemCount() == 2 && list.WorkerDone(); }));

        list.SelectRow(0);
        std::set<QRgb> seen;
        ASSERT_TRUE(pumpUntil([&] { return framesPlayed(dialog, seen, 2); }));
        CxGIFAni* first = dialog.m_pAniGif;
        ASSERT_NE(first, nullptr);
        expectAnimatedState(w);
        verdigo::test::grab(w, "open-select-area-animated");

        // A still picture after the animation: the player goes and cutting
        // works again.
        list.SelectRow(1);
        // Checked without waiting, because the player has to be gone as soon as the selection has
        // changed.
        EXPECT_EQ(dialog.m_pAniGif, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return captureMade(dialog); }));
        EXPECT_EQ(dialog.m_pCaptureBmp->size(), QSize(160, 120));
        // This undoes what expectAnimatedState demands: the zoom row is visible again, the buttons
        // work and 554 is checked once more.
        for (int id : {546, 549, 550, 551}) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(control(w, id)->isVisible());
        }
        for (int id : {550, 551, 554, 536}) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(control(w, id)->isEnabled());
        }
        EXPECT_TRUE(control<QAbstractButton>(w, 554)->isChecked());

        // And back: OK hands back the new player.
        list.SelectRow(0);
        // Without emptying the set, the colours from the first run would satisfy the wait at once,
        // before the new player had shown anything.
        seen.clear();
        ASSERT_TRUE(pumpUntil([&] { return framesPlayed(dialog, seen, 2); }));
        verdigo::test::click(control(w, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(dialog.m_pAniGif, nullptr);
    EXPECT_EQ(dialog.m_pAniGif->GetFrameCount(), 3);
    EXPECT_EQ(dialog.m_pCaptureBmp, nullptr);
    // The player passed to the caller with OK, so it is deleted here and the pointer cleared while
    // the dialog object still exists.
    delete dialog.m_pAniGif;
    dialog.m_pAniGif = nullptr;
}
