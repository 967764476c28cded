// The contact view offscreen over a document of sample contacts: layout from
// the skin, the lists and the right side, the command states, Delete, Copy
// and Paste, New and Edit through the editor seam, search, index tabs and
// resizing; grabs of each state under $VERDIGO_ARTIFACTS.
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/UiTypes.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Rolodeck/CRolodeckDoc.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/store/ContactStoreFile.h"
#include "modules/Rolodeck/tests/RolodeckTestData.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "modules/Rolodeck/view/CRolodeckView.h"
#include "modules/Rolodeck/view/ContactIndexTabs.h"
#include "modules/Rolodeck/view/ContactViewSeams.h"
#include "rolodeck_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace rolodeck;
using verdigo::test::FakeMessageBox;
using verdigo::test::grab;
namespace fs = std::filesystem;

namespace {

// The host's main window as far as the view tells it: the status texts.
class StatusCatcher : public CWndT<QWidget>
{
public:
    // Takes over the string whose address came in lParam, so it is released here once its text is
    // copied. A null text is recorded as an empty one, which keeps one entry in texts for each
    // status message. Other messages go on to the base class.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != modmsg::WM_SET_STATUS_TEXT)
            return CWndT<QWidget>::WindowProc(message, wParam, lParam);
        const auto text = compat::adoptPosted<CxString>(lParam);
        texts.push_back(text ? std::u16string(static_cast<const char16_t*>(*text)) : std::u16string());
        return 0;
    }

    // In order of arrival, so back() is the text the status bar would end with.
    std::vector<std::u16string> texts;
};

// Holds one document and one view for each test. A test fills them with open(), drives the view by
// messages or direct command calls, and reads the result from the controls and the document. The
// contact editor is replaced by the editor member, so New and Edit run without a dialog.
class RolodeckViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings path, the skin and the engine status are process-wide and are set before
        // open() makes a document or view. A status left at 3 by an earlier test would enable Sync
        // where a test expects it off.
        g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        g_nEngineStatus = 0;
        contactViewSeams() = {};
        // The function looks at editor when it is called, not when it is installed, so a test may
        // change editor between two commands. With editor empty it answers IDCANCEL, and the mode
        // is recorded in either case.
        contactViewSeams().runContactEditor
            = [this](int mode, CPersonalInfo& contact, const AccountList*, const GroupList*) {
                  editorModes.push_back(mode);
                  return editor ? editor(contact) : IDCANCEL;
              };
    }

    void TearDown() override
    {
        // The view goes before the document, because its rows and its detail list hold addresses
        // of contacts that the document owns. The seams are cleared last, since the installed
        // function captures this fixture.
        view.reset();
        doc.reset();
        contactViewSeams() = {};
    }

    // Makes the document, puts the given lists into it and then shows a view on it. The order
    // matters: OnNewDocument loads whatever store is on disk, so the lists are assigned after it
    // and replace what was loaded, and the view is attached before OnInitialUpdate makes it fill
    // its list.
    void open(ContactList contacts, AccountList accounts = {}, QSize size = QSize(760, 520))
    {
        doc = std::make_unique<CRolodeckDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        doc->m_listContacts = std::move(contacts);
        doc->m_listAccounts = std::move(accounts);
        view = std::make_unique<CRolodeckView>();
        doc->AddView(view.get());
        view->resize(size);
        view->show();
        view->OnInitialUpdate();
        // Lets pending layout and paint events run, so that tests read final geometry.
        QApplication::processEvents();
    }

    // A sample book: names, phones, e-mail, an account each, two changed.
    static ContactList sample(int count)
    {
        ContactList book;
        const char16_t* given[] = {u"Ada", u"Brian", u"Chloé", u"Dev", u"Emma", u"Farid", u"Gwen"};
        const char16_t* family[] = {u"Lovelace", u"O'Neil", u"Martin", u"Patel", u"Stone", u"Haddad", u"Jones"};
        for (int i = 0; i < count; ++i) {
            const std::u16string n = QString::number(i).toStdU16String();
            CPersonalInfo c;
            // The given name changes with each index and the family name after every seven: 0 is
            // Ada Lovelace, 6 Gwen Lovelace, 7 Ada O'Neil, 48 Gwen Jones. At 49 the pairs start
            // again, so the index is appended (Ada Lovelace49) and names stay unique. Books of up
            // to seven contacts are therefore all Lovelace.
            const std::u16string g = given[i % 7];
            const std::u16string f = std::u16string(family[(i / 7) % 7]) + (i >= 49 ? n : u"");
            c.SetName((g + u" " + f).c_str());
            c.SetHandle(static_cast<DWORD>(100 + i));
            // Indexes 1, 6, 11 and so on are pending changes; the others are clean.
            c.SetFlag(i % 5 == 1 ? kFlagChanged : kFlagClean);
            c.Add(0x0701, g.c_str());
            c.Add(0x0702, f.c_str());
            c.Add(0x0B03, (u"+447700900" + n).c_str(), nullptr, 0, 1);
            c.Add(0x0800, (QString::fromStdU16String(g).toLower().toStdU16String() + u"@example.org").c_str());
            c.Add(0x0913, (u"1" + n + u" High Street").c_str(), nullptr, 3);
            c.Add(0x0914, u"Leeds", nullptr, 3);
            // Indexes 0, 3, 6 belong to the first account of accounts() and the rest to the
            // second, which decides the row icon and the account line of the right side.
            c.SetAccountHandle(i % 3 == 0 ? CxString(u"acc-google") : CxString(u"acc-phone"));
            book.push_back(c);
        }
        return book;
    }

    // The handles must match those that sample() gives its contacts. The second account has an
    // empty name; the view shows it as "Phone-only".
    static AccountList accounts()
    {
        AccountList list;
        Pim::CAccount google(u"ada@gmail.example", u"com.google");
        google.SetHandle(u"acc-google");
        Pim::CAccount phone(u"", u"com.android.phone");
        phone.SetHandle(u"acc-phone");
        list.push_back(google);
        list.push_back(phone);
        return list;
    }

    QTreeWidget* tree() { return view->contactList().control(); }
    // Asks for the text as drawn, because the row items themselves store none.
    std::u16string rowName(int row) { return view->contactList().ShownText(row, 1); }
    // Makes exactly these rows the selection, each with the focus flag, and then has the view
    // recompute its buttons. Without that last message enabled() could still report the state from
    // before the selection.
    void select(std::initializer_list<int> rows)
    {
        tree()->clearSelection();
        for (int row : rows)
            view->contactList().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QApplication::processEvents();
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    }
    // Reads the button as it stands; the view must have handled WM_QUERY_CMD_UI since the last
    // change.
    bool enabled(UINT id) { return view->button(id).IsWindowEnabled() != FALSE; }
    // The rectangle is relative to the control's own parent, so it can be compared with view
    // coordinates where that parent is the view.
    QRect place(UINT id) { return verdigo::test::control(*view, static_cast<int>(id))->geometry(); }

    std::unique_ptr<CRolodeckDoc> doc;
    std::unique_ptr<CRolodeckView> view;
    // Stands in for the user in the editor: it may alter the contact and returns the dialog's
    // result. Empty means cancelled.
    std::function<int(CPersonalInfo&)> editor;
    std::vector<int> editorModes;
};

} // namespace

