// The album's menus as the host shows them: each menu id the descriptor
// answers names a menu of the module with its items, the items are enabled
// by the view through the host's frame, and each command does what it says:
// the import wizard reached from the File menu and the sidebar menu, nodes
// added, renamed and deleted through the host, files and nodes dropped on
// the sidebar's album nodes, and the function buttons by the phone's kinds.
#include "compat/commonry/AppDB.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Messages.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/import/ImportWizard.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/AlbumGlobals.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumViewFixture.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "pictora_ids.h"
#include "sdk/CxStringList.h"
#include "sdk/ModuleMessages.h"
#include "sdk/ProfileFile.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::ChildNodes;
using verdigo::test::FakeMessageBox;

namespace {

std::u16string nameOf(const CFunItemInfo* node)
{
    return static_cast<const char16_t*>(node->m_strName);
}

std::u16string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return FromPath(text);
}

// The host's main window as far as the album's menus and sidebar need it:
// update-UI of a menu's items asked of the active view, the chosen command
// sent on to it, and the sidebar requests answered as the host's sidebar
// answers them (through the view's node operations).
class SidebarHostFrame : public CFrameWnd
{
public:
    struct Asked
    {
        UINT message;
        WPARAM wParam;
        CFunItemInfo* node;
        CFunItemInfo* current; // the descriptor's current node meanwhile
    };

    BOOL OnCmdMsg(UINT id, int code, void* extra) override
    {
        if (code == CN_UPDATE_COMMAND_UI && view && id >= 33000 && id < 34000) {
            view->SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(extra));
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(id, code, extra);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto* node = reinterpret_cast<CFunItemInfo*>(lParam);
        switch (message) {
        case WM_COMMAND:
            return view ? view->SendMessage(message, wParam, lParam) : 0;
        case modmsg::WM_ADD_TREE_ITEM:
            asked.push_back({message, wParam, node, descriptor->GetCurItemInfo()});
            add(wParam, node);
            return 0;
        case modmsg::WM_DELETE_TREE_ITEM:
            asked.push_back({message, wParam, node, descriptor->GetCurItemInfo()});
            remove(node ? node : descriptor->GetCurItemInfo());
            return 0;
        case modmsg::WM_SELECT_TREE_ITEM:
            asked.push_back({message, wParam, node, descriptor->GetCurItemInfo()});
            descriptor->SetCurItemInfo(node);
            view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, lParam);
            return 0;
        case modmsg::WM_MOVE_TREE_ITEM:
        case modmsg::WM_RENAME_TREE_ITEM:
            asked.push_back({message, wParam, node, descriptor->GetCurItemInfo()});
            return 0;
        default:
            return CFrameWnd::WindowProc(message, wParam, lParam);
        }
    }

    // What the host does for menu id: loads it, lets the view enable its
    // items and tracks it; the items as shown, with their enabled state.
    std::vector<std::pair<UINT, bool>> open(UINT menuId, CMenu& menu)
    {
        std::vector<std::pair<UINT, bool>> items;
        if (!menu.LoadMenu(menuId) || !menu.GetSubMenu(0))
            return items;
        CMenu::setPopupCapture([&](CMenu& shown, CWnd*) {
            for (QAction* action : shown.menu()->actions())
                if (const UINT id = CMenu::commandOf(action))
                    items.emplace_back(id, action->isEnabled());
        });
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, this);
        CMenu::setPopupCapture({});
        return items;
    }

    // Opens the menu and chooses the item, as a click on it does; false
    // when the item is not there or not enabled.
    bool choose(UINT menuId, UINT id)
    {
        CMenu menu;
        for (const auto& [item, enabled] : open(menuId, menu)) {
            if (item == id && enabled) {
                SendMessage(WM_COMMAND, id, 0);
                return true;
            }
        }
        return false;
    }

    CAlbumViewAlbum* view = nullptr;
    CAlbumFunDLLInfo* descriptor = nullptr;
    std::vector<Asked> asked;

