/*
 * Covers how string, dialog, menu and image resources are stored and looked up. A ResourceSet
 * holds the entries of one library and refuses duplicates; a ResourceChain takes ownership of sets
 * by role and asks them in turn, so the first set with an id wins. The chain tests build a chain
 * of their own, but the attach test at the end works on the process-wide chain, where the sets
 * that attach are left registered.
 */
#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/LibraryAttach.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace compat;

namespace {

std::unique_ptr<ResourceSet> withString(const char* library, ResourceId id, std::u16string text)
{
    auto set = std::make_unique<ResourceSet>(library);
    set->addString(id, std::move(text));
    return set;
}

// An image is found by number or by name: id 0 goes with entries that have only a name, an empty
// name with those that have only a number. The fixed width of 16 is what the attach test reads
// back.
ImageEntry image(ResourceId id, std::string name, std::string path)
{
    ImageEntry e;
    e.id = id;
    e.name = std::move(name);
    e.path = std::move(path);
    e.width = 16;
    e.height = 16;
    return e;
}

} // namespace

// Id 592 serves as string, dialog, menu and image in one set, as each kind is kept apart. A
// refused add leaves the first entry as it was.
TEST(ResourceSetTest, RefusesAnIdTwicePerKindButNotAcrossKinds)
{
    ResourceSet set("Lib");
    EXPECT_TRUE(set.addString(592, u"Title"));
    EXPECT_FALSE(set.addString(592, u"Other"));
    EXPECT_EQ(*set.findString(592), u"Title");

    DialogTemplate dialog;
    dialog.id = 592;
    EXPECT_TRUE(set.addDialog(dialog));
    EXPECT_FALSE(set.addDialog(dialog));

    MenuTemplate menu;
    menu.id = 592;
    EXPECT_TRUE(set.addMenu(menu));
    EXPECT_FALSE(set.addMenu(menu));

    EXPECT_TRUE(set.addImage(image(592, "", ":/vx/Lib/592.bmp")));
    EXPECT_FALSE(set.addImage(image(592, "other", ":/vx/Lib/x.bmp")));
    // A name made of digits clashes with the same number, so "592" with id 0 meets the image
    // stored as 592.
    EXPECT_FALSE(set.addImage(image(0, "592", ":/vx/Lib/y.bmp")));
    EXPECT_TRUE(set.addImage(image(0, "AppSkinClose", ":/vx/Lib/close.png")));
    EXPECT_FALSE(set.addImage(image(0, "AppSkinClose", ":/vx/Lib/close2.png")));

    ASSERT_NE(set.findImage(592), nullptr);
    EXPECT_EQ(set.findImage(592)->path, ":/vx/Lib/592.bmp");
    EXPECT_EQ(set.findImage("AppSkinClose")->path, ":/vx/Lib/close.png");
    EXPECT_EQ(set.findImage(593), nullptr);
}

TEST(ResourceChainTest, SearchesLanguageThenProgramThenExtensionsInLoadOrder)
{
    ResourceChain chain;
    // Added in an order unlike the search order: extensions as libraries
    // attach before the program, the language file last.
    ASSERT_NE(chain.add(withString("Sundrix", 1, u"from Sundrix"), ResourceRole::Extension), nullptr);
    ASSERT_NE(chain.add(withString("Rolodeck", 1, u"from Rolodeck"), ResourceRole::Extension), nullptr);
    ASSERT_NE(chain.add(withString("Keystone", 2, u"host"), ResourceRole::Program), nullptr);
    auto rolodeckOnly = withString("Postwise", 3, u"Postwise text");
    ASSERT_NE(chain.add(std::move(rolodeckOnly), ResourceRole::Extension), nullptr);

    std::vector<std::string> order;
    for (const ResourceSet* s : chain.searchOrder())
        order.push_back(s->library());
    // The program moves ahead of the two extensions added before it; extensions keep the order in
    // which they were added.
    EXPECT_EQ(order, (std::vector<std::string>{"Keystone", "Sundrix", "Rolodeck", "Postwise"}));

    EXPECT_EQ(chain.loadString(1), u"from Sundrix");
    EXPECT_EQ(chain.loadString(2), u"host");
    EXPECT_EQ(chain.loadString(3), u"Postwise text");
    // For an unknown id loadString gives an empty text, while findString gives null, so only
    // findString can tell a missing string from an empty one.
    EXPECT_EQ(chain.loadString(4), u"");
    EXPECT_EQ(chain.findString(4), nullptr);

    // This set has texts for 1 and 2 only, so 3 still comes from the extension.
    auto language = withString("Platform(Xx)", 2, u"[Ĥöśţ]");
    language->addString(1, u"[Ŝüñðŕîх]");
    ASSERT_NE(chain.add(std::move(language), ResourceRole::Language), nullptr);
    EXPECT_EQ(chain.loadString(1), u"[Ŝüñðŕîх]");
    EXPECT_EQ(chain.loadString(2), u"[Ĥöśţ]");
    EXPECT_EQ(chain.loadString(3), u"Postwise text");
    EXPECT_EQ(chain.searchOrder().front()->library(), "Platform(Xx)");

    // Asking a set directly skips the chain: Rolodeck still gives "from Rolodeck" for id 1, where
    // the chain gives the language text.
    EXPECT_EQ(chain.find("Rolodeck")->findString(1)->front(), u'f');
    EXPECT_EQ(chain.find("Missing"), nullptr);
}