TEST_F(RolodeckViewTest, ThreeContactsFillTheListAndTheRightSide)
{
    ContactList book = sample(3);
    book.front().Add(0x0702, u"& Sons"); // a later family name does not change the name order's text
    book.front().SetName(u"Ada & Co");
    book.front().Add(0x070A, u"Ada & Co");
    open(std::move(book), accounts());

    auto& list = view->contactList();
    ASSERT_EQ(list.GetItemCount(), 3);
    // Sorted by name at the first fill, without a click.
    EXPECT_EQ(rowName(0), u"Ada & Co");
    EXPECT_EQ(rowName(1), u"Brian Lovelace");
    EXPECT_EQ(rowName(2), u"Chloé Lovelace");
    EXPECT_EQ(list.ShownImage(0), 4); // com.google
    EXPECT_EQ(list.ShownImage(1), 0); // com.android.phone
    // A row holds its contact's address alone: name and icon are drawn from it.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        // Goes past the list wrapper to the Qt item. An invalid value, unlike an empty string,
        // shows that nothing was ever stored in the item, so a text kept there could not go stale
        // beside its contact.
        const QTreeWidgetItem* item = tree()->topLevelItem(row);
        EXPECT_FALSE(item->data(1, Qt::DisplayRole).isValid()) << row;
        EXPECT_FALSE(item->data(0, Qt::DisplayRole).isValid()) << row;
        EXPECT_EQ(list.GetItemImage(row), -1) << row;
        EXPECT_EQ(list.ShownText(row, 0), u"") << row;
    }

    // The first contact is shown; "&" reaches the title doubled and is drawn once.
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"Ada && Co\n+4477009000\nada@example.org");
    EXPECT_TRUE(view->titleLabel().FittedText().startsWith(QStringLiteral("Ada & Co\n")));
    // Row 0 is sample index 0, whose account has a name. Row 1, selected further down, is index 1
    // in the unnamed account, so the two checks cover both forms of the account line.
    EXPECT_EQ(view->accountLabel().GetWindowText(), u"( Account : ada@gmail.example )");
    auto& fields = view->detailList();
    ASSERT_GE(fields.GetItemCount(), 3);
    EXPECT_EQ(fields.GetItemText(0, 0), u"Name");
    EXPECT_EQ(fields.GetItemText(0, 1), u"Ada & Co");

    // Nothing selected yet: only New is enabled.
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    // The right side already shows the first contact here, yet Edit, Delete and Copy stay off:
    // they follow the list's selection, not the contact shown.
    for (UINT id : {rolodeck::ids::kEditButton, rolodeck::ids::kDeleteButton, rolodeck::ids::kCopyButton,
             rolodeck::ids::kPasteButton, rolodeck::ids::kSyncButton})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(rolodeck::ids::kNewButton));
    grab(view.get(), "three");

    // Selecting a row shows its contact.
    select({1});
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"Brian Lovelace\n+4477009001\nbrian@example.org");
    EXPECT_EQ(view->accountLabel().GetWindowText(), u"( Account : Phone-only )");
    grab(view.get(), "three-selected");
}

TEST_F(RolodeckViewTest, LayoutFollowsTheSkinConstantsAndTheSize)
{
    open(sample(3), accounts());
    // Lacquer: X 12, Y 6, W 46, H 44, SEP 10; the kana tabs are off.
    const int step = 46 + 10;
    // In order from the left. With a step of 56 the buttons start at 12, 68, 124, 180 and 236.
    const UINT order[] = {rolodeck::ids::kNewButton, rolodeck::ids::kEditButton, rolodeck::ids::kDeleteButton,
        rolodeck::ids::kCopyButton, rolodeck::ids::kPasteButton};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->button(order[i]).widget()->geometry(), QRect(12 + i * step, 6, 46, 44));
    }
    // Sync is placed from the right edge: 760 - 12 - 46 puts it at 702, and at 842 once the view
    // is 900 wide.
    EXPECT_EQ(view->button(rolodeck::ids::kSyncButton).widget()->geometry(), QRect(760 - 12 - 46, 6, 46, 44));
    EXPECT_FALSE(view->kanaTabs());
    const QRect list = view->contactList().control()->parentWidget()->geometry();
    EXPECT_EQ(list.top(), 55);
    EXPECT_EQ(list.height(), 520 - 55);
    EXPECT_EQ(place(rolodeck::ids::kPhotoWell).top(), 67);
    EXPECT_EQ(place(rolodeck::ids::kPhotoWell).size(), QSize(128, 128));
    const QRect bar = place(rolodeck::ids::kSplitterBar);
    // The list ends where the splitter bar begins and the detail list starts one pixel after the
    // bar's left edge, so moving the bar moves both panes.
    EXPECT_EQ(list.width(), bar.left());
    const QRect detail = view->detailList().control()->parentWidget()->geometry();
    EXPECT_EQ(detail.left(), bar.left() + 1);
    EXPECT_EQ(detail.top(), 237 - 22);
    // QRect::right() is left + width - 1, so 1 is added to get the edge itself; bottom() is
    // treated the same way below.
    EXPECT_EQ(detail.right() + 1, 760);
    // The detail list's columns reach its right edge, at any width.
    const auto columnsEnd = [this] {
        // Gives the right edge of the last visible column in viewport coordinates. Subtracting the
        // hidden count finds that column as long as hidden ones stand last: with three sections
        // and one hidden it takes visual index 1. The result equals the viewport width when the
        // columns neither fall short nor overflow.
        QTreeWidget* tree = view->detailList().control();
        QHeaderView* header = tree->header();
        const int last = header->logicalIndex(header->count() - 1 - header->hiddenSectionCount());
        return header->sectionViewportPosition(last) + header->sectionSize(last);
    };
    QApplication::processEvents();
    EXPECT_EQ(columnsEnd(), view->detailList().control()->viewport()->width());

    // Wider: Sync follows the right edge, the detail list the bottom.
    view->resize(900, 600);
    QApplication::processEvents();
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    EXPECT_EQ(view->button(rolodeck::ids::kSyncButton).widget()->geometry().left(), 900 - 12 - 46);
    EXPECT_EQ(view->detailList().control()->parentWidget()->geometry().bottom() + 1, 600);
    EXPECT_EQ(columnsEnd(), view->detailList().control()->viewport()->width());
    grab(view.get(), "wide");

    // Narrower than the splitter's left edge (the user dragged it to 600):
    // the splitter goes to 200 and the panes follow it.
    QWidget* splitter = verdigo::test::control(*view, static_cast<int>(rolodeck::ids::kSplitterBar));
    // Moved directly, as a drag would leave it. At 600 it lies outside the coming width of 500,
    // which is the condition that sends it back to 200.
    splitter->move(600, splitter->y());
    view->resize(500, 600);
    QApplication::processEvents();
    EXPECT_EQ(place(rolodeck::ids::kSplitterBar).left(), 200);
    EXPECT_EQ(view->contactList().control()->parentWidget()->geometry().width(), 200);
    EXPECT_EQ(view->detailList().control()->parentWidget()->geometry().left(), 201);
    grab(view.get(), "narrow");
}

