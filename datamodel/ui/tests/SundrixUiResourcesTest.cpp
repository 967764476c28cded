/*
 * Checks the dialog and string resources that the loaded libraries add to the process-wide
 * resource chain. One test compares the string tables of the libraries with each other, the other
 * looks into a single dialog template.
 */
#include "compat/mfc/ResourceChain.h"
#include "compat/win/Modules.h"

#include <gtest/gtest.h>

#include <set>

// Every library of this program that carries resources, loaded: no string id
// may have two English texts.
TEST(SundrixUiResourcesTest, LibrariesOfOneProgramAgreeOnEveryEnglishText)
{
    // Both libraries must be present before the comparison, or an empty list of conflicts would
    // prove nothing.
    ASSERT_NE(compat::ResourceChain::process().find("SundrixUi"), nullptr);
    ASSERT_NE(LoadLibraryW(u"ReplaceDlgSkin"), nullptr) << moduleLoadError();
    for (const compat::StringConflict& c : compat::ResourceChain::process().stringConflicts()) {
        // Does not stop the test, so one run reports every conflict.
        ADD_FAILURE() << "string " << c.id << " differs between " << c.firstLibrary << " and " << c.secondLibrary;
    }
}

TEST(SundrixUiResourcesTest, ReplaceTemplateHasEveryControl)
{
    const compat::DialogTemplate* dialog = compat::ResourceChain::process().findDialog(592);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, u"Confirm File Replace");
    std::set<int> ids;
    for (const auto& control : dialog->controls)
        ids.insert(control.id);
    // Checks presence only: further controls in the template do not make the test fail.
    for (int id : {606, 598, 604, 603, 601, 602, 599, 600, 593, 3, 4, 594, 595, 596, 597}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ids.count(id), 1u);
    }
    EXPECT_TRUE(dialog->control(593)->hasStyle(compat::ControlStyle::Default));
    EXPECT_TRUE(dialog->control(596)->hasStyle(compat::ControlStyle::Hidden));
    EXPECT_TRUE(dialog->control(597)->hasStyle(compat::ControlStyle::Hidden));
    EXPECT_EQ(dialog->control(593)->text, u"&Yes");
    EXPECT_EQ(dialog->control(595)->text, u"Save as a new file name");
}
