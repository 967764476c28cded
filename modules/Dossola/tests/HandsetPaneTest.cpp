// The handset pane's requests and transfers against the fake relay: the
// root listing and folder listings, download, upload, delete, rename, new
// folder, moves each way, the phone refusing or vanishing, and cancel.
#include "modules/Dossola/handset/HandsetPane.h"
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "compat/win/Paths.h"
#include "dossola_ids.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "modules/Dossola/view/CFMProgressDlg.h"
#include "sdk/tests/support/OwnProcess.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
using verdigo::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

std::string paneReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::u16string> rowNames(const HandsetPane& pane)
{
    std::vector<std::u16string> names;
    for (const CHandSetFile* row : pane.m_rows)
        names.push_back(row->obj.strName);
    return names;
}

// Runs the dialogs as they are, or cancels the file dialog of one index.
class TestPane : public HandsetPane
{
public:
    using HandsetPane::HandsetPane;
    int cancelAt = 0;
    FakeRelay* relay = nullptr;
    std::vector<int> dialogOps;

    // What each file dialog run showed when it ended.
    struct Shown
    {
        CFMRequestDlg* dialog = nullptr;
        bool visible = false;
        std::u16string counter, fileName;
        bool downloadClipOnly = false;
        int clips = 0;
        bool clipPlaying = false;
        // The window's painted picture of the name, counter and bar against
        // a fresh rendering of the controls' state.
        bool screenShowsState = false;
    };
    std::vector<Shown> fileRuns;
    QPointer<QWidget> lastFileDialog;
    int grabAt = 0;
    // Called when a dialog run ended, before the pane reads its reply.
    std::function<void(CFMRequestDlg&)> afterRun;

protected:
    INT_PTR RunDialog(CFMRequestDlg& dialog) override
    {
        const INT_PTR result = runDialog(dialog);
        if (afterRun)
            afterRun(dialog);
        return result;
    }

    INT_PTR runDialog(CFMRequestDlg& dialog)
    {
        dialogOps.push_back(dialog.m_nOperation);
        if (dynamic_cast<CFMFileProgressDlg*>(&dialog) && !cancelAt) {
            const INT_PTR result = dialog.DoModal();
            Shown shown{.dialog = &dialog, .visible = dialog.isVisible()};
            shown.counter = dialog.GetDlgItemText(dossola::ids::kCounter);
            shown.fileName = dialog.GetDlgItemText(dossola::ids::kFileName);
            const auto clips = dialog.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^clip")));
            shown.clips = int(clips.size());
            // The download clip on show; it is stopped when a reply ends the run.
            shown.downloadClipOnly = !clips.isEmpty() && std::all_of(clips.begin(), clips.end(), [&](QLabel* clip) {
                return (clip->objectName() == QStringLiteral("clip6092")) == clip->isVisibleTo(&dialog);
            });
            for (QLabel* clip : clips)
                if (clip->objectName() == QStringLiteral("clip6092") && clip->movie())
                    shown.clipPlaying = clip->movie()->state() == QMovie::Running;
            // A window hidden after its run shows nothing to compare.
            shown.screenShowsState = shown.visible && screenShowsState(dialog);
            fileRuns.push_back(shown);
            lastFileDialog = &dialog;
            if (grabAt && dialog.m_nIndex == grabAt) {
                verdigo::test::grab(&dialog, "batch-dialog");
                QCoreApplication::processEvents();
                dialog.screen()
                    ->grabWindow(dialog.winId())
                    .save(QString::fromStdString(
                        (verdigo::test::artifactFolder() / "HandsetPaneTest.batch-dialog-on-screen.png").string()));
            }
            return result;
        }
        if (cancelAt && dialog.m_nIndex == cancelAt) {
            const INT_PTR result = verdigo::test::runModal(dialog, [this](CDialog& d) {
                EXPECT_TRUE(pumpUntil([this] { return relay->Holding(); }));
                if (auto* cancel = qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL)->widget()))
                    cancel->click();
            });
            relay->Release();
            return result;
        }
        return dialog.DoModal();
    }

    static bool screenShowsState(CDialog& dialog)
    {
        // The window paints at most once a display frame: this run's texts
        // reach the screen by the end of the next one.
        return pumpUntil([&dialog] {
            const QImage screen
                = dialog.screen()->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int id : {dossola::ids::kFileName, dossola::ids::kCounter, dossola::ids::kBar}) {
                const QRect area = dialog.GetDlgItem(id)->widget()->geometry();
                if (area.isEmpty() || screen.copy(area) != fresh.copy(area))
                    return false;
            }
            return true;
        });
    }
};

class HandsetPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ME_CAPABILITY cap{};
        cap.dwFmgrFlags = 0x18; // total and free space can be asked
        cap.nMaxFileSize = 1 << 20;
        cap.nMaxFileNameCLen = 64;
        cap.nMaxFileNameWLen = 64;
        cap.nMaxPathLen = 255;
        commonry::CapabilityTables tables;
        FMGR_CAP_INFO info{};
        info.nSameNamePolicy = 0;
        tables.fileManager = info;
        commonry::publishCapability(cap, tables);
        SetCacheModify(false);

        StorageNode& phone = storage.root.addFolder(u"Phone");
        phone.dirModule = 1;
        StorageNode& music = phone.addFolder(u"Music");
        music.addFile(u"a.mp3", "AAA");
        music.addFile(u"b.mp3", "BBBB");
        music.addFile(u"c.mp3", "CCCCC");
        phone.addFolder(u"Hidden", 0x00);
        phone.addFolder(u"..", 0x1F);
        storage.root.addFile(u"root.txt", "top");
        storage.root.addFile(u"secret.bin", "x", 0x00);

        pcFolder = ScratchFolder("pc");
        doc.m_strPCFolder = fs::path(pcFolder).u16string();
        ASSERT_TRUE(pane.Create());
    }

    // Connects and waits for the root listing; opens /Phone/Music.
    void openMusic()
    {
        pane.OnEngineConnect(true);
        ASSERT_TRUE(pumpUntil([&] { return pane.m_pRootFolder != nullptr; }));
        ASSERT_EQ(pane.m_pRootFolder->children.size(), 1u);
        CHandSetFolder* phone = pane.m_pRootFolder->children[0];
        pane.OpenFolder(phone);
        ASSERT_EQ(phone->children.size(), 1u); // "Hidden" lacks 0x01, ".." is no name
        pane.OpenFolder(phone->children[0]);
        ASSERT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"b.mp3", u"c.mp3"}));
    }

    // Every request sent has been served and its reply handled.
    bool settle() { return verdigo::test::pumpUntilSettled(relay); }

    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    CDossolaDoc doc;
    TestPane pane{&doc};
    std::string pcFolder;
};

