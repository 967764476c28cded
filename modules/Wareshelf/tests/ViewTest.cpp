// The page offscreen over a library made of APKs built here: the modes by
// the phone's sync table, search, marks and their survival, delete with its
// folder and sync entries, import with a bad file, and grabs with 3 and
// 1,000 applications.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/trellis/ListDefs.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CMenu.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Modules.h"
#include "datamodel/CFunItemInfo.h"
#include "datamodel/SundrixGlobals.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/MediaShelf/tests/support/ReplaceAnswer.h"
#include "modules/Wareshelf/CAppMgrModuleInfo.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/import/ApkImport.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/tests/support/ApkMaker.h"
#include "modules/Wareshelf/view/CAppInfoWndView.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "wareshelf_ids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <tuple>

using namespace wareshelf;
using namespace wareshelf::test;
using verdigo::test::FakeFileDialog;
using verdigo::test::FakeMessageBox;
namespace fs = std::filesystem;

// Declared by hand so that the descriptor test can call the module's entry point directly. That
// test puts the returned object into a unique_ptr, so the caller owns it.
extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace {

// Runs the real document and view against a library the test builds first. Records and the sync
// table go into the store before open(), because the rows are read from there; switchTo() then
// chooses the list the view fills. Changes made to the store behind an open page show up after the
// next switchTo(), which several tests use to refill the list.
class WareshelfView : public ::testing::Test
{
protected:
    // The skin, the application database and the connected phone have to stand before open() is
    // called, in that order here. VERDIGO_ROOT must be set in the environment: m_root and the
    // database's folder come from it.
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr);
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        ASSERT_TRUE(GetAppDB()->Init((m_root / "appdb22").u16string().c_str()));
        // A copy is changed and stored, so g_cap itself stays as it was for the tests that follow.
        ME_CAPABILITY cap = g_cap;
        // Ten characters are the nine digits and the terminating zero. The id must equal the one
        // under which setStates() writes its table, or the view would look for another phone's
        // states and no row would count as installed.
        std::char_traits<char16_t>::copy(cap.szDeviceId, u"356000111", 10);
        commonry::state().cap.store(cap);
    }
    // Takes down in the reverse order of open(): the view goes before the document it was added
    // to, and the database goes last because both work on it. A test that has already reset the
    // two passes through here unharmed, since resetting an empty unique_ptr does nothing.
    void TearDown() override
    {
        view.reset();
        doc.reset();
        GetAppDB()->Cleanup();
    }

    // Fills the library with count applications numbered from 0. For i = 1 the package is
    // com.sample.app1, the label "Application 1", the version "1.1", and the record has no icon.
    // An ASSERT that fails in here leaves this helper but not the calling test, which goes on to
    // its own checks.
    void addApps(int count)
    {
        CAppRecordStore store;
        ASSERT_TRUE(store.Open(CWareshelfDoc::ModuleFolder()));
        // One APK is built and then copied for each record, which keeps a thousand applications
        // cheap. Its manifest says com.sample.app without a number, so the rows take their
        // package, label and version from the records below and not from the file.
        const fs::path apk = WriteSimpleApk(m_root / "in" / "Sample.apk", u"com.sample.app", u"1.0");
        for (int i = 0; i < count; ++i) {
            const std::u16string package = u"com.sample.app" + QString::number(i).toStdU16String();
            const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / fs::path(package);
            fs::create_directories(folder);
            // Overwriting matters when a test seeds twice: the grabs test calls this with 3 and
            // then with 1000, and the first three files are there already.
            fs::copy_file(apk, folder / "app.apk", fs::copy_options::overwrite_existing);
            CAppRecord record;
            record.m_strPackage = package;
            record.m_strLabel = u"Application " + QString::number(i).toStdU16String();
            record.m_strVersionName = u"1." + QString::number(i).toStdU16String();
            record.m_strApkPath = (folder / "app.apk").u16string();
            // Odd numbers get no icon, and the even ones alternate between two colours: 0 and 4
            // take the first, 2 and 6 the second. Any four neighbouring rows thus cover both
            // colours and the case without an icon.
            if (i % 2 == 0) {
                const std::string icon = IconPng(i % 4 == 0 ? 0x14877C : 0xD98C3A);
                record.SetIcon(std::vector<unsigned char>(icon.begin(), icon.end()));
            }
            // Adding a package that is already stored must succeed and must not make a second row:
            // after seeding 3 and then 1000, the grabs test expects exactly 1000 rows.
            ASSERT_TRUE(store.AddRecord(record));
        }
    }

    // One sample application and the phone agent's own package, which
    // shares its file.
    void addAppsAndTheAgent()
    {
        // Comes first because it opens the store and creates the file that the agent's record
        // points to.
        addApps(1);
        // Not opened here, nor in setStates(): the tests rely on the store staying open after the
        // object that opened it in addApps() is gone.
        CAppRecordStore store;
        CAppRecord agent;
        agent.m_strPackage = u"com.veltrax.tellurio.agent";
        agent.m_strLabel = u"Agent";
        agent.m_strApkPath = (CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.app0" / "app.apk").u16string();
        ASSERT_TRUE(store.AddRecord(agent));
    }

    // Writes the sync table of the test's phone: state 1 means installed, 0 not installed. A
    // package left out has no entry at all, which the view treats like 0. The callers run
    // addApps() first, so the store is open by then.
    void setStates(std::initializer_list<std::pair<const char16_t*, int>> states)
    {
        CAppRecordStore store;
        CSyncTable table;
        for (const auto& [package, state] : states) {
            auto entry = std::make_unique<CSyncTableEntry>();
            entry->m_strPackage = package;
            entry->m_nState = state;
            // The table takes over the entry, so a fresh one is made for each package.
            table.Add(std::move(entry));
        }
        ASSERT_TRUE(store.WriteSyncTable(u"356000111", table));
    }

    // Builds the page as a frame would: document first, then the view, attached and shown before
    // its first update. It chooses no mode; tests call switchTo() for that, and may put a fake
    // message box in place between the two when the library is empty.
    void open(QSize size = QSize(900, 600))
    {
        doc = std::make_unique<CWareshelfDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        view = std::make_unique<CAppMgrViewBase>();
        // The document gets a plain pointer while the fixture keeps ownership. That is why the
        // view is destroyed before the document wherever a test restarts the page.
        doc->AddView(view.get());
        view->resize(size);
        view->show();
        // Called by hand, because no frame window is there to do it once the view is attached.
        view->OnInitialUpdate();
        QApplication::processEvents();
    }

    // Selects the list as the sidebar does, through a message carrying a node. Kind 0 is the whole
    // library, 1 the installed applications, 2 those not installed, 3 the online pages.
    // SendMessage returns after the view has handled the message, so the node may live on the
    // stack.
    void switchTo(int kind)
    {
        CFunItemInfo node(nullptr, nullptr);
        node.m_nKind = kind;
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(&node));
    }

    // Reads the labels from the row items and not from the list's cells, whose text may have been
    // shortened to fit the tile.
    std::vector<std::u16string> labels()
    {
        std::vector<std::u16string> out;
        for (int row = 0; row < view->list().GetItemCount(); ++row)
            out.push_back(view->itemAt(row)->label);
        return out;
    }

    // Clears each row before choosing, so what an earlier step selected cannot leak in. An empty
    // list of rows leaves nothing chosen.
    void selectOnly(std::initializer_list<int> rows)
    {
        for (int row = 0; row < view->list().GetItemCount(); ++row)
            view->list().SetItemState(row, 0, LVIS_SELECTED);
        for (int row : rows)
            view->list().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    fs::path m_root;
    std::unique_ptr<CWareshelfDoc> doc;
    // Declared after the document, so even without TearDown the view would be destroyed first, as
    // members go in reverse order.
    std::unique_ptr<CAppMgrViewBase> view;
};

// Covers the three kinds of sync information: Application 0 has state 1, Application 1 has state
// 0, and Application 2 has no entry. The last two must land in the same list.
TEST_F(WareshelfView, ModesFollowThePhonesSyncTable)
{
    addApps(3);
    setStates({{u"com.sample.app0", 1}, {u"COM.SAMPLE.APP1", 0}});
    open();
    switchTo(0);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Application 0", u"Application 1", u"Application 2"}));
    EXPECT_EQ(view->statusText(), u"3 application(s)");
    switchTo(1);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Application 0"}));
    switchTo(2);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Application 1", u"Application 2"}))
        << "no entry counts as not installed";
    switchTo(3);
    EXPECT_EQ(view->mode(), kModeOnline);
    // The online mode shows no library rows, so the count disappears instead of reading zero.
    EXPECT_EQ(view->statusText(), u"");
}