TEST(ResourceChainTest, FindsDialogsMenusAndImagesAcrossLibraries)
{
    ResourceChain chain;
    auto host = std::make_unique<ResourceSet>("Keystone");
    DialogTemplate dialog;
    dialog.id = 592;
    dialog.caption = u"Confirm File Replace";
    dialog.width = 307;
    dialog.height = 173;
    dialog.fontName = u"MS Sans Serif";
    // The style words listed here are what hasStyle later answers for: DEFAULT on 593, HIDDEN on
    // 596.
    dialog.controls.push_back({ControlKind::Button, 593, u"&Yes", 10, 150, 50, 14, {"DEFAULT"}});
    dialog.controls.push_back({ControlKind::Edit, 596, u"", 10, 170, 100, 12, {"HIDDEN"}});
    host->addDialog(dialog);
    MenuTemplate menu;
    menu.id = 4006;
    MenuItem file{MenuItem::Kind::Popup, 0, u"File", {}, {}};
    file.children.push_back({MenuItem::Kind::Command, 36000, u"Import...", {}, {}});
    file.children.push_back({MenuItem::Kind::Separator, 0, {}, {}, {}});
    // push_back copies file, so its children have to be filled in first.
    menu.items.push_back(file);
    host->addMenu(menu);
    chain.add(std::move(host), ResourceRole::Program);

    auto skin = std::make_unique<ResourceSet>("Lacquer");
    ImageEntry cursor = image(0, "HandCursor", ":/vx/Lacquer/hand.cur");
    cursor.type = ImageType::Cursor;
    cursor.hotspotX = 5;
    skin->addImage(cursor);
    skin->addImage(image(1412, "", ":/vx/Lacquer/1412.bmp"));
    chain.add(std::move(skin), ResourceRole::Extension);

    const DialogTemplate* found = chain.findDialog(592);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->caption, u"Confirm File Replace");
    ASSERT_NE(found->control(593), nullptr);
    EXPECT_TRUE(found->control(593)->hasStyle(compat::ControlStyle::Default));
    EXPECT_FALSE(found->control(593)->hasStyle(compat::ControlStyle::Hidden));
    EXPECT_TRUE(found->control(596)->hasStyle(compat::ControlStyle::Hidden));
    EXPECT_EQ(found->control(597), nullptr);

    const MenuTemplate* m = chain.findMenu(4006);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 1u);
    EXPECT_EQ(m->items[0].children[0].id, 36000u);
    EXPECT_EQ(m->items[0].children[1].kind, MenuItem::Kind::Separator);

    ASSERT_NE(chain.findImage(1412), nullptr);
    EXPECT_EQ(chain.findImage(1412)->path, ":/vx/Lacquer/1412.bmp");
    EXPECT_EQ(chain.findImage("HandCursor")->hotspotX, 5);
    // 593 is a control inside dialog 592, not a dialog; 592 is a dialog, not a menu. Neither id
    // may cross over.
    EXPECT_EQ(chain.findDialog(593), nullptr);
    EXPECT_EQ(chain.findMenu(592), nullptr);
}

// Library names are unique within a chain. The second add returns null and its set is not
// searched, so string 1 still reads "a"; a null set is refused in the same way.
TEST(ResourceChainTest, RefusesASecondSetOfOneLibrary)
{
    ResourceChain chain;
    EXPECT_NE(chain.add(withString("Sundrix", 1, u"a"), ResourceRole::Extension), nullptr);
    EXPECT_EQ(chain.add(withString("Sundrix", 1, u"b"), ResourceRole::Extension), nullptr);
    EXPECT_EQ(chain.loadString(1), u"a");
    EXPECT_EQ(chain.add(nullptr, ResourceRole::Extension), nullptr);
}

// 3118 has the same text in both libraries and is no conflict. 3119 reads "Rename" in the program
// and "Rename file" in the extension, which gives the single entry expected.
TEST(ResourceChainTest, ReportsIdsThatTwoLibrariesGiveDifferentEnglishTexts)
{
    ResourceChain chain;
    auto a = withString("Keystone", 3118, u"A file with the specified name already exists.");
    a->addString(3119, u"Rename");
    chain.add(std::move(a), ResourceRole::Program);
    auto b = withString("SundrixUi", 3118, u"A file with the specified name already exists.");
    b->addString(3119, u"Rename file");
    chain.add(std::move(b), ResourceRole::Extension);
    // A language file gives other texts on purpose.
    chain.add(withString("Platform(Xx)", 3118, u"[Á fîļé ...]"), ResourceRole::Language);

    const std::vector<StringConflict> conflicts = chain.stringConflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].id, 3119u);
    EXPECT_EQ(conflicts[0].firstLibrary, "Keystone");
    EXPECT_EQ(conflicts[0].secondLibrary, "SundrixUi");
    EXPECT_EQ(conflicts[0].secondText, u"Rename file");
}