TEST_F(HandsetPaneTest, ListingTheRootAndFoldersOnce)
{
    pane.OnEngineConnect(true);
    ASSERT_TRUE(pumpUntil([&] { return pane.m_pRootFolder != nullptr; }));
    EXPECT_TRUE(pane.IsHandsetReady());
    EXPECT_TRUE(pane.m_bCacheListing);
    EXPECT_EQ(rowNames(pane), std::vector<std::u16string>{u"root.txt"}); // secret.bin is not readable
    CHandSetFolder* phone = pane.m_pRootFolder->children.at(0);
    EXPECT_EQ(phone->parent, pane.m_pRootFolder);
    pane.OpenFolder(phone);
    pane.OpenFolder(phone); // listed: shown from memory
    ASSERT_TRUE(pumpUntil([&] { return pane.m_bTotalSpaceKnown && pane.m_bFreeSpaceKnown; }));
    relay.Stop();
    EXPECT_EQ(relay.Ops(), (std::vector<int>{11, 1, 3, 2, 1, 9, 10, 2}));
    EXPECT_EQ(phone->obj.dwDiskSpace, storage.totalSpace);
    EXPECT_EQ(phone->obj.dwDiskFreeSpace, storage.freeSpace);
    EXPECT_TRUE(pane.m_bTotalSpaceKnown && pane.m_bFreeSpaceKnown);

    pane.OnEngineConnect(false);
    EXPECT_FALSE(pane.IsHandsetReady());
    EXPECT_TRUE(pane.m_pRootFolder->children.empty());
    EXPECT_TRUE(pane.m_rows.empty());
}

// A folder listed again gives up its old rows, except those the clipboard
// still holds, which can still be pasted.
TEST_F(HandsetPaneTest, AFolderListedAgainKeepsOnlyTheRowsStillHeld)
{
    openMusic();
    const std::size_t before = pane.RowObjectCount();
    doc.SetHandsetClip({pane.m_rows[1]}); // b.mp3
    relay.WithStorage([](ScriptedStorage& s) { s.Find(u"/Phone/Music")->addFile(u"d.mp3", "DD"); });
    for (int i = 0; i < 3; ++i) {
        pane.Refresh();
        ASSERT_TRUE(settle());
    }
    ASSERT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"b.mp3", u"c.mp3", u"d.mp3"}));
    // The three old rows went but the clipboard's, which stayed; four new.
    EXPECT_EQ(pane.RowObjectCount(), before - 3 + 1 + 4);
    FakeMessageBox boxes({IDOK}); // the closing message
    EXPECT_TRUE(pane.DownloadToPC());
    EXPECT_EQ(paneReadFile(fs::path(pcFolder) / "b.mp3"), "BBBB");
}

// Each listing makes new objects for the folders it holds: those of the
// earlier listing go, with the folders under them, while what is shown and
// asked of the phone stays as it was.
TEST_F(HandsetPaneTest, FoldersListedAgainLeaveNoObjectsOfEarlierListingsBehind)
{
    relay.WithStorage([](ScriptedStorage& s) {
        StorageNode& phone = *s.Find(u"/Phone");
        phone.addFolder(u"A").addFolder(u"A1");
        phone.addFolder(u"B");
    });
    pane.OnEngineConnect(true);
    ASSERT_TRUE(pumpUntil([&] { return pane.m_pRootFolder != nullptr; }));
    CHandSetFolder* phone = pane.m_pRootFolder->children.at(0);
    pane.OpenFolder(phone);
    const auto childA = [&] {
        for (CHandSetFolder* child : phone->children)
            if (child->obj.strName == u"A")
                return child;
        return static_cast<CHandSetFolder*>(nullptr);
    };
    const auto listingsOfA = [&] {
        const std::vector<RelayedFmgr> requests = relay.Requests();
        return std::count_if(requests.begin(), requests.end(),
            [](const RelayedFmgr& r) { return r.op == kFmgrGet && r.source == u"/Phone/A"; });
    };
    ASSERT_NE(childA(), nullptr);
    pane.OpenFolder(childA());
    ASSERT_EQ(childA()->children.size(), 1u);
    EXPECT_EQ(pane.FolderObjectCount(), 6u); // the root, Phone, Music, A, B and A1
    pane.OpenFolder(phone); // from memory
    for (int i = 0; i < 25; ++i) {
        pane.Refresh();
        ASSERT_TRUE(settle());
        // A1 went with the A it was read under; the new A is not read yet.
        ASSERT_EQ(pane.FolderObjectCount(), 5u) << "listing " << i;
        ASSERT_EQ(phone->children.size(), 3u) << "listing " << i;
    }
    // Opened, the new A is read from the phone again.
    EXPECT_EQ(listingsOfA(), 1);
    pane.OpenFolder(childA());
    EXPECT_EQ(listingsOfA(), 2);
    EXPECT_EQ(childA()->children.size(), 1u);
    EXPECT_EQ(pane.FolderObjectCount(), 6u);

    // The root listing of each new link starts the tree over.
    for (int i = 0; i < 10; ++i) {
        pane.OnEngineConnect(false);
        pane.OnEngineConnect(true);
        ASSERT_TRUE(pumpUntil([&] { return pane.m_bRootAnswered; }));
        ASSERT_TRUE(settle());
        ASSERT_EQ(pane.FolderObjectCount(), 2u) << "link " << i; // the root and Phone
        ASSERT_EQ(pane.RowObjectCount(), 1u) << "link " << i; // root.txt
    }
}