TEST_F(RolodeckViewTest, CommandStatesFollowSelectionBufferAndEngine)
{
    open(sample(6), accounts());
    struct Case
    {
        const char* name;
        std::vector<int> rows;
        bool buffer;
        int engine;
        bool edit, del, copy, paste, sync;
    };
    // Edit needs exactly one row, Delete and Copy at least one, Paste a filled buffer and Sync an
    // engine status of 3. The buffer case has to stay last: OnCopy fills the view's buffer,
    // nothing here empties it, and the cases before it expect Paste to be off.
    const Case cases[] = {
        {"nothing", {}, false, 0, false, false, false, false, false},
        {"one row", {2}, false, 0, true, true, true, false, false},
        {"two rows", {1, 3}, false, 0, false, true, true, false, false},
        {"engine 3", {}, false, 3, false, false, false, false, true},
        {"engine 2", {0}, false, 2, true, true, true, false, false},
        {"buffer", {}, true, 0, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_nEngineStatus = c.engine;
        tree()->clearSelection();
        if (c.buffer) {
            // OnCopy takes its contacts from the selection, so a row is selected for the moment of
            // the copy and cleared again; the case itself then runs with no row selected.
            select({0});
            view->OnCopy();
            tree()->clearSelection();
        }
        for (int row : c.rows)
            view->contactList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
        EXPECT_EQ(enabled(rolodeck::ids::kEditButton), c.edit);
        EXPECT_EQ(enabled(rolodeck::ids::kDeleteButton), c.del);
        EXPECT_EQ(enabled(rolodeck::ids::kCopyButton), c.copy);
        EXPECT_EQ(enabled(rolodeck::ids::kPasteButton), c.paste);
        EXPECT_EQ(enabled(rolodeck::ids::kSyncButton), c.sync);
        EXPECT_TRUE(enabled(rolodeck::ids::kNewButton));
    }
    // The status bar's own commands.
    CCmdUI deleteUi(919), searchUi(924);
    // With a command id and a CCmdUI the message answers for that one command; with zeros it
    // refreshes the view's buttons. The last case left no row selected, hence Delete is off.
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 919, reinterpret_cast<LPARAM>(&deleteUi));
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 924, reinterpret_cast<LPARAM>(&searchUi));
    // Compared as an optional, so a command the view gave no answer for would fail as well,
    // instead of passing for a disabled one.
    EXPECT_EQ(deleteUi.enabled, std::optional<bool>(false));
    EXPECT_EQ(searchUi.enabled, std::optional<bool>(true));

    // Sync with the engine at 3 but no connection yet does nothing.
    g_nEngineStatus = 3;
    // The button follows the engine status alone, while the command also needs the connection that
    // WM_ENGINE_CONNECT reports. That message is never sent here, so the click must leave the view
    // unconnected.
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    EXPECT_TRUE(enabled(rolodeck::ids::kSyncButton));
    verdigo::test::click(view->button(rolodeck::ids::kSyncButton).widget());
    EXPECT_FALSE(view->connected());
    g_nEngineStatus = 0;
}

// The edit mode kept in the settings is written only when a connection
// changes it: the host's first connection, before its first frame, must
// not open or sync the settings store for the value it already holds.
TEST_F(RolodeckViewTest, AConnectionWritesTheEditModeOnlyWhenItChanges)
{
    // Removes a value left by an earlier test or run, since the first case expects none. A missing
    // key needs no handling: then there is no value to delete either.
    const std::u16string gui = std::u16string(static_cast<const char16_t*>(g_szRegRootPath)) + u"\\GUI\\Contact";
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, gui.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValue(key, u"Version");
        RegCloseKey(key);
    }
    // The default of -1 is returned when no value is stored, which tells "never written" apart
    // from a stored 0 or 1.
    const auto stored = [] { return ReadContactSetting(u"Version", -1); };
    // The capability record is shared state beyond this fixture, so it is put back after the loop.
    const auto saved = g_cap;
    struct Case
    {
        const char* name;
        std::uint32_t agentLevel; // 0: no agent information
        int mode; // the document's mode after the connection
        int stored; // in the settings; -1 none
    };
    // The cases build on each other and their order counts. The first leaves the settings empty at
    // mode 1, level 2 then stores 0, and level 3 finds 0 already there. The fourth shows that a
    // connection without agent information keeps that 0 and does not fall back to the default 1,
    // and level 5 finally stores 1.
    const Case cases[] = {
        {"no agent: the default stays unwritten", 0, 1, -1},
        {"level 2 reads as mode 0", 2, 0, 0},
        {"level 3: mode 0 again", 3, 0, 0},
        {"no agent keeps what was stored", 0, 0, 0},
        {"level 5 goes back to mode 1", 5, 1, 1},
    };
    open({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commonry::state().cap.update([&](ME_CAPABILITY& cap) {
            cap.nAgentVersionNumber = c.agentLevel;
            cap.nAgentVersionCode = c.agentLevel ? 3 : 0;
        });
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
        EXPECT_EQ(doc->m_nVersion, c.mode);
        EXPECT_EQ(stored(), c.stored);
        // A document opened now reads what the last one ended with.
        CRolodeckDoc next;
        // A fresh document has no mode of its own yet, so what it reports comes from the settings,
        // or from the default of 1 while nothing is stored.
        ASSERT_TRUE(next.OnNewDocument());
        EXPECT_EQ(next.m_nVersion, c.mode);
    }
    commonry::state().cap.store(saved);
}