// The labels are given out against the order of the packages: app0 becomes Zebra, app1 Apple, app2
// Mango. A list in package or insertion order would therefore start with Zebra and fail. No sync
// table is written, so mode 2 holds the same three rows as mode 0.
TEST_F(WareshelfView, RowsStandInTheOrderOfTheirLabels)
{
    addApps(3);
    CAppRecordStore store;
    const char16_t* const labels[] = {u"Zebra", u"Apple", u"Mango"};
    for (int i = 0; i < 3; ++i) {
        CAppRecord record;
        record.m_strPackage = u"com.sample.app" + QString::number(i).toStdU16String();
        // Loading by package fills in the other fields, so the update below changes the label and
        // keeps the version, icon and file path.
        ASSERT_TRUE(store.LoadRecord(record));
        record.m_strLabel = labels[i];
        ASSERT_TRUE(store.UpdateRecord(record));
    }
    open();
    switchTo(0);
    // The local array hides the fixture's method of the same name, hence this->.
    EXPECT_EQ(this->labels(), (std::vector<std::u16string>{u"Apple", u"Mango", u"Zebra"}));
    switchTo(2);
    EXPECT_EQ(this->labels(), (std::vector<std::u16string>{u"Apple", u"Mango", u"Zebra"}));
}

// Switches mode twice on an empty library. The second switch finds the list just as empty but must
// stay silent, so a single answer is prepared.
TEST_F(WareshelfView, AnEmptyLibraryHintsOnce)
{
    open();
    FakeMessageBox boxes({IDOK});
    switchTo(0);
    switchTo(1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(u"click Sync"), std::u16string::npos);
}

// Marks are -1 for none, 2 for uninstalling and 3 for installing. Asking for what the phone
// already has clears a mark instead of setting one: installing an installed application, or
// uninstalling one that is not there, ends at -1.
TEST_F(WareshelfView, MarksFollowTheTableAndSurviveModesAndSearch)
{
    addApps(3);
    setStates({{u"com.sample.app0", 1}});
    open();
    switchTo(0);
    struct Case
    {
        int row;
        bool install;
        int before;
        int after;
    };
    // Row 0 is installed, row 1 not.
    const Case cases[] = {{1, true, -1, 3}, {1, false, 3, -1}, {0, false, -1, 2}, {0, true, 2, -1}};
    // The cases build on each other, so their order counts. Row 1 goes from -1 to 3 and back to
    // -1, then row 0 from -1 to 2 and back; each pair starts where the one before left that row.
    for (const Case& c : cases) {
        selectOnly({c.row});
        EXPECT_EQ(view->itemAt(c.row)->mark, c.before);
        view->MarkSelection(c.install);
        EXPECT_EQ(view->itemAt(c.row)->mark, c.after);
    }
    selectOnly({1});
    view->MarkSelection(true);
    // Mode 2 and back fills the list twice, and the search fills it again with one row. The marked
    // application moves from row 1 to row 0 on the way, so the mark has to follow the package and
    // not the row number.
    switchTo(2);
    switchTo(0);
    view->Search(u"Application 1");
    ASSERT_EQ(labels(), (std::vector<std::u16string>{u"Application 1"}));
    EXPECT_EQ(view->itemAt(0)->mark, 3) << "a mark outlives refills";
    EXPECT_FALSE(view->CanDeleteSelection());
}

// The searched text travels as a pointer in the message. A search with one hit must give no
// notice; one without hits empties the list, sets the count to 0 and gives a single notice.
TEST_F(WareshelfView, ASearchThatFindsNothingSaysSo)
{
    addApps(2);
    open();
    switchTo(0);
    verdigo::test::FakeNotices notices;
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"Application 1"));
    EXPECT_TRUE(notices.shown.empty());
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"nothing like it"));
    EXPECT_EQ(view->list().GetItemCount(), 0);
    EXPECT_EQ(view->statusText(), u"0 application(s)");
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].text, u"No results found.");
    EXPECT_EQ(notices.shown[0].durationMs, 3000u);
    EXPECT_EQ(notices.shown[0].style, 32u);
}

// The agent's package is chosen together with an ordinary one, in both orders. In either case the
// ordinary row gets its mark and the agent's does not; the order decides only whether a message
// appears.
TEST_F(WareshelfView, TheAgentIsNeverMarkedForUninstalling)
{
    addAppsAndTheAgent();
    setStates({{u"com.veltrax.tellurio.agent", 1}, {u"com.sample.app0", 1}});
    open();
    // The agent's row first (its label sorts first), then last: only a
    // refusal at the last chosen row is said.
    for (const char16_t* label : {u"Agent", u"Zulu Agent"}) {
        SCOPED_TRACE(QString::fromStdU16String(label).toStdString());
        CAppRecord agent;
        agent.m_strPackage = u"com.veltrax.tellurio.agent";
        ASSERT_TRUE(doc->Store().LoadRecord(agent));
        agent.m_strLabel = label;
        ASSERT_TRUE(doc->Store().UpdateRecord(agent));
        // The round before left mark 2 on this package, and pending marks outlive a refill.
        // Without clearing it the check for 2 below would pass in the second round even if nothing
        // were marked.
        doc->SetPendingMark(u"com.sample.app0", -1);
        // Refills the list so that the changed label takes effect: "Agent" sorts before
        // "Application 0" and "Zulu Agent" after it.
        switchTo(0);
        const int agentRow = view->FindAppItem(u"com.veltrax.tellurio.agent");
        const int otherRow = view->FindAppItem(u"com.sample.app0");
        ASSERT_GE(agentRow, 0);
        // Makes sure the labels really produced the order this round is about, since the number of
        // expected messages hangs on it.
        ASSERT_EQ(agentRow > otherRow, label[0] == u'Z');
        FakeMessageBox boxes(agentRow > otherRow ? std::deque<int>{IDOK} : std::deque<int>{});
        selectOnly({agentRow, otherRow});
        view->MarkSelection(false);
        EXPECT_EQ(view->itemAt(otherRow)->mark, 2);
        EXPECT_EQ(view->itemAt(agentRow)->mark, -1);
        EXPECT_EQ(boxes.shown.size(), agentRow > otherRow ? 1u : 0u);
    }
}