// A folder the clipboard or a drag still points at when its parent is
// listed again, or when the phone lost it meanwhile, stays whole with its
// rows while held, by the pointer alone too (the clipboard may have taken
// PC files since); it goes once the pointer holds another folder.
TEST_F(HandsetPaneTest, AFolderStillHeldOutlivesItsParentsNewListing)
{
    struct Case
    {
        const char* what;
        CHandSetFolder* HandsetPane::*holder;
        // Takes the selected rows of the current folder.
        std::function<void(HandsetPane&, CDossolaDoc&)> take;
    };
    const Case cases[] = {
        {"cut", &HandsetPane::m_pCutFolder, [](HandsetPane& p, CDossolaDoc&) { p.CutSelected(); }},
        {"copied", &HandsetPane::m_pClipFolder, [](HandsetPane& p, CDossolaDoc&) { p.CopySelected(); }},
        {"dragged", &HandsetPane::m_pDragFolder,
            [](HandsetPane& p, CDossolaDoc& d) {
                // As a drag out of the list takes them.
                d.SetHandsetClip(p.SelectedRows());
                p.m_pClipFolder = p.m_pDragFolder = p.m_pCurFolder;
            }},
    };
    for (const Case& c : cases)
        for (const bool vanished : {false, true})
            for (const bool pcClip : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (vanished ? ", gone from the phone" : "")
                    + (pcClip ? ", PC files copied after" : ""));
                relay.WithStorage([](ScriptedStorage& s) {
                    StorageNode& phone = *s.Find(u"/Phone");
                    if (!phone.child(u"Music"))
                        phone.addFolder(u"Music").addFile(u"a.mp3", "AAA");
                });
                fs::remove(fs::path(pcFolder) / "a.mp3");
                CDossolaDoc caseDoc;
                caseDoc.m_strPCFolder = doc.m_strPCFolder;
                TestPane p{&caseDoc};
                ASSERT_TRUE(p.Create());
                p.OnEngineConnect(true);
                ASSERT_TRUE(pumpUntil([&] { return p.m_pRootFolder != nullptr; }));
                CHandSetFolder* phone = p.m_pRootFolder->children.at(0);
                p.OpenFolder(phone);
                CHandSetFolder* music = phone->children.at(0);
                p.OpenFolder(music);
                p.SelectRows({u"a.mp3"});
                c.take(p, caseDoc);
                ASSERT_EQ(p.*c.holder, music);
                if (pcClip)
                    caseDoc.SetPcClip(doc.m_strPCFolder, {u"pc.txt"});
                if (vanished)
                    relay.WithStorage([](ScriptedStorage& s) {
                        std::erase_if(s.Find(u"/Phone")->children, [](const auto& n) { return n->name == u"Music"; });
                    });
                p.OpenFolder(phone);
                p.Refresh();
                ASSERT_TRUE(settle());
                ASSERT_EQ(phone->children.size(), vanished ? 0u : 1u);
                EXPECT_EQ(p.*c.holder, music);
                EXPECT_EQ(music->obj.strName, u"Music");
                EXPECT_EQ(music->parent, phone);
                ASSERT_FALSE(music->files.empty());
                EXPECT_EQ(music->files.front()->obj.strName, u"a.mp3");
                EXPECT_EQ(music->files.front()->folder, music);
                EXPECT_EQ(p.FolderObjectCount(), vanished ? 3u : 4u); // the root, Phone, the old Music and the new
                // The clipboard's row still reaches the PC while the phone has it.
                if (!pcClip) {
                    FakeMessageBox boxes({IDOK});
                    p.DownloadToPC();
                    EXPECT_EQ(fs::exists(fs::path(pcFolder) / "a.mp3"), !vanished);
                }

                // Held elsewhere, the old Music goes with the next listing, and
                // the rows the clipboard held with it.
                p.SelectRows({});
                c.take(p, caseDoc);
                ASSERT_EQ(p.*c.holder, phone);
                p.Refresh();
                ASSERT_TRUE(settle());
                EXPECT_EQ(p.FolderObjectCount(), vanished ? 2u : 3u);
                EXPECT_EQ(p.RowObjectCount(), 1u); // root.txt
            }
}

