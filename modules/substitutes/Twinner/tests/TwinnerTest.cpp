// Twinner as the host meets it: the descriptor its entry hands over and the
// page its template opens; the folder pairs the page keeps; the sync
// messages its buttons send to the other modules' views (stand-in views
// that record what arrives, and the real file manager loaded by name) and
// the log lines it shows from what comes back.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CMDIChildWnd.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "datamodel/CFunDLLInfo.h"
#include "modules/Dossola/sync/FolderSyncMessage.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/handset/HandsetPictures.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "modules/Rolodeck/tests/support/FakeRelay.h"
#include "modules/substitutes/Twinner/TwinnerControls.h"
#include "modules/substitutes/tests/SubstituteHost.h"
#include "sdk/ModuleMessages.h"
#include "sdk/ProfileFile.h"
#include "sdk/tests/support/LogRecorder.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

namespace fs = std::filesystem;
using dossola::FOLDERSYNC_REQUEST;
using dossola::FOLDERSYNC_TASK;

namespace {

TEST(Twinner, OneSyncItemWithTheContactsAndCalendarSynchronisations)
{
    SubstituteHost host;
    const QWidget* view = host.open({u"Twinner", u"Sync", 15100, 26, 27}, QStringLiteral("PC synchronisation"));
    ASSERT_NE(view, nullptr);
    // Both synchronisations load by name from the program folder: their
    // actions are on and no note says a component is missing.
    for (const QString& name : {QStringLiteral("Synchronise contacts..."), QStringLiteral("Synchronise calendar...")}) {
        SCOPED_TRACE(name.toStdString());
        const QPushButton* found = nullptr;
        for (const QPushButton* button : view->findChildren<QPushButton*>())
            if (button->text() == name)
                found = button;
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->isEnabled());
    }
    EXPECT_FALSE(verdigo::test::control(view, twinner::kCancelPimSyncButton)->isEnabled());
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("note")), nullptr);
    // Each library's own stage numbers pick its texts: the calendar's 7 to
    // 11, the contacts' 1 to 5. The end of a run goes to the log.
    const HWND page = CWnd::fromWidget(view)->GetSafeHwnd();
    const auto* stage = verdigo::test::control<QLabel>(view, twinner::kPimSyncStage);
    const std::pair<WPARAM, QString> stages[] = {
        {7, QStringLiteral("Calendar synchronisation started.")},
        {8 | (40 << 8), QStringLiteral("Calendar: reading the phone and the PC calendar.")},
        {9, QStringLiteral("Calendar: writing the changes.")},
        {10, QStringLiteral("Calendar synchronisation finished.")},
        {2 | (40 << 8), QStringLiteral("Reading the phone's contacts: 40%")},
        {5, QStringLiteral("The contacts synchronisation was cancelled.")},
        {6, QStringLiteral("The contacts synchronisation was cancelled.")},
    };
    for (const auto& [wParam, shown] : stages) {
        ::SendMessage(page, modmsg::WM_SYNC_PROGRESS, wParam, 0);
        EXPECT_EQ(stage->text(), shown) << wParam;
    }
    const auto* log = qobject_cast<const QTreeWidget*>(verdigo::test::control(view, twinner::kLogList));
    ASSERT_NE(log, nullptr);
    QStringList lines;
    for (int i = 0; i < log->topLevelItemCount(); ++i)
        lines << log->topLevelItem(i)->text(1);
    EXPECT_EQ(lines,
        (QStringList{QStringLiteral("Calendar synchronisation finished."),
            QStringLiteral("The contacts synchronisation was cancelled.")}));
    // No other module is loaded: nothing to send the sync messages to.
    for (const int id : {twinner::kAddButton, twinner::kEditButton, twinner::kDeleteButton, twinner::kSyncFoldersButton,
             twinner::kSyncPhotosButton, twinner::kSyncVideosButton})
        EXPECT_FALSE(verdigo::test::control(view, id)->isEnabled()) << id;
}

// What a module's view received of a sync message.
struct Received
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A module's first view as Twinner finds it: it records each sync message
// and answers through the test's handler, inside the send.
class StandInView : public CView
{
public:
    std::vector<Received> received;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> answer;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == dossola::WM_FOLDER_SYNC || message == mediashelf::WM_PHOTO_SYNC
            || message == mediashelf::WM_VIDEO_SYNC) {
            received.push_back({message, wParam, lParam});
            return answer ? answer(message, wParam, lParam) : 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
};