private:
    void add(WPARAM kind, CFunItemInfo* node)
    {
        if (!node) {
            node = descriptor->NewFunItemInfo(
                descriptor->GetCurItemInfo(), static_cast<int>(kind), nullptr, nullptr, nullptr, false);
            if (!node)
                return;
        }
        node->m_pParent->m_Children.AddTail(node);
        if (view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpAdd, reinterpret_cast<LPARAM>(node)) == 0) {
            auto siblings = ChildNodes(*node->m_pParent);
            std::erase(siblings, node);
            mediashelf::SetChildNodes(*node->m_pParent, siblings);
            delete node; // what the host refused is its own
        }
    }

    void remove(CFunItemInfo* node)
    {
        if (node
            && view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpDelete, reinterpret_cast<LPARAM>(node))
                != 0) {
            if (descriptor->GetCurItemInfo() == node)
                descriptor->SetCurItemInfo(nullptr);
            delete node;
        }
    }
};

class AlbumMenusTest : public test::AlbumViewFixture
{
protected:
    void SetUp() override
    {
        AlbumViewFixture::SetUp();
        beach = addNode(root, mediashelf::kNodeAlbum, u"Beach");
        trips = addNode(root, mediashelf::kNodeFolder, u"Trips");
        test::PaintPicture(dataOf(beach) / "a.jpg", Qt::red);
        source = fs::path(std::getenv("VERDIGO_ROOT")) / "camera";
        fs::create_directories(source);
        view = test::ShowTestView();
        host.SendCreate();
        host.view = view.get();
        host.descriptor = descriptor.get();
        app.m_pMainWnd = &host;
    }

    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        host.view = nullptr;
        AlbumViewFixture::TearDown();
    }

    void select(CFunItemInfo* node)
    {
        descriptor->SetCurItemInfo(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(node));
        verdigo::test::pumpUntilIdle();
    }

    // The sidebar's context menu of node, as the host opens it: the node is
    // the popup node only while the menu shows; the command comes after.
    bool chooseOnNode(CFunItemInfo* node, UINT id)
    {
        CMenu menu;
        descriptor->SetPopupItemInfo(node);
        const UINT menuId = descriptor->GetSideBarMenuID();
        std::optional<bool> enabled;
        for (const auto& [item, on] : host.open(menuId, menu))
            if (item == id)
                enabled = on;
        descriptor->SetPopupItemInfo(nullptr);
        if (!enabled.value_or(false))
            return false;
        host.SendMessage(WM_COMMAND, id, 0);
        return true;
    }

    // Answers the name dialog with name.
    static std::unique_ptr<verdigo::test::ModalWatch> nameWith(const QString& name)
    {
        return verdigo::test::whenModalShows([name](QWidget* dialog) {
            if (auto* edit = verdigo::test::control<QLineEdit>(dialog, 1269)) {
                verdigo::test::typeText(edit, name);
                verdigo::test::click(verdigo::test::control(dialog, IDOK));
            }
        });
    }

    CFunItemInfo* beach = nullptr;
    CFunItemInfo* trips = nullptr;
    fs::path source;
    SidebarHostFrame host;
    CWinApp app;
};

} // namespace