// The folder open when the phone goes stays whole, with the folders above
// it, until the next root listing replaces the tree.
TEST_F(HandsetPaneTest, TheOpenFolderStaysWholeWhileThePhoneIsAway)
{
    openMusic();
    CHandSetFolder* music = pane.m_pCurFolder;
    ASSERT_EQ(pane.FolderObjectCount(), 3u); // the root, Phone and Music
    pane.OnEngineConnect(false);
    ASSERT_TRUE(pane.m_pRootFolder->children.empty());
    ASSERT_EQ(pane.m_pCurFolder, music);
    EXPECT_EQ(music->obj.strName, u"Music");
    ASSERT_NE(music->parent, nullptr);
    EXPECT_EQ(music->parent->obj.strName, u"Phone");
    EXPECT_EQ(music->parent->parent, pane.m_pRootFolder);
    EXPECT_EQ(music->files.size(), 3u);
    EXPECT_EQ(pane.FolderObjectCount(), 3u);
    pane.OnEngineConnect(true);
    ASSERT_TRUE(pumpUntil([&] { return pane.m_bRootAnswered; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(pane.FolderObjectCount(), 2u); // the new root and Phone
    EXPECT_EQ(pane.RowObjectCount(), 1u); // root.txt
}

// The root listing of a new link may come in while a request's dialog
// runs: the folder or row the request works on stays whole until it is
// done, and the phone gets what it got before.
TEST_F(HandsetPaneTest, ARootListingThatComesInDuringARequestLeavesItsObjectsWhole)
{
    struct Case
    {
        const char* what;
        std::function<bool(HandsetPane&, CHandSetFolder* music)> run;
        std::u16string gone, made; // on the phone after
        std::deque<int> answers; // the question asked first
    };
    const Case cases[] = {
        {"a file renamed",
            [](HandsetPane& p, CHandSetFolder* music) { return p.RenameFile(music->files.at(0), u"z.mp3"); },
            u"/Phone/Music/a.mp3", u"/Phone/Music/z.mp3"},
        {"a folder renamed", [](HandsetPane& p, CHandSetFolder* music) { return p.RenameFolder(music, u"Tunes"); },
            u"/Phone/Music", u"/Phone/Tunes"},
        {"a folder deleted", [](HandsetPane& p, CHandSetFolder* music) { return p.DeleteFolder(music); },
            u"/Phone/Music", u"", {IDOK}},
        {"a folder made", [](HandsetPane& p, CHandSetFolder* music) { return p.NewFolder(u"Made", music); }, u"",
            u"/Phone/Music/Made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relay.WithStorage([](ScriptedStorage& s) {
            s = ScriptedStorage();
            s.root.addFolder(u"Phone").addFolder(u"Music").addFile(u"a.mp3", "AAA");
        });
        CDossolaDoc caseDoc;
        TestPane p{&caseDoc};
        ASSERT_TRUE(p.Create());
        p.OnEngineConnect(true);
        ASSERT_TRUE(pumpUntil([&] { return p.m_bRootAnswered; }));
        CHandSetFolder* phone = p.m_pRootFolder->children.at(0);
        p.OpenFolder(phone);
        CHandSetFolder* music = phone->children.at(0);
        p.OpenFolder(music);
        ASSERT_TRUE(settle());
        // A new link: its root listing is on its way when the request starts.
        p.OnEngineConnect(false);
        p.OnEngineConnect(true);
        ASSERT_FALSE(p.m_bRootAnswered);
        FakeMessageBox boxes(c.answers);
        EXPECT_TRUE(c.run(p, music));
        EXPECT_TRUE(p.m_bRootAnswered) << "the listing came in during the request";
        ASSERT_TRUE(settle());
        if (!c.gone.empty())
            EXPECT_TRUE(relay.WithStorage([&](ScriptedStorage& s) { return s.Find(c.gone) == nullptr; }));
        if (!c.made.empty())
            EXPECT_TRUE(relay.WithStorage([&](ScriptedStorage& s) { return s.Find(c.made) != nullptr; }));
    }
}

TEST_F(HandsetPaneTest, ListingRefusedShowsTheFailureAndIsAskedAgain)
{
    relay.WithStorage([](ScriptedStorage& s) { s.FailOn(kFmgrGet, 1, 45); });
    pane.OnEngineConnect(true);
    ASSERT_TRUE(pumpUntil([&] { return pane.m_pRootFolder != nullptr; }));
    CHandSetFolder* phone = pane.m_pRootFolder->children.at(0);
    {
        FakeMessageBox boxes({IDOK});
        pane.OpenFolder(phone);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to download from handset!");
    }
    EXPECT_FALSE(phone->listed);
    pane.OpenFolder(phone);
    EXPECT_EQ(phone->children.size(), 1u);
}

TEST_F(HandsetPaneTest, DownloadsSaveWholeFilesAndReplaceOnlyWhatWasAskedFor)
{
    openMusic();
    std::ofstream(fs::path(pcFolder) / "B.MP3") << "old";
    struct Case
    {
        const char* what;
        std::deque<int> answers; // the overwrite question, then the end
        std::vector<std::u16string> select;
        std::function<void(ScriptedStorage&)> script;
        std::map<std::string, std::string> pc; // expected PC files after
        std::vector<int> ops; // requests sent
        std::u16string lastText;
    };
    const std::vector<Case> cases = {
        {"cancel at the question sends nothing", {IDCANCEL}, {u"a.mp3", u"b.mp3"}, {}, {{"B.MP3", "old"}}, {},
            u"File name already exists! Do you want to overwrite this file?\nb.mp3"},
        {"the phone refuses the second (DRM)", {IDOK, IDOK}, {u"a.mp3", u"b.mp3", u"c.mp3"},
            [](ScriptedStorage& s) { s.FailOn(kFmgrGet, 2, kErrDrm); }, {{"a.mp3", "AAA"}, {"B.MP3", "old"}},
            {1, 3, 3, 2, 2},
            u"This file is restricted from downloading. We cannot download it without authorization. (This file "
            u"may have DRM issue.)"},
        {"the phone vanishes before the last", {IDOK}, {u"a.mp3", u"c.mp3"}, [](ScriptedStorage& s) { s.VanishAt(3); },
            {{"a.mp3", "AAA"}, {"B.MP3", "old"}}, {1, 3, 3, 2, 2}, u"Failed to download file!"},
        {"all three, b replaced after the question", {IDOK, IDOK}, {u"a.mp3", u"b.mp3", u"c.mp3"}, {},
            {{"a.mp3", "AAA"}, {"b.mp3", "BBBB"}, {"c.mp3", "CCCCC"}}, {1, 3, 3, 3, 2},
            u"Downloaded from handset successfully."},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(pcFolder))
            if (entry.path().filename() != "B.MP3")
                fs::remove(entry.path());
        std::ofstream(fs::path(pcFolder) / "B.MP3") << "old";
        relay.WithStorage([&](ScriptedStorage& s) {
            s = ScriptedStorage();
            StorageNode& music = s.root.addFolder(u"Phone").addFolder(u"Music");
            music.addFile(u"a.mp3", "AAA");
            music.addFile(u"b.mp3", "BBBB");
            music.addFile(u"c.mp3", "CCCCC");
            if (c.script)
                c.script(s);
        });
        // The last session's end may still be on its way to the relay.
        ASSERT_TRUE(settle()) << c.what;
        const std::size_t before = relay.Requests().size();
        pane.SelectRows(c.select);
        FakeMessageBox boxes(c.answers);
        pane.DownloadSelected();
        ASSERT_TRUE(settle()) << c.what;
        std::vector<int> ops;
        for (std::size_t i = before; i < relay.Requests().size(); ++i)
            ops.push_back(relay.Requests()[i].op);
        if (c.what == cases.back().what) {
            // B.MP3 and b.mp3 are two names on this PC; the question came for B.MP3.
            fs::remove(fs::path(pcFolder) / "B.MP3");
        }
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(pcFolder))
            files[entry.path().filename().string()] = paneReadFile(entry.path());
        EXPECT_EQ(files, c.pc) << c.what;
        EXPECT_EQ(ops, c.ops) << c.what;
        EXPECT_EQ(boxes.shown.empty() ? u"" : boxes.shown.back().text, c.lastText) << c.what;
        EXPECT_TRUE(pane.m_bIdle) << c.what;
    }
}