// The pairs file the page keeps, written as an earlier run would have.
void writePairs(const std::vector<FOLDERSYNC_TASK>& tasks)
{
    const fs::path file = compat::dataFolder() / "sync" / "folders.ini";
    fs::create_directories(file.parent_path());
    const DWORD handle = WR_BEGIN(file.u16string().c_str(), false);
    ASSERT_NE(handle, 0u);
    WR_INT(u"Folders", u"Count", static_cast<int>(tasks.size()), handle);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const std::u16string section = u"Pair" + std::u16string(1, char16_t(u'1' + i));
        WR_INT(section.c_str(), u"Mode", tasks[i].mode, handle);
        WR_STRING(section.c_str(), u"PC", tasks[i].pcFolder.c_str(), handle);
        WR_STRING(section.c_str(), u"Handset", tasks[i].hsFolder.c_str(), handle);
        WR_INT(section.c_str(), u"Enabled", tasks[i].enabled, handle);
    }
    ASSERT_TRUE(WR_END(handle));
}

// The pairs file as the page left it: PC folder, phone folder, mode, on.
std::vector<FOLDERSYNC_TASK> readPairs()
{
    std::vector<FOLDERSYNC_TASK> out;
    const fs::path file = compat::dataFolder() / "sync" / "folders.ini";
    const DWORD handle = RD_BEGIN(file.u16string().c_str(), true);
    if (!handle)
        return out;
    const int count = static_cast<int>(RD_INT(u"Folders", u"Count", 0, handle));
    for (int i = 0; i < count; ++i) {
        const std::u16string section = u"Pair" + std::u16string(1, char16_t(u'1' + i));
        FOLDERSYNC_TASK task;
        task.mode = static_cast<int>(RD_INT(section.c_str(), u"Mode", 0, handle));
        task.pcFolder = static_cast<const char16_t*>(RD_STRING(section.c_str(), u"PC", u"", handle, false));
        task.hsFolder = static_cast<const char16_t*>(RD_STRING(section.c_str(), u"Handset", u"", handle, false));
        task.enabled = RD_INT(section.c_str(), u"Enabled", 1, handle) ? 1 : 0;
        out.push_back(task);
    }
    RD_END(handle);
    return out;
}

std::vector<std::u16string> pairRow(const QTreeWidget* list, int row)
{
    std::vector<std::u16string> out;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int column = 0; item && column < 3; ++column)
        out.push_back(item->text(column).toStdU16String());
    return out;
}

// The log lines shown: the event text and whether it reads as a failure.
std::vector<std::pair<QString, bool>> logLines(const QTreeWidget* log)
{
    std::vector<std::pair<QString, bool>> out;
    for (int i = 0; i < log->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = log->topLevelItem(i);
        EXPECT_FALSE(item->text(0).isEmpty()) << "every line has its time";
        out.emplace_back(item->text(1), item->data(0, Qt::UserRole).toBool());
    }
    return out;
}

// The host's frame as far as a module's view asks it: a node the view
// announces goes into the sidebar's tree, under its parent.
class HostFrame : public CMDIFrameWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto* node = reinterpret_cast<CFunItemInfo*>(lParam);
        if (message == modmsg::WM_ADD_TREE_ITEM && node && node->m_pParent) {
            node->m_pParent->m_Children.AddTail(node);
            return 0;
        }
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
};

class TwinnerPage : public testing::Test
{
protected:
    void SetUp() override
    {
        app.m_pMainWnd = &main;
        main.resize(1000, 760);
        main.show();
        info.reset(InitFunDLLModule(nullptr));
        ASSERT_NE(info, nullptr);
    }

    // A module's document with a stand-in view, under the module's template id.
    StandInView* standIn(int templateId)
    {
        auto* docTemplate = new CMultiDocTemplate(static_cast<UINT>(templateId), compat::ui::makeFactory<CDocument>(),
            compat::ui::makeFactory<CMDIChildWnd>(), compat::ui::makeFactory<StandInView>());
        app.AddDocTemplate(docTemplate);
        CDocument* document = docTemplate->OpenDocumentFile(nullptr);
        return document ? dynamic_cast<StandInView*>(document->views().front()) : nullptr;
    }

    // A new Sync page, as the host opens the module's template.
    QWidget* openPage()
    {
        for (const auto& docTemplate : app.templates())
            if (docTemplate->m_nIDResource == 15100) {
                CDocument* document = docTemplate->OpenDocumentFile(nullptr);
                if (!document || document->views().empty())
                    return nullptr;
                QWidget* page = document->views().front();
                main.MDIActivate(dynamic_cast<CMDIChildWnd*>(page->parentWidget()));
                verdigo::test::pumpUntilIdle();
                return page;
            }
        return nullptr;
    }

    static QPushButton* button(const QWidget* page, int id) { return verdigo::test::control<QPushButton>(page, id); }
    static QTreeWidget* pairs(const QWidget* page)
    {
        return verdigo::test::control<QTreeWidget>(page, twinner::kPairList);
    }
    static QTreeWidget* log(const QWidget* page)
    {
        return verdigo::test::control<QTreeWidget>(page, twinner::kLogList);
    }

    CWinApp app;
    HostFrame main;
    std::unique_ptr<CFunDLLInfo> info;
};

