// "Sync Settings" against the fake relay: the phone's folders read as they
// are opened (unreadable ones left out), the direction shown for each mode,
// OK only with both folders chosen, a stored pair opened on its folders,
// and OK without a change ending as Cancel; grabs of the dialog.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/trellis/SkinScrollBar.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "dossola_ids.h"
#include "modules/Dossola/pc/CDossolaView.h"
#include "modules/Dossola/sync/CFMSyncSettingDlg.h"
#include "modules/Dossola/sync/FolderSyncRequest.h"
#include "modules/Dossola/sync/SyncPlan.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// Runs step every few milliseconds until it says done. A step never waits:
// the dialog reads phone folders in nested modal loops, and a driver that
// pumped inside one of them would hold it open.
void pollUntilDone(QObject* owner, std::function<bool()> step)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// One step of choosing the PC folder name below the tree's root; true once chosen.
bool choosePcFolder(dossola::CBusyBarTreeCtrl& tree, const QString& name)
{
    QTreeWidget* pc = tree.control();
    if (tree.IsLoading() || pc->topLevelItemCount() != 1)
        return false;
    QTreeWidgetItem* top = pc->topLevelItem(0);
    if (!top->isExpanded()) {
        top->setExpanded(true);
        return false;
    }
    for (int i = 0; i < top->childCount(); ++i)
        if (top->child(i)->text(0) == name) {
            if (pc->currentItem() != top->child(i))
                pc->setCurrentItem(top->child(i));
            return true;
        }
    return false;
}

class SyncSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ME_CAPABILITY cap{};
        commonry::publishCapability(cap, {});
        StorageNode& phone = storage.root.addFolder(u"Phone");
        phone.addFolder(u"Music").addFile(u"a.mp3", "x");
        phone.addFolder(u"Locked", 0x1E);
        storage.root.addFolder(u"Card");
        root = ScratchFolder("settings-pc");
        fs::create_directories(root / "Docs");
        fs::create_directories(root / "Music");
    }

    QTreeWidgetItem* handsetItem(CFMSyncSettingDlg& dialog, const QString& text)
    {
        const auto found = dialog.m_wndHandsetTree.control()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    // Picks a PC folder under the tree's root and a phone folder by path.
    void pick(CFMSyncSettingDlg& dialog, const QString& pcName, const QStringList& phonePath)
    {
        QTreeWidget* pcTree = dialog.m_wndPcTree.control();
        ASSERT_TRUE(pumpUntil([&] { return !dialog.m_wndPcTree.IsLoading() && pcTree->topLevelItemCount() == 1; }));
        QTreeWidgetItem* top = pcTree->topLevelItem(0);
        top->setExpanded(true);
        ASSERT_TRUE(pumpUntil([&] { return !dialog.m_wndPcTree.IsLoading() && top->childCount() > 0; }));
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == pcName)
                pcTree->setCurrentItem(top->child(i));
        for (const QString& name : phonePath) {
            ASSERT_TRUE(pumpUntil([&] { return handsetItem(dialog, name) != nullptr; })) << name.toStdString();
            dialog.m_wndHandsetTree.control()->setCurrentItem(handsetItem(dialog, name));
        }
    }

    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    fs::path root;
};