// Deleting is allowed by state: app0, installed, is refused and app1, with state 0, may go. After
// the Yes, the row, the package's folder and its entry in the phone's table must all be gone,
// while the neighbour's folder stays.
TEST_F(WareshelfView, DeleteRemovesTheRecordItsFolderAndItsSyncEntries)
{
    addApps(2);
    setStates({{u"com.sample.app1", 0}, {u"com.sample.app0", 1}});
    open();
    switchTo(0);
    selectOnly({0});
    EXPECT_FALSE(view->CanDeleteSelection()) << "installed on the phone";
    selectOnly({1});
    ASSERT_TRUE(view->CanDeleteSelection());
    FakeMessageBox boxes({IDYES});
    view->DeleteSelection();
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Application 0"}));
    EXPECT_FALSE(fs::exists(CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.app1"));
    EXPECT_TRUE(fs::exists(CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.app0"));
    CSyncTable table;
    ASSERT_TRUE(doc->Store().ReadSyncTable(u"356000111", table));
    EXPECT_EQ(table.Find(u"com.sample.app1"), nullptr);
}

// Takes one package through its life in the library: first import, a replacement refused, a
// replacement accepted with the question silenced, and a last import that no longer asks. Each
// part relies on the record the previous one left.
TEST_F(WareshelfView, ImportTakesPackagesAndReportsFilesThatAreNone)
{
    open();
    {
        // The library is still empty, so the first switch shows the hint. The scope ends this fake
        // before the one for the import takes over.
        FakeMessageBox hint({IDOK});
        switchTo(0);
    }
    const fs::path good = WriteSimpleApk(m_root / "in" / "Good.apk", u"com.good.app", u"3.1");
    const fs::path bad = m_root / "in" / "Bad.apk";
    std::ofstream(bad) << "text";
    // The answers are used in order: OK for the bad file's message, then Yes to the install
    // question. The bad file comes first in the batch to show that a failure does not stop the
    // files after it.
    FakeMessageBox boxes({IDOK, IDYES});
    const auto imported = view->ImportApkFiles({bad.u16string(), good.u16string()});
    EXPECT_EQ(imported, std::vector<std::u16string>{u"com.good.app"});
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to import " + bad.u16string() + u".");
    EXPECT_EQ(boxes.shown[1].text, u"Install selected application(s) upon next synchronization?");
    EXPECT_TRUE(boxes.shown[1].checkText.empty()) << "this question cannot be silenced";
    EXPECT_EQ(labels(), std::vector<std::u16string>{u"Good"});
    EXPECT_EQ(view->itemAt(0)->mark, 3);
    EXPECT_EQ(view->statusText(), u"1 application(s)");

    // The same package again, its stored version empty: "()" goes; No keeps
    // the stored file and clears nothing else.
    CAppRecord stored;
    stored.m_strPackage = u"com.good.app";
    ASSERT_TRUE(doc->Store().LoadRecord(stored));
    // With the version cleared the question must read "Good has existed" and not "Good() has
    // existed". The new file still brings its version, so "Better(3.2)" keeps its brackets.
    stored.m_strVersionName.clear();
    ASSERT_TRUE(doc->Store().UpdateRecord(stored));
    const fs::path again = WriteSimpleApk(m_root / "in" / "Better.apk", u"com.good.app", u"3.2");
    FakeMessageBox replace({IDNO});
    // Refusing the replacement leaves nothing imported, so the result is empty and the install
    // question, which follows an import, does not come.
    EXPECT_TRUE(view->ImportApkFiles({again.u16string()}).empty());
    ASSERT_EQ(replace.shown.size(), 1u);
    EXPECT_EQ(replace.shown[0].text, u"Good has existed. Overwrite it with Better(3.2)?");
    EXPECT_FALSE(replace.shown[0].checkText.empty());
    // Answered Yes with the box ticked: the next time it is not asked.
    FakeMessageBox silenced;
    // The first answer is a ticked Yes to replacing, the second a No to installing. The tick is
    // what the import after this one depends on.
    silenced.expectChecked(IDYES);
    silenced.expect(IDNO);
    ASSERT_EQ(view->ImportApkFiles({again.u16string()}), std::vector<std::u16string>{u"com.good.app"});
    // The mark was 3 since the first import, so -1 shows that the No took it away and did not
    // merely leave the row alone.
    EXPECT_EQ(view->itemAt(0)->mark, -1) << "No to installing clears the mark";
    FakeMessageBox quiet({IDNO});
    ASSERT_EQ(view->ImportApkFiles({again.u16string()}), std::vector<std::u16string>{u"com.good.app"});
    EXPECT_EQ(quiet.shown.size(), 1u) << "only the install question";
}

// A package fetched from the phone got the phone's icon; the same package
// imported again whose icon the reader does not find (the phone keeps it at
// res/icon.png) keeps that icon, in the row and after a restart. A package
// with an icon of its own replaces it.
TEST_F(WareshelfView, ImportingAPackageWithoutAnIconKeepsTheIconTheLibraryHad)
{
    // The seeded icon of app0 has another colour than the phone's icon stored below, so the checks
    // can tell whether the update took effect.
    addApps(1);
    setStates({{u"com.sample.app0", 1}});
    const std::string phoneIcon = IconPng(0xD98C3A);
    const std::string ownIcon = IconPng(0x8E44AD);
    ASSERT_TRUE(CAppRecordStore().UpdateRecordIcon(
        u"com.sample.app0", std::vector<unsigned char>(phoneIcon.begin(), phoneIcon.end())));
    // Each call writes the same file name with the same package and version; just the icon's place
    // and bytes differ, and those are what the result may depend on.
    const auto apkWithIconAt = [&](const char* entry, const std::string& icon) {
        return WriteApk(m_root / "in" / "Chess Club.apk",
            {{"AndroidManifest.xml", CompiledManifest(PackagePool(u"com.sample.app0", u"1.0"))}, {entry, icon}});
    };
    const auto rowIcon = [&] {
        const int row = view->FindAppItem(u"com.sample.app0");
        EXPECT_GE(row, 0);
        const std::vector<unsigned char> icon = row >= 0 ? view->itemAt(row)->icon : std::vector<unsigned char>();
        return std::string(icon.begin(), icon.end());
    };
    struct Case
    {
        // The two strings below are held by reference to the icons above, which outlive the cases.
        const char* entry;
        const std::string& iconInPackage;
        const std::string& iconAfter;
    };
    // A chain, in which each import starts from the icon the last one left. The first package's
    // icon is not found, so the phone's stays; the second's is found and replaces it; the third's
    // is again not found, so the library's own icon stays. The third shows that the kept icon is
    // the current one, not the phone's for good.
    const Case cases[] = {
        {"res/icon.png", ownIcon, phoneIcon},
        {"res/drawable/icon.png", ownIcon, ownIcon},
        {"res/icon.png", phoneIcon, ownIcon},
    };
    open();
    switchTo(0);
    ASSERT_TRUE(rowIcon() == phoneIcon);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path apk = apkWithIconAt(c.entry, c.iconInPackage);
        {
            // Yes to replacing the stored package, No to installing it.
            FakeMessageBox boxes({IDYES, IDNO});
            ASSERT_EQ(view->ImportApkFiles({apk.u16string()}), std::vector<std::u16string>{u"com.sample.app0"});
        }
        EXPECT_TRUE(rowIcon() == c.iconAfter) << rowIcon().size() << " bytes";
        if (&c == &cases[0]) {
            // What the user sees: the phone's orange icon, not the default one.
            QAbstractItemView* grid = view->list().itemView();
            ASSERT_TRUE(verdigo::test::pumpUntilIdle());
            // Asking for a row's state box makes the grid lay out its tiles; the row's rectangle
            // read below depends on that.
            ASSERT_FALSE(view->list().stateBoxOf(0).isEmpty());
            const QRect icon
                = TilePartsOf(grid->visualRect(grid->model()->index(0, 0)), grid->fontMetrics().lineSpacing(), 1).icon;
            const QImage shown = grid->viewport()->grab().toImage();
            // Samples a point 6 pixels inside the icon's left edge at half height. The mask drops
            // the alpha byte, so 0xFFD98C3A compares equal to 0xD98C3A.
            EXPECT_EQ(shown.pixelColor(icon.left() + 6, icon.center().y()).rgb() & 0xFFFFFF, 0xD98C3Au);
            verdigo::test::grab(grid->viewport(), "import-keeps-icon");
        }
        // A restart in small: the page is destroyed, view first, and a new one reads its rows from
        // the store. An icon kept just in the old row's memory would be lost here.
        view.reset();
        doc.reset();
        open();
        switchTo(0);
        EXPECT_TRUE(rowIcon() == c.iconAfter) << rowIcon().size() << " bytes after a restart";
    }
}

// Runs the import twice. The first run of six files is cancelled from inside the modal dialog; the
// second takes one file to its end. What the dialog shows is compared with the number of records
// in the store at that moment.
TEST_F(WareshelfView, ImportRunsFileByFileUnderTheProgressDialogAndCancelStopsIt)
{
    open();
    {
        FakeMessageBox hint({IDOK});
        switchTo(0);
    }
    std::vector<std::u16string> paths;
    for (int i = 0; i < 6; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        paths.push_back(
            WriteSimpleApk(m_root / "in" / fs::path(u"Batch" + n + u".apk"), u"com.batch.app" + n, u"1.0").u16string());
    }
    // Counts the records in the store instead of the rows, because the dialog is checked while the
    // import is still running.
    const auto stored = [&] {
        AppRecordList records;
        doc->Store().LoadAllRecords(records, u"");
        return records.size();
    };

    // Each step shows the file it took and moves the bar one file on; Cancel
    // ends the batch where it is: the dialog's last call takes no file, and
    // the install question is not asked.
    std::size_t atCancel = 0;
    FakeMessageBox none;
    // Registered before the import starts, since ImportApkFiles returns only when its dialog has
    // closed. The checks inside run while that dialog is open.
    const auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* dialog = dynamic_cast<mediashelf::CStepProgressDlg*>(CWnd::fromWidget(shown));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->templateId(), 7004u);
        auto* bar = verdigo::test::control<QProgressBar>(shown, mediashelf::ids::kAppStepBar);
        // Waits for two finished files, so that Cancel meets a batch that is really under way.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return bar->value() >= 2; }));
        // Nothing pumps events between this count and the checks below, so bar, text and store
        // describe the same step. With 2 files stored the bar stands at 2 and the text is
        // paths[1].
        atCancel = stored();
        EXPECT_EQ(bar->maximum(), 6);
        EXPECT_EQ(std::size_t(bar->value()), atCancel);
        EXPECT_EQ(dialog->text(), paths[atCancel - 1]);
        verdigo::test::grab(shown, "import-steps");
        auto* cancel = verdigo::test::control<QPushButton>(shown, mediashelf::ids::kAppStepCancel);
        EXPECT_TRUE(cancel->isVisible());
        verdigo::test::click(cancel);
    });
    const auto imported = view->ImportApkFiles(paths);
    EXPECT_TRUE(watch->ran());
    ASSERT_GE(atCancel, 2u);
    // The cancel checks need files left over: with 6 paths, atCancel has to lie between 2 and 5.
    // It also means the last path is not yet stored, which the second run counts on.
    ASSERT_LT(atCancel, paths.size()) << "the batch ended before Cancel";
    EXPECT_EQ(imported.size(), atCancel);
    EXPECT_EQ(stored(), atCancel) << "nothing is imported after Cancel";
    EXPECT_TRUE(none.shown.empty()) << "no install question after Cancel";
    EXPECT_EQ(view->list().GetItemCount(), int(atCancel));
    for (int row = 0; row < view->list().GetItemCount(); ++row)
        EXPECT_EQ(view->itemAt(row)->mark, -1);

    // Run to its end, the bar stands at the last file and the question comes;
    // the refilled list has no chosen row, so the pane empties.
    selectOnly({0});
    // Fills the pane first, since otherwise it would be empty at the end whether or not the refill
    // cleared it.
    view->ShowItemDetails(0);
    ASSERT_FALSE(view->detailPane()->label().empty());
    FakeMessageBox install({IDYES});
    int lastValue = -1;
    const auto end = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* bar = verdigo::test::control<QProgressBar>(shown, mediashelf::ids::kAppStepBar);
        // The values are recorded as they change, because the bar can no longer be asked once the
        // import has returned.
        QObject::connect(bar, &QProgressBar::valueChanged, [&lastValue](int value) { lastValue = value; });
    });
    // The last file was never reached before Cancel, so its package is new and no replace question
    // comes. One file means the bar ends at 1.
    EXPECT_EQ(view->ImportApkFiles({paths.back()}).size(), 1u);
    EXPECT_EQ(lastValue, 1);
    ASSERT_EQ(install.shown.size(), 1u);
    EXPECT_EQ(view->itemAt(view->FindAppItem(u"com.batch.app5"))->mark, 3);
    EXPECT_TRUE(view->detailPane()->label().empty());
}