TEST_F(HandsetPaneTest, DownloadedFilesKeepThePhonesTimeAndRefuseNamesThatLeaveTheFolder)
{
    openMusic();
    pane.SelectRows({u"a.mp3"});
    FakeMessageBox boxes({IDOK});
    pane.DownloadSelected();
    const auto stamp = fs::last_write_time(fs::path(pcFolder) / "a.mp3");
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp).time_since_epoch())
            .count(),
        1700000000);
    // A reply whose name would leave the PC folder is refused before anything is written.
    ME_FMOBJ hostile = NewFmObj();
    hostile.strName = u"../escape.txt";
    hostile.objType = kObjFile;
    const std::string bytes = "x";
    hostile.pData = relay::HeapBytes::copyOf(bytes.data(), 1);
    hostile.nFileSize = 1;
    auto record = MakeFmgrRecord(kFmgrGet, nullptr);
    record->m_nResult = 1;
    record->m_src = hostile;
    FakeMessageBox refused({IDOK});
    pane.OnFmgrTransferResult(std::move(record));
    EXPECT_EQ(refused.shown.at(0).text, u"Invalid characters!");
    EXPECT_FALSE(fs::exists(fs::path(pcFolder).parent_path() / "escape.txt"));
    EXPECT_TRUE(pane.m_bNoSuccessMsg);
}

// A batch resolves the temporary folder and each data file's folder once;
// every file is still looked at, and answers as the check of one file does.
TEST_F(HandsetPaneTest, EngineDataFilesAreTakenOnlyFromTheTemporaryFolderWithoutLinks)
{
    const fs::path temp = compat::tempFolder() / "engine-data-check";
    const fs::path outside = fs::path(ScratchFolder("engine-data-outside"));
    fs::create_directories(temp / "sub");
    std::ofstream(temp / "eng1.tmp") << "1";
    std::ofstream(temp / "eng2.tmp") << "2";
    std::ofstream(temp / "sub" / "eng3.tmp") << "3";
    std::ofstream(outside / "secret.txt") << "s";
    fs::create_symlink(outside / "secret.txt", temp / "link.tmp");
    fs::create_directory_symlink(outside, temp / "away");
    const std::string escape = "sub/../../" + fs::relative(outside, temp.parent_path()).string() + "/secret.txt";
    struct Case
    {
        fs::path path;
        bool taken;
    };
    const std::vector<Case> cases = {
        {temp / "eng1.tmp", true},
        {temp / "eng2.tmp", true}, // the same folder again
        {temp / "sub" / "eng3.tmp", true},
        {outside / "secret.txt", false},
        {temp / "link.tmp", false}, // a link to a file outside
        {temp / "away" / "secret.txt", false}, // through a folder link
        {temp / escape, false}, // out again by ".."
        {temp / "missing.tmp", false},
        {temp / "sub", false}, // a folder
        {temp / "eng1.tmp", true}, // back after the others
        {fs::path(), false},
    };
    EngineDataFiles batch;
    for (const Case& c : cases) {
        const std::u16string path = c.path.u16string();
        EXPECT_EQ(batch.Holds(path), c.taken) << c.path;
        EXPECT_EQ(IsEngineDataFile(path), c.taken) << c.path;
    }
    // A folder link turned elsewhere during the batch: the same name now
    // leads outside, and the batch sees it.
    fs::create_directory_symlink(temp / "sub", temp / "hop");
    std::ofstream(outside / "eng3.tmp") << "o";
    const std::u16string hopped = (temp / "hop" / "eng3.tmp").u16string();
    EXPECT_TRUE(batch.Holds(hopped));
    fs::remove(temp / "hop");
    fs::create_directory_symlink(outside, temp / "hop");
    EXPECT_FALSE(batch.Holds(hopped));
    EXPECT_FALSE(IsEngineDataFile(hopped));
    fs::remove_all(temp);
}

// What both the file manager's download and the folder sync save: the
// bytes whole under the name, the phone's time (past 2038 too), and the
// old file untouched when the bytes cannot be had.
TEST_F(HandsetPaneTest, AListedFileIsSavedWholeWithThePhonesTimeOrNotAtAll)
{
    const fs::path folder = fs::path(ScratchFolder("save-listed"));
    const fs::path temp = compat::tempFolder() / "save-listed-engine";
    fs::create_directories(temp);
    std::ofstream(temp / "eng.tmp") << "from the engine";
    const fs::path outside = folder / "outside.tmp";
    std::ofstream(outside) << "not the engine's";
    struct Case
    {
        const char* name;
        std::string inReply; // empty: the bytes come from dataFile
        fs::path dataFile;
        std::uint32_t size;
        std::uint32_t time;
        bool saved;
        std::string expected; // the target's bytes afterwards
    };
    const Case cases[] = {
        {"bytes in the reply", "abc", {}, 3, 1'700'000'000u, true, "abc"},
        {"the engine's data file", "", temp / "eng.tmp", 15, 1'600'000'000u, true, "from the engine"},
        {"a time past 2038", "late", {}, 4, 0x90000000u, true, "late"},
        {"no time", "none", {}, 4, 0xFFFFFFFFu, true, "none"},
        {"a data file outside the temporary folder", "", outside, 16, 1'700'000'000u, false, "old"},
        {"a data file that is gone", "", temp / "gone.tmp", 5, 1'700'000'000u, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / "target.bin";
        std::ofstream(target, std::ios::trunc) << "old";
        ME_FMOBJ file;
        if (!c.inReply.empty())
            file.pData = relay::HeapBytes::copyOf(c.inReply.data(), c.inReply.size());
        file.sDataFilePath = c.dataFile.u16string();
        file.nFileSize = c.size;
        file.tDate = c.time;
        const auto before = fs::last_write_time(target);
        EngineDataFiles engineFiles;
        EXPECT_EQ(SaveListedFile(file, target, "save", engineFiles), c.saved);
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.expected);
        const auto written = fs::last_write_time(target);
        if (c.saved && c.time != 0xFFFFFFFFu) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::file_clock::to_sys(written).time_since_epoch())
                          .count(),
                std::int64_t(c.time));
        } else if (!c.saved) {
            EXPECT_EQ(written, before);
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"outside.tmp", "target.bin"}));
    }
    fs::remove_all(temp);
}