TEST_F(SyncSettingsTest, PickingBothFoldersGivesTheTaskAndAnUnchangedOkIsCancel)
{
    // The skin holds the handset tree's folder pictures and both trees'
    // scroll-bar pieces.
    HINSTANCE skin = LoadLibraryW(u"Lacquer");
    ASSERT_NE(skin, nullptr);
    g_hSkinInstance = skin;
    struct SkinReset
    {
        ~SkinReset() { g_hSkinInstance = nullptr; }
    } skinReset;
    CFMSyncSettingDlg dialog;
    dialog.m_strTreeRoot = root.u16string();
    dialog.m_nSyncMode = 3;
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        auto* both = verdigo::test::control<QWidget>(dialog.widget(), dossola::ids::kBoth);
        EXPECT_FALSE(both->isVisible());
        EXPECT_EQ(dialog.m_radioPcToHandset.GetCheck(), 1);
        EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
        pick(dialog, QStringLiteral("Music"), {QStringLiteral("Phone"), QStringLiteral("Music")});
        // The phone folder without the read bit is not offered.
        EXPECT_EQ(handsetItem(dialog, QStringLiteral("Locked")), nullptr);
        EXPECT_NE(handsetItem(dialog, QStringLiteral("Card")), nullptr);
        EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
        // The phone's folders show their pictures, as in the handset pane.
        int image = -1, selected = -1;
        CHandSetTreeCtrl& tree = dialog.m_wndHandsetTree;
        EXPECT_TRUE(tree.GetItemImage(reinterpret_cast<HTREEITEM>(tree.control()->topLevelItem(0)), image, selected));
        EXPECT_EQ(std::make_pair(image, selected), std::make_pair(0, 1));
        EXPECT_TRUE(tree.GetItemImage(
            reinterpret_cast<HTREEITEM>(handsetItem(dialog, QStringLiteral("Card"))), image, selected));
        EXPECT_EQ(std::make_pair(image, selected), std::make_pair(FolderIconIndex(0), FolderIconIndex(0) + 1));
        EXPECT_FALSE(handsetItem(dialog, QStringLiteral("Card"))->icon(0).isNull());
        for (QTreeWidget* scrolled : {dialog.m_wndPcTree.control(), tree.control()}) {
            auto* bar = dynamic_cast<SkinScrollBar*>(scrolled->verticalScrollBar());
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->skinned());
        }
        verdigo::test::grab(dialog.widget(), "picked");
        // The top item is no folder: OK goes grey again.
        dialog.m_wndHandsetTree.control()->setCurrentItem(dialog.m_wndHandsetTree.control()->topLevelItem(0));
        EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
        dialog.m_wndHandsetTree.control()->setCurrentItem(handsetItem(dialog, QStringLiteral("Music")));
        verdigo::test::click(verdigo::test::control(dialog.widget(), IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nSyncMode, 1);
    EXPECT_EQ(dialog.m_strPCPath, (root / "Music").u16string() + u"/");
    EXPECT_EQ(dialog.m_strHandsetPath, u"Phone\\Music\\");

    // The same task again, confirmed as it is: nothing changed, so Cancel.
    CFMSyncSettingDlg again;
    again.m_strTreeRoot = root.u16string();
    again.m_nSyncMode = 1;
    again.m_strPCPath = dialog.m_strPCPath;
    again.m_strHandsetPath = dialog.m_strHandsetPath;
    const int second = verdigo::test::runModal(again, [&](CDialog&) {
        pollUntilDone(again.widget(), [&] {
            // Both stored folders are selected by the dialog itself: the PC
            // tree opened down to its folder, the phone's once the root is in.
            if (again.m_bBusy || again.IsSelectingPcPath() || again.SelectedPcPath() != dialog.m_strPCPath
                || again.SelectedHandsetPath() != u"Phone\\Music\\")
                return false;
            verdigo::test::click(verdigo::test::control(again.widget(), IDOK));
            return true;
        });
    });
    EXPECT_EQ(second, IDCANCEL);
    FreeLibrary(skin);
}

// A phone folder whose name stands for a text of the message-text library
// shows that text; a number without a text shows the raw name. The library
// stays loaded once loaded: a process of its own.
TEST_F(SyncSettingsTest, MarkedPhoneFoldersShowTheirText)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    storage.root.addFolder(u"@$@Folder,3@$@");
    storage.root.addFolder(u"@$@Folder,9999@$@");
    HINSTANCE texts = LoadLibraryW(u"Notewell");
    ASSERT_NE(texts, nullptr);
    const QString three = QString::fromStdU16String(GetRemindMessage(ACTION_FILEMGR, ACTION_BY_NUMBER, 3));
    ASSERT_FALSE(three.isEmpty()) << "the library has folder text 3";
    CFMSyncSettingDlg dialog;
    dialog.m_strTreeRoot = root.u16string();
    dialog.m_nSyncMode = 1;
    const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
        pollUntilDone(dialog.widget(), [&] {
            if (dialog.m_bBusy || !handsetItem(dialog, QStringLiteral("Card")))
                return false;
            EXPECT_NE(handsetItem(dialog, three), nullptr);
            EXPECT_NE(handsetItem(dialog, QStringLiteral("@$@Folder,9999@$@")), nullptr);
            EXPECT_EQ(handsetItem(dialog, QStringLiteral("@$@Folder,3@$@")), nullptr);
            verdigo::test::click(verdigo::test::control(dialog.widget(), IDCANCEL));
            return true;
        });
    });
    EXPECT_EQ(result, IDCANCEL);
    FreeLibrary(texts);
}

