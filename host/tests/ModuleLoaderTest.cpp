/*
 * Exercises the module loader with real shared libraries and a plain MDI frame in place of the
 * host's own window. The fixture's load() passes a name map to loadModules and keeps the resulting
 * lists; the tests then compare slots, the names asked for, the log lines and the number of child
 * pages in the frame. The two ModuleFiles tests need no fixture: one feeds made-up stat records to
 * the file check, the other walks the objects loaded in this process and reads their run paths.
 */
#include "host/tests/HostFixture.h"

#include "compat/mfc/DocTemplateLink.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Modules.h"
#include "compat/win/Process.h"
#include "datamodel/CFunDLLInfo.h"
#include "host/ModuleLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using hosttest::loaderFor;

namespace {

// An empty slot reads as "-", so a comparison with a missing module fails with a readable text
// instead of dereferencing null.
std::u16string funName(CFunDLLInfo* info)
{
    return info ? std::u16string(static_cast<const char16_t*>(info->GetFunName())) : std::u16string(u"-");
}

class ModuleLoaderTest : public ::testing::Test
{
protected:
    // The modules' pages become children of the main window, so the frame has to be set before the
    // first load; the tests count those children.
    ModuleLoaderTest() { app.m_pMainWnd = &frame; }

    // The body runs before the members are destroyed, so the modules are deleted while the frame
    // and the application still exist.
    ~ModuleLoaderTest() override
    {
        for (host::ModuleLists& lists : loaded)
            host::deleteModules(lists);
    }

    // Loads within one test add up: asked, lines and the frame's children keep what earlier loads
    // left. A test that loads more than once has to clear them or compare against a count taken
    // before.
    host::ModuleLists& load(hosttest::NameMap names, host::OpenDocuments open = host::OpenDocuments::All)
    {
        loaded.push_back(host::loadModules(
            loaderFor(std::move(names), asked), [this](const std::u16string& line) { lines.push_back(line); }, open));
        return loaded.back();
    }

    bool logged(const std::u16string& text) const
    {
        for (const auto& line : lines) {
            if (line.find(text) != std::u16string::npos)
                return true;
        }
        return false;
    }

    CWinApp app;
    CMDIFrameWnd frame;
    std::shared_ptr<hosttest::LoaderLog> asked = std::make_shared<hosttest::LoaderLog>();
    std::vector<std::u16string> lines;
    // A deque because push_back leaves references to its elements valid; load() hands out such
    // references, and a growing vector would move the lists from under them.
    std::deque<host::ModuleLists> loaded;
};

} // namespace