TEST(ResourceChainTest, TellsListenersOfEverySetOnce)
{
    ResourceChain chain;
    chain.add(withString("One", 1, u"x"), ResourceRole::Extension);
    std::vector<std::string> seen;
    // A listener that comes late is also told of the sets already there, here "One". The second
    // "Two" is refused by add, so it is not announced.
    chain.onAdd([&](const ResourceSet& s) { seen.push_back(s.library()); });
    chain.add(withString("Two", 1, u"x"), ResourceRole::Extension);
    chain.add(withString("Two", 1, u"x"), ResourceRole::Extension);
    EXPECT_EQ(seen, (std::vector<std::string>{"One", "Two"}));
}

TEST(ResourceChainTest, ARemovedSetIsNoLongerSearchedButStaysReadable)
{
    ResourceChain chain;
    const ResourceSet* skin = chain.add(withString("Skin", 7, u"skin"), ResourceRole::Extension);
    const ResourceSet* program = chain.add(withString("Program", 8, u"program"), ResourceRole::Program);
    ASSERT_NE(skin, nullptr);
    // Taken before the remove and read after it: a removed set has to stay allocated, since
    // callers may keep such pointers.
    const std::u16string* handedOut = chain.findString(7);
    std::vector<std::string> removed;
    chain.onRemove([&](const ResourceSet& s) { removed.push_back(s.library()); });

    // Only the remove that takes the set out returns true and calls the listener; a repeat or a
    // null returns false and calls nobody.
    EXPECT_TRUE(chain.remove(skin));
    EXPECT_FALSE(chain.remove(skin));
    EXPECT_FALSE(chain.remove(nullptr));
    EXPECT_EQ(removed, std::vector<std::string>{"Skin"});
    EXPECT_EQ(chain.findString(7), nullptr);
    EXPECT_EQ(chain.find("Skin"), nullptr);
    EXPECT_EQ(chain.searchOrder(), std::vector<const ResourceSet*>{program});
    // Pointers handed out before the remove still read.
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(*handedOut, u"skin");
    // The library may join again later, as a new set.
    EXPECT_NE(chain.add(withString("Skin", 7, u"again"), ResourceRole::Extension), nullptr);
    // The old set is not brought back: the text is that of the new one.
    EXPECT_EQ(chain.loadString(7), u"again");
}

TEST(ResourceTypesTest, KindAndTypeWordsRoundTrip)
{
    // Walks the enum by value and takes Custom as its last member, so a kind added after Custom
    // would not be covered.
    for (int k = 0; k <= static_cast<int>(ControlKind::Custom); ++k) {
        const auto kind = static_cast<ControlKind>(k);
        SCOPED_TRACE(k);
        EXPECT_EQ(controlKindFromName(controlKindName(kind)), kind);
    }
    EXPECT_EQ(controlKindFromName("button"), std::nullopt);
    EXPECT_EQ(imageTypeFromName("CURSOR"), ImageType::Cursor);
    EXPECT_EQ(imageTypeFromName("JPEG"), std::nullopt);
    EXPECT_EQ(imageTypeName(ImageType::Gif), "GIF");
}

// A library whose attach step reads its own registered set: the step sees
// the set before it joins the chain, and a failing step keeps it out.
TEST(LibraryAttachTest, AReadingStepSeesTheRegisteredSetBeforeItJoinsTheChain)
{
    // Static so that the lambdas can use them without a capture. The starting values are the wrong
    // ones, so the checks at the end fail unless the step has really run.
    static int seenWidth = 0;
    static bool inChainDuringStep = true;
    const ResourceRegistrar registrar = [](ResourceSet& set) { return set.addImage(image(912, "912", ":/x/912.bmp")); };
    const SetAttachStep reads = [](const ResourceSet& set) {
        const ImageEntry* entry = set.findImage(912);
        seenWidth = entry ? entry->width : -1;
        inChainDuringStep = ResourceChain::process().find(set.library()) != nullptr;
        return entry != nullptr;
    };
    const SetAttachStep fails = [](const ResourceSet&) { return false; };
    // The process-wide chain keeps sets after the test and a chain refuses a second one of the
    // same name, so each case has a library name of its own. Without a step the set simply joins.
    const struct
    {
        const char* library;
        SetAttachStep step;
        bool attached;
    } cases[] = {
        {"AttachReadingOk", reads, true},
        {"AttachReadingFails", fails, false},
        {"AttachReadingNoStep", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(attachLibraryReading(c.library, ResourceRole::Extension, registrar, c.step), c.attached);
        const ResourceSet* set = ResourceChain::process().find(c.library);
        ASSERT_EQ(set != nullptr, c.attached);
        if (set) {
            EXPECT_NE(set->findImage(912), nullptr);
        }
    }
    EXPECT_EQ(seenWidth, 16);
    EXPECT_FALSE(inChainDuringStep);
}