TEST_F(RolodeckViewTest, DeleteAsksThenFlagsAndSaves)
{
    open(sample(6), accounts());
    select({0, 2, 4});
    const std::u16string name0 = rowName(0);
    {
        // The answers are queued for this scope. A separate catcher for each answer keeps the No
        // and the Yes apart, so shown holds the one question asked here.
        FakeMessageBox boxes({IDNO});
        view->OnDelete();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Are you sure you want to delete total 3 contact item(s) now?");
        // Masked, so further style bits such as a default button would not fail the check.
        EXPECT_EQ(boxes.shown[0].style & (MB_YESNO | MB_ICONQUESTION), MB_YESNO | MB_ICONQUESTION);
    }
    EXPECT_EQ(view->contactList().GetItemCount(), 6);
    {
        FakeMessageBox boxes({IDYES});
        view->OnDelete();
    }
    EXPECT_EQ(view->contactList().GetItemCount(), 3);
    // A deleted contact leaves the list shown but stays in the document with its flag, because the
    // next update still has to tell the phone about it.
    EXPECT_EQ(std::count_if(doc->m_listContacts.begin(), doc->m_listContacts.end(),
                  [](const CPersonalInfo& c) { return c.GetFlag() == kFlagDeleted; }),
        3);
    EXPECT_EQ(doc->m_listContacts.size(), 6u); // kept until an update removes them from the phone
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"");
    EXPECT_NE(rowName(0), name0);

    // The store on disk holds the flags.
    ContactList stored;
    AccountList storedAccounts;
    GroupList storedGroups;
    // Read by a second store object from the same folder, so the flags come from the file and not
    // from the document's memory.
    ContactStoreFile file(doc->StoreFolder());
    ASSERT_EQ(file.Load(stored, storedAccounts, storedGroups).kind, ContactStoreFile::LoadKind::Loaded);
    // Compared with the number, not the constant: stores already written hold 32, and a changed
    // constant would have to fail here.
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const CPersonalInfo& c) { return c.GetFlag() == 32; }), 3);
    grab(view.get(), "after-delete");

    // The Delete key in the list runs the same command.
    select({0});
    {
        // Answered No, so the key changes nothing. The command may run after the key event has
        // returned, so the question is waited for.
        FakeMessageBox boxes({IDNO});
        verdigo::test::pressKey(tree(), Qt::Key_Delete);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !boxes.shown.empty(); }));
    }
}

TEST_F(RolodeckViewTest, CopyAndPasteAppendNewContacts)
{
    ContactList book = sample(4);
    // The photo field is what sets this contact's pasted copy apart: it gets kFlagChangedPhoto
    // where the other gets kFlagChanged.
    book.back().Add(kPhotoField, u"/nowhere/photo.jpg");
    open(std::move(book), accounts());
    // Rows are found by the address of the contact in the document's list. Sorted by name, the
    // last sample (Dev) is in row 3, so the other row chosen is 0.
    const int photoRow = view->contactList().FindContactRow(&doc->m_listContacts.back());
    ASSERT_GE(photoRow, 0);
    const int other = photoRow == 0 ? 1 : 0;
    select({other, photoRow});
    view->OnCopy();
    EXPECT_EQ(view->copyBuffer().size(), 2u);
    EXPECT_EQ(doc->m_listContacts.size(), 4u);

    view->OnPaste();
    ASSERT_EQ(doc->m_listContacts.size(), 6u);
    // Pasted contacts are appended, so the four originals come first and the copies start at index
    // 4. They carry no handle, since the phone does not know them yet.
    auto it = std::next(doc->m_listContacts.begin(), 4);
    std::vector<DWORD> flags;
    for (; it != doc->m_listContacts.end(); ++it) {
        EXPECT_EQ(it->GetHandle(), kNoHandle);
        flags.push_back(it->GetFlag());
    }
    // Sorted because the order in which the two copies are appended is not part of the check. The
    // expected list must therefore be in ascending order of the flag values.
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<DWORD>{kFlagChanged, kFlagChangedPhoto}));
    EXPECT_EQ(view->contactList().GetItemCount(), 6);

    // The buffer holds two contacts and is not used up, so a second paste goes from six to eight.
    view->OnPaste(); // the buffer keeps its contacts
    EXPECT_EQ(doc->m_listContacts.size(), 8u);
    EXPECT_EQ(view->contactList().GetItemCount(), 8);
    grab(view.get(), "after-paste");
}