TEST(AlbumMenus, EachMenuTheDescriptorNamesHoldsItsCommandsInOrder)
{
    auto descriptor = test::OpenTestAlbum();
    ASSERT_NE(descriptor, nullptr);
    // The sidebar's menu is the one of the side the current node is on.
    descriptor->SetCurItemInfo(descriptor->GetPCItemInfo());
    const UINT pcSide = descriptor->GetSideBarMenuID();
    descriptor->SetCurItemInfo(descriptor->GetHSItemInfo());
    const UINT handsetSide = descriptor->GetSideBarMenuID();
    descriptor->SetCurItemInfo(nullptr);
    EXPECT_EQ(descriptor->GetSideBarMenuID(), 0u);
    const struct
    {
        UINT id;
        const char* title;
        std::vector<std::pair<UINT, QString>> items;
    } menus[] = {
        {descriptor->GetFileMenuID(), "&File",
            {{33034, QStringLiteral("Import...")}, {33032, QStringLiteral("Add New Album")},
                {33033, QStringLiteral("Add New Folder")}, {33043, QStringLiteral("Delete Folder/Album")},
                {57665, QStringLiteral("Close")}}},
        {descriptor->GetEditMenuID(), "&Edit",
            {{33061, QStringLiteral("Rotate Left")}, {33062, QStringLiteral("Rotate Right")},
                {33036, QStringLiteral("Edit Photo")}, {33037, QStringLiteral("Set as Cover")},
                {33065, QStringLiteral("Set as Thumbnail")}, {33038, QStringLiteral("Copy to My Favorite")},
                {33040, QStringLiteral("Delete Photo")}}},
        {descriptor->GetOptionMenuID(), "&Control",
            {{33041, QStringLiteral("Upload to Handset")}, {33042, QStringLiteral("Download to PC")}}},
        {pcSide, "Sidebar(PC)",
            {{33054, QStringLiteral("Add New Album")}, {33055, QStringLiteral("Add New Folder")},
                {33056, QStringLiteral("Import...")}, {33058, QStringLiteral("Rename")},
                {33057, QStringLiteral("Delete Folder/Album")}}},
        {handsetSide, "Sidebar(HS)", {{33059, QStringLiteral("Refresh List")}}},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.title);
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(m.id)) << m.id;
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->menu()->title(), QString::fromLatin1(m.title));
        std::vector<std::pair<UINT, QString>> items;
        for (QAction* action : popup->menu()->actions())
            items.emplace_back(CMenu::commandOf(action), action->text());
        EXPECT_EQ(items, m.items);
    }
    GetAppDB()->Cleanup();
}

TEST(AlbumMenus, TheFunctionButtonsFollowThePhonesPictureKinds)
{
    auto descriptor = test::OpenTestAlbum();
    ASSERT_NE(descriptor, nullptr);
    const struct
    {
        const char* name;
        std::vector<test::KindEntry> kinds;
        UINT buttons;
    } cases[] = {
        {"no phone", {}, 0x120401B6},
        {"a plain kind", {{1, 0x8}}, 0x120401B6},
        {"a kind with the option bit", {{1, 0x8, 320, 480, 7, 0, 0, 0x4000000}}, 0x120401B6 + 0x1000},
        {"a kind with the format bit", {{1, 0x8, 320, 480, 7, 0x10000000}}, 0x120401B6 + 0x800000},
        // Each kind adds its share: two kinds with both bits count twice.
        {"two kinds with both",
            {{1, 0x8, 320, 480, 7, 0x10000000, 0, 0x4000000}, {2, 0x8, 320, 480, 7, 0x10000000, 0, 0x4000000}},
            0x120401B6 + 2 * (0x1000 + 0x800000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishKinds(c.kinds);
        EXPECT_EQ(descriptor->GetFuncBtns(), c.buttons);
    }
    test::PublishKinds({});
    GetAppDB()->Cleanup();
}

// The complaint was that File on the photo page opened nothing: it opens,
// Import is there and enabled for an album that takes pictures, and it
// leads to the wizard's selection page.
TEST_F(AlbumMenusTest, TheFileMenusImportOnThePhotoPageOpensTheWizardsSelectionPage)
{
    select(beach);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
    CMenu file;
    const auto items = host.open(descriptor->GetFileMenuID(), file);
    const std::vector<std::pair<UINT, bool>> expected
        = {{33034, true}, {33032, false}, {33033, false}, {33043, true}, {57665, false}};
    EXPECT_EQ(items, expected);
    // A look at the menu as it shows.
    QMenu* shown = file.GetSubMenu(0)->menu();
    shown->popup(view->widget()->mapToGlobal(QPoint(20, 20)));
    verdigo::test::pumpUntilIdle();
    verdigo::test::grab(shown, "file-menu");
    shown->hide();

    test::PaintPicture(source / "new.jpg", Qt::blue);
    bool reached = false;
    auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
        auto* wizard = dynamic_cast<mediashelf::ImportWizard*>(widget);
        if (!wizard)
            return;
        reached = true;
        EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled()) << "the selection page, nothing chosen";
        wizard->setChoosers({{}, [&](const std::u16string&) { return FromPath(source); }, {}});
        wizard->AddFolder();
        EXPECT_EQ(wizard->fileList()->count(), 1);
        verdigo::test::pumpUntil([&] { return !wizard->PreviewsPending(); }, std::chrono::seconds(30));
        verdigo::test::grab(wizard, "selection-from-menu");
        wizard->next();
    });
    ASSERT_TRUE(host.choose(descriptor->GetFileMenuID(), 33034));
    ASSERT_TRUE(reached);
    std::vector<std::u16string> names;
    mediashelf::ListFolderFiles(FromPath(dataOf(beach)), album().imageFilter, names, false);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.jpg", u"new.jpg"}));
    // The sidebar selected the album it went into.
    ASSERT_FALSE(host.asked.empty());
    EXPECT_EQ(host.asked.back().message, modmsg::WM_SELECT_TREE_ITEM);
    EXPECT_EQ(host.asked.back().node, beach);
}