// Sends the same message twice and changes just the drag flag. While the list itself is dragging,
// the message returns 0 and adds no row; otherwise the file is imported and the message returns 1.
TEST_F(WareshelfView, FilesDroppedOnTheSidebarAreImportedUnlessTheListIsDragging)
{
    open();
    {
        FakeMessageBox hint({IDOK});
        switchTo(0);
    }
    const fs::path apk = WriteSimpleApk(m_root / "in" / "Dropped.apk", u"com.dropped.app", u"1.0");
    // The message carries the address of this vector, which stays valid because SendMessage
    // returns after handling it.
    std::vector<std::u16string> paths{apk.u16string()};
    doc->m_ownDrag = true;
    EXPECT_EQ(view->SendMessage(kWmImportFiles, 0, reinterpret_cast<LPARAM>(&paths)), 0);
    EXPECT_EQ(view->list().GetItemCount(), 0);
    doc->m_ownDrag = false;
    FakeMessageBox install({IDNO});
    EXPECT_EQ(view->SendMessage(kWmImportFiles, 0, reinterpret_cast<LPARAM>(&paths)), 1);
    EXPECT_EQ(labels(), std::vector<std::u16string>{u"Dropped"});
}

// Drops as the host hands them to the descriptor: nothing before the page is
// open (and no page opened for them), nothing on "Installed" or "Not
// Installed", and on "Application" the APK file without a word about the
// text file beside it.
TEST_F(WareshelfView, TheDescriptorTakesSidebarDropsOnlyOnTheRootOfAnOpenPage)
{
    // The extension is in capitals on purpose: it must be taken like ".apk".
    const fs::path apk = WriteSimpleApk(m_root / "in" / "Dropped.APK", u"com.dropped.app", u"1.0");
    const fs::path text = m_root / "in" / "notes.txt";
    std::ofstream(text) << "no package";
    CxStringList files;
    files.AddTail(apk.u16string().c_str());
    files.AddTail(text.u16string().c_str());
    // Looks into the store directly, because the page here is opened by the descriptor and not
    // held by the fixture's doc and view.
    CAppRecordStore store;
    CAppRecord dropped;
    dropped.m_strPackage = u"com.dropped.app";

    CWinApp app;
    CMDIFrameWnd main;
    // The page opens inside the application's main window, so this has to be set before the
    // descriptor is used; MDIGetActive() below then tells whether a page exists.
    app.m_pMainWnd = &main;
    main.resize(900, 600);
    main.show();
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    CFunItemInfo& root = info->m_PCRoot;
    FakeMessageBox boxes({IDNO});

    info->DropFiles(&root, files);
    EXPECT_EQ(main.MDIGetActive(), nullptr) << "a drop opened the page";
    EXPECT_FALSE(store.RecordExists(dropped));

    info->OpenDocumentFile();
    ASSERT_NE(main.MDIGetActive(), nullptr);
    verdigo::test::pumpUntilIdle();
    // Hands the same files to each child node in turn. None of them may import anything or show a
    // message, even though the page is open now.
    for (POSITION pos = root.m_Children.GetHeadPosition(); pos;)
        info->DropFiles(static_cast<CFunItemInfo*>(root.m_Children.GetNext(pos, nullptr)), files);
    EXPECT_FALSE(store.RecordExists(dropped));
    EXPECT_TRUE(boxes.shown.empty());

    info->DropFiles(&root, files);
    EXPECT_TRUE(store.RecordExists(dropped));
    // The text file is passed over in silence here, unlike in ImportApkFiles, which reports a file
    // it cannot read as a package.
    ASSERT_EQ(boxes.shown.size(), 1u) << "only the install question";
    EXPECT_NE(boxes.shown[0].text.find(u"upon next synchronization"), std::u16string::npos);
    // main is destroyed before app, as the later local goes first; without this the application
    // would keep a pointer to a dead window.
    app.m_pMainWnd = nullptr;
}

// Library file names: a package fetched from the phone is filed under its
// label, an imported one under its source's name, with what a file name
// cannot hold made "_" while the label keeps it; a label that still cannot
// name a file gives way to the package name, which then labels the record.
TEST_F(WareshelfView, LibraryFilesAreNamedByLabelOrSourceWithUnsafeCharactersReplaced)
{
    open();
    // Each row gives the phone's label, the file name expected for it and the label expected in
    // the record. Each unsafe character becomes one "_", so a<b>c becomes a_b_c. The label with a
    // zero inside is built with an explicit length of 8, as it would otherwise end after "Cut".
    // The label of 300 characters and the empty one fall back to the package name.
    const struct
    {
        std::u16string label;
        std::u16string file;
        std::u16string storedLabel;
    } fetched[] = {
        {u"Notes: daily", u"Notes_ daily.apk", u"Notes: daily"},
        {u"a<b>c?d*e\"f", u"a_b_c_d_e_f.apk", u"a<b>c?d*e\"f"},
        {u"../../outside", u".._.._outside.apk", u"../../outside"},
        {u"Line\nbreak\tand\x1b[31mred", u"Line_break_and_[31mred.apk", u"Line\nbreak\tand\x1b[31mred"},
        {std::u16string(u"Cut\0here", 8), u"Cut_here.apk", std::u16string(u"Cut\0here", 8)},
        {std::u16string(300, u'x'), u"com.fetched.app.apk", u"com.fetched.app"},
        {u"", u"com.fetched.app.apk", u"com.fetched.app"},
    };
    for (const auto& c : fetched) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        SyncViewOps::Download download;
        // The package is the same in each round, so every save replaces the record and the file of
        // the round before.
        download.package = u"com.fetched.app";
        download.versionName = u"3.0";
        download.label = c.label;
        // Four bytes are enough: package, version and label come with the download, so the save
        // does not need a readable package.
        download.packageBytes = {'P', 'K', 5, 6};
        ASSERT_TRUE(view->SavePhonePackage(download));
        CAppRecord stored;
        stored.m_strPackage = download.package;
        ASSERT_TRUE(doc->Store().LoadRecord(stored));
        const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / "com.fetched.app";
        // The path is stored lower-cased; it still finds the file.
        EXPECT_EQ(FindStoredFile(stored.m_strApkPath), std::optional<fs::path>(folder / fs::path(c.file)));
        EXPECT_EQ(stored.m_strLabel, c.storedLabel);
    }

    // For an imported file the name is the source: "#" turns into "_" in the library's file name
    // while the label keeps it.
    const fs::path source = WriteSimpleApk(m_root / "in" / "Game#2.apk", u"com.game.two", u"2.1");
    const ImportOutcome imported = ImportApkFile(doc->Store(), source, nullptr);
    ASSERT_EQ(imported.result, ImportResult::Imported);
    EXPECT_EQ(FindStoredFile(imported.record.m_strApkPath),
        std::optional<fs::path>(CWareshelfDoc::ModuleFolder() / "apk" / "com.game.two" / "Game_2.apk"));
    EXPECT_EQ(imported.record.m_strLabel, u"Game#2");

    // The file name holds a bell character, so control characters are covered on the import side
    // as well.
    const fs::path bell = WriteSimpleApk(m_root / "in" / "Bell\a.apk", u"com.bell.app", u"1.0");
    const ImportOutcome rung = ImportApkFile(doc->Store(), bell, nullptr);
    ASSERT_EQ(rung.result, ImportResult::Imported);
    EXPECT_EQ(FindStoredFile(rung.record.m_strApkPath),
        std::optional<fs::path>(CWareshelfDoc::ModuleFolder() / "apk" / "com.bell.app" / "Bell_.apk"));
    EXPECT_EQ(rung.record.m_strLabel, u"Bell\a");
}

