// About: the version from the engine program's version record, or the
// host's own when the engine is missing; product and model lines.
#include "host/panes/AboutTexts.h"
#include "host/panes/CAboutDlg.h"

#include "compat/commonry/CommonryState.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/win/TextCodec.h"
#include "sdk/ResourceInfo.h"
#include "sdk/SystemHelpers.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using verdigo::test::control;
using verdigo::test::runModal;

namespace {

// Path of the running test binary, joined from its folder and file name; it serves as a file that
// surely has a version record.
fs::path ownProgram()
{
    CxString folder;
    CxString name;
    GetCurrentExecPath(folder);
    GetCurrentExecFileName(name);
    return fs::path(compat::utf16ToUtf8(static_cast<const char16_t*>(folder)))
        / compat::utf16ToUtf8(static_cast<const char16_t*>(name));
}

// A missing label gives an empty string, so the test fails on the text comparison instead of on a
// null pointer.
QString label(CDialog& dialog, int id)
{
    auto* l = control<QLabel>(dialog.widget(), id);
    return l ? l->text() : QString();
}

class AboutDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT must be set before the tests run. The folder must hold no "Veyor" yet:
        // copy_file fails on an existing target, and the missing-engine test needs it absent.
        m_folder = fs::path(std::getenv("VERDIGO_ROOT")) / "program";
        fs::create_directories(m_folder);
        // The link record is process-wide, so it is set again before each test. This is the
        // WiFi-only value, and the box test expects the WiFi product line.
        commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[0] = 0x00020000; });
        // Model and maker names are globals too; cleared here so that the names one test sets do
        // not show in the next.
        g_szTL_Model.set(u"");
        g_szOEMName.set(u"");
    }

    fs::path m_folder;
};

} // namespace

TEST_F(AboutDlgTest, VersionComesFromTheEngineProgram)
{
    // Any binary of the suite carries a version record; this one stands in
    // for the engine.
    fs::copy_file(ownProgram(), m_folder / "Veyor");
    int a = -1;
    int b = -1;
    int c = -1;
    int d = -1;
    // The expected numbers are read from the running binary itself, so the test does not depend on
    // a particular version.
    ASSERT_TRUE(GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, &c, &d));
    EXPECT_EQ(keystone::ReadAboutVersion(m_folder), keystone::FormatAboutVersion(a, b, c, d));
    EXPECT_EQ(keystone::FormatAboutVersion(1, 2, 3, 4), u"1.2 Build 3.4 (Mar  3 2011)");
}

TEST_F(AboutDlgTest, MissingEngineShowsTheHostsVersionWithBuildZero)
{
    int a = -1;
    int b = -1;
    // Only the first two parts are asked for, since the build is expected to be 0.0 whatever the
    // host's own build is.
    ASSERT_TRUE(GetVersionFromResource(VERTYPE_FILE, nullptr, &a, &b, nullptr, nullptr));
    EXPECT_EQ(keystone::ReadAboutVersion(m_folder), keystone::FormatAboutVersion(a, b, 0, 0));

    // A file that is not a program counts as missing.
    std::ofstream(m_folder / "Veyor") << "not a program";
    EXPECT_EQ(keystone::ReadAboutVersion(m_folder), keystone::FormatAboutVersion(a, b, 0, 0));
}

TEST_F(AboutDlgTest, ProductAndModelLines)
{
    EXPECT_EQ(keystone::AboutProductLine(true), u"Verdigo WiFi");
    EXPECT_EQ(keystone::AboutProductLine(false), u"Verdigo ");
    // An empty model gives an empty line even though both names are there; the maker's name goes
    // first, and the third argument steps in only when that is empty.
    EXPECT_EQ(keystone::AboutModelLine(u"", u"Acme", u"A1"), u"");
    EXPECT_EQ(keystone::AboutModelLine(u"X200", u"Acme", u"A1"), u"Acme Series");
    EXPECT_EQ(keystone::AboutModelLine(u"X200", u"", u"A1"), u"A1 Series");

    // The brackets appear only with a model line, while the line break is there in both cases.
    EXPECT_EQ(keystone::StartProductLogLine(u"Verdigo WiFi", u"Acme Series"), u"Verdigo WiFi (Acme Series)\n");
    EXPECT_EQ(keystone::StartProductLogLine(u"Verdigo ", u""), u"Verdigo \n");
}