// The sidebar menu's Import goes into the node whose menu was opened, and
// that node stays current; a cancelled import gives the current node back.
TEST_F(AlbumMenusTest, TheSidebarMenusImportGoesIntoItsNode)
{
    CFunItemInfo* hills = addNode(root, mediashelf::kNodeAlbum, u"Hills");
    select(beach);
    test::PaintPicture(source / "far.jpg", Qt::green);
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish);
        bool reached = false;
        auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
            auto* wizard = dynamic_cast<mediashelf::ImportWizard*>(widget);
            if (!wizard)
                return;
            reached = true;
            if (!finish) {
                wizard->button(QWizard::CancelButton)->click();
                return;
            }
            wizard->setChoosers({{}, [&](const std::u16string&) { return FromPath(source); }, {}});
            wizard->AddFolder();
            wizard->next();
        });
        ASSERT_TRUE(chooseOnNode(hills, pictora::ids::kCmdImportToNode));
        ASSERT_TRUE(reached);
        EXPECT_EQ(descriptor->GetCurItemInfo(), finish ? hills : beach);
        EXPECT_EQ(fs::exists(dataOf(hills) / "far.jpg"), finish);
    }
    // Not on a folder, nor on the albums that keep the phone's pictures.
    EXPECT_FALSE(chooseOnNode(trips, pictora::ids::kCmdImportToNode));
    EXPECT_FALSE(chooseOnNode(album().downloadsNode, pictora::ids::kCmdImportToNode));
}