// The module's four questions in the real box, as a person sees them: the
// three that may be silenced carry the "Don't show" box, the install
// question not. A ticked No keeps asking; a ticked Yes (OK for the hint)
// silences its question, which then answers so without a box.
TEST(WareshelfQuestions, EachQuestionAsShownAndWhatATickedAnswerKeeps)
{
    struct Case
    {
        std::u16string text;
        UINT type;
        std::u16string value;
        std::string grab;
    };
    const Case cases[] = {
        {FormatText(ids::kAskReplace, {u"Game", u"2.0", u"Game", u"2.1"}), MB_YESNO | MB_ICONQUESTION,
            u"AskReplaceWhenImport", "question-replace"},
        {compat::ui::loadString(ids::kAskDelete), MB_YESNO | MB_ICONQUESTION, u"AskRemoveApp", "question-delete"},
        {compat::ui::loadString(ids::kHintNoApp), MB_OK, u"HintWhenNoApp", "question-hint"},
        {compat::ui::loadString(ids::kAskInstall), MB_YESNO | MB_ICONQUESTION, u"", "question-install"},
    };
    // Clears the answers an earlier run may have kept, or a silenced question would never show.
    // The install question has no value name and so nothing to clear.
    for (const Case& c : cases)
        if (!c.value.empty())
            AppMgrSettings().WriteProfileInt(u"", c.value.c_str(), 0);

    struct Seen
    {
        QString text;
        bool check = false;
        QStringList buttons;
    };
    std::vector<Seen> seen;
    QString press;
    bool tick = false;
    std::string grabName;
    QPointer<QMessageBox> answered;
    QTimer poll;
    poll.setInterval(5);
    // A real message box blocks its caller in an event loop of its own, so the answer has to come
    // from a timer that fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Skips a box already answered that has not closed yet. The QPointer turns null when the
        // box is deleted, so a later box at the same address is not mistaken for it.
        if (!box || !box->isVisible() || box == answered)
            return;
        answered = box;
        Seen shown{box->text(), box->checkBox() != nullptr, {}};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            shown.buttons.push_back(button->text());
            if (button->text() == press)
                chosen = button;
        }
        // Button order differs between platforms; sorting makes the comparison independent of it.
        shown.buttons.sort();
        seen.push_back(shown);
        // The box must be ticked before the button is pressed, because the answer is read when the
        // box closes.
        if (box->checkBox())
            box->checkBox()->setChecked(tick);
        if (!grabName.empty())
            verdigo::test::grab(box, grabName);
        // Cleared after the first box, so the repeated questions of the same case do not overwrite
        // its picture.
        grabName.clear();
        // If the wanted button is missing the box is rejected, so the test fails on the answer
        // instead of hanging in the modal loop.
        if (chosen)
            chosen->click();
        else
            box->reject();
    });
    // Remembers the tests' own service, because the real boxes are wanted just for this test; it
    // is put back at the end.
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    poll.start();
    const auto ask = [&](const Case& c, const char* button, bool ticked) {
        press = QString::fromLatin1(button);
        tick = ticked;
        return AskUser(c.text, c.type, c.value);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grab);
        // The low four bits of the type choose the buttons; the icon bits above them have to be
        // masked off. The hint has OK alone, so the part about No is skipped for it.
        const bool ok = (c.type & 0x0F) == MB_OK;
        const std::size_t before = seen.size();
        grabName = "wareshelf-" + c.grab;
        if (!ok) {
            // The ticked No has to come before the ticked Yes: once a Yes has silenced the
            // question, nothing more could be learned about No.
            EXPECT_EQ(ask(c, "&No", true), IDNO);
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(seen.back().text.toStdU16String(), c.text);
            EXPECT_EQ(seen.back().check, !c.value.empty());
            EXPECT_EQ(seen.back().buttons, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
        }
        EXPECT_EQ(ask(c, ok ? "OK" : "&Yes", true), ok ? IDOK : IDYES);
        // Two boxes so far for a Yes/No question, one for the hint. A No that had silenced its
        // question would leave the count at before + 1.
        ASSERT_EQ(seen.size(), before + (ok ? 1 : 2)) << "a ticked No silences nothing";
        if (ok)
            EXPECT_EQ(seen.back().buttons, QStringList{QStringLiteral("OK")});
        // Asks once more without a tick. A silenced question returns the same answer with no new
        // box, so the count stays; the install question has no value name and shows a third box.
        EXPECT_EQ(ask(c, ok ? "OK" : "&Yes", false), ok ? IDOK : IDYES);
        EXPECT_EQ(seen.size(), before + (ok ? 1 : 2) + (c.value.empty() ? 1 : 0))
            << "only a question with a name is silenced";
    }
    poll.stop();
    compat::ui::MessageBoxService::install(strict);
    EXPECT_NE(seen.front().text.toStdU16String().find(u"Game(2.0) has existed. Overwrite it with Game(2.1)?"),
        std::u16string::npos);
}

