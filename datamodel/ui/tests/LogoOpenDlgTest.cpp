/*
 * Checks how a picture becomes a small black and white logo: first the size rules as plain
 * functions, then the conversion, then the dialog that joins them. A logo's width is a multiple of
 * 8 and its area stays within kLogoPixels, so editing one side can shrink the other. In the
 * dialog, selecting a row decodes the file and converts it to the chosen size, and a change of
 * size converts it again. The size, and the picture if a pointer was supplied, go back to the
 * caller through ExtraLogoRet.
 */
#include "datamodel/ui/CxLogoOpenDlg.h"
#include "datamodel/ui/ImageFolderPane.h"
#include "datamodel/ui/LogoPicture.h"
#include "datamodel/ui/LogoSizeRules.h"

#include "ImageDlgFixtures.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;
using sundrix::test::u16;
using sundrix::ui::LogoSize;
using verdigo::test::control;
using verdigo::test::pumpUntil;
using verdigo::test::runModal;

// The edited width is settled first and the height gives way. For 100 x 32 the width drops to 96,
// and 1024 / 96 allows a height of 10. A width below 8 is raised to 8, so 7 x 20 becomes 8 x 20
// with its height untouched.
TEST(LogoSizeRulesTest, WidthWinsOverHeight)
{
    const struct
    {
        LogoSize typed;
        int maxWidth;
        LogoSize expected;
    } cases[] = {
        {{100, 32}, 1024, {96, 10}}, // not a multiple of 8, and over 1024 pixels
        {{32, 32}, 1024, {32, 32}}, {{7, 20}, 1024, {8, 20}}, {{0, 0}, 1024, {8, 1}}, {{128, 128}, 1024, {128, 8}},
        {{2000, 5}, 1024, {1024, 1}}, // never a height of 0
        {{200, 4}, 100, {96, 4}}, // the caller's maximum, rounded down to 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed.width << " x " << c.typed.height);
        const LogoSize size = sundrix::ui::logoWidthEdited(c.typed, c.maxWidth, 1024);
        EXPECT_EQ(size.width, c.expected.width);
        EXPECT_EQ(size.height, c.expected.height);
        EXPECT_EQ(size.width % 8, 0);
        EXPECT_LE(size.width * size.height, sundrix::ui::kLogoPixels);
    }
}

// The mirror case: the height is kept and the width shrinks to the largest multiple of 8 that
// fits. For 128 x 9, 1024 / 9 gives 113, so 112. The smallest width is 8, which limits the height
// to 1024 / 8 = 128.
TEST(LogoSizeRulesTest, HeightWinsOverWidth)
{
    const struct
    {
        LogoSize typed;
        LogoSize expected;
    } cases[] = {
        {{32, 0}, {32, 1}},
        {{64, 16}, {64, 16}},
        {{64, 20}, {48, 20}}, // 1024 / 20 = 51, down to 48
        {{128, 9}, {112, 9}},
        {{32, 200}, {8, 128}}, // never a width of 0
        {{5, 3}, {8, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed.width << " x " << c.typed.height);
        const LogoSize size = sundrix::ui::logoHeightEdited(c.typed, 1024, 1024);
        EXPECT_EQ(size.width, c.expected.width);
        EXPECT_EQ(size.height, c.expected.height);
        EXPECT_LE(size.width * size.height, sundrix::ui::kLogoPixels);
    }
}

TEST(LogoPictureTest, DarkStaysBlackOnAMostlyWhitePicture)
{
    // A black square on white: the quantizer's most used colour is white,
    // which must still come out as white.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is handed on. The square covers pixels 8 to 23 on both axes, which become 4
    // to 11 when 64 is halved to 32.
    QPainter(&image).fillRect(8, 8, 16, 16, Qt::black);
    CPixmill source;
    ASSERT_TRUE(source.CreateFmBmpHandle(image));
    // The result is a separate picture owned by the caller; the source keeps its own data.
    std::unique_ptr<CPixmill> logo(sundrix::ui::makeLogoPicture(source, {32, 32}));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetWidth(), 32);
    EXPECT_EQ(logo->GetHeight(), 32);
    EXPECT_EQ(logo->GetBpp(), 1);
    // Rows count from the bottom in the pixel calls.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(logo->GetPixelColor(8, 31 - 8)), 0x000000u);
    // Column and row 28 lie well outside the scaled square, so this samples the white background.
    EXPECT_EQ(CPixmill::RGBQUADtoRGB(logo->GetPixelColor(28, 31 - 28)), 0xFFFFFFu);
    // The dark colour must take palette index 0 even though white covers far more of the picture.
    EXPECT_EQ(logo->GetPixelIndex(8, 31 - 8), 0);
}

namespace {

class LogoOpenDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        m_pictures = m_root / "logos";
        fs::create_directories(m_pictures);
        // The names fix the row order used by the tests: face.png is row 0 and decodes,
        // zz-broken.png is row 1 and does not.
        sundrix::test::writePicture(m_pictures / "face.png", 120, 90);
        sundrix::test::writeGarbage(m_pictures / "zz-broken.png", 500);
        g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
    }

    fs::path m_root;
    fs::path m_pictures;
};