// The File menu adds under the current node and deletes it; the sidebar
// menu adds under, renames and deletes the node whose menu was opened, in
// the library and on the photo page alike.
TEST_F(AlbumMenusTest, TheSidebarCommandsAddRenameAndDeleteThroughTheHost)
{
    for (CFunItemInfo* page : {root, beach}) {
        SCOPED_TRACE(QString::fromStdU16String(nameOf(page)).toStdString());
        select(page);
        const std::size_t before = ChildNodes(*trips).size();
        {
            auto name = nameWith(QStringLiteral("Summer"));
            ASSERT_TRUE(chooseOnNode(trips, pictora::ids::kCmdSideNewAlbum));
        }
        ASSERT_EQ(ChildNodes(*trips).size(), before + 1);
        CFunItemInfo* summer = ChildNodes(*trips).back();
        EXPECT_EQ(summer->m_nKind, mediashelf::kNodeAlbum);
        EXPECT_TRUE(fs::is_directory(dataOf(summer)));
        // Albums hold no nodes; only the root takes folders.
        EXPECT_FALSE(chooseOnNode(summer, pictora::ids::kCmdSideNewAlbum));
        EXPECT_FALSE(chooseOnNode(trips, pictora::ids::kCmdSideNewFolder));

        host.asked.clear();
        ASSERT_TRUE(chooseOnNode(summer, pictora::ids::kCmdSideRename));
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_EQ(host.asked[0].message, modmsg::WM_RENAME_TREE_ITEM);
        EXPECT_EQ(host.asked[0].node, summer);
        EXPECT_EQ(host.asked[0].current, summer) << "the sidebar edits the current node";
        EXPECT_EQ(descriptor->GetCurItemInfo(), page);
        EXPECT_FALSE(chooseOnNode(album().downloadsNode, pictora::ids::kCmdSideRename));

        const fs::path data = dataOf(summer);
        {
            FakeMessageBox boxes({IDOK});
            ASSERT_TRUE(chooseOnNode(summer, pictora::ids::kCmdSideDeleteNode));
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, u"Do you want to delete \"Summer\" now?");
        }
        EXPECT_EQ(ChildNodes(*trips).size(), before);
        EXPECT_FALSE(fs::exists(data));
    }

    // The root's menu makes a folder there.
    select(root);
    {
        auto name = nameWith(QStringLiteral("Winter"));
        ASSERT_TRUE(chooseOnNode(root, pictora::ids::kCmdSideNewFolder));
    }
    CFunItemInfo* winter = root->FindItemByName(u"Winter", 1);
    ASSERT_NE(winter, nullptr);
    EXPECT_EQ(winter->m_nKind, mediashelf::kNodeFolder);

    // File: Add New Album under the current folder, then Delete Folder/Album
    // of the current node.
    descriptor->SetCurItemInfo(winter);
    {
        auto name = nameWith(QStringLiteral("Snow"));
        ASSERT_TRUE(host.choose(descriptor->GetFileMenuID(), pictora::ids::kCmdAddAlbum));
    }
    CFunItemInfo* snow = winter->FindItemByName(u"Snow", 1);
    ASSERT_NE(snow, nullptr);
    EXPECT_FALSE(host.choose(descriptor->GetFileMenuID(), pictora::ids::kCmdDeleteNode)) << "it holds an album";
    descriptor->SetCurItemInfo(snow);
    {
        FakeMessageBox boxes({IDOK});
        ASSERT_TRUE(host.choose(descriptor->GetFileMenuID(), pictora::ids::kCmdDeleteNode));
    }
    EXPECT_EQ(winter->FindItemByName(u"Snow", 1), nullptr);
}

// Files dropped on an album go into it; dropped on the root, into today's
// album, made by the first drop of the day and reused by the next.
TEST_F(AlbumMenusTest, FilesDroppedOnTheSidebarGoIntoTheAlbumOrTodaysAlbum)
{
    test::PaintPicture(source / "one.jpg", Qt::red);
    test::PaintPicture(source / "two.png", Qt::blue);
    std::ofstream(source / "notes.txt") << "not a picture";
    const auto drop = [&](CFunItemInfo* target, std::vector<fs::path> files) {
        CxStringList list;
        for (const auto& file : files)
            list.AddTail(FromPath(file).c_str());
        descriptor->DropFiles(target, list);
    };
    select(beach);
    // The album shown already has an a.jpg, a link to a picture elsewhere:
    // a dropped a.jpg takes its place.
    const fs::path elsewhere = source / "old";
    fs::create_directories(elsewhere);
    test::PaintPicture(elsewhere / "a.jpg", Qt::red);
    fs::remove(dataOf(beach) / "a.jpg");
    mediashelf::SetTargetFileInfo(FromPath(dataOf(beach) / "a.jpg"), FromPath(elsewhere / "a.jpg"));
    select(beach);
    test::PaintPicture(source / "a.jpg", Qt::green);
    drop(beach, {source / "one.jpg", source / "notes.txt", source / "a.jpg"});
    EXPECT_TRUE(fs::exists(dataOf(beach) / "one.jpg"));
    EXPECT_FALSE(fs::exists(dataOf(beach) / "notes.txt"));
    std::u16string folder = FromPath(dataOf(beach));
    std::u16string name = u"a.jpg";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), source) << "the album's a.jpg is now the dropped one";
    EXPECT_EQ(descriptor->GetCurItemInfo(), beach);
    // Its row shows the new picture.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }, std::chrono::seconds(30)));
    verdigo::test::pumpUntilIdle();
    EXPECT_EQ(view->photoList().GetItemCount(), 2);
    verdigo::test::grab(view->widget(), "dropped-on-album");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        drop(root, {source / (round ? "two.png" : "one.jpg")});
        std::vector<CFunItemInfo*> dated;
        for (CFunItemInfo* child : ChildNodes(*root))
            if (nameOf(child) == today())
                dated.push_back(child);
        ASSERT_EQ(dated.size(), 1u);
        EXPECT_TRUE(fs::exists(dataOf(dated[0]) / (round ? "two.png" : "one.jpg")));
        EXPECT_EQ(descriptor->GetCurItemInfo(), dated[0]) << "the sidebar shows what came in";
    }
}