const FOLDERSYNC_TASK kMusic{u"", dossola::SYNC_MODE_PC_TO_HANDSET, u"/pc/Music/", u"Phone\\Music\\", 1};
const FOLDERSYNC_TASK kCamera{u"", dossola::SYNC_MODE_HANDSET_TO_PC, u"/pc/Camera/", u"Card\\DCIM\\", 0};

bool sameTask(const FOLDERSYNC_TASK& a, const FOLDERSYNC_TASK& b)
{
    return a.mode == b.mode && a.pcFolder == b.pcFolder && a.hsFolder == b.hsFolder && a.enabled == b.enabled;
}

// Each folder button sends WM_FOLDER_SYNC with its code and the records the
// file manager reads, and the page keeps what the file manager answered.
TEST_F(TwinnerPage, FolderButtonsSendTheirCodeWithTheTasksAndKeepTheAnswer)
{
    struct Case
    {
        const char* name;
        int button;
        int selectRow; // -1 none
        WPARAM code;
        // The file manager's side: checks the request, fills in its answer.
        std::function<void(FOLDERSYNC_REQUEST&)> fileManager;
        std::vector<FOLDERSYNC_TASK> keptAfter;
        std::vector<std::pair<QString, bool>> logAfter;
    };
    const std::vector<Case> cases{
        {"add confirmed", twinner::kAddButton, -1, dossola::kFolderSyncAdd,
            [](FOLDERSYNC_REQUEST& request) {
                ASSERT_NE(request.task, nullptr);
                EXPECT_EQ(request.tasks, nullptr);
                request.task->mode = dossola::SYNC_MODE_BOTH;
                request.task->pcFolder = u"/pc/Docs/";
                request.task->hsFolder = u"Phone\\Docs\\";
            },
            {kMusic, kCamera, {u"", dossola::SYNC_MODE_BOTH, u"/pc/Docs/", u"Phone\\Docs\\", 1}}, {}},
        {"add cancelled", twinner::kAddButton, -1, dossola::kFolderSyncAdd,
            [](FOLDERSYNC_REQUEST& request) {
                ASSERT_NE(request.task, nullptr);
                request.task->mode = 0;
            },
            {kMusic, kCamera}, {}},
        {"edit", twinner::kEditButton, 1, dossola::kFolderSyncEdit,
            [](FOLDERSYNC_REQUEST& request) {
                ASSERT_NE(request.task, nullptr);
                EXPECT_TRUE(sameTask(*request.task, kCamera)) << "the chosen pair, as kept";
                request.task->hsFolder = u"Card\\Photos\\";
            },
            {kMusic, {u"", dossola::SYNC_MODE_HANDSET_TO_PC, u"/pc/Camera/", u"Card\\Photos\\", 0}}, {}},
        {"delete", twinner::kDeleteButton, 0, dossola::kFolderSyncDelete,
            [](FOLDERSYNC_REQUEST& request) {
                ASSERT_NE(request.tasks, nullptr);
                ASSERT_EQ(request.tasks->size(), 1u);
                EXPECT_TRUE(sameTask(*request.tasks->front(), kMusic));
            },
            {kCamera}, {}},
        {"run", twinner::kSyncFoldersButton, -1, dossola::kFolderSyncRun,
            [](FOLDERSYNC_REQUEST& request) {
                // Every pair goes, the one switched off too: the file
                // manager skips it by its flag.
                ASSERT_NE(request.tasks, nullptr);
                ASSERT_EQ(request.tasks->size(), 2u);
                EXPECT_TRUE(sameTask(*(*request.tasks)[0], kMusic));
                EXPECT_TRUE(sameTask(*(*request.tasks)[1], kCamera));
                EXPECT_TRUE(request.log.empty());
                request.log.push_back(std::make_unique<dossola::SYNC_LOG_ENTRY>(
                    dossola::SYNC_LOG_ENTRY{0, 1000000000u, u"Started folder synchronization. \n"}));
                request.log.push_back(std::make_unique<dossola::SYNC_LOG_ENTRY>(dossola::SYNC_LOG_ENTRY{
                    1, 1000000000u, u"User aborted synchronization - Added: 1, Modified: 0, Time: 2 sec."}));
                request.cancelled = 1;
            },
            {kMusic, kCamera},
            {{QStringLiteral("Started folder synchronization."), false},
                {QStringLiteral("User aborted synchronization - Added: 1, Modified: 0, Time: 2 sec."), true}}},
    };
    StandInView* files = standIn(dossola::kFileManagerTemplate);
    ASSERT_NE(files, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePairs({kMusic, kCamera});
        files->received.clear();
        files->answer = [&](UINT, WPARAM, LPARAM request) {
            c.fileManager(*reinterpret_cast<FOLDERSYNC_REQUEST*>(request));
            return LRESULT(0);
        };
        QWidget* page = openPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(pairs(page)->topLevelItemCount(), 2);
        EXPECT_EQ(
            pairRow(pairs(page), 0), (std::vector<std::u16string>{u"/pc/Music/", u"Phone\\Music\\", u"PC to phone"}));
        EXPECT_EQ(
            pairRow(pairs(page), 1), (std::vector<std::u16string>{u"/pc/Camera/", u"Card\\DCIM\\", u"Phone to PC"}));
        EXPECT_EQ(pairs(page)->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(button(page, twinner::kEditButton)->isEnabled()) << "no pair chosen";
        EXPECT_FALSE(button(page, twinner::kDeleteButton)->isEnabled()) << "no pair chosen";
        if (c.selectRow >= 0)
            pairs(page)->setCurrentItem(pairs(page)->topLevelItem(c.selectRow));
        QPushButton* pressed = button(page, c.button);
        ASSERT_TRUE(pressed->isEnabled());
        verdigo::test::click(pressed);
        ASSERT_EQ(files->received.size(), 1u);
        EXPECT_EQ(files->received[0].message, dossola::WM_FOLDER_SYNC);
        EXPECT_EQ(files->received[0].wParam, c.code);

        const std::vector<FOLDERSYNC_TASK> kept = readPairs();
        ASSERT_EQ(kept.size(), c.keptAfter.size());
        ASSERT_EQ(pairs(page)->topLevelItemCount(), static_cast<int>(c.keptAfter.size()));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(sameTask(kept[i], c.keptAfter[i])) << i;
            EXPECT_EQ(pairRow(pairs(page), static_cast<int>(i))[1], c.keptAfter[i].hsFolder);
        }
        EXPECT_EQ(logLines(log(page)), c.logAfter);
        verdigo::test::grab(page, c.name);
    }

    // In the host's window at its first size the page scrolls rather than
    // squeezing its lists and buttons.
    main.resize(565, 470);
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    for (const int id : {twinner::kAddButton, twinner::kSyncFoldersButton, twinner::kSyncVideosButton})
        EXPECT_GE(button(page, id)->height(), button(page, id)->sizeHint().height()) << id;
    EXPECT_GE(pairs(page)->height(), pairs(page)->minimumHeight());
    // A summary wider than its column is read whole, on more lines.
    files->answer = [&](UINT, WPARAM, LPARAM request) {
        cases.back().fileManager(*reinterpret_cast<FOLDERSYNC_REQUEST*>(request));
        return LRESULT(0);
    };
    verdigo::test::click(button(page, twinner::kSyncFoldersButton));
    verdigo::test::pumpUntilIdle();
    QTreeWidget* lines = log(page);
    ASSERT_EQ(lines->topLevelItemCount(), 2);
    QTreeWidgetItem* summary = lines->topLevelItem(1);
    const QFontMetrics metrics(lines->font());
    ASSERT_GT(metrics.horizontalAdvance(summary->text(1)), lines->columnWidth(1));
    EXPECT_GE(lines->visualItemRect(summary).height(), 2 * metrics.height());
    verdigo::test::grab(page, "small window");
}