TEST_F(RolodeckViewTest, NewAndEditGoThroughTheEditor)
{
    open(sample(3), accounts());
    // A cancelled editor changes nothing.
    view->OnNew();
    // No editor is set yet, so the seam answered IDCANCEL.
    EXPECT_EQ(doc->m_listContacts.size(), 3u);

    editor = [](CPersonalInfo& contact) {
        contact = test::MakeContact(u"Zed Newman", u"0700123");
        // A handle set in the editor must not survive: New stores the contact with kNoHandle, so
        // an update treats it as one the phone does not have.
        contact.SetHandle(77);
        return IDOK;
    };
    view->OnNew();
    ASSERT_EQ(doc->m_listContacts.size(), 4u);
    EXPECT_EQ(doc->m_listContacts.back().GetHandle(), kNoHandle);
    const int row = view->contactList().FindContactRow(&doc->m_listContacts.back());
    // Zed sorts after Ada, Brian and Chloé, so the new contact lands in row 3, where it is
    // selected and shown. It has no e-mail, which leaves the title's third line empty after the
    // last line break.
    ASSERT_EQ(row, 3);
    EXPECT_EQ(view->contactList().GetItemState(row, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"Zed Newman\n0700123\n");

    // A new contact that the search hides is saved but not shown.
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"lovelace"));
    // Neither the name nor a field of this contact contains "lovelace", so the active search
    // filters it out: it has no row, and the right side is cleared instead of showing a contact
    // the list does not have.
    editor = [](CPersonalInfo& contact) {
        contact = test::MakeContact(u"Hidden One");
        return IDOK;
    };
    view->OnNew();
    EXPECT_EQ(doc->m_listContacts.size(), 5u);
    EXPECT_EQ(view->contactList().FindContactRow(&doc->m_listContacts.back()), -1);
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"");
    // Drops the search, so the edit below works on the whole list again.
    view->SendMessage(modmsg::WM_UPDATE_OP, 0, 1);

    // Edit replaces the contact, refills and shows it; a double click on a
    // row edits, on no row it starts New.
    CPersonalInfo* first = view->contactList().NodeAt(0);
    // The pointer taken from row 0 stays good through the edit, because the record is changed in
    // place in the document. It is used further down to find the contact's new row.
    select({0});
    editor = [](CPersonalInfo& contact) {
        contact.SetName(u"Zoe Edited");
        // The old name fields are deleted before new ones are added; otherwise the contact would
        // carry two given and two family names.
        contact.Del(0x0701);
        contact.Del(0x0702);
        contact.Add(0x0701, u"Zoe");
        contact.Add(0x0702, u"Edited");
        return IDOK;
    };
    view->OnEdit();
    EXPECT_EQ(first->GetName(), std::u16string_view(u"Zoe Edited"));
    // It sorts to the end and stays selected there, so it can be edited
    // again at once.
    const int edited = view->contactList().FindContactRow(first);
    // Five contacts are listed by now, and "Zoe Edited" sorts after "Zed Newman", so it moves from
    // row 0 to row 4. The selection has to move with it: row 0 now belongs to another contact.
    ASSERT_EQ(edited, view->contactList().GetItemCount() - 1);
    EXPECT_EQ(rowName(edited), u"Zoe Edited");
    EXPECT_EQ(view->titleLabel().GetWindowText().substr(0, 10), u"Zoe Edited");
    EXPECT_EQ(view->contactList().GetItemState(edited, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(view->contactList().GetItemState(0, LVIS_SELECTED), 0u);
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    EXPECT_TRUE(enabled(rolodeck::ids::kEditButton));

    // The second member is the row hit, and -1 stands for the empty area below the rows.
    LISTMSGINFO onRow{0, 0, 0, 0, 1};
    LISTMSGINFO onNothing{0, -1, 0, 0, 0};
    editor = [](CPersonalInfo&) { return IDCANCEL; };
    editorModes.clear();
    select({0});
    view->SendMessage(WM_LIST_DBLCLK, 0, reinterpret_cast<LPARAM>(&onRow));
    view->SendMessage(WM_LIST_DBLCLK, 0, reinterpret_cast<LPARAM>(&onNothing));
    // Counts the editors opened: one for the row, one for the empty area. Both were cancelled, so
    // the document is unchanged.
    EXPECT_EQ(editorModes.size(), 2u);
}

TEST_F(RolodeckViewTest, SearchAndSidebarActivation)
{
    open(sample(6), accounts());
    verdigo::test::FakeNotices notices;
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"  EMMA "));
    // The search text is kept with its outer spaces removed but its case as typed; case is ignored
    // in the comparison, so EMMA finds Emma.
    EXPECT_EQ(view->searchText(), u"EMMA");
    ASSERT_EQ(view->contactList().GetItemCount(), 1);
    EXPECT_EQ(rowName(0), u"Emma Lovelace");
    EXPECT_TRUE(notices.shown.empty());
    grab(view.get(), "search");

    // Matches a field too (the e-mail), in lower case.
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"FARID@EXAMPLE"));
    EXPECT_EQ(view->contactList().GetItemCount(), 1);

    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"no such text"));
    EXPECT_EQ(view->contactList().GetItemCount(), 0);
    // The notices are collected since the start of the test, so a count of one also shows that the
    // two searches with results raised none.
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].text, u"No results found.");
    EXPECT_EQ(notices.shown[0].durationMs, 3000u);
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"");
    grab(view.get(), "no-results");

    // A sidebar activation without an item keeps the search; with one drops it.
    view->SendMessage(modmsg::WM_UPDATE_OP, 0, 0);
    EXPECT_EQ(view->contactList().GetItemCount(), 0);
    // A nonzero lParam marks the activation that came with an item. It empties the search text and
    // brings back all six rows.
    view->SendMessage(modmsg::WM_UPDATE_OP, 0, 1);
    EXPECT_EQ(view->contactList().GetItemCount(), 6);
    EXPECT_TRUE(view->searchText().empty());
}

// The host activates the view (which posts the count of the list as it is)
// and then sends WM_UPDATE_OP, which drops a search: the status bar ends
// with the count of the list shown, not of the searched one.
TEST_F(RolodeckViewTest, StatusTextFollowsTheListAfterASearchIsDropped)
{
    // The main window is set before open(), so that status texts sent while the view is being
    // built find their receiver too.
    StatusCatcher host;
    CWinApp app;
    app.m_pMainWnd = &host;
    open(sample(6), accounts());
    view->SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"emma"));
    // Activated while the search still limits the list to one row. The status text of that moment
    // is out of date once the search is dropped, so the view has to send another after the refill.
    view->OnActivateView(FALSE, nullptr, view.get());
    view->OnActivateView(TRUE, view.get(), nullptr);
    view->SendMessage(modmsg::WM_UPDATE_OP, 0, 1);
    // The texts are posted, not sent, so they reach the catcher when the event loop runs.
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    ASSERT_FALSE(host.texts.empty());
    EXPECT_EQ(host.texts.back(), u"6 Contacts");
    // The catcher and the application object are locals, while the view lives until TearDown, so
    // the pointer to the window is cleared before they go.
    app.m_pMainWnd = nullptr;
}