// Row 0 yields the path of its library file, and a row number past the end yields an empty path.
// Drops are told apart by the window they come from: one from the list itself adds nothing.
TEST_F(WareshelfView, RowsDragTheirLibraryFileAndDropsOnTheListImport)
{
    addApps(1);
    open();
    switchTo(0);
    EXPECT_EQ(fs::path(view->DragPathOf(0)), CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.app0" / "app.apk");
    EXPECT_EQ(view->DragPathOf(5), u"");

    const fs::path one = WriteSimpleApk(m_root / "in" / "One.apk", u"com.one.app", u"1.0");
    const fs::path folder = m_root / "in" / "folder";
    fs::create_directories(folder);
    view->OnListDropFile(view->list().GetSafeHwnd(), one.u16string(), 0, 1);
    EXPECT_EQ(view->list().GetItemCount(), 1) << "the list's own rows are no import";
    FakeMessageBox install({IDYES});
    // One drop of two paths arrives as two calls, numbered 0 and 1 out of 2. The folder adds no
    // row, and the file after it is still imported and marked for installing.
    view->OnListDropFile(nullptr, folder.u16string(), 0, 2);
    view->OnListDropFile(nullptr, one.u16string(), 1, 2);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Application 0", u"One"}));
    EXPECT_EQ(view->itemAt(view->FindAppItem(u"com.one.app"))->mark, 3);
}

// The three rows share the file name app.apk, so the first is copied and the other two meet a file
// that is there. That gives exactly two replace questions, both answered with skip, and one
// success message for the whole export.
TEST_F(WareshelfView, ExportCopiesEachChosenRowAndAsksForFilesThatAreThere)
{
    addApps(3);
    open();
    switchTo(0);
    const fs::path out = m_root / "export";
    fs::create_directories(out);
    // Each library file is "app.apk": the second and third find the first.
    selectOnly({0, 1, 2});
    FakeFileDialog folder({out.u16string()});
    FakeMessageBox boxes({IDOK});
    verdigo::test::ReplaceAnswer replace(CReplaceConfirmDlg::kSkip);
    view->ExportSelectedApks();
    ASSERT_EQ(folder.asked.size(), 1u);
    EXPECT_EQ(folder.asked[0].title, u"Select a folder to export.");
    EXPECT_EQ(replace.asked, 2) << "asked for each file that is there";
    ASSERT_EQ(boxes.shown.size(), 1u) << "a skipped file gets no message";
    EXPECT_EQ(boxes.shown[0].text, u"File exported successfully.");
    EXPECT_TRUE(fs::is_regular_file(out / "app.apk"));

    // The folder is remembered; a file gone from the library fails.
    fs::remove(CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.app1" / "app.apk");
    // Removes the copy from the first export too. Otherwise the replace question could come first,
    // and the failure would not clearly stem from the missing library file.
    fs::remove(out / "app.apk");
    selectOnly({1});
    FakeFileDialog again({out.u16string()});
    FakeMessageBox failed({IDOK});
    view->ExportSelectedApks();
    // The dialog starts in the folder chosen last time, which is kept with a slash at its end.
    EXPECT_EQ(again.asked[0].folder, out.u16string() + u"/");
    ASSERT_EQ(failed.shown.size(), 1u);
    EXPECT_EQ(failed.shown[0].text, u"Failed to export the application:\r\n" + (out / "app.apk").u16string());
}

// Tests both sides of each unit's limit. The unit follows the byte count, and KB has no decimals:
// 1048575 bytes are 1023.999 KB and read "1024KB", while one byte more reads "1.00MB". A missing
// file gives an empty text, not a size of zero.
TEST_F(WareshelfView, SizeTexts)
{
    struct Case
    {
        std::uint64_t bytes;
        const char16_t* text;
    };
    const Case cases[] = {{0, u"0.00Bytes"}, {1023, u"1023.00Bytes"}, {1024, u"1KB"}, {1048575, u"1024KB"},
        {1048576, u"1.00MB"}, {1073741824ull, u"1.00GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(FormatPackageSize(m_root / "missing.apk"), u"");
}

TEST_F(WareshelfView, GrabsWithThreeAndAThousandApplicationsInEachMode)
{
    // Every third installed, every third marked for installing.
    const auto run = [this](int count) {
        // A second run adds to the library of the first, whose numbers it repeats; the total is
        // therefore 1000 and not 1003.
        addApps(count);
        CSyncTable table;
        for (int i = 0; i < count; i += 3) {
            auto entry = std::make_unique<CSyncTableEntry>();
            entry->m_strPackage = u"com.sample.app" + QString::number(i).toStdU16String();
            entry->m_nState = 1;
            table.Add(std::move(entry));
        }
        ASSERT_TRUE(CAppRecordStore().WriteSyncTable(u"356000111", table));
        open();
        switchTo(0);
        ASSERT_EQ(view->list().GetItemCount(), count);
        // The next fill takes the marks.
        for (int i = 1; i < count; i += 3)
            doc->SetPendingMark(u"com.sample.app" + QString::number(i).toStdU16String(), 3);
        // Installed are the numbers 0, 3, 6 and so on, which is count / 3 rounded up: 1 of 3 and
        // 334 of 1000. Not installed are the rest, 2 and 666.
        const struct
        {
            int mode;
            int rows;
        } modes[] = {{0, count}, {1, (count + 2) / 3}, {2, count - (count + 2) / 3}};
        for (const auto& m : modes) {
            SCOPED_TRACE(m.mode);
            switchTo(m.mode);
            EXPECT_EQ(view->list().GetItemCount(), m.rows);
            // With 3 applications the installed list has a single row, so row 0 is taken there and
            // row 1 elsewhere.
            selectOnly({m.rows > 1 ? 1 : 0});
            view->ShowItemDetails(m.rows > 1 ? 1 : 0);
            EXPECT_FALSE(view->detailPane()->label().empty());
            EXPECT_TRUE(verdigo::test::pumpUntilIdle());
            // The grid lays its tiles out once a row's place is asked.
            EXPECT_FALSE(view->list().stateBoxOf(0).isEmpty());
            verdigo::test::grab(view.get(), "view-" + std::to_string(count) + "-mode-" + std::to_string(m.mode));
        }
        // The view is still in mode 2 here, so the bar is judged on 2 and on 666 rows.
        EXPECT_EQ(view->ListScrollBarShown(), count > 20);
        view.reset();
        doc.reset();
    };
    run(3);
    run(1000);
}

} // namespace

namespace {

// A mark wins over the installed state, and -1 for "no entry" shows as 0. Toggling clears any mark
// that is set; without one it marks an installed application with 2 and another with 3. NextMark
// covers the two commands, which end at -1 when the phone already is as asked.
TEST(WareshelfMarks, ShownStatesTogglesAndTheirTexts)
{
    struct Case
    {
        int installed;
        int mark;
        int shown;
        int toggled;
        const char16_t* text;
    };
    const Case cases[] = {
        {1, -1, 1, 2, u"Synchronised."},
        {0, -1, 0, 3, u"Application not installed"},
        {-1, -1, 0, 3, u"Application not installed"},
        {0, 3, 3, -1, u"This application will be installed into handset upon next synchronization."},
        {1, 3, 3, -1, u"This application will be installed into handset upon next synchronization."},
        {1, 2, 2, -1, u"This application will be removed from handset upon next synchronization."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownState(c.installed, c.mark), c.shown) << c.installed << " " << c.mark;
        EXPECT_EQ(ToggledMark(c.installed, c.mark), c.toggled) << c.installed << " " << c.mark;
        // Takes the shown state, not the mark, so one number covers both marks and plain states.
        EXPECT_EQ(StateText(c.shown, false), c.text);
    }
    EXPECT_EQ(StateText(1, true), u"Synchronised.\r\n(Install on memory card)");
    struct MarkCase
    {
        bool install;
        int installed;
        int mark;
    };
    const MarkCase marks[] = {{true, 0, 3}, {true, 1, -1}, {true, -1, 3}, {false, 0, -1}, {false, 1, 2}};
    for (const MarkCase& m : marks)
        EXPECT_EQ(NextMark(m.install, m.installed), m.mark) << m.install << " " << m.installed;
}

// ToggleMark returns the state to show, not the mark. After the second toggle the two differ: the
// mark is gone and reads -1 in the document, while the row shows 1 because the application is
// installed.
TEST_F(WareshelfView, ADoubleClickTogglesTheMarkButNotTheAgents)
{
    addApps(1);
    setStates({{u"com.sample.app0", 1}});
    open();
    switchTo(0);
    EXPECT_EQ(view->ToggleMark(0), 2);
    EXPECT_EQ(doc->GetPendingMark(u"com.sample.app0"), 2);
    EXPECT_EQ(view->ToggleMark(0), 1);
    EXPECT_EQ(doc->GetPendingMark(u"com.sample.app0"), -1);
}

TEST_F(WareshelfView, TheContextMenuGreysDeleteForAnInstalledRow)
{
    addApps(2);
    setStates({{u"com.sample.app0", 1}});
    open();
    switchTo(0);
    struct Item
    {
        std::u16string text;
        bool enabled;
    };
    std::vector<Item> items;
    int shown = 0;
    // The capture receives the menu in place of a popup on the screen, which would wait for a
    // user. It refers to locals of this test and so has to be taken out again before they go.
    CMenu::setPopupCapture([&](CMenu& menu, CWnd*) {
        ++shown;
        items.clear();
        // Separators are left out, so the indexes used below count commands alone: 0 is Delete and
        // 3 the last entry.
        for (QAction* action : menu.menu()->actions())
            if (!action->isSeparator())
                items.push_back({action->text().toStdU16String(), action->isEnabled()});
    });
    selectOnly({});
    view->SendMessage(WM_CXLIST_RCLICK, CAppMgrViewBase::kListId, 0);
    EXPECT_EQ(shown, 0) << "no row chosen, no menu";
    const struct
    {
        int row;
        bool deleteEnabled;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        selectOnly({c.row});
        view->SendMessage(WM_CXLIST_RCLICK, CAppMgrViewBase::kListId, 0);
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].text, u"Delete");
        EXPECT_EQ(items[0].enabled, c.deleteEnabled) << c.row;
        EXPECT_EQ(items[3].text, u"Uninstall / Uncheck");
    }
    CMenu::setPopupCapture({});
    EXPECT_EQ(shown, 2);
}

// Works through the keyboard alone. With all three rows chosen, one of them installed, Delete
// leaves every row in place instead of removing the two that could go.
TEST_F(WareshelfView, CtrlASelectsEveryRowAndDeleteDeletesWhatMayGo)
{
    addApps(3);
    setStates({{u"com.sample.app0", 1}});
    open();
    switchTo(0);
    QWidget* list = view->list().control();
    ASSERT_NE(list, nullptr);
    // The keys are meant for the list, so it gets the focus first.
    list->setFocus();
    selectOnly({});
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->list().GetSelectedCount(), 3u);

    // An installed row among them: Delete does nothing.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(view->list().GetItemCount(), 3);
    selectOnly({2});
    FakeMessageBox boxes({IDYES});
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Application 0", u"Application 1"}));
}

// The two import commands share one remembered folder: files are picked through 39001, and the
// dialog of 39012 must open where they were.
TEST_F(WareshelfView, TheImportCommandOpensWhereTheLastImportWas)
{
    open();
    {
        FakeMessageBox hint({IDOK});
        switchTo(0);
    }
    const fs::path in = m_root / "picked";
    const fs::path a = WriteSimpleApk(in / "First.apk", u"com.picked.first", u"1.0");
    const fs::path b = WriteSimpleApk(in / "Second.apk", u"com.picked.second", u"2.0");
    {
        // A choice of several files comes back as one string, each path closed by a zero
        // character.
        FakeFileDialog files({a.u16string() + u'\0' + b.u16string() + u'\0'});
        FakeMessageBox install({IDNO});
        view->SendMessage(WM_COMMAND, 39001, 0);
        ASSERT_EQ(files.asked.size(), 1u);
        EXPECT_EQ(files.asked[0].kind, compat::ui::FileDialogRequest::Kind::OpenMany);
        EXPECT_EQ(files.asked[0].filter, u"Application File (*.apk)|*.apk||");
        EXPECT_EQ(labels(), (std::vector<std::u16string>{u"First", u"Second"}));
    }
    {
        // An empty optional stands for a cancelled dialog; the request is recorded all the same,
        // and its folder is what is checked.
        FakeFileDialog cancelled({std::nullopt});
        view->SendMessage(WM_COMMAND, 39012, 0);
        ASSERT_EQ(cancelled.asked.size(), 1u);
        EXPECT_EQ(cancelled.asked[0].folder, in.u16string()) << "the folder of the first file";
    }
    // Only the whole library takes imports.
    switchTo(1);
    FakeFileDialog none;
    view->SendMessage(WM_COMMAND, 39001, 0);
    EXPECT_TRUE(none.asked.empty());
}

// Walks through selection, mode and the refresh flag and asks the view for each command's state,
// without running any of them.
TEST_F(WareshelfView, CommandsFollowTheModeAndTheChosenRows)
{
    addApps(2);
    setStates({{u"com.sample.app0", 1}});
    open();
    switchTo(0);
    const auto enabled = [this](UINT id) {
        // Asks as a toolbar would. A command for which the view sets no state counts as disabled.
        CCmdUI ui(id);
        ui.DoUpdate(view.get(), FALSE);
        return ui.enabled.value_or(false);
    };
    const UINT import = 39001, sideImport = 39012, exportFile = 39008, install = 39010, uninstall = 39011,
               remove = 39004, sync = 39009, listExport = 39007;
    selectOnly({});
    EXPECT_TRUE(enabled(import));
    EXPECT_TRUE(enabled(sideImport));
    EXPECT_TRUE(enabled(sync));
    EXPECT_TRUE(enabled(listExport));
    for (UINT id : {exportFile, install, uninstall})
        EXPECT_FALSE(enabled(id)) << id << ": nothing chosen";
    selectOnly({0});
    for (UINT id : {exportFile, install, uninstall})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(remove)) << "installed";
    selectOnly({1});
    EXPECT_TRUE(enabled(remove));
    switchTo(1);
    EXPECT_FALSE(enabled(import)) << "imports only where the whole library shows";
    g_bProcessRefresh = true;
    EXPECT_FALSE(enabled(sync));
    // The flag is global, so leaving it set would disable Sync for the steps and tests after this
    // one.
    g_bProcessRefresh = false;
    switchTo(3);
    for (UINT id : {import, exportFile, install, uninstall, remove, sync})
        EXPECT_FALSE(enabled(id)) << id << ": online pages";
}

} // namespace