// Without a picture this gives an invalid QSize, which differs from any real size, so a comparison
// fails instead of dereferencing null.
QSize pictureSize(CxLogoOpenDlg& dialog)
{
    CPixmill* picture = dialog.currentPicture();
    return picture ? QSize(picture->GetWidth(), picture->GetHeight()) : QSize();
}

void typeNumber(QWidget* dialog, int id, const QString& text)
{
    auto* edit = control<QLineEdit>(dialog, id);
    edit->setFocus();
    verdigo::test::typeText(edit, text);
    // QLineEdit emits this when Return is pressed or focus leaves, not while typing, so it is
    // raised by hand to have the number corrected and applied.
    emit edit->editingFinished();
}

} // namespace

TEST_F(LogoOpenDlgTest, SizeChoicesConvertTheSelectedPicture)
{
    // The dialog writes through ret.ppPicture into this variable, so both it and ret are declared
    // before the dialog and outlive it.
    CPixmill* handed = nullptr;
    ExtraLogoRet ret;
    ret.ppPicture = &handed;
    CxLogoOpenDlg dialog(nullptr, 1024, 1024);
    dialog.m_strInitFolder = u16(m_pictures).c_str();
    dialog.m_strRegRoot = u"Software\\Veltrax\\Verdigo";
    dialog.m_strRegSection = u"GUI";
    dialog.m_strToolKey = u"Logo";
    dialog.m_pRet = &ret;
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        auto& list = dialog.pane().list();
        ASSERT_TRUE(pumpUntil([&] { return list.GetItemCount() == 2; }));
        EXPECT_TRUE(control<QAbstractButton>(w, 521)->isChecked());
        EXPECT_FALSE(control(w, 517)->isVisible());
        list.SelectRow(0);
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        // The free size starts at 32 x 32, so selecting a row converts the 120 x 90 picture
        // without further input.
        EXPECT_EQ(pictureSize(dialog), QSize(32, 32));
        ASSERT_NE(dialog.currentPicture(), nullptr);
        EXPECT_EQ(dialog.currentPicture()->GetBpp(), 1);
        EXPECT_TRUE(pumpUntil([&] { return list.HasOwnIcon(0); }));
        verdigo::test::grab(w, "32x32");

        verdigo::test::click(control(w, 519));
        EXPECT_EQ(pictureSize(dialog), QSize(16, 16));
        // With the fixed 16 x 16 choice the width field is locked; clicking 521 below returns to
        // the typed size.
        EXPECT_FALSE(control(w, 522)->isEnabled());
        verdigo::test::click(control(w, 520));
        EXPECT_EQ(pictureSize(dialog), QSize(32, 32));

        verdigo::test::click(control(w, 521));
        // The height is still 32 here, so the width rule turns 100 x 32 into 96 x 10 and writes
        // both numbers back into the fields.
        typeNumber(w, 522, QStringLiteral("100"));
        EXPECT_EQ(control<QLineEdit>(w, 522)->text(), QStringLiteral("96"));
        EXPECT_EQ(control<QLineEdit>(w, 523)->text(), QStringLiteral("10"));
        EXPECT_EQ(pictureSize(dialog), QSize(96, 10));
        verdigo::test::grab(w, "96x10");

        // A height of 0 is raised to 1. The width stays at 96, since 96 x 1 is far below the
        // limit.
        typeNumber(w, 523, QStringLiteral("0"));
        EXPECT_EQ(control<QLineEdit>(w, 523)->text(), QStringLiteral("1"));
        EXPECT_EQ(pictureSize(dialog), QSize(96, 1));

        // A file that does not decode: no picture, OK off.
        list.SelectRow(1);
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        // Selects the good file again so that a converted picture exists when the dialog is
        // cancelled.
        list.SelectRow(0);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Cancel still hands back the size and the last picture.
    EXPECT_EQ(ret.nWidth, 96);
    EXPECT_EQ(ret.nHeight, 1);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->GetWidth(), 96);
    // Ownership has passed to the caller. The dialog object is still alive at this point, so it
    // must not delete the picture itself.
    delete handed;
}

// Goes through the free function, which blocks while its dialog is open. The path returned is that
// of the file on disk, not of the converted picture, and the 16 x 16 size comes from the fixed
// choice clicked in the callback.
TEST_F(LogoOpenDlgTest, LogoOpenDlgReturnsPathAndSize)
{
    ExtraLogoRet ret;
    const auto modal = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* dialog = dynamic_cast<CxLogoOpenDlg*>(shown);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return dialog->pane().list().GetItemCount() == 2; }));
        dialog->pane().list().SelectRow(0);
        verdigo::test::click(control(shown, 519));
        verdigo::test::click(control(shown, IDOK));
    });
    const CxString path = LogoOpenDlg(
        u"Software\\Veltrax\\Verdigo", u"GUI", u"Logo", u16(m_pictures).c_str(), nullptr, 0, &ret, nullptr, 100, 64);
    EXPECT_EQ(compat::utf16ToUtf8(static_cast<const char16_t*>(path)), (m_pictures / "face.png").string());
    EXPECT_EQ(ret.nWidth, 16);
    EXPECT_EQ(ret.nHeight, 16);
}
