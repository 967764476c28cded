/*
 * Checks the wizard's shared helpers directly, then drives whole backup and restore wizards as
 * modal dialogs. A launch call does not return until its dialog ends, so each dialog test first
 * registers a callback with whenModalShows and then launches. The callback inspects the wizard and
 * must close it itself with reject or accept, and the launch call's result, 0 or 1, is checked
 * afterwards.
 */
#include "backup/wizard/CSafekeep.h"
#include "backup/wizard/WizardSelection.h"
#include "backup/wizard/WizardShared.h"
#include "compat/win/Paths.h"
#include "safekeepdll_ids.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include <filesystem>

extern "C" int InitSafekeep();
extern "C" int LaunchBackup();
extern "C" int LaunchRestore();

namespace fs = std::filesystem;
using namespace safekeep;

namespace {

// GoogleTest builds a new fixture object for each test, so folders made under m_root by one test
// are not shared with another through this member.
class SafekeepWizard : public ::testing::Test
{
protected:
    verdigo::test::TestRoot m_root;
};

} // namespace

TEST_F(SafekeepWizard, SharedFunctions)
{
    const std::u16string folder = GetDefaultBackupFolder();
    EXPECT_EQ(fs::path(folder), compat::userFolder(compat::UserFolder::Documents) / "Verdigo" / "Safekeep");
    EXPECT_TRUE(fs::is_directory(fs::path(folder)));

    const std::u16string base = m_root.path().u16string();
    // With true the last component counts as a file name, so a and b are made but c is not. The
    // same path with false makes c as well.
    EXPECT_EQ(CreateFolderPath(base + u"/a/b/c", true), 1);
    EXPECT_TRUE(fs::is_directory(m_root.path() / "a" / "b"));
    EXPECT_FALSE(fs::exists(m_root.path() / "a" / "b" / "c"));
    CreateFolderPath(base + u"/a/b/c", false);
    EXPECT_TRUE(fs::is_directory(m_root.path() / "a" / "b" / "c"));

    EXPECT_EQ(LoadStringInt(safekeepdll::ids::kPageTitleSize), 24);
    EXPECT_EQ(LoadStringInt(safekeepdll::ids::kPageTextSize), 12);
    EXPECT_EQ(LoadStringText(safekeepdll::ids::kPageFontFace), u"Tahoma");
    EXPECT_EQ(LoadStringInt(kPageTitleString), 0);
    EXPECT_EQ(LoadStringText(kPageTitleString), u"");
    EXPECT_EQ(InitSafekeep(), 1);
}

TEST_F(SafekeepWizard, BackupWizardCancelledAnswersZero)
{
    // Stays false if the dialog never shows or an assertion leaves the callback early, since
    // ASSERT_TRUE returns from the lambda and not from the test.
    bool checked = false;
    auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* wizard = qobject_cast<QWizard*>(shown);
        ASSERT_TRUE(wizard);
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Safekeep"));
        EXPECT_FALSE(wizard->button(QWizard::HelpButton)->isVisible());
        EXPECT_EQ(wizard->palette().color(QPalette::Window), QColor(240, 240, 240));
        EXPECT_EQ(static_cast<CSafekeepPage*>(wizard->currentPage())->caption(), QStringLiteral("Data Backup"));
        verdigo::test::grab(wizard, "select");
        wizard->next();
        EXPECT_EQ(static_cast<CSafekeepPage*>(wizard->currentPage())->caption(), QStringLiteral("Backing up data..."));
        // Nothing is backed up yet: no Finish to press.
        EXPECT_FALSE(wizard->button(QWizard::FinishButton)->isEnabled());
        EXPECT_TRUE(wizard->button(QWizard::CancelButton)->isEnabled());
        EnableWizardCancel(wizard, false);
        EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isEnabled());
        EnableWizardCancel(wizard, true);
        checked = true;
        wizard->reject();
    });
    EXPECT_EQ(LaunchBackup(), 0);
    EXPECT_TRUE(checked);
}

TEST_F(SafekeepWizard, EveryRunStartsAfresh)
{
    // Two runs in one process: a selection left over from the first would show up in the second as
    // a nonzero module mask or a different first page.
    for (int run = 0; run < 2; ++run) {
        QString first;
        auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
            auto* wizard = qobject_cast<QWizard*>(shown);
            ASSERT_TRUE(wizard);
            first = static_cast<CSafekeepPage*>(wizard->currentPage())->caption();
            EXPECT_EQ(restoreSelectionOf(wizard).modules, 0u);
            wizard->reject();
        });
        EXPECT_EQ(LaunchRestore(), 0);
        EXPECT_EQ(first, QStringLiteral("Restore data")) << "run " << run;
    }
}

TEST_F(SafekeepWizard, FinishAnswersOne)
{
    auto watch = verdigo::test::whenModalShows([](QWidget* shown) { static_cast<QWizard*>(shown)->accept(); });
    CSafekeep wizard(RunKind::Backup);
    EXPECT_EQ(wizard.Launch(), 1);
}