namespace {

// The tiles' labels: widths in the list's own font.
TEST(WareshelfTiles, LabelsFitTwoLinesOfTheTile)
{
    const QFontMetrics metrics(QApplication::font());
    // Takes the width from the same layout function the list's tiles use, for a cell of 116 by
    // 114, so the labels are measured against a real tile.
    const int width = TilePartsOf(QRect(0, 0, 116, 114), metrics.lineSpacing(), 1).label.width();
    // Wraps the text at the tile's width and accepts less than two and a half lines. With a line
    // spacing of 16, two lines give 64 < 80 and pass, three give 96 and fail. A word wider than
    // the tile fails on the width.
    const auto fits = [&](const std::u16string& text) {
        const QRect box = metrics.boundingRect(
            QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignHCenter, QString::fromStdU16String(text));
        return box.width() <= width && box.height() * 2 < 5 * metrics.lineSpacing();
    };
    struct Case
    {
        const char16_t* label;
        const char* what;
    };
    const Case cases[] = {
        {u"", "empty"},
        {u"Game", "one short word"},
        {u"Sky Map", "two short words"},
        {u"Calendar Widget Pro", "two lines"},
        {u"Supercalifragilisticexpialidocious", "one word too long for a line"},
        {u"Supercalifragilisticexpialidociousandevenlongerthanthat", "one word too long for two lines"},
        {u"An application whose label takes three or more lines of the tile", "three lines"},
        {u"Tiny Supercalifragilisticexpialidociousandevenlonger", "a long word after a short one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FittedLabel fitted = FitAppLabel(c.label, metrics, width);
        EXPECT_TRUE(fits(fitted.text)) << QString::fromStdU16String(fitted.text).toStdString();
        EXPECT_GE(fitted.lines, 1);
        EXPECT_LE(fitted.lines, 2);
        // Fitting a fitted label changes nothing: what the row keeps stays.
        EXPECT_EQ(FitAppLabel(fitted.text, metrics, width).text, fitted.text);
    }
    EXPECT_EQ(FitAppLabel(u"Game", metrics, width).text, u"Game");
    EXPECT_EQ(FitAppLabel(u"Game", metrics, width).lines, 1);
    EXPECT_EQ(FitAppLabel(u"Calendar Widget Pro", metrics, width).text, u"Calendar Widget Pro");
    EXPECT_EQ(FitAppLabel(u"Calendar Widget Pro", metrics, width).lines, 2);
    // A long word is broken once with a space where most of it fits, then
    // cut with "..." when the rest is still too long.
    const std::u16string word = u"Supercalifragilisticexpialidocious";
    const FittedLabel once = FitAppLabel(word, metrics, width);
    // The word has no space of its own, so exactly one means it was broken once. The part before
    // it must be the word's own beginning, with nothing lost or changed.
    ASSERT_EQ(std::count(once.text.begin(), once.text.end(), u' '), 1);
    const std::size_t space = once.text.find(u' ');
    EXPECT_EQ(once.text.substr(0, space), word.substr(0, space));
    EXPECT_EQ(once.lines, 2);
    const FittedLabel cut = FitAppLabel(word + u"andevenlongerthanthat", metrics, width);
    EXPECT_EQ(cut.text.substr(cut.text.size() - 3), u"...");
    // Three lines lose their end, without "...".
    const std::u16string three = u"An application whose label takes three or more lines of the tile";
    const FittedLabel two = FitAppLabel(three, metrics, width);
    // The result has to be shorter than the label and equal to its beginning, which also rules out
    // dots at the end.
    EXPECT_LT(two.text.size(), three.size());
    EXPECT_EQ(three.substr(0, two.text.size()), two.text);
}

// Checks the layout as plain numbers, without a window.
TEST(WareshelfTiles, TheTilesPartsStandApart)
{
    // The cell lies away from the origin, so a part placed without adding the cell's position
    // would be found out. The frame, for example, must start at 126, 124.
    const QRect cell(116, 114, 116, 114);
    for (int lines : {1, 2}) {
        SCOPED_TRACE(lines);
        const TileParts parts = TilePartsOf(cell, 15, lines);
        EXPECT_EQ(parts.frame, cell.adjusted(10, 10, -10, -10));
        EXPECT_EQ(parts.stateBox, QRect(cell.left() + 13, cell.top() + 13, 13, 13));
        EXPECT_EQ(parts.icon.size(), QSize(48, 48));
        EXPECT_EQ(parts.icon.center().x(), cell.center().x());
        EXPECT_FALSE(parts.icon.intersects(parts.stateBox));
        EXPECT_GT(parts.label.top(), parts.icon.bottom() + 2) << "the label stands under the icon";
        EXPECT_EQ(parts.label.height(), lines * 15);
        // The frame is drawn 5 pixels below the label's last line.
        EXPECT_LE(parts.label.bottom() + 5, parts.frame.bottom());
        EXPECT_TRUE(parts.frame.contains(parts.label));
    }
    // With a line of 14 pixels the difference is 7, which keeps a label of one line centred in the
    // room for two.
    EXPECT_EQ(TilePartsOf(cell, 14, 1).label.top() - TilePartsOf(cell, 14, 2).label.top(), 7)
        << "one line stands half a line lower than two";
}

} // namespace

// The four rows cover each picture: row 0 is installed, row 1 installed but marked 2, row 2 not
// installed, and row 3 without an entry but marked 3. The expected pictures are thus 1, 2, 0, 3.
TEST_F(WareshelfView, TheStatePictureShowsTheMarkElseTheInstalledState)
{
    addApps(4);
    setStates({{u"com.sample.app0", 1}, {u"com.sample.app1", 1}, {u"com.sample.app2", 0}});
    open();
    switchTo(0);
    // Marks are written straight into the rows, past the document. That is enough for drawing, but
    // a refill would not keep them.
    const auto item = [this](int row) { return const_cast<APP_LIST_ITEM*>(view->itemAt(row)); };
    item(1)->mark = 2;
    item(3)->mark = 3;
    QAbstractItemView* grid = view->list().itemView();
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    // The tiles are laid out once a row's place is asked.
    ASSERT_FALSE(view->list().stateBoxOf(3).isEmpty());
    const QImage shown = grid->viewport()->grab().toImage();
    // Each state its own picture, drawn in the row's state box.
    const int expected[] = {1, 2, 0, 3};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const QImage& picture = view->list().picture(expected[row]);
        ASSERT_FALSE(picture.isNull());
        const QRect box = view->list().stateBoxOf(row);
        ASSERT_EQ(box.size(), QSize(13, 13));
        // The expected tile is painted the way the list does it, on white and scaled to the box,
        // so that transparent parts blend to the same colour before the centre pixels are
        // compared.
        QImage expectedTile(13, 13, QImage::Format_RGB32);
        expectedTile.fill(Qt::white);
        // The painter is a temporary and ends with this statement, so the image is finished when
        // its pixel is read.
        QPainter(&expectedTile).drawImage(QRect(0, 0, 13, 13), picture);
        EXPECT_EQ(shown.pixel(box.center()), expectedTile.pixel(box.center() - box.topLeft()));
    }
    // The skin's four pictures tell the states apart at a glance.
    std::set<std::tuple<int, int, int>> tones;
    // Boils each picture down to a mean colour. Pixels count by their alpha, so the hidden colour
    // of transparent ones does not matter; 169 is 13 times 13, the area of the state box. Two
    // pictures with the same mean would leave fewer than four entries in the set.
    for (int slot = 0; slot < 4; ++slot) {
        const QImage picture = view->list().picture(slot).convertToFormat(QImage::Format_ARGB32);
        int r = 0, g = 0, b = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                r += qRed(pixel) * qAlpha(pixel) / 255;
                g += qGreen(pixel) * qAlpha(pixel) / 255;
                b += qBlue(pixel) * qAlpha(pixel) / 255;
            }
        tones.insert({r / 169, g / 169, b / 169});
    }
    EXPECT_EQ(tones.size(), 4u);
    verdigo::test::grab(grid->viewport(), "states");
}

// Uses real mouse events, so the path from the click through the row and the document's pending
// mark to the detail pane is covered as a whole.
TEST_F(WareshelfView, AClickOnTheStateBoxOrADoubleClickTogglesTheMark)
{
    addApps(2);
    setStates({{u"com.sample.app1", 1}});
    open();
    switchTo(0);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    QWidget* viewport = view->list().itemView()->viewport();
    const QRect box = view->list().stateBoxOf(0);
    ASSERT_FALSE(box.isEmpty());
    // Not installed: install, then nothing; the pane follows.
    verdigo::test::tap(viewport, box.center());
    EXPECT_EQ(view->itemAt(0)->mark, 3);
    EXPECT_EQ(doc->GetPendingMark(u"com.sample.app0"), 3);
    EXPECT_EQ(view->detailPane()->shownState(), 3);
    EXPECT_EQ(
        view->detailPane()->stateText(), u"This application will be installed into handset upon next synchronization.");
    verdigo::test::tap(viewport, box.center());
    EXPECT_EQ(view->itemAt(0)->mark, -1);
    EXPECT_EQ(view->detailPane()->shownState(), 0);
    // A click on the icon only selects.
    verdigo::test::tap(viewport, box.center() + QPoint(30, 20));
    EXPECT_EQ(view->itemAt(0)->mark, -1);
    // Installed: a double click anywhere marks it for uninstalling.
    const QRect other = view->list().stateBoxOf(1);
    const QPoint icon = other.center() + QPoint(30, 20);
    // A double click reaches a widget as press, release, double click, release. The tap supplies
    // the first pair, and it must not toggle anything by itself.
    verdigo::test::tap(viewport, icon);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, icon);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, icon);
    EXPECT_EQ(view->itemAt(1)->mark, 2);
    EXPECT_EQ(view->detailPane()->shownState(), 2);
}