TEST_F(HandsetPaneTest, ADownloadBatchShowsOneFileDialogFromFirstFileToLast)
{
    openMusic();
    pane.grabAt = 3;
    pane.SelectRows({u"a.mp3", u"b.mp3", u"c.mp3"});
    FakeMessageBox boxes({IDOK});
    EXPECT_TRUE(pane.DownloadSelected());
    ASSERT_EQ(pane.fileRuns.size(), 3u);
    const std::u16string names[] = {u"a.mp3", u"b.mp3", u"c.mp3"};
    for (int i = 0; i < 3; ++i) {
        const auto& run = pane.fileRuns[std::size_t(i)];
        // The same window, still on screen after each file, showing that file.
        EXPECT_EQ(run.dialog, pane.fileRuns[0].dialog) << i;
        EXPECT_TRUE(run.visible) << i;
        EXPECT_EQ(run.counter, FormatText(u"%d/%d", {i + 1, 3})) << i;
        EXPECT_EQ(run.fileName, names[i]) << i;
        EXPECT_TRUE(run.downloadClipOnly) << i;
        EXPECT_EQ(run.clips, 3) << i; // made once, not once a file
        // Started once, it plays on from one file to the next.
        EXPECT_TRUE(run.clipPlaying) << i;
        // The window shows this file's name, counter and bar, not an earlier one's.
        EXPECT_TRUE(run.screenShowsState) << i;
    }
    // Gone when the batch ends, before the closing message.
    EXPECT_TRUE(pane.lastFileDialog.isNull());
    for (const auto& name : names)
        EXPECT_TRUE(fs::exists(fs::path(pcFolder) / fs::path(name))) << fs::path(name);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, u"Downloaded from handset successfully.");
    // A later batch makes its dialog anew and removes it again.
    pane.fileRuns.clear();
    pane.SelectRows({u"a.mp3"});
    FakeMessageBox again({IDOK, IDOK});
    pane.DownloadSelected();
    ASSERT_EQ(pane.fileRuns.size(), 1u);
    EXPECT_EQ(pane.fileRuns[0].counter, u"1/1");
    EXPECT_TRUE(pane.lastFileDialog.isNull());
}

TEST_F(HandsetPaneTest, CancelDuringTheSecondOfThreeDownloadsSendsNoMore)
{
    openMusic();
    pane.cancelAt = 2;
    pane.relay = &relay;
    relay.HoldAt(kFmgrGet, 2); // a.mp3, then b.mp3
    pane.SelectRows({u"a.mp3", u"b.mp3", u"c.mp3"});
    doc.SetClipCopy();
    pane.DownloadSelected();
    relay.Stop();
    std::vector<std::u16string> gets;
    for (const auto& r : relay.Requests())
        if (r.op == kFmgrGet)
            gets.push_back(r.source);
    // The listings, then a.mp3 and the cancelled b.mp3; nothing for c.mp3.
    EXPECT_EQ(std::count(gets.begin(), gets.end(), u"/Phone/Music/c.mp3"), 0);
    EXPECT_EQ(std::count(gets.begin(), gets.end(), u"/Phone/Music/b.mp3"), 1);
    EXPECT_TRUE(fs::exists(fs::path(pcFolder) / "a.mp3"));
    // The cancelled file's late reply writes nothing: no part of it, no temporary file.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(pcFolder))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"a.mp3"});
    EXPECT_EQ(doc.m_bClipValid, 0);
    EXPECT_TRUE(pane.SelectedRows().empty());
}

TEST_F(HandsetPaneTest, UploadsAndTheirRefusals)
{
    openMusic();
    std::ofstream(fs::path(pcFolder) / "new.txt") << "NEW";
    std::ofstream(fs::path(pcFolder) / "a.mp3") << "dup";
    std::ofstream(fs::path(pcFolder) / "full.bin") << std::string(100, 'f');
    struct Case
    {
        const char* what;
        std::vector<std::u16string> names;
        std::function<void()> script;
        std::deque<int> answers;
        bool stored; // new.txt reached the phone
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"a name on the phone, refused before sending", {u"a.mp3"}, {}, {IDOK}, false,
            u"File name already exists in handset! Please delete the file in handset first.\na.mp3"},
        {"storage exceeded", {u"full.bin"}, [&] { relay.WithStorage([](ScriptedStorage& s) { s.freeSpace = 10; }); },
            {IDOK}, false, u"Maximum storage space on the handset is exceeded!"},
        {"the phone vanishes", {u"new.txt"}, [&] { relay.WithStorage([](ScriptedStorage& s) { s.absent = true; }); },
            {IDOK}, false, u"Failed to upload file!"},
        {"one new file", {u"new.txt"}, [&] { relay.WithStorage([](ScriptedStorage& s) { s.absent = false; }); }, {},
            true, u""},
    };
    for (const Case& c : cases) {
        if (c.script)
            c.script();
        FakeMessageBox boxes(c.answers);
        pane.Upload(c.names);
        EXPECT_EQ(boxes.shown.empty() ? u"" : boxes.shown.back().text, c.text) << c.what;
        const bool stored = relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/new.txt"); });
        EXPECT_EQ(stored, c.stored) << c.what;
        EXPECT_TRUE(pane.m_bIdle) << c.what;
    }
    EXPECT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"b.mp3", u"c.mp3", u"new.txt"}));
    EXPECT_EQ(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/new.txt")->data; }), "NEW");
}