// A pair switched off or on in the list is kept so.
TEST_F(TwinnerPage, APairSwitchedOffStaysOff)
{
    writePairs({kMusic});
    ASSERT_NE(standIn(dossola::kFileManagerTemplate), nullptr);
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    pairs(page)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(readPairs().size(), 1u);
    EXPECT_EQ(readPairs()[0].enabled, 0);
    pairs(page)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(readPairs()[0].enabled, 1);
}

// The photo and video buttons send their message, wParam 200 and a request
// with an empty log, to the album's or the video module's first view, and
// show what it logged; a refusal says so.
TEST_F(TwinnerPage, PhotoAndVideoButtonsSendTheirSyncAndShowTheLog)
{
    struct Case
    {
        const char* name;
        int button;
        int templateId;
        UINT message;
        LRESULT answer;
        std::vector<mediashelf::CTransferLogEntry> logged;
        std::vector<std::pair<QString, bool>> shown;
    };
    const std::vector<Case> cases{
        {"photos", twinner::kSyncPhotosButton, mediashelf::kAlbumTemplate, mediashelf::WM_PHOTO_SYNC, 0,
            {{0, 1000000000, u"Started photo synchronization."},
                {0, 1000000000, u"Photo(s) synchronized - Added: 2, Modified: 0, Time: 1 sec."}},
            {{QStringLiteral("Started photo synchronization."), false},
                {QStringLiteral("Photo(s) synchronized - Added: 2, Modified: 0, Time: 1 sec."), false}}},
        {"videos aborted", twinner::kSyncVideosButton, mediashelf::kVideoTemplate, mediashelf::WM_VIDEO_SYNC, 0,
            {{0, 1000000000, u"Started video synchronization."},
                {1, 1000000000, u"User aborted synchronization - Added: 0, Modified: 0, Time: 3 sec."}},
            {{QStringLiteral("Started video synchronization."), false},
                {QStringLiteral("User aborted synchronization - Added: 0, Modified: 0, Time: 3 sec."), true}}},
        {"photos refused", twinner::kSyncPhotosButton, mediashelf::kAlbumTemplate, mediashelf::WM_PHOTO_SYNC, 1, {},
            {{QStringLiteral("The photo album could not start the photo synchronisation."), true}}},
        {"videos refused", twinner::kSyncVideosButton, mediashelf::kVideoTemplate, mediashelf::WM_VIDEO_SYNC, 1, {},
            {{QStringLiteral("The video module could not start the video synchronisation."), true}}},
    };
    StandInView* album = standIn(mediashelf::kAlbumTemplate);
    StandInView* videos = standIn(mediashelf::kVideoTemplate);
    ASSERT_NE(album, nullptr);
    ASSERT_NE(videos, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        album->received.clear();
        videos->received.clear();
        StandInView* target = c.templateId == mediashelf::kAlbumTemplate ? album : videos;
        target->answer = [&](UINT, WPARAM, LPARAM lParam) {
            auto* request = reinterpret_cast<mediashelf::MediaSyncRequest*>(lParam);
            EXPECT_TRUE(request->log.empty());
            for (const auto& entry : c.logged)
                request->log.push_back(entry);
            return c.answer;
        };
        QWidget* page = openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(button(page, twinner::kAddButton)->isEnabled()) << "no file manager";
        QPushButton* pressed = button(page, c.button);
        ASSERT_TRUE(pressed->isEnabled());
        verdigo::test::click(pressed);
        ASSERT_EQ(target->received.size(), 1u);
        EXPECT_EQ(target->received[0].message, c.message);
        EXPECT_EQ(target->received[0].wParam, mediashelf::kMediaSyncAsked);
        EXPECT_EQ((album == target ? videos : album)->received.size(), 0u);
        EXPECT_EQ(logLines(log(page)), c.shown);
        EXPECT_TRUE(pressed->isEnabled()) << "ready for the next run";
        verdigo::test::grab(page, c.name);
    }
}