// The refusal also holds when the box is clicked, not just for the menu's command: one message
// comes, and the mark stays at -1.
TEST_F(WareshelfView, TheAgentsStateBoxRefusesTheMark)
{
    addAppsAndTheAgent();
    setStates({{u"com.veltrax.tellurio.agent", 1}});
    open();
    switchTo(0);
    const int row = view->FindAppItem(u"com.veltrax.tellurio.agent");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    FakeMessageBox refused({IDOK});
    verdigo::test::tap(view->list().itemView()->viewport(), view->list().stateBoxOf(row).center());
    ASSERT_EQ(refused.shown.size(), 1u);
    EXPECT_EQ(refused.shown[0].text,
        u"Removal of Verdigo Agent is not allowed, since it is required to perform data synchronization between PC "
        u"and the handset.");
    EXPECT_EQ(view->itemAt(row)->mark, -1);
}

// Shortening is a matter of the list's cell alone. The row's item and the detail pane must keep
// the full label, and a label that fits two lines must stay as it is.
TEST_F(WareshelfView, ALongLabelIsShortenedInTheRowButKeptInTheRecord)
{
    addApps(4);
    const std::u16string longLabel = u"An application whose label takes three or more lines of the tile";
    // The first entry points into longLabel, which therefore has to live as long as this array.
    const char16_t* const labels[] = {longLabel.c_str(), u"Supercalifragilisticexpialidocious", u"Calendar Widget Pro",
        u"Supercalifragilisticexpialidociousandevenlongerthanthat"};
    CAppRecordStore store;
    ASSERT_TRUE(store.Open(CWareshelfDoc::ModuleFolder()));
    for (int i = 0; i < 4; ++i) {
        CAppRecord record;
        record.m_strPackage = u"com.sample.app" + QString::number(i).toStdU16String();
        ASSERT_TRUE(store.LoadRecord(record));
        record.m_strLabel = labels[i];
        ASSERT_TRUE(store.UpdateRecord(record));
    }
    open();
    switchTo(0);
    const int row = view->FindAppItem(u"com.sample.app0");
    ASSERT_GE(row, 0);
    // The cell may still hold the full label right after the fill, so the test waits until it has
    // been shortened.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->list().GetItemText(row, 0) != longLabel; }));
    const std::u16string shown = view->list().GetItemText(row, 0);
    EXPECT_EQ(longLabel.substr(0, shown.size()), shown);
    EXPECT_EQ(view->itemAt(row)->label, longLabel);
    EXPECT_EQ(view->list().GetItemText(view->FindAppItem(u"com.sample.app2"), 0), u"Calendar Widget Pro");
    selectOnly({row});
    view->ShowItemDetails(row);
    EXPECT_EQ(view->detailPane()->label(), longLabel) << "the pane shows the whole label";
    EXPECT_TRUE(verdigo::test::pumpUntilIdle());
    verdigo::test::grab(view->list().itemView()->viewport(), "labels");
}

// Checks the pane's layout by its numbers: a title band with separators at 100 and 200, then the
// description, then the previews one below the other. ShowDetails is called directly where no row
// fits the case.
TEST_F(WareshelfView, TheDetailPaneLaysOutItsDescriptionAndPreviews)
{
    addApps(1);
    const fs::path folder = CWareshelfDoc::ModuleFolder() / "apk" / "com.sample.app0";
    // Three previews that read, one that does not, one past the tenth.
    for (int i : {0, 2, 5, 10}) {
        QImage picture(i == 2 ? 1200 : 320, i == 2 ? 600 : 480, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 30, 160, 220));
        QPainter(&picture).drawText(picture.rect(), Qt::AlignCenter, QString::number(i));
        ASSERT_TRUE(picture.save(
            QString::fromStdU16String((folder / ("preview_" + std::to_string(i) + ".jpg")).u16string()), "JPEG"));
    }
    std::ofstream(folder / "preview_1.jpg") << "not a picture";
    open(QSize(900, 700));
    switchTo(0);
    CAppInfoWndView* pane = view->detailPane();
    // The height is asked from the pane, so the sums below hold for whatever separator is in use.
    const int s = pane->separatorHeight();

    // Nothing chosen: only the background.
    EXPECT_TRUE(pane->label().empty());
    EXPECT_EQ(pane->layout().scrollSize, QSize());

    // No description, no previews: the title band's bottom, a separator and 10.
    pane->ShowDetails(QImage(), u"Sky Map", u"1.2", u"20KB", u"", fs::path(), 0, false);
    EXPECT_EQ(pane->layout().scrollSize.height(), 200 + s + 10);
    EXPECT_EQ(pane->layout().separators, (std::vector<int>{100, 200}));

    selectOnly({0});
    auto* item = const_cast<APP_LIST_ITEM*>(view->itemAt(0));
    // Written into the row itself, because the seeded records carry no description.
    item->description = u"Find the stars and planets over you: point the phone at the sky and the map turns with "
                        u"it. Works without a connection.";
    view->ShowItemDetails(0);
    EXPECT_EQ(pane->label(), u"Application 0");
    EXPECT_EQ(pane->versionText(), u"1.0");
    EXPECT_EQ(pane->sizeText(), FormatPackageSize(folder / "app.apk"));
    // Of the five files, 0, 2 and 5 count. Number 1 cannot be read and number 10 lies past the
    // range 0 to 9; the gaps do not end the search.
    EXPECT_EQ(pane->previewCount(), 3);
    const auto& layout = pane->layout();
    ASSERT_EQ(layout.separators.size(), 5u);
    // QRect's bottom() is the last row inside the rectangle, so the 1 leads to the first row below
    // it and the 10 is the gap.
    EXPECT_EQ(layout.separators[2], layout.description.bottom() + 1 + 10);
    const int top = layout.separators[2] + s;
    EXPECT_EQ(layout.previewTop, top);
    EXPECT_EQ(layout.separators[3], top + 500);
    EXPECT_EQ(layout.separators[4], top + 500 + s + 500);
    // Three previews of 500 with two separators between them, and a margin of 10 at the end: the
    // first two take 500 + s each, the last 510.
    EXPECT_EQ(layout.scrollSize.height(), top + 2 * (500 + s) + 510);
    EXPECT_GT(layout.description.height(), 0);
    // However long the description, it may reach no further than halfway between the title band
    // and the bottom of the pane, plus the gap of 10.
    EXPECT_LE(layout.description.bottom(), (200 + s + pane->viewport()->height()) / 2 + 10);
    EXPECT_TRUE(verdigo::test::pumpUntilIdle());
    verdigo::test::grab(view.get(), "details");
    pane->verticalScrollBar()->setValue(top);
    EXPECT_TRUE(verdigo::test::pumpUntilIdle());
    verdigo::test::grab(view.get(), "details-scrolled");

    // Installed on the memory card: both lines of the state.
    pane->ShowDetails(QImage(), u"Sky Map", u"1.2", u"20KB", u"", fs::path(), 1, true);
    EXPECT_EQ(pane->stateText(), u"Synchronised.\r\n(Install on memory card)");
    EXPECT_EQ(pane->previewCount(), 0);
    pane->ClearDetails();
    EXPECT_TRUE(pane->label().empty());
    EXPECT_EQ(pane->layout().scrollSize, QSize());
}

// Enabling happens in the idle update, not when a flag changes, so each case sets the flags first
// and then sends that update by hand.
TEST_F(WareshelfView, TheSyncButtonFollowsItsCommandWhenIdle)
{
    addApps(1);
    open();
    switchTo(0);
    QWidget* button = view->syncButton().widget();
    ASSERT_NE(button, nullptr);
    const auto idle = [&] {
        view->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        return button->isEnabled();
    };
    struct Case
    {
        const char* what;
        bool restart;
        bool refresh;
        bool enabled;
    };
    // Either flag alone disables the button. The last case clears both again, to show that the
    // button comes back.
    const Case cases[] = {
        {"idle", false, false, true},
        {"the phone restarts", true, false, false},
        {"the phone's lists refresh", false, true, false},
        {"both", true, true, false},
        {"back to idle", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_bRestartPhone = c.restart;
        g_bProcessRefresh = c.refresh;
        EXPECT_EQ(idle(), c.enabled);
    }
    g_bRestartPhone = false;
    g_bProcessRefresh = false;
    // Both flags are clear here, so it is the online mode alone that disables the button.
    switchTo(3);
    EXPECT_FALSE(idle());
    switchTo(0);
    EXPECT_TRUE(idle());
}