TEST_F(ModuleLoaderTest, LibrariesLoadInTheTablesOrderIntoTheirLists)
{
    const host::ModuleLists& lists = load(hosttest::standardLibraries());
    const std::vector<std::u16string> order{u"Devicard", u"Cloudlet", u"Rolodeck", u"Postwise", u"Pictora",
        u"Reelhouse", u"Tunewick", u"Wareshelf", u"Dossola", u"Twinner"};
    // A name's position here is also its slot: Cloudlet is 1, Rolodeck 2, Reelhouse 5, Twinner 9.
    // Lacquer is in the map but is not asked for, since it is not one of the module libraries.
    EXPECT_EQ(asked->asked, order);
    EXPECT_FALSE(lists.cloudletMissing);
    EXPECT_EQ(funName(lists.listA[1]), u"WebSpace");
    EXPECT_EQ(funName(lists.listA[2]), u"Fake");
    EXPECT_EQ(funName(lists.listA[9]), u"Sync");
    // Cloudlet's stand-in opens first only when nothing else does.
    EXPECT_EQ(lists.firstActive, lists.listA[2]);
    // The names without a library keep their slots empty; later modules do not move up.
    for (int slot : {0, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(lists.listA[static_cast<std::size_t>(slot)], nullptr) << slot;
    for (CFunDLLInfo* info : lists.listB)
        EXPECT_EQ(info, nullptr);
    // Each descriptor opened its document: one page per module.
    EXPECT_EQ(frame.children().size(), 3u);
    EXPECT_TRUE(logged(u"load fail: Postwise"));
}

// The real video module, by its own name: both lists hold it and its page opens.
TEST_F(ModuleLoaderTest, TheVideoModuleLoadsIntoItsSlot)
{
    hosttest::NameMap names = hosttest::standardLibraries();
    // The standard map has no Reelhouse, so this adds a fourth module to the usual three, and the
    // page count below rises from 3 to 4.
    names[u"Reelhouse"] = u"Reelhouse";
    const host::ModuleLists& lists = load(names);
    EXPECT_EQ(funName(lists.listA[5]), u"VideoMgr");
    EXPECT_EQ(lists.listB[5], lists.listA[5]);
    EXPECT_FALSE(logged(u"load fail: Reelhouse"));
    // Fatal, because the next line dereferences the descriptor.
    ASSERT_NE(lists.listA[5], nullptr);
    const HWND view = static_cast<compat::DocTemplateLink*>(lists.listA[5]->m_Templates.GetHead())->FirstView();
    EXPECT_NE(view, nullptr);
    EXPECT_EQ(frame.children().size(), 4u) << "one page per module";
}

TEST_F(ModuleLoaderTest, BrokenLibrariesLeaveTheirSlotEmptyAndLoadingGoesOn)
{
    struct Case
    {
        const char* name;
        const char16_t* rolodeck;
        // Null where the case makes no claim about the log.
        const char16_t* logLine;
    };
    const Case cases[] = {
        {"missing", nullptr, u"load fail: Rolodeck"},
        {"not a library", u"KeystoneDamaged", u"load fail: Rolodeck"},
        {"no entry", u"KeystoneNoExportModule", nullptr},
        {"entry answers null", u"KeystoneNullModule", u"Rolodeck: InitFunDLLModule gave no descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the second case would find the first one's "load fail: Rolodeck" line
        // and pass on it, and the names asked for would number 20 instead of 10.
        lines.clear();
        asked->asked.clear();
        hosttest::NameMap names = hosttest::standardLibraries();
        names.erase(u"Rolodeck");
        // A null target leaves the name erased, which is the "missing" case.
        if (c.rolodeck)
            names[u"Rolodeck"] = c.rolodeck;
        const host::ModuleLists& lists = load(names);
        EXPECT_EQ(lists.listA[2], nullptr);
        EXPECT_EQ(funName(lists.listA[9]), u"Sync");
        // Ten requests and a filled slot 9 show that loading went on past the broken slot 2.
        EXPECT_EQ(asked->asked.size(), 10u);
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
    }
}

TEST_F(ModuleLoaderTest, CloudletMissingStopsLoadingRightThere)
{
    hosttest::NameMap names = hosttest::standardLibraries();
    names.erase(u"Cloudlet");
    const host::ModuleLists& lists = load(names);
    EXPECT_TRUE(lists.cloudletMissing);
    // Cloudlet is second in the table, so the list ends after two names. Devicard fails before it
    // without stopping anything: only Cloudlet is required.
    EXPECT_EQ(asked->asked, (std::vector<std::u16string>{u"Devicard", u"Cloudlet"}));
    EXPECT_EQ(lists.firstActive, nullptr);
}

TEST_F(ModuleLoaderTest, CloudletWithoutItsEntryHandsTheFirstPlaceToTheNextModule)
{
    hosttest::NameMap names = hosttest::standardLibraries();
    names[u"Cloudlet"] = u"KeystoneNoExportModule";
    const host::ModuleLists& lists = load(names);
    // The flag tells whether the library loaded, not whether it gave a module. Here the library
    // loads but has no entry, so slot 1 stays empty, loading continues and slot 2 becomes the
    // first active one.
    EXPECT_FALSE(lists.cloudletMissing);
    EXPECT_EQ(lists.listA[1], nullptr);
    EXPECT_EQ(funName(lists.firstActive), u"Fake");
}

// The host opens the first active module's page at once and the others
// after its first frame: one page per module, also when one was shown on
// demand before.
TEST_F(ModuleLoaderTest, OnlyTheFirstActiveModulesDocumentOpensUntilTheOthersAreAskedFor)
{
    hosttest::NameMap names = hosttest::standardLibraries();
    names[u"Reelhouse"] = u"Reelhouse";
    const auto firstView = [](CFunDLLInfo* info) {
        return static_cast<compat::DocTemplateLink*>(info->m_Templates.GetHead())->FirstView();
    };
    // Both rounds share one frame, and the first round's pages stay until the fixture ends. Counts
    // are therefore relative: the first round goes from 0 to 4 pages, the second from 4 to 8.
    for (const bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore ? "a page shown before" : "none shown before");
        const auto before = static_cast<std::size_t>(frame.children().size());
        host::ModuleLists& lists = load(names, host::OpenDocuments::FirstActiveOnly);
        EXPECT_EQ(funName(lists.firstActive), u"Fake");
        EXPECT_EQ(static_cast<std::size_t>(frame.children().size()), before + 1);
        EXPECT_NE(firstView(lists.firstActive), nullptr);
        // Slot 2 is the first active module and already has its page, so it is not on the waiting
        // list; slots 1, 5 and 9 are.
        EXPECT_EQ(lists.unopened[2], nullptr);
        for (const std::size_t slot : {1u, 5u, 9u}) {
            EXPECT_EQ(lists.unopened[slot], lists.listA[slot]) << slot;
            EXPECT_EQ(firstView(lists.listA[slot]), nullptr) << slot;
        }
        if (shownBefore) {
            // Asking for the view opens the page of slot 5 ahead of its turn. The call below must
            // then add only two pages, for slots 1 and 9, and not a second one for slot 5.
            EXPECT_EQ(lists.listA[5]->ActiveDocumentView(nullptr, PLATFORM_OP_ACTIVE), 1);
            EXPECT_EQ(static_cast<std::size_t>(frame.children().size()), before + 2);
        }
        EXPECT_TRUE(host::openRemainingDocuments(lists));
        EXPECT_EQ(static_cast<std::size_t>(frame.children().size()), before + 4) << "one page per module";
        for (CFunDLLInfo* info : lists.unopened)
            EXPECT_EQ(info, nullptr);
        for (const std::size_t slot : {1u, 5u, 9u})
            EXPECT_NE(firstView(lists.listA[slot]), nullptr) << slot;
        // With nothing left to open the call answers false and adds no page, so repeating it does
        // no harm.
        EXPECT_FALSE(host::openRemainingDocuments(lists));
        EXPECT_EQ(static_cast<std::size_t>(frame.children().size()), before + 4);
    }
}

// Whoever can replace a module library runs code as the user the next time
// the host starts: such a file or folder is not loaded.
TEST(ModuleFiles, FilesOthersCouldReplaceAreNotLoaded)
{
    constexpr unsigned me = 1000;
    // Only mode and owner are filled in, the other fields stay zero. Made-up records let the test
    // cover root's and other users' files without needing the rights to create them.
    auto status = [](mode_t mode, uid_t owner) {
        struct stat st
        { };
        st.st_mode = mode;
        st.st_uid = owner;
        return st;
    };
    const struct
    {
        const char* name;
        struct stat file;
        struct stat folder;
        const char* said; // empty: loaded
    } cases[] = {
        {"mine", status(S_IFREG | 0755, me), status(S_IFDIR | 0755, me), ""},
        {"root's, as installed", status(S_IFREG | 0644, 0), status(S_IFDIR | 0755, 0), ""},
        {"group may write the file", status(S_IFREG | 0775, me), status(S_IFDIR | 0755, me), "may write"},
        {"others may write the file", status(S_IFREG | 0757, me), status(S_IFDIR | 0755, me), "may write"},
        {"the file another user's", status(S_IFREG | 0755, 1001), status(S_IFDIR | 0755, me), "another user"},
        {"a link", status(S_IFLNK | 0777, me), status(S_IFDIR | 0755, me), "not a regular file"},
        {"others may write the folder", status(S_IFREG | 0755, me), status(S_IFDIR | 0777, me), "may write"},
        {"sticky shared folder", status(S_IFREG | 0755, me), status(S_IFDIR | 01777, 0), "may write"},
        {"the folder another user's", status(S_IFREG | 0755, me), status(S_IFDIR | 0755, 1001), "another user"},
    };
    // In the sticky case the folder belongs to root, an owner accepted in the second case, so the
    // refusal comes from the write bits alone: the sticky bit does not make up for them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = ::moduleFileProblem("/opt/v/libX.so", c.file, c.folder, me);
        if (!*c.said)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    }
}

// The programs and libraries of the build look for libraries only beside
// themselves: no build folder is named in their run path.
TEST(ModuleFiles, SuiteObjectsCarryOnlyTheirOwnFolderAsRunPath)
{
    const std::string folder = compat::programFolder().string() + "/";
    int checked = 0;
    for (const link_map* map = _r_debug.r_map; map; map = map->l_next) {
        // The dynamic linker lists the main program with an empty name; it gets a name of its own
        // here so that the folder filter below keeps it.
        const std::string name = map->l_name && *map->l_name ? map->l_name : "/proc/self/exe";
        if (!name.starts_with(folder) && name != "/proc/self/exe")
            continue;
        // A run path entry holds only an offset into the string table, and the table's own entry
        // may come later in the section. The offsets are collected first and resolved after the
        // loop.
        const char* strings = nullptr;
        std::vector<std::uint64_t> paths;
        for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_STRTAB)
                strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
            else if (d->d_tag == DT_RUNPATH || d->d_tag == DT_RPATH)
                paths.push_back(d->d_un.d_val);
        }
        ASSERT_NE(strings, nullptr) << name;
        for (const std::uint64_t offset : paths) {
            SCOPED_TRACE(name);
            EXPECT_STREQ(strings + offset, "$ORIGIN");
        }
        ++checked;
    }
    // Guards against a filter that matches nothing, which would let the test pass without having
    // looked at a library.
    EXPECT_GT(checked, 3);
}