// A node dropped on another moves under it, unless a child there has its
// name (a notice, nothing moves) or the drop would lose it.
TEST_F(AlbumMenusTest, ANodeDroppedOnAnotherMovesUnderItUnlessItsNameIsTaken)
{
    CFunItemInfo* inner = addNode(trips, mediashelf::kNodeFolder, u"Inner");
    CFunItemInfo* other = addNode(root, mediashelf::kNodeAlbum, u"Other");
    CFunItemInfo* twin = addNode(trips, mediashelf::kNodeAlbum, u"Other");
    (void)twin;
    const struct
    {
        const char* name;
        CFunItemInfo* target;
        CFunItemInfo* node;
        CFunItemInfo* parentAfter;
        bool told;
    } cases[] = {
        {"on its own parent", root, beach, root, false},
        {"on itself", beach, beach, root, false},
        {"into its own subtree", inner, trips, root, false},
        {"name taken there", trips, other, root, true},
        {"moved", trips, beach, trips, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.asked.clear();
        FakeMessageBox boxes(c.told ? std::deque<int>{IDOK} : std::deque<int>{});
        descriptor->DropNode(c.target, c.node);
        EXPECT_EQ(c.node->m_pParent, c.parentAfter);
        const auto siblings = ChildNodes(*c.parentAfter);
        EXPECT_EQ(std::count(siblings.begin(), siblings.end(), c.node), 1);
        ASSERT_EQ(boxes.shown.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(boxes.shown[0].text, u"Please rename before adding it, for 'Other' is already taken.");
        }
        const bool moved = c.parentAfter != root;
        ASSERT_EQ(host.asked.size(), moved ? 1u : 0u);
        if (moved) {
            EXPECT_EQ(host.asked[0].message, modmsg::WM_MOVE_TREE_ITEM);
            EXPECT_EQ(host.asked[0].node, c.node);
        }
    }
    const auto rootChildren = ChildNodes(*root);
    EXPECT_EQ(std::count(rootChildren.begin(), rootChildren.end(), beach), 0);
}

// The Edit menu on the photo page follows the chosen photo; its Edit Photo
// opens the editor, where the reset button shows while cutting and puts
// the cut back where it started.
TEST_F(AlbumMenusTest, TheEditMenuEditsThePhotoAndResetPutsTheCutBack)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 240, 320}});
    test::PaintPicture(dataOf(beach) / "b.png", Qt::blue);
    select(beach);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }));
    auto& list = view->photoList();
    const auto choose = [&](const std::u16string& name) {
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, list.GetItemFileName(row) == name ? LVIS_SELECTED : 0, LVIS_SELECTED);
        QApplication::processEvents();
    };
    const struct
    {
        const char16_t* chosen;
        std::vector<std::pair<UINT, bool>> items;
    } cases[] = {
        // Rotating takes a JPEG; the rest any one photo.
        {u"a.jpg",
            {{33061, true}, {33062, true}, {33036, true}, {33037, true}, {33065, true}, {33038, true}, {33040, true}}},
        {u"b.png",
            {{33061, false}, {33062, false}, {33036, true}, {33037, true}, {33065, true}, {33038, true},
                {33040, true}}},
        {u"",
            {{33061, false}, {33062, false}, {33036, false}, {33037, false}, {33065, false}, {33038, false},
                {33040, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.chosen).toStdString());
        choose(c.chosen);
        CMenu edit;
        EXPECT_EQ(host.open(descriptor->GetEditMenuID(), edit), c.items);
    }

    choose(u"a.jpg");
    ASSERT_TRUE(host.choose(descriptor->GetEditMenuID(), pictora::ids::kCmdEditMenu));
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    verdigo::test::pumpUntilIdle();
    QWidget* reset = verdigo::test::control(view->widget(), CAlbumViewEdit::kCmdReset);
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isVisible()) << "nothing to reset before cutting";
    EXPECT_FALSE(enabled(CAlbumViewEdit::kCmdReset));
    view->ToggleCrop();
    view->sizeSelector()->setCurrentIndex(1);
    ASSERT_TRUE(view->cropView()->cropMode());
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(reset->isVisible());
    EXPECT_TRUE(enabled(CAlbumViewEdit::kCmdReset));
    const mediashelf::CropRect first = view->cropView()->cropRect();
    view->cropView()->moveCrop(-10000, 0);
    ASSERT_NE(view->cropView()->cropRect().left, first.left);
    verdigo::test::grab(view.get(), "cutting");
    verdigo::test::click(reset);
    EXPECT_EQ(view->cropView()->cropRect().left, first.left);
    EXPECT_EQ(view->cropView()->cropRect().width(), first.width());
    // It stays clear of the upload button.
    QWidget* upload = verdigo::test::control(view->widget(), pictora::ids::kUploadButton);
    ASSERT_NE(upload, nullptr);
    EXPECT_FALSE(reset->geometry().intersects(upload->geometry()));
    test::PublishKinds({});
}

