/*
 * Checks generated resource tables the way a program meets them: compiled into two fixture
 * libraries and loaded at run time. load() brings a library in and returns its ResourceSet; the
 * tests then query that set or the process-wide ResourceChain. The chain is shared by all tests in
 * the process, so each test loads the libraries it needs itself and does not rely on another
 * having run.
 */
#include "compat/mfc/ResourceChain.h"
#include "compat/win/Modules.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QResource>
#include <QString>

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Callers must
// therefore check for null before using the set. The module is not freed here.
const compat::ResourceSet* load(const char16_t* name)
{
    HINSTANCE module = LoadLibraryW(name);
    EXPECT_NE(module, nullptr) << moduleLoadError();
    return module ? module->resources : nullptr;
}

} // namespace

TEST(GeneratedTablesTest, CompiledSourcesAreFoundThroughTheChain)
{
    const compat::ResourceSet* set = load(u"VxrcFixtureOne");
    ASSERT_NE(set, nullptr);
    // Compares addresses: the chain must hand out the library's own set, not an equal copy.
    EXPECT_EQ(set, compat::ResourceChain::process().find("VxrcFixtureOne"));
    const compat::ResourceChain& chain = compat::ResourceChain::process();

    EXPECT_EQ(
        chain.loadString(3128), u"The file name cannot contain any of the following characters:\n\\ / : * ? \" < > |.");
    // A tab, a quote and characters beyond ASCII all have to survive the way through a C++
    // literal.
    EXPECT_EQ(chain.loadString(200), u"Tab\there, accents \u00c4\u00d6\u00dc, \u20ac and a quote \"");

    const compat::MenuTemplate* menu = chain.findMenu(4006);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 2u);
    const compat::MenuItem& file = menu->items[0];
    EXPECT_EQ(file.text, u"File");
    // The third child is a submenu with a command of its own, so this covers nesting below the
    // first level. The sizes are asserted first because the indexing that follows is unchecked.
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[1].kind, compat::MenuItem::Kind::Separator);
    ASSERT_EQ(file.children[2].children.size(), 1u);
    EXPECT_EQ(file.children[2].children[0].id, 36001u);
    EXPECT_EQ(file.children[2].children[0].styles, std::vector<std::string>{"GRAYED"});
    EXPECT_EQ(menu->items[1].children[0].text, u"About");

    const compat::DialogTemplate* dialog = chain.findDialog(592);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width, 307);
    ASSERT_EQ(dialog->controls.size(), 4u);
    // Found by position, which ties the test to the order of the controls; the button below is
    // looked up by its id instead.
    EXPECT_EQ(dialog->controls[1].text, u"This folder already contains a file named:");
    EXPECT_TRUE(dialog->control(593)->hasStyle(compat::ControlStyle::Default));
    const compat::DialogTemplate* small = chain.findDialog(600);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->hasStyle(compat::ControlStyle::Resizable));
    EXPECT_EQ(small->fontName, u"Arial");
    EXPECT_EQ(small->controls.at(0).kind, compat::ControlKind::CheckBox);

    const compat::ImageEntry* cursor = chain.findImage("HandCursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->type, compat::ImageType::Cursor);
    EXPECT_EQ(cursor->hotspotX, 5);
    EXPECT_EQ(cursor->hotspotY, 1);
}

TEST(GeneratedTablesTest, PicturesLoadThroughQtFromTheLibrarysBytes)
{
    const compat::ResourceSet* set = load(u"VxrcFixtureOne");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->imageData(), nullptr);
    // Qt reads the registered bytes in place, so they must stay loaded until they are
    // unregistered. Only after this call do the paths of the entries resolve.
    ASSERT_TRUE(QResource::registerResource(set->imageData()));
    for (const char* key : {"1412", "AppSkinLogo", "HandCursor"}) {
        SCOPED_TRACE(key);
        const compat::ImageEntry* entry = set->findImage(key);
        ASSERT_NE(entry, nullptr);
        const QImage image(QString::fromStdString(entry->path));
        if (entry->type == compat::ImageType::Cursor) {
            // Qt has no reader for cursor files; the bytes must be there.
            EXPECT_TRUE(QResource(QString::fromStdString(entry->path)).isValid());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        // The table's size must match what Qt decodes from the picture itself.
        EXPECT_EQ(image.width(), entry->width);
        EXPECT_EQ(image.height(), entry->height);
    }
    // Registration is global to the process, so it is undone for the tests that follow.
    QResource::unregisterResource(set->imageData());
}

TEST(GeneratedTablesTest, TwoLibrariesGivingOneIdDifferentTextsAreFound)
{
    ASSERT_NE(load(u"VxrcFixtureOne"), nullptr);
    ASSERT_NE(load(u"VxrcFixtureTwo"), nullptr);
    // A conflict needs both sets in the chain, hence the two loads first. Exactly one is expected,
    // so a second clashing id added to the fixtures would fail this test.
    const auto conflicts = compat::ResourceChain::process().stringConflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].id, 101u);
    EXPECT_EQ(conflicts[0].firstText, u"Rename");
    EXPECT_EQ(conflicts[0].secondText, u"Rename file");
}