TEST_F(RolodeckViewTest, IndexTabsFilterTheList)
{
    ContactList book = sample(3);
    // A name in Latin letters with a phonetic name in katakana. It has to appear under tab 2 and
    // stay out of the English tab, which shows that the phonetic field takes precedence over the
    // name.
    CPersonalInfo kana = test::MakeContact(u"Kato", {}, 9, kFlagClean);
    kana.Add(0x2002, u"\u30AB\u30C8\u30A6");
    CPersonalInfo ma = test::MakeContact(u"\uFF93\uFF98", {}, 10, kFlagClean);
    CPersonalInfo other = test::MakeContact(u"\u4E2D\u6751", {}, 11, kFlagClean);
    // Flagged as deleted, so it belongs under no tab; none of the expected lists names it, not
    // even the one for kTabAll.
    CPersonalInfo deleted = test::MakeContact(u"Gone", {}, 12, kFlagDeleted);
    book.push_back(kana);
    book.push_back(ma);
    book.push_back(other);
    book.push_back(deleted);
    open(std::move(book));

    struct Case
    {
        int tab;
        std::vector<std::u16string> names;
    };
    // A tab number the view does not know, such as 99, shows the same contacts as kTabAll and not
    // an empty list.
    const Case cases[] = {
        {kTabAll, {u"Ada Lovelace", u"Brian Lovelace", u"Chloé Lovelace", u"Kato", u"\uFF93\uFF98", u"\u4E2D\u6751"}},
        {2, {u"Kato"}}, // the phonetic family name decides
        {7, {u"\uFF93\uFF98"}}, // U+FF93 is in "Ma"
        {4, {}}, // and not in "Ta"
        {kTabEnglish, {u"Ada Lovelace", u"Brian Lovelace", u"Chloé Lovelace"}},
        {kTabOther, {u"\u4E2D\u6751"}},
        {99, {u"Ada Lovelace", u"Brian Lovelace", u"Chloé Lovelace", u"Kato", u"\uFF93\uFF98", u"\u4E2D\u6751"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // Sent straight to the view, because the Lacquer skin shows no tabs that could be clicked.
        view->SendMessage(CRolodeckView::kIndexTabSelected, static_cast<WPARAM>(c.tab), 0);
        std::vector<std::u16string> names;
        for (int row = 0; row < view->contactList().GetItemCount(); ++row)
            names.push_back(rowName(row));
        std::vector<std::u16string> expected = c.names;
        // Both sides are sorted the same way, so the check is about which contacts pass the filter
        // and not about their row order.
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST_F(RolodeckViewTest, ThreeHundredContactsSortAndResize)
{
    open(sample(300), accounts(), QSize(700, 480));
    auto& list = view->contactList();
    ASSERT_EQ(list.GetItemCount(), 300);
    // Compares each row with the one above it. Equal names are allowed, and the comparison ignores
    // case as the list's own sort does.
    for (int row = 1; row < 300; ++row)
        ASSERT_LE(QString::fromStdU16String(rowName(row - 1))
                      .compare(QString::fromStdU16String(rowName(row)), Qt::CaseInsensitive),
            0)
            << row;
    // The vertical scroll bar that came with the rows narrowed the list: the
    // name column is fitted again and no horizontal scroll bar shows.
    const auto fitted = [&] {
        // Fitted means that the vertical bar is there, the horizontal one is not, and the two
        // column widths add up to the viewport exactly. The bar changes the viewport width through
        // later events, so this is waited for below.
        return tree()->verticalScrollBar()->isVisible() && !tree()->horizontalScrollBar()->isVisible()
            && tree()->columnWidth(0) + tree()->columnWidth(1) == tree()->viewport()->width();
    };
    EXPECT_TRUE(verdigo::test::pumpUntil(fitted))
        << tree()->columnWidth(1) << " in " << tree()->viewport()->width() << ", horizontal scroll bar "
        << tree()->horizontalScrollBar()->isVisible();
    grab(view.get(), "three-hundred");

    // A click on the icon column sorts by account icon; a second reverses.
    list.SendMessage(WM_LIST_COLUMN_CLICK, 0, 0);
    // Of the 300 contacts 100 have icon 4 and 200 icon 0, so checking the first and last row is
    // enough to see the direction of the sort.
    EXPECT_EQ(list.ShownImage(0), 0);
    EXPECT_EQ(list.ShownImage(299), 4);
    list.SendMessage(WM_LIST_COLUMN_CLICK, 0, 0);
    EXPECT_EQ(list.ShownImage(0), 4);

    // Ctrl, then A selects every row.
    list.SendMessage(WM_KEYDOWN, 17, 0);
    // Key codes 17 and 65 are Ctrl and A. The list learns of Ctrl from the message before this
    // one, so the two have to come in this order.
    list.SendMessage(WM_KEYDOWN, 65, 0);
    EXPECT_EQ(list.GetSelectedCount(), 300u);

    view->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(view->button(rolodeck::ids::kSyncButton).widget()->geometry().left(), 1000 - 12 - 46);
    grab(view.get(), "three-hundred-wide");
}

TEST_F(RolodeckViewTest, ANewNameOrderRedrawsTheRowsFromTheirContacts)
{
    open(sample(3), accounts());
    ASSERT_EQ(rowName(0), u"Ada Lovelace");
    // The picture taken before the change is what proves a repaint; asking for the row texts would
    // succeed even if the screen still showed the old names.
    const QImage before = tree()->viewport()->grab().toImage();
    // Takes the place of the dialog: it sets the new order as the dialog would and answers OK, on
    // which the view takes it up.
    contactViewSeams().runNameOrderDialog = [] {
        SetNameOrder(2);
        return IDOK;
    };
    view->OnNameOrder();
    // The order is global, so it is put back before the checks, and a failing one cannot leave it
    // changed for later tests. The rows still read family name first afterwards, since the list
    // keeps the order it was given by OnNameOrder.
    SetNameOrder(0);
    // Family name first; the rows stay where they were until the next sort.
    EXPECT_EQ(rowName(0), u"Lovelace Ada");
    EXPECT_EQ(rowName(1), u"Lovelace Brian");
    EXPECT_NE(tree()->viewport()->grab().toImage(), before) << "the names are drawn again";
    grab(view.get(), "name-order");

    // The account a contact is given shows at once as its row's icon.
    ASSERT_EQ(view->contactList().ShownImage(1), 0);
    // Changes the record alone, with no call to the list. The icon follows because it is looked up
    // from the contact when asked for.
    view->contactList().NodeAt(1)->SetAccountHandle(u"acc-google");
    EXPECT_EQ(view->contactList().ShownImage(1), 4);
}

// Letters typed into the focused list select the next row whose name starts
// with them, as a list control finds its rows, though rows hold no text.
TEST_F(RolodeckViewTest, TypingInTheListSelectsTheNameThatStartsWithTheKeys)
{
    // The keys of one case add up however slow the build runs.
    struct IntervalGuard
    {
        // Member initializers run before the constructor body, so this reads the old interval
        // before ten minutes are set. The destructor restores it on each way out, including a
        // failed ASSERT.
        int kept = QApplication::keyboardInputInterval();
        IntervalGuard() { QApplication::setKeyboardInputInterval(10 * 60 * 1000); }
        ~IntervalGuard() { QApplication::setKeyboardInputInterval(kept); }
    } longInterval;
    struct Case
    {
        const char* what;
        std::u16string selectedBefore; // empty: nothing selected
        QString keys;
        std::u16string selected; // empty: nothing selected
    };
    // Rows in name order: Ada Lovelace, Brian O'Neil, Chloé Martin, Chris
    // Patel, Emma Haddad, Zoë Jones, Émile Stone (the sort leaves accents).
    const Case cases[] = {
        {"a prefix", u"", QStringLiteral("c"), u"Chloé Martin"},
        {"a second letter narrows", u"", QStringLiteral("chr"), u"Chris Patel"},
        {"case aside", u"", QStringLiteral("CHL"), u"Chloé Martin"},
        {"a whole first name with its accent", u"", QStringLiteral("chloé m"), u"Chloé Martin"},
        {"an accented capital found by its small letter", u"", QStringLiteral("é"), u"Émile Stone"},
        {"an accent is a letter of its own, as in the sort", u"", QStringLiteral("e"), u"Emma Haddad"},
        {"no match leaves the selection", u"Brian O'Neil", QStringLiteral("x"), u"Brian O'Neil"},
        {"a key that leaves no match keeps the row found", u"", QStringLiteral("chx"), u"Chloé Martin"},
        {"no match without a selection selects nothing", u"", QStringLiteral("q"), u""},
        {"a new search starts below the selection", u"Chloé Martin", QStringLiteral("c"), u"Chris Patel"},
        {"and wraps round to the top", u"Zoë Jones", QStringLiteral("a"), u"Ada Lovelace"},
        {"one key again steps through its rows", u"", QStringLiteral("cc"), u"Chris Patel"},
    };
    for (const Case& c : cases) {
        // Each case fills a new view. With the interval this long, one list used for all the cases
        // would join the keys of one case to those of the next. The names are given out of order,
        // so the sort has work to do.
        SCOPED_TRACE(c.what);
        ContactList book;
        for (const char16_t* name : {u"Zoë Jones", u"Chris Patel", u"Émile Stone", u"Ada Lovelace", u"Emma Haddad",
                 u"Chloé Martin", u"Brian O'Neil"}) {
            CPersonalInfo contact;
            contact.SetName(name);
            // The size is read before the contact is added, so handles run from 1 to 7.
            contact.SetHandle(static_cast<DWORD>(book.size() + 1));
            contact.SetFlag(kFlagClean);
            book.push_back(contact);
        }
        open(std::move(book));
        auto& list = view->contactList();
        ASSERT_EQ(list.GetItemCount(), 7);
        // The expectations rest on this order: accented capitals sort after Z, which puts Émile
        // last and leaves Emma the one name that "e" finds.
        ASSERT_EQ(rowName(6), u"Émile Stone");
        // The keys go to whichever widget has the focus, so the window is activated and the focus
        // checked before any are sent.
        view->activateWindow();
        tree()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(tree()->hasFocus());
        tree()->clearSelection();
        // An empty selectedBefore equals no row's name, so nothing gets selected for those cases.
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (rowName(row) == c.selectedBefore)
                select({row});
        // Each key with its text, accented letters too (QTest's typing knows ASCII alone).
        for (const QChar key : c.keys)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(),
                static_cast<Qt::Key>(key.toUpper().unicode()), QString(key), Qt::NoModifier);
        QApplication::processEvents();

        // Gathers every selected row, so a search that added to the selection would fail as well.
        // For "chx" the first two keys stop at Chloé Martin and the x finds nothing, which leaves
        // that row; for "cc" the repeated key moves on from Chloé Martin to Chris Patel.
        std::vector<std::u16string> selected;
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
            selected.push_back(rowName(row));
        EXPECT_EQ(selected, c.selected.empty() ? std::vector<std::u16string>{} : std::vector{c.selected});
        // Skipped when no row is expected, since the right side may show a contact without a
        // selection.
        if (!c.selected.empty())
            EXPECT_EQ(view->titleLabel().GetWindowText().substr(0, c.selected.size()), c.selected)
                << "the row found is the contact shown";
        if (c.keys == QStringLiteral("chr"))
            grab(view.get(), "typed-to-find");
    }
}

TEST_F(RolodeckViewTest, PendingRowsAreDrawnRed)
{
    ContactList book;
    book.push_back(test::MakeContact(u"Clean Contact", u"1", 1, kFlagClean));
    book.push_back(test::MakeContact(u"Pending Contact", u"2", 2, kFlagChanged));
    open(std::move(book));
    const QImage picture = tree()->viewport()->grab().toImage();
    // Counts the strongly red pixels in a row: (200, 60, 60) counts, a pale (255, 120, 120) does
    // not. Item rectangles are in viewport coordinates, which is why the picture is taken of the
    // viewport and not of the tree.
    const auto redIn = [&](int row) {
        const QRect r = tree()->visualItemRect(tree()->topLevelItem(row));
        int red = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
        return red;
    };
    // "Clean Contact" sorts before "Pending Contact", so row 0 must have no red at all, while row
    // 1 needs more than ten pixels, enough to be text.
    EXPECT_EQ(redIn(0), 0);
    EXPECT_GT(redIn(1), 10);
    // Also when selected.
    select({1});
    // A new picture is needed, as the first one was taken before the selection. The highlight must
    // not replace the red of a pending name.
    const QImage selected = tree()->viewport()->grab().toImage();
    const QRect r = tree()->visualItemRect(tree()->topLevelItem(1));
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = selected.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 10);
    grab(view.get(), "pending-red");
}

TEST_F(RolodeckViewTest, DamagedStoreIsKeptAsideWhenTheViewSaves)
{
    // A temporary document is asked for the folder, because the damaged file has to be in place
    // before open() loads the store.
    const fs::path folder = CRolodeckDoc().StoreFolder();
    fs::create_directories(folder);
    const std::string damaged = "\x0B\x01\x03\x06 not a store at all";
    // The stream is a temporary and closes at the end of this statement, so the whole text is on
    // disk before the document reads it.
    std::ofstream(folder / "Contacts.pbf", std::ios::binary) << damaged;
    {
        // Loading happens inside open(), so the message box has to be caught from before that
        // call.
        FakeMessageBox boxes({IDOK});
        open(sample(3), accounts());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(u"moved aside"), std::u16string::npos);
    }
    select({0});
    {
        FakeMessageBox boxes({IDYES});
        // The confirmed delete is what makes the view save, and so write a new store under the
        // usual name.
        view->OnDelete();
    }
    // The damaged bytes are still on disk beside the new store.
    int kept = 0;
    // Looks for the old bytes by content, in subfolders too, so the test does not depend on the
    // name or place the copy is given.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kept += bytes == damaged;
    }
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(fs::exists(folder / "Contacts.pbf"));
}