// Rotate Right from the Edit menu turns the photo, and the geotag tool sees
// the old file and the turned one beside it before the turned one takes
// the old one's place.
TEST_F(AlbumMenusTest, RotatingHandsTheOldAndTheTurnedFileToTheGeotagTool)
{
    const fs::path seen = fs::path(std::getenv("VERDIGO_ROOT")) / "geotag-seen";
    fs::remove_all(seen);
    fs::create_directories(seen);
    const fs::path tool = fs::path(std::getenv("VERDIGO_ROOT")) / "Geomend";
    std::ofstream(tool) << "#!/bin/sh\ncp \"$2\" '" << (seen / "handover.ini").string() << "'\nls -1A '"
                        << dataOf(beach).string() << "' > '" << (seen / "listing").string() << "'\n";
    fs::permissions(tool, fs::perms::owner_all);
    album().geotag.program = tool;
    album().geotag.handOverFolder = seen / "handover";
    fs::create_directories(album().geotag.handOverFolder);

    select(beach);
    auto& list = view->photoList();
    for (int row = 0; row < list.GetItemCount(); ++row)
        list.SetItemState(row, list.GetItemFileName(row) == u"a.jpg" ? LVIS_SELECTED : 0, LVIS_SELECTED);
    QApplication::processEvents();
    ASSERT_TRUE(host.choose(descriptor->GetEditMenuID(), pictora::ids::kCmdRotateRight));

    const QString picture = QString::fromStdString((dataOf(beach) / "a.jpg").string());
    EXPECT_EQ(QImage(picture).size(), QSize(120, 200)) << "turned a quarter to the right";
    const std::u16string handOver = FromPath(seen / "handover.ini");
    const DWORD file = RD_BEGIN(handOver.c_str(), true);
    ASSERT_NE(file, 0u) << "the tool ran";
    const fs::path oldFile = ToPath(std::u16string(RD_STRING(u"File.0", u"Old File", u"", file, false)));
    const fs::path newFile = ToPath(std::u16string(RD_STRING(u"File.0", u"New File", u"", file, false)));
    EXPECT_EQ(oldFile, dataOf(beach) / "a.jpg");
    EXPECT_EQ(newFile.parent_path(), dataOf(beach)) << "written beside the old one";
    std::ifstream listing(seen / "listing");
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);)
        names.push_back(line);
    EXPECT_NE(std::find(names.begin(), names.end(), "a.jpg"), names.end()) << "the old file is still there";
    EXPECT_NE(std::find(names.begin(), names.end(), newFile.filename().string()), names.end());
    EXPECT_FALSE(fs::exists(newFile)) << "the turned file took the old one's place";
    EXPECT_TRUE(fs::is_empty(album().geotag.handOverFolder));
}