// The pairs file as another run or a damaged disk left it: what can be read
// is kept, a file that is no list is set aside (never overwritten) and the
// page says where it went.
TEST_F(TwinnerPage, PairsFileReadWithinBoundsAndADamagedOneSetAside)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> write;
        std::size_t pairsShown;
        bool setAside;
    };
    const auto profile = [](std::vector<std::pair<const char16_t*, int>> ints,
                             std::vector<std::pair<const char16_t*, const char16_t*>> texts) {
        return [ints, texts](const fs::path& file) {
            const DWORD handle = WR_BEGIN(file.u16string().c_str(), false);
            for (const auto& [key, value] : ints)
                WR_INT(key[0] == u'C' ? u"Folders" : u"Pair1", key, value, handle);
            for (const auto& [key, value] : texts)
                WR_STRING(u"Pair1", key, value, handle);
            WR_END(handle);
        };
    };
    const std::vector<Case> cases{
        {"one good pair", profile({{u"Count", 1}, {u"Mode", 3}}, {{u"PC", u"/pc/a/"}, {u"Handset", u"Phone\\a\\"}}), 1,
            false},
        {"unknown direction", profile({{u"Count", 1}, {u"Mode", 7}}, {{u"PC", u"/pc/a/"}, {u"Handset", u"Phone\\"}}), 0,
            false},
        {"no phone folder", profile({{u"Count", 1}, {u"Mode", 1}}, {{u"PC", u"/pc/a/"}}), 0, false},
        {"count past the file", profile({{u"Count", 5000000}, {u"Mode", 1}}, {{u"PC", u"/a/"}, {u"Handset", u"P\\"}}),
            0, true},
        {"no count", profile({{u"Mode", 1}}, {{u"PC", u"/pc/a/"}, {u"Handset", u"Phone\\"}}), 0, true},
        {"not a profile",
            [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string("\xff\xfe\x00[\x00", 5); },
            0, true},
        {"a folder in its place", [](const fs::path& file) { fs::create_directories(file / "inner"); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = compat::dataFolder() / "sync" / "folders.ini";
        fs::path aside = file;
        aside += ".damaged";
        fs::remove_all(file);
        fs::remove_all(aside);
        fs::create_directories(file.parent_path());
        c.write(file);
        const auto before = fs::is_regular_file(file) ? fs::file_size(file) : 0;
        QWidget* page = openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(pairs(page)->topLevelItemCount()), c.pairsShown);
        EXPECT_EQ(fs::exists(aside), c.setAside);
        const auto lines = logLines(log(page));
        if (c.setAside) {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_TRUE(!fs::is_regular_file(aside) || fs::file_size(aside) == before) << "set aside as it was";
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].second);
            EXPECT_TRUE(lines[0].first.contains(QString::fromStdU16String(aside.u16string())))
                << lines[0].first.toStdString();
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The real file manager, loaded by name as the host loads it, with no phone:
// an add cancelled in its settings dialog keeps nothing; a run of a pair
// whose phone folder cannot be reached logs its start and its end; a
// delete drops the pair.
TEST_F(TwinnerPage, WithTheFileManagerLoadedByName)
{
    const fs::path home = fs::path(std::getenv("VERDIGO_ROOT")) / "home";
    fs::create_directories(home);
    const std::optional<std::string> oldHome
        = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    setenv("HOME", home.c_str(), 1);
    struct HomeBack
    {
        std::optional<std::string> old;
        ~HomeBack() { old ? setenv("HOME", old->c_str(), 1) : unsetenv("HOME"); }
    } homeBack{oldHome};

    HINSTANCE library = LoadLibraryW(u"Dossola");
    ASSERT_NE(library, nullptr);
    auto* entry = reinterpret_cast<CFunDLLInfo* (*)(HINSTANCE)>(GetProcAddress(library, "InitFunDLLModule"));
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<CFunDLLInfo> files(entry(library));
    ASSERT_NE(files, nullptr);
    files->OpenDocumentFile();
    verdigo::test::pumpUntilIdle();

    writePairs({{u"", dossola::SYNC_MODE_HANDSET_TO_PC, (home / "Camera").u16string() + u"/", u"Phone\\DCIM\\", 1}});
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(button(page, twinner::kAddButton)->isEnabled());
    EXPECT_TRUE(button(page, twinner::kSyncFoldersButton)->isEnabled());

    // Add: the file manager's settings dialog shows; cancelled there.
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->findChild<QTreeWidget*>(QStringLiteral("c6205")))
            return;
        shown = true;
        poll.stop();
        verdigo::test::click(verdigo::test::control(modal, IDCANCEL));
    });
    poll.start();
    QTimer::singleShot(20000, &poll, [&] {
        // A dialog that never showed its folders: the test fails, not hangs.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    verdigo::test::click(button(page, twinner::kAddButton));
    EXPECT_TRUE(shown);
    EXPECT_EQ(pairs(page)->topLevelItemCount(), 1);
    EXPECT_EQ(readPairs().size(), 1u);

    // Run: no phone, so nothing to fetch; the file manager's start and end
    // lines come back into the page's log.
    verdigo::test::click(button(page, twinner::kSyncFoldersButton));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return log(page)->topLevelItemCount() >= 2; }));
    const auto lines = logLines(log(page));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(QStringLiteral("Started folder synchronization."), false));
    EXPECT_TRUE(lines[1].first.startsWith(QStringLiteral("Folder synchronized - Added: 0, Modified: 0, Time: ")))
        << lines[1].first.toStdString();
    verdigo::test::grab(&main, "after-run");

    // Delete: gone from the page and from its file.
    pairs(page)->setCurrentItem(pairs(page)->topLevelItem(0));
    verdigo::test::click(button(page, twinner::kDeleteButton));
    EXPECT_EQ(pairs(page)->topLevelItemCount(), 0);
    EXPECT_TRUE(readPairs().empty());
    EXPECT_FALSE(button(page, twinner::kSyncFoldersButton)->isEnabled()) << "nothing left to run";
}