TEST_F(RolodeckViewTest, ContactsRemovedByAnUpdateLeaveTheRightSide)
{
    open(sample(3), accounts());
    select({0});
    CPersonalInfo* shown = view->contactList().NodeAt(0);
    // The detail list's tag is the address of the contact it shows, which ties the right side to
    // one record.
    ASSERT_EQ(view->detailList().tag(), reinterpret_cast<DWORD_PTR>(shown));
    // As an update does after the phone confirmed the delete.
    doc->m_listContacts.remove_if([shown](const CPersonalInfo& c) { return &c == shown; });
    // The contact is already gone when the view is told. The view must find out from the
    // document's list that the shown address no longer belongs to it, and then clear the title and
    // the fields.
    doc->UpdateAllViews(nullptr, CRolodeckDoc::kHintUpdated);
    EXPECT_EQ(view->contactList().GetItemCount(), 2);
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"");
    EXPECT_EQ(view->detailList().GetItemCount(), 0);
    // A double click naming the removed contact opens no editor.
    editor = [](CPersonalInfo&) { return IDOK; };
    // The address now points to a removed record. It serves as a number to compare: the view has
    // to look it up among the document's contacts before using it. The editor would accept, so an
    // empty editorModes shows that it was never opened.
    view->SendMessage(CRolodeckView::kContactPhotoDblClk, 0, reinterpret_cast<LPARAM>(shown));
    EXPECT_TRUE(editorModes.empty());
}