// A language file's product and model lines as a translator wrote them: the
// value goes in place of the first %s, whatever else the text holds.
TEST_F(AboutDlgTest, TranslatedLinesTakeTheValueInPlaceOfTheirFirstSOnly)
{
    struct Row
    {
        const char16_t* product;
        const char16_t* model;
        const char16_t* productShown;
        const char16_t* modelShown;
    };
    // The third row holds codes such as %d and %n that a printf-style call would act on; they must
    // come out as plain text. The last row has no %s, so the value is dropped.
    const Row rows[] = {
        {u"Verdigo %s", u"Serie %s", u"Verdigo WiFi", u"Serie Acme"},
        {u"Verdigo %s %s %s %s %s %s", u"%s %s Serie", u"Verdigo WiFi %s %s %s %s %s", u"Acme %s Serie"},
        {u"Verdigo %d %s %x", u"%n Serie %s", u"Verdigo %d WiFi %x", u"%n Serie Acme"},
        {u"Verdigo", u"Serie", u"Verdigo", u"Serie"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(compat::utf16ToUtf8(row.product));
        auto set = std::make_unique<compat::ResourceSet>("Platform(Test)");
        // 57349 is the product line's string and 57350 the model line's.
        set->addString(57349, row.product);
        set->addString(57350, row.model);
        const compat::ResourceSet* language
            = compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Language);
        ASSERT_NE(language, nullptr);
        // Both lines are fetched into locals and the set is removed before anything is compared,
        // so a row's texts do not stay in the process-wide chain for the next row or test.
        const std::u16string product = keystone::AboutProductLine(true);
        const std::u16string model = keystone::AboutModelLine(u"X200", u"Acme", u"A1");
        compat::ResourceChain::process().remove(language);
        EXPECT_EQ(compat::utf16ToUtf8(product), compat::utf16ToUtf8(row.productShown));
        EXPECT_EQ(compat::utf16ToUtf8(model), compat::utf16ToUtf8(row.modelShown));
    }
}

TEST_F(AboutDlgTest, BoxShowsTheTexts)
{
    g_szTL_Model.set(u"X200");
    g_szOEMName.set(u"Acme");
    // The folder has no "Veyor", so the box falls back to the host's version with build 0.0.
    CAboutDlg dialog(nullptr, m_folder);
    QString version;
    QString product;
    QString model;
    QPixmap icon;
    QSize iconPlace;
    // The callback runs while the box is open. It copies what it sees into locals, as the checks
    // come after the box has closed.
    runModal(dialog, [&](CDialog& d) {
        if (auto* place = control<QLabel>(d.widget(), 101)) {
            icon = place->pixmap();
            iconPlace = place->size();
        }
        version = label(d, CAboutDlg::kVersion);
        product = label(d, CAboutDlg::kProduct);
        model = label(d, CAboutDlg::kModel);
        verdigo::test::grab(d.widget(), "about");
        // Comes last, because OK closes the box and the labels have to be read before that.
        verdigo::test::click(control(d.widget(), IDOK));
    });
    // Only the end of the text is compared; the first two numbers are those of the test binary.
    EXPECT_TRUE(version.contains(QStringLiteral("Build 0.0 (Mar  3 2011)"))) << version.toStdString();
    EXPECT_EQ(product, QStringLiteral("Verdigo WiFi"));
    EXPECT_EQ(model, QStringLiteral("Acme Series"));
    // The program icon, fitted into its place.
    ASSERT_FALSE(icon.isNull());
    EXPECT_LE(icon.width(), iconPlace.width());
    EXPECT_LE(icon.height(), iconPlace.height());
    // The two checks above would also pass for a tiny icon, so this one asks for more than half of
    // the place's width.
    EXPECT_GT(icon.width(), iconPlace.width() / 2);
}