// The real album, loaded by name as the host loads it, with a phone of two
// camera pictures: the photo button runs the album's own synchronisation,
// the pictures arrive in its photo folder and the page shows its log.
TEST_F(TwinnerPage, ThePhotoButtonRunsTheAlbumsSynchronisation)
{
    // A phone with one image kind, kept in folders and readable.
    commonry::CapabilityTables tables;
    IMG_CAP_INFO kind{};
    kind.nKind = 1;
    kind.dwFunctions = 0x8 | 0x1000;
    kind.nWidth = 320;
    kind.nHeight = 480;
    kind.nTextNumber = 7;
    tables.images.push_back(kind);
    commonry::publishCapability(ME_CAPABILITY{}, tables);
    pictora::test::FakeRelay phone;
    auto& camera = phone.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
    phone.AddPicture(camera, u"IMG_0001.jpg", {'o', 'n', 'e'}).flags = pictora::kCameraPicture;
    phone.AddPicture(camera, u"IMG_0002.jpg", {'t', 'w', 'o'}).flags = pictora::kCameraPicture;

    HINSTANCE library = LoadLibraryW(u"Pictora");
    ASSERT_NE(library, nullptr);
    auto* entry = reinterpret_cast<CFunDLLInfo* (*)(HINSTANCE)>(GetProcAddress(library, "InitFunDLLModule"));
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<CFunDLLInfo> albums(entry(library));
    ASSERT_NE(albums, nullptr);
    albums->OpenDocumentFile();
    verdigo::test::pumpUntilIdle();

    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    QPushButton* photos = button(page, twinner::kSyncPhotosButton);
    ASSERT_TRUE(photos->isEnabled());
    verdigo::test::click(photos);
    const auto lines = logLines(log(page));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(QStringLiteral("Started photo synchronization."), false));
    EXPECT_TRUE(lines[1].first.startsWith(QStringLiteral("Photo(s) synchronized - Added: 2, Modified: 0, Time: ")))
        << lines[1].first.toStdString();
    EXPECT_FALSE(lines[1].second);
    const fs::path arrived
        = fs::path(static_cast<CAlbumFunDLLInfo*>(albums.get())->State().photoDir) / "sdcard_DCIM_Camera";
    EXPECT_TRUE(fs::is_regular_file(arrived / "IMG_0001.jpg"));
    EXPECT_TRUE(fs::is_regular_file(arrived / "IMG_0002.jpg"));
    EXPECT_TRUE(photos->isEnabled()) << "ready for the next run";
    verdigo::test::grab(&main, "album-sync");
}