// After a Sync the list is refilled on the first tab and the right side
// shows its first contact without selecting a row: a selection made before
// the Sync is not kept, and the commands that need one stay off.
TEST_F(RolodeckViewTest, SyncShowsTheFirstContactWithNoRowSelected)
{
    // The relay refers to the phone, so the phone is declared first and outlives it.
    test::ScriptedPhone phone;
    test::FakeRelay relay{phone};
    for (const Pim::CAccount& account : accounts())
        phone.book.accounts.push_back(account);
    ContactList book = sample(3);
    for (CPersonalInfo& contact : book) {
        // Set to clean before the copy goes to the phone, so both sides hold the same contacts and
        // the Sync has no change to write.
        contact.SetFlag(kFlagClean);
        phone.book.Add(contact);
    }
    open(std::move(book), accounts());
    select({2});
    ASSERT_EQ(view->titleLabel().GetWindowText(), u"Chloé Lovelace\n+4477009002\nchloé@example.org");

    g_nEngineStatus = 3;
    // Both halves are needed: status 3 enables the button, and this message gives the view the
    // connection without which the click would do nothing.
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    {
        FakeMessageBox boxes({IDOK});
        verdigo::test::click(view->button(rolodeck::ids::kSyncButton).widget());
    }
    // The relay is stopped before its commands are read, so the list is complete and no longer
    // grows.
    relay.Stop();
    g_nEngineStatus = 0;
    const std::vector<int> commands = relay.Commands();
    ASSERT_FALSE(commands.empty());
    // Without this check the rest could pass on a click that did nothing, as the first contact
    // would be listed either way.
    EXPECT_EQ(commands.front(), CPbCmdBlk::kOpenSession) << "the Sync ran";

    EXPECT_EQ(view->contactList().GetItemCount(), 3);
    EXPECT_EQ(view->contactList().GetSelectedCount(), 0u);
    EXPECT_EQ(view->titleLabel().GetWindowText(), u"Ada Lovelace\n+4477009000\nada@example.org");
    EXPECT_EQ(view->accountLabel().GetWindowText(), u"( Account : ada@gmail.example )");
    // Row 0 is looked up again after the Sync, since the refill may have put other records behind
    // the rows.
    EXPECT_EQ(view->detailList().tag(), reinterpret_cast<DWORD_PTR>(view->contactList().NodeAt(0)));
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 0, 0);
    for (UINT id : {rolodeck::ids::kEditButton, rolodeck::ids::kDeleteButton, rolodeck::ids::kCopyButton})
        EXPECT_FALSE(enabled(id)) << id;
    grab(view.get(), "after-sync");
}

TEST_F(RolodeckViewTest, ContextMenuGraysWhatCannotRun)
{
    open(sample(4), accounts());
    struct Case
    {
        const char* name;
        int row;
        std::vector<int> selected;
        bool buffer;
        std::map<QString, bool> items;
    };
    // The case with a buffer comes last, because a copied contact stays in the view's buffer and
    // would enable Paste in the cases after it.
    const Case cases[] = {
        {"no row", -1, {}, false,
            {{QStringLiteral("New"), true}, {QStringLiteral("Edit"), false}, {QStringLiteral("Delete"), false},
                {QStringLiteral("Copy"), false}, {QStringLiteral("Paste"), false},
                {QStringLiteral("Name Order Setting"), true}}},
        {"two rows", 1, {1, 2}, false,
            {{QStringLiteral("New"), true}, {QStringLiteral("Edit"), false}, {QStringLiteral("Delete"), true},
                {QStringLiteral("Copy"), true}, {QStringLiteral("Paste"), false},
                {QStringLiteral("Name Order Setting"), true}}},
        {"one row and a buffer", 0, {0}, true,
            {{QStringLiteral("New"), true}, {QStringLiteral("Edit"), true}, {QStringLiteral("Delete"), true},
                {QStringLiteral("Copy"), true}, {QStringLiteral("Paste"), true},
                {QStringLiteral("Name Order Setting"), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree()->clearSelection();
        if (c.buffer) {
            select({0});
            view->OnCopy();
        }
        tree()->clearSelection();
        for (int row : c.selected)
            view->contactList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        std::map<QString, bool> seen;
        // Installed before the click, because the menu runs its own event loop and SendMessage
        // does not return until it closes. The handler notes each entry with its state and then
        // closes the menu to let the test go on.
        const auto modal = verdigo::test::whenModalShows([&seen](QWidget* shown) {
            if (auto* menu = qobject_cast<QMenu*>(shown)) {
                for (QAction* action : menu->actions())
                    if (!action->isSeparator())
                        seen[action->text()] = action->isEnabled();
                menu->close();
            }
        });
        // The second member is the row clicked, with -1 for none.
        LISTMSGINFO info{0, c.row, 0, 0, 0};
        view->SendMessage(WM_LIST_RCLICK, 0, reinterpret_cast<LPARAM>(&info));
        // The whole map is compared, so a missing or additional entry fails too, as does a menu
        // that never opened and left seen empty.
        EXPECT_EQ(seen, c.items);
    }
}

// Print and print direct: the page shows the view as it is on screen.
TEST_F(RolodeckViewTest, PrintCommandsWriteThePage)
{
    // A row is selected so that the page has both a highlighted row and a filled right side to
    // show.
    open(sample(3), accounts());
    select({0});
    verdigo::test::expectPrintCommandsWriteOnePage(*view, "contacts");
}