// A pair opened for editing shows its PC folder selected, however deep;
// OK then changes nothing and ends as Cancel. A folder that is gone leaves
// the deepest folder still there selected, and OK takes that one.
TEST_F(SyncSettingsTest, TheStoredPcFolderIsOpenedAndAnUntouchedOkIsCancel)
{
    fs::create_directories(root / "Music" / "Live" / "1999");
    const std::u16string base = root.u16string();
    struct Case
    {
        std::u16string stored;
        std::u16string shown;
        int result;
    };
    int grabs = 0;
    for (const Case& c : std::vector<Case>{
             {base + u"/Music/", base + u"/Music/", IDCANCEL},
             {base + u"/Music/Live/1999/", base + u"/Music/Live/1999/", IDCANCEL},
             // Written without the closing separator: found, and OK stores the full form.
             {base + u"/Music/Live", base + u"/Music/Live/", IDOK},
             {base + u"/", base + u"/", IDCANCEL},
             {base + u"/Music/Gone/", base + u"/Music/", IDOK},
             {base + u"/Musical/", base + u"/", IDOK},
         }) {
        SCOPED_TRACE(QString::fromStdU16String(c.stored).toStdString());
        CFMSyncSettingDlg dialog;
        dialog.m_strTreeRoot = base;
        dialog.m_nSyncMode = 2;
        dialog.m_strPCPath = c.stored;
        dialog.m_strHandsetPath = u"Phone\\Music\\";
        std::u16string shown;
        const int result = verdigo::test::runModal(dialog, [&](CDialog&) {
            pollUntilDone(dialog.widget(), [&] {
                if (dialog.m_bBusy || dialog.IsSelectingPcPath() || dialog.SelectedHandsetPath() != u"Phone\\Music\\")
                    return false;
                shown = dialog.SelectedPcPath();
                verdigo::test::grab(dialog.widget(), "opened-" + std::to_string(++grabs));
                verdigo::test::click(verdigo::test::control(dialog.widget(), IDOK));
                return true;
            });
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.m_strPCPath, c.result == IDOK ? c.shown : c.stored);
        EXPECT_EQ(dialog.m_nSyncMode, 2);
    }
}

TEST_F(SyncSettingsTest, TheDirectionShownForEachMode)
{
    const struct
    {
        int mode;
        int pcToHandset, handsetToPc;
        int modeAfter;
    } cases[] = {{-1, 1, 0, -1}, {1, 1, 0, 1}, {2, 0, 1, 2}, {3, 1, 0, 3}, {7, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CFMSyncSettingDlg dialog;
        dialog.m_strTreeRoot = root.u16string();
        dialog.m_nSyncMode = c.mode;
        verdigo::test::runModal(dialog, [&](CDialog&) {
            EXPECT_EQ(dialog.m_radioPcToHandset.GetCheck(), c.pcToHandset);
            EXPECT_EQ(dialog.m_radioHandsetToPc.GetCheck(), c.handsetToPc);
            ASSERT_TRUE(pumpUntil([&] { return !dialog.m_wndPcTree.IsLoading(); }));
            dialog.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dialog.m_nSyncMode, c.modeAfter);
    }
}

// A stand-in for the synchronisation module: it sends WM_FOLDER_SYNC to the
// PC pane and reads the task and the pair files afterwards.
TEST_F(SyncSettingsTest, TheSyncModuleAddsAndDeletesTasks)
{
    CDossolaView view;
    view.SetTreeRoot(root.u16string());
    view.resize(600, 300);
    view.OnInitialUpdate();
    const std::u16string music = (root / "Music").u16string() + u"/";

    // Add, cancelled: the mode says so.
    FOLDERSYNC_TASK task;
    task.mode = 2;
    FOLDERSYNC_REQUEST request;
    request.task = &task;
    pollUntilDone(view.widget(), [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->findChild<QTreeWidget*>(QStringLiteral("c6205")))
            return false;
        verdigo::test::click(verdigo::test::control(modal, IDCANCEL));
        return true;
    });
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncAdd, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(task.mode, 0);

    {
        CSyncPairStore store;
        store.AddPair(music, u"Phone\\Music\\");
        store.AddPair(u"/kept/", u"Card\\");
        ASSERT_TRUE(store.Save(false));
    }

    // Delete: each listed task's pair goes, with its file (names match without case).
    FOLDERSYNC_TASK kept{u"", 3, u"/kept/", u"Card\\", 1};
    FOLDERSYNC_TASK both{u"", 3, music, u"phone\\music\\", 1};
    std::vector<FOLDERSYNC_TASK*> tasks{&kept, &both};
    request.tasks = &tasks;
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncDelete, reinterpret_cast<LPARAM>(&request));
    CSyncPairStore store;
    ASSERT_TRUE(store.Load());
    EXPECT_TRUE(store.Pairs().empty());
    EXPECT_TRUE(fs::is_empty(CSyncPairStore::DefaultFolder()));
}

// The settings dialog while it runs inside WM_FOLDER_SYNC: the modal widget
// on top, once it is the dialog (its hidden phone reads come and go).
CFMSyncSettingDlg* runningSettings()
{
    return dynamic_cast<CFMSyncSettingDlg*>(QApplication::activeModalWidget());
}

TEST_F(SyncSettingsTest, AConfirmedEditDropsThePairsHistoryAndACancelledOneKeepsIt)
{
    CDossolaView view;
    view.SetTreeRoot(root.u16string());
    view.resize(600, 300);
    view.OnInitialUpdate();
    const std::u16string music = (root / "Music").u16string() + u"/";
    const std::u16string docs = (root / "Docs").u16string() + u"/";
    {
        CSyncPairStore store;
        store.AddPair(music, u"Phone\\Music\\")->UpdateFile(music + u"a.mp3", u"/Phone/Music/a.mp3", 5, 6);
        ASSERT_TRUE(store.Save(true));
    }
    FOLDERSYNC_TASK task{u"", 3, music, u"Phone\\Music\\", 1};
    FOLDERSYNC_REQUEST request;
    request.task = &task;

    // Cancelled once the stored folders show: nothing changes.
    pollUntilDone(view.widget(), [&] {
        CFMSyncSettingDlg* dialog = runningSettings();
        if (!dialog || dialog->m_bBusy || dialog->SelectedHandsetPath() != u"Phone\\Music\\")
            return false;
        EXPECT_EQ(dialog->m_nSyncMode, 3);
        verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
        return true;
    });
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncEdit, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(task.pcFolder, music);
    {
        CSyncPairStore store;
        ASSERT_TRUE(store.Load());
        const CSyncPair* pair = store.FindPair(music, u"Phone\\Music\\");
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->m_files.size(), 1u);
    }

    // Confirmed with another PC folder: the old pair goes with its history.
    // The dialog offers the one-way directions only, so the task leaves with
    // PC to phone and no pair.
    pollUntilDone(view.widget(), [&] {
        CFMSyncSettingDlg* dialog = runningSettings();
        if (!dialog || dialog->m_bBusy || dialog->SelectedHandsetPath() != u"Phone\\Music\\"
            || !choosePcFolder(dialog->m_wndPcTree, QStringLiteral("Docs")))
            return false;
        verdigo::test::click(verdigo::test::control(dialog, IDOK));
        return true;
    });
    view.SendMessage(WM_FOLDER_SYNC, kFolderSyncEdit, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(task.mode, SYNC_MODE_PC_TO_HANDSET);
    EXPECT_EQ(task.pcFolder, docs);
    EXPECT_EQ(task.hsFolder, u"Phone\\Music\\");
    CSyncPairStore store;
    ASSERT_TRUE(store.Load());
    EXPECT_TRUE(store.Pairs().empty());
    EXPECT_TRUE(fs::is_empty(CSyncPairStore::DefaultFolder()));
}

} // namespace