// The names of an upload are checked against the files of the folder they
// go to: into a folder whose files could not be read, or into the folder a
// new link's tree put in its place, no file goes (it could replace one on
// the phone without the question).
TEST_F(HandsetPaneTest, AnUploadGoesOnlyIntoTheFolderItsNamesWereCheckedIn)
{
    openMusic();
    std::ofstream(fs::path(pcFolder) / "new.txt") << "NEW";
    std::ofstream(fs::path(pcFolder) / "root.txt") << "replaced";
    std::ofstream(fs::path(pcFolder) / "kept.txt") << "replaced";
    const auto phoneData = [&](const char16_t* handle) {
        return relay.WithStorage([&](ScriptedStorage& s) {
            const StorageNode* node = s.Find(handle);
            return node ? node->data : std::string("(none)");
        });
    };

    // The link goes and comes back after the first file: the new tree's
    // root becomes the current folder, where root.txt is the phone's own.
    pane.afterRun = [&](CFMRequestDlg& dialog) {
        if (dialog.m_nOperation != kFmgrSet || dialog.m_nIndex != 1)
            return;
        pane.OnEngineConnect(false);
        SetCacheModify(false);
        pane.OnEngineConnect(true);
        EXPECT_TRUE(pumpUntil([&] { return pane.m_bRootAnswered; }));
    };
    {
        FakeMessageBox boxes;
        EXPECT_FALSE(pane.Upload({u"new.txt", u"root.txt"}));
        ASSERT_TRUE(settle());
    }
    pane.afterRun = nullptr;
    EXPECT_EQ(phoneData(u"/Phone/Music/new.txt"), "NEW");
    EXPECT_EQ(phoneData(u"/root.txt"), "top");
    EXPECT_EQ(phoneData(u"/Phone/Music/root.txt"), "(none)");
    EXPECT_TRUE(pane.m_bIdle);

    // A folder whose listing failed shows no files: its names cannot be
    // checked, so it is read again first, and nothing goes while it fails.
    relay.WithStorage([](ScriptedStorage& s) {
        s.Find(u"/Phone")->addFolder(u"Locked").addFile(u"kept.txt", "phone's own");
        s.unreadable.insert(u"/Phone/Locked");
    });
    CHandSetFolder* phone = pane.m_pRootFolder->children.at(0);
    pane.OpenFolder(phone);
    ASSERT_TRUE(settle());
    CHandSetFolder* locked = nullptr;
    for (CHandSetFolder* child : phone->children)
        if (child->obj.strName == u"Locked")
            locked = child;
    ASSERT_NE(locked, nullptr);
    {
        FakeMessageBox boxes({IDOK});
        pane.OpenFolder(locked);
        ASSERT_TRUE(settle());
    }
    ASSERT_EQ(pane.m_pCurFolder, locked);
    ASSERT_TRUE(pane.m_rows.empty());
    const auto sets = [&] {
        const std::vector<RelayedFmgr> requests = relay.Requests();
        return std::count_if(requests.begin(), requests.end(), [](const RelayedFmgr& r) { return r.op == kFmgrSet; });
    };
    const auto setsBefore = sets();
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(pane.Upload({u"kept.txt"}));
        ASSERT_TRUE(settle());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to download from handset!");
    }
    EXPECT_EQ(sets(), setsBefore);
    EXPECT_EQ(phoneData(u"/Phone/Locked/kept.txt"), "phone's own");

    // Read again, the folder shows its file and the upload asks first.
    relay.WithStorage([](ScriptedStorage& s) { s.unreadable.clear(); });
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(pane.Upload({u"kept.txt"}));
        ASSERT_TRUE(settle());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
            u"File name already exists in handset! Please delete the file in handset first.\nkept.txt");
    }
    EXPECT_EQ(sets(), setsBefore);
    EXPECT_EQ(phoneData(u"/Phone/Locked/kept.txt"), "phone's own");
}

// On a phone that restarts after updates the note comes before each upload
// and delete until the user ticks its box; then not again for the rest of
// the run, which is why the case runs in a process of its own.
TEST_F(HandsetPaneTest, ARestartNoteSilencedOnceStaysSilentForTheRun)
{
    if (verdigo::test::ranInOwnProcess())
        return;
    ME_CAPABILITY cap{};
    cap.dwFmgrFlags = 0x18 | 0x40000; // space can be asked; the phone restarts after updates
    cap.nMaxFileSize = 1 << 20;
    cap.nMaxFileNameCLen = 64;
    cap.nMaxFileNameWLen = 64;
    cap.nMaxPathLen = 255;
    commonry::CapabilityTables tables;
    tables.fileManager = FMGR_CAP_INFO{};
    commonry::publishCapability(cap, tables);
    openMusic();
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        std::ofstream(fs::path(pcFolder) / name) << name;
    const auto isNote = [](const compat::ui::MessageBoxRequest& box) {
        return box.text.rfind(u"Please note that the handset will be restarted", 0) == 0;
    };
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_TRUE(pane.Upload({u"one.txt"}));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(isNote(boxes.shown[0]));
    }
    {
        FakeMessageBox boxes;
        boxes.expectChecked(IDOK);
        EXPECT_TRUE(pane.Upload({u"two.txt"}));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(isNote(boxes.shown[0]));
    }
    {
        FakeMessageBox boxes({IDYES});
        pane.SelectRows({u"b.mp3"});
        EXPECT_TRUE(pane.DeleteSelected());
        ASSERT_EQ(boxes.shown.size(), 1u); // the question alone
        EXPECT_FALSE(isNote(boxes.shown[0]));
    }
    {
        FakeMessageBox boxes;
        EXPECT_TRUE(pane.Upload({u"three.txt"}));
        EXPECT_TRUE(boxes.shown.empty());
    }
    ASSERT_TRUE(settle());
    for (const char16_t* name : {u"one.txt", u"two.txt", u"three.txt"})
        EXPECT_TRUE(relay.WithStorage(
            [&](ScriptedStorage& st) { return st.Find(u"/Phone/Music/" + std::u16string(name)) != nullptr; }));
    EXPECT_FALSE(relay.WithStorage([](ScriptedStorage& st) { return st.Find(u"/Phone/Music/b.mp3") != nullptr; }));
}

TEST_F(HandsetPaneTest, OnPreviewingModelsEachUploadIsNotedAndTheFolderIsReadAgainOnceAtTheEnd)
{
    openMusic();
    const std::u16string note = u"The updated file is previewed on handset, please press [Center Key] on handset to "
                                u"save it before closing this dialog otherwise the updated file won't appear in the "
                                u"tree.\n\nWarning!! If handset stays in the preview status, all further update "
                                u"requirements will be rejected by handset.";
    const struct
    {
        const char16_t* model;
        int notes;
        int listings; // folder listings after the upload began
    } cases[] = {{u"SAGEM_MYX8", 2, 1}, {u"SAGEM_MY401X", 2, 1}, {u"SAGEM_MYX9", 0, 0}, {u"AndroidME", 0, 0}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.model).toStdString());
        g_szTL_Model.set(c.model);
        ++round;
        const std::u16string first = u"one" + QString::number(round).toStdU16String() + u".txt";
        const std::u16string second = u"two" + QString::number(round).toStdU16String() + u".txt";
        for (const std::u16string& name : {first, second})
            std::ofstream(fs::path(pcFolder) / fs::path(name)) << "x";
        ASSERT_TRUE(settle());
        const std::size_t before = relay.Requests().size();
        FakeMessageBox boxes(std::deque<int>(std::size_t(c.notes), IDOK));
        EXPECT_TRUE(pane.Upload({first, second}));
        int notes = 0;
        for (const auto& box : boxes.shown)
            notes += box.text == note;
        EXPECT_EQ(notes, c.notes);
        ASSERT_TRUE(settle());
        const std::vector<RelayedFmgr> requests = relay.Requests();
        int listings = 0;
        for (std::size_t i = before; i < requests.size(); ++i)
            listings += requests[i].op == kFmgrGet && !requests[i].refresh;
        EXPECT_EQ(listings, c.listings);
        EXPECT_TRUE(pane.m_bIdle);
        const std::u16string stored = u"/Phone/Music/" + second;
        EXPECT_TRUE(relay.WithStorage([&](ScriptedStorage& s) { return s.Find(stored) != nullptr; }));
    }
    g_szTL_Model.set(u"");
}