// The contacts button runs the contacts synchronisation loaded by name with
// the page's window, shows the stages it posts, and cancels it through stage
// 5 while the phone book is read; a phone that is not connected ends it at
// once with stage 5.
TEST_F(TwinnerPage, TheContactsButtonRunsTheSynchronisationAndCancelsIt)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        ME_CAPABILITY cap{};
        cap.dwFeatureFlags = 0x01;
        if (connected)
            commonry::copyText(cap.szDeviceId, std::size(cap.szDeviceId), u"350000000000001");
        commonry::publishCapability(cap, commonry::CapabilityTables{});
        verdigo::test::ScriptedPhone phone;
        phone.book.Add(CPersonalInfo());
        rolodeck::test::FakeRelay relay(phone);
        relay.HoldAt(CPbCmdBlk::kReadFirst, 1);
        verdigo::test::FakeMessageBox boxes;
        if (!connected)
            boxes.expect(IDOK);

        QWidget* page = openPage();
        ASSERT_NE(page, nullptr);
        QPushButton* contacts = button(page, twinner::kSyncContactsButton);
        QPushButton* cancel = button(page, twinner::kCancelPimSyncButton);
        ASSERT_TRUE(contacts->isEnabled());
        const auto* stage = verdigo::test::control<QLabel>(page, twinner::kPimSyncStage);
        bool sawReading = false;
        QTimer watch;
        watch.setInterval(5);
        QElapsedTimer elapsed;
        elapsed.start();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const bool reading = stage->text().startsWith(QStringLiteral("Reading the phone's contacts"))
                && cancel->isEnabled() && relay.Commands().size() >= 3;
            // Bounded: a run that never gets there is cancelled all the same.
            if (reading || elapsed.elapsed() > 20000) {
                watch.stop();
                sawReading = reading;
                if (reading)
                    verdigo::test::grab(&main, "contacts-sync-reading");
                verdigo::test::click(cancel);
                relay.Release();
            }
        });
        if (connected)
            watch.start();
        verdigo::test::click(contacts);
        // The last stage is posted: it arrives once the run has returned.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] {
            return contacts->isEnabled()
                && stage->text() == QStringLiteral("The contacts synchronisation was cancelled.");
        })) << stage->text().toStdString();
        EXPECT_EQ(sawReading, connected);
        EXPECT_FALSE(cancel->isEnabled());
        const auto lines = logLines(log(page));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::make_pair(QStringLiteral("The contacts synchronisation was cancelled."), true));
        EXPECT_EQ(boxes.shown.size(), connected ? 0u : 1u);
        relay.Release();
    }
}

// When the phone connects with the automatic synchronisation on, the host
// sends WM_START_AUTOSYNC to the Sync page: the page runs the contacts
// synchronisation and then the calendar's, as their buttons do, each with
// its own cancel and its end in the log. Sent again while they run, it
// starts nothing more.
TEST_F(TwinnerPage, TheAutomaticSynchronisationRunsTheContactsAndThenTheCalendar)
{
    ME_CAPABILITY cap{};
    cap.dwFeatureFlags = 0x01;
    commonry::copyText(cap.szDeviceId, std::size(cap.szDeviceId), u"350000000000001");
    commonry::publishCapability(cap, commonry::CapabilityTables{});
    verdigo::test::ScriptedPhone phone;
    phone.book.Add(CPersonalInfo());
    rolodeck::test::FakeRelay relay(phone);
    relay.HoldAt(CPbCmdBlk::kReadFirst, 1);
    verdigo::test::FakeMessageBox boxes;

    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    const HWND window = CWnd::fromWidget(page)->GetSafeHwnd();
    QPushButton* contacts = button(page, twinner::kSyncContactsButton);
    QPushButton* calendar = button(page, twinner::kSyncCalendarButton);
    QPushButton* cancel = button(page, twinner::kCancelPimSyncButton);
    ASSERT_TRUE(contacts->isEnabled());
    ASSERT_TRUE(calendar->isEnabled());
    const auto* stage = verdigo::test::control<QLabel>(page, twinner::kPimSyncStage);

    // Polled from the loops the runs' dialogs keep: the contacts run is
    // cancelled while it reads the phone book, then the calendar's while
    // its dialog is open (when it lasts long enough to be seen).
    bool sawContacts = false;
    bool contactsRead = false;
    bool sawCalendar = false;
    bool buttonsOff = false;
    bool calendarCancellable = false;
    QTimer watch;
    watch.setInterval(5);
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!sawContacts) {
            const bool reading = stage->text().startsWith(QStringLiteral("Reading the phone's contacts"))
                && cancel->isEnabled() && relay.Commands().size() >= 3;
            if (!reading && elapsed.elapsed() <= 20000)
                return;
            // Bounded: a run that never gets there is cancelled all the same.
            sawContacts = true;
            contactsRead = reading;
            buttonsOff = !contacts->isEnabled() && !calendar->isEnabled();
            ::SendMessage(window, modmsg::WM_START_AUTOSYNC, 0, 0);
            verdigo::test::click(cancel);
            relay.Release();
            return;
        }
        if (stage->text() == QStringLiteral("Calendar synchronisation started.") && !sawCalendar) {
            sawCalendar = true;
            calendarCancellable = cancel->isEnabled();
            verdigo::test::click(cancel);
            // Without a cancel the test closes the run's dialog itself.
            if (!calendarCancellable)
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
        }
    });
    watch.start();
    ::SendMessage(window, modmsg::WM_START_AUTOSYNC, 0, 0);
    watch.stop();
    relay.Release();
    // The runs' last stages are posted: they arrive once the runs returned.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] {
        return calendar->isEnabled() && stage->text() == QStringLiteral("Calendar synchronisation stopped.");
    })) << stage->text().toStdString();
    EXPECT_TRUE(contacts->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(contactsRead);
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(sawCalendar);
    EXPECT_TRUE(calendarCancellable);
    EXPECT_EQ(logLines(log(page)),
        (std::vector<std::pair<QString, bool>>{{QStringLiteral("The contacts synchronisation was cancelled."), true},
            {QStringLiteral("Calendar synchronisation stopped."), true}}));
    EXPECT_TRUE(boxes.shown.empty());
}

// The calendar library says in the host's log that it has been loaded; its
// first load happens once a process, so the case runs in a process of its own.
TEST(Twinner, TheCalendarLibraryLogsItsLoad)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    LogRecorder log;
    ASSERT_NE(LoadLibraryW(u"Datemesh"), nullptr);
    EXPECT_EQ(log.count(u"\tDATEMESH.DLL Initializing!\n"), 1);
}

// The calendar button runs the calendar synchronisation loaded by name with
// the page's window and cancels it through stage 11: with no phone link the
// run cannot read the phone and stops on its own, and a cancel from the page
// while its dialog is open ends it the same way.
TEST_F(TwinnerPage, TheCalendarButtonRunsItsSynchronisationAndCancelsIt)
{
    // In a process of its own, so the library is loaded here, with a log.
    if (verdigo::test::ranInOwnProcess())
        return;
    LogRecorder attachLog;
    ME_CAPABILITY cap{};
    cap.dwFeatureFlags = 0x01;
    commonry::copyText(cap.szDeviceId, std::size(cap.szDeviceId), u"350000000000001");
    commonry::publishCapability(cap, commonry::CapabilityTables{});
    verdigo::test::FakeMessageBox boxes;
    QWidget* page = openPage();
    ASSERT_NE(page, nullptr);
    QPushButton* calendar = button(page, twinner::kSyncCalendarButton);
    QPushButton* contacts = button(page, twinner::kSyncContactsButton);
    QPushButton* cancel = button(page, twinner::kCancelPimSyncButton);
    ASSERT_TRUE(calendar->isEnabled());
    const auto* stage = verdigo::test::control<QLabel>(page, twinner::kPimSyncStage);
    // Polled from the loop the run's dialog keeps: while it runs, the
    // buttons are off and the cancel is on.
    bool seen = false;
    bool whileRunning = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stage->text() != QStringLiteral("Calendar synchronisation started.") || !cancel->isEnabled())
            return;
        watch.stop();
        seen = true;
        whileRunning = !calendar->isEnabled() && !contacts->isEnabled();
        verdigo::test::click(cancel);
    });
    watch.start();
    verdigo::test::click(calendar);
    watch.stop();
    ASSERT_TRUE(verdigo::test::pumpUntil([&] {
        return calendar->isEnabled() && stage->text() == QStringLiteral("Calendar synchronisation stopped.");
    })) << stage->text().toStdString();
    EXPECT_TRUE(contacts->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    const auto lines = logLines(log(page));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::make_pair(QStringLiteral("Calendar synchronisation stopped."), true));
    // Seen under way (its dialog lasted long enough), it ran with the page's
    // buttons off.
    if (seen)
        EXPECT_TRUE(whileRunning);
    EXPECT_EQ(attachLog.count(u"\tDATEMESH.DLL Initializing!\n"), 1);
}

} // namespace