TEST_F(HandsetPaneTest, DeleteRenameAndFolders)
{
    openMusic();
    {
        FakeMessageBox boxes({IDYES});
        pane.SelectRows({u"b.mp3"});
        EXPECT_TRUE(pane.DeleteSelected());
    }
    EXPECT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"c.mp3"}));
    {
        FakeMessageBox boxes({IDNO});
        pane.SelectRows({u"a.mp3"});
        EXPECT_FALSE(pane.DeleteSelected());
    }
    EXPECT_TRUE(pane.RenameFile(pane.m_rows[0], u"z.mp3"));
    EXPECT_EQ(rowNames(pane), (std::vector<std::u16string>{u"c.mp3", u"z.mp3"}));
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(pane.RenameFile(pane.m_rows[0], u"c/d.mp3"));
        EXPECT_EQ(boxes.shown.at(0).text, u"Invalid characters!");
    }
    {
        FakeMessageBox boxes({IDOK});
        relay.WithStorage([](ScriptedStorage& s) { s.FailOn(kFmgrRename, 0, 79); });
        EXPECT_FALSE(pane.RenameFile(pane.m_rows[0], u"y.mp3"));
        EXPECT_EQ(boxes.shown.at(0).text, u"Failed to rename file!");
        relay.WithStorage([](ScriptedStorage& s) { s.FailOn(kFmgrRename, 0, 0); });
    }
    EXPECT_EQ(pane.ProposeNewFolderName(), u"New Folder");
    ASSERT_TRUE(pane.NewFolder(pane.ProposeNewFolderName()));
    CHandSetFolder* made = pane.m_pCurFolder;
    EXPECT_EQ(made->obj.hHandle, u"/Phone/Music/New Folder");
    pane.OpenFolder(made->parent);
    EXPECT_EQ(pane.ProposeNewFolderName(), u"New Folder1");
    ASSERT_TRUE(pane.RenameFolder(made, u"  Clips "));
    EXPECT_EQ(made->obj.strName, u"Clips");
    EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/Clips") != nullptr; }));
    {
        FakeMessageBox boxes({IDOK});
        ASSERT_TRUE(pane.DeleteFolder(made));
    }
    EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/Clips") == nullptr; }));
    EXPECT_EQ(pane.m_pCurFolder->obj.strName, u"Music");
    EXPECT_EQ(rowNames(pane), (std::vector<std::u16string>{u"c.mp3", u"z.mp3"}));
}

// A folder held from an earlier listing (here by the clipboard) has rows
// of the same names and handles as the folder listed now: a delete takes
// the row it was asked for out of the list, not the held folder's.
TEST_F(HandsetPaneTest, ADeletedFileLeavesTheListItWasDeletedFrom)
{
    openMusic();
    pane.SelectRows({u"a.mp3"});
    pane.CopySelected();
    CHandSetFolder* phone = pane.m_pRootFolder->children.at(0);
    CHandSetFolder* held = pane.m_pCurFolder;
    pane.OpenFolder(phone);
    pane.Refresh();
    ASSERT_TRUE(settle());
    ASSERT_EQ(phone->children.size(), 1u);
    CHandSetFolder* music = phone->children[0];
    ASSERT_NE(music, held);
    pane.OpenFolder(music);
    ASSERT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"b.mp3", u"c.mp3"}));
    FakeMessageBox boxes({IDYES});
    pane.SelectRows({u"b.mp3"});
    EXPECT_TRUE(pane.DeleteSelected());
    EXPECT_FALSE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/b.mp3") != nullptr; }));
    EXPECT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"c.mp3"}));
    pane.OpenFolder(phone);
    pane.OpenFolder(music);
    EXPECT_EQ(rowNames(pane), (std::vector<std::u16string>{u"a.mp3", u"c.mp3"})) << "shown again from memory";
}

TEST_F(HandsetPaneTest, MovesDeleteOnlyWhatArrivedWhole)
{
    openMusic();
    // To the phone: b.txt's name is taken there, so it stays on the PC.
    const fs::path clip = ScratchFolder("clip");
    std::ofstream(clip / "one.txt") << "1";
    std::ofstream(clip / "a.mp3") << "clash";
    doc.SetPcClip(clip.u16string(), {u"one.txt", u"a.mp3"});
    doc.SetClipCut();
    {
        FakeMessageBox boxes({IDOK});
        EXPECT_FALSE(pane.MovePcClipToHandset());
    }
    // The check refuses the clash before anything is sent: nothing moves.
    EXPECT_TRUE(fs::exists(clip / "one.txt"));
    EXPECT_TRUE(fs::exists(clip / "a.mp3"));
    doc.SetPcClip(clip.u16string(), {u"one.txt"});
    EXPECT_TRUE(pane.MovePcClipToHandset());
    EXPECT_FALSE(fs::exists(clip / "one.txt"));
    EXPECT_TRUE(fs::exists(clip / "a.mp3"));

    // From the phone: a.mp3 cannot be saved (a folder has its name on the PC).
    fs::create_directories(fs::path(pcFolder) / "a.mp3");
    doc.SetHandsetClip({pane.m_rows[0], pane.m_rows[1]}); // a.mp3, b.mp3
    doc.SetClipCut();
    {
        FakeMessageBox boxes({IDOK, IDOK, IDOK});
        EXPECT_FALSE(pane.MoveHandsetClipToPc());
        EXPECT_EQ(boxes.shown.at(1).text, u"Failed to download from handset!");
    }
    EXPECT_EQ(paneReadFile(fs::path(pcFolder) / "b.mp3"), "BBBB");
    EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/a.mp3") != nullptr; }));
    EXPECT_FALSE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/Music/b.mp3") != nullptr; }));
}

} // namespace
