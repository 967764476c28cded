// The handset pane's commands: which the host may offer (a table by
// selection, folder permission and clipboard), copy and cut, and pastes:
// into the clipboard's own folder, PC files, and handset files that the
// phone cannot copy on its side.
#include "compat/commonry/CapabilityTables.h"
#include "compat/commonry/Commonry.h"
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/handset/HandsetPane.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
namespace fs = std::filesystem;

namespace {

class CommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ME_CAPABILITY cap{};
        cap.dwFmgrFlags = 0x1000000;
        cap.nMaxFileSize = 1 << 20;
        cap.nMaxFileNameCLen = cap.nMaxFileNameWLen = 64;
        commonry::CapabilityTables tables;
        tables.fileManager = FMGR_CAP_INFO{};
        commonry::publishCapability(cap, tables);
        SetCacheModify(false);
        StorageNode& phone = storage.root.addFolder(u"Phone");
        phone.addFile(u"a.txt", "A");
        phone.addFile(u"locked.txt", "L", 0x01);
        storage.root.addFolder(u"ReadOnly", 0x01);
        ASSERT_TRUE(pane.Create());
        doc.m_strPCFolder = fs::path(ScratchFolder("pc")).u16string();
        pane.OnEngineConnect(true);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return pane.m_pRootFolder != nullptr; }));
        phone_ = pane.m_pRootFolder->children.at(0);
        pane.OpenFolder(phone_);
    }

    ScriptedPhone scriptedPhone;
    ScriptedStorage& storage = scriptedPhone.storage;
    FakeRelay relay{scriptedPhone};
    CDossolaDoc doc;
    HandsetPane pane{&doc};
    CHandSetFolder* phone_ = nullptr;
};

TEST_F(CommandsTest, WhatTheHostMayOffer)
{
    const struct
    {
        const char* what;
        std::vector<std::u16string> select;
        UINT id;
        bool enabled;
    } cases[] = {
        {"status-bar commands never", {}, 919, false},
        {"0x40000 always", {}, 0x40000, true},
        {"new folder, nothing selected", {}, 1, true},
        {"new folder, a row selected", {u"a.txt"}, 1, false},
        {"delete the folder", {}, 4, true},
        {"delete a deletable row", {u"a.txt"}, 4, true},
        {"delete a locked row", {u"locked.txt"}, 4, false},
        {"delete rows", {u"a.txt", u"locked.txt"}, 8, false},
        {"copy", {u"locked.txt"}, 16, true},
        {"copy nothing", {}, 16, false},
        {"paste, empty clipboard", {}, 32, false},
        {"host command 0x8000", {}, 0x8000, true},
        {"host command 0x10000", {}, 0x10000, false},
        {"rename one row", {u"a.txt"}, 0x20000, true},
        {"rename two rows", {u"a.txt", u"locked.txt"}, 0x20000, false},
        {"unknown", {}, 64, false},
    };
    for (const auto& c : cases) {
        pane.SelectRows(c.select);
        EXPECT_EQ(pane.CommandEnabled(c.id), c.enabled) << c.what;
    }
    pane.OnEngineConnect(false);
    EXPECT_TRUE(pane.CommandEnabled(0x40000));
    EXPECT_FALSE(pane.CommandEnabled(16));
}

TEST_F(CommandsTest, CopyCutAndPaste)
{
    pane.SelectRows({u"a.txt"});
    pane.CutSelected();
    EXPECT_EQ(std::tie(doc.m_bClipValid, doc.m_bClipCopy, doc.m_bClipCut), std::make_tuple(1, 0, 1));
    ASSERT_EQ(doc.m_listHandsetClip.size(), 1u);
    // Into its own folder: given up.
    EXPECT_FALSE(pane.Paste());
    EXPECT_EQ(doc.m_bClipValid, 0);
    // The phone neither copies nor moves on its side: nothing is sent.
    pane.SelectRows({u"a.txt"});
    pane.CopySelected();
    pane.OpenFolder(pane.m_pRootFolder);
    const std::size_t before = relay.Requests().size();
    EXPECT_FALSE(pane.Paste());
    // The relay counts on its own thread: the opened folder's space figures
    // and the brackets of earlier requests may be counted late; no copy or
    // move may come.
    verdigo::test::pumpUntilIdle();
    const std::vector<RelayedFmgr> after = relay.Requests();
    for (std::size_t i = before; i < after.size(); ++i)
        EXPECT_TRUE(after[i].op == kFmgrTotalSpace || after[i].op == kFmgrFreeSpace || after[i].op == kFmgrBegin
            || after[i].op == kFmgrEnd)
            << "op " << after[i].op;

    // PC files pasted: uploaded into the current folder.
    const fs::path clip = ScratchFolder("clip");
    std::ofstream(clip / "up.txt") << "UP";
    doc.SetPcClip(clip.u16string(), {u"up.txt"});
    doc.SetClipCopy();
    pane.OpenFolder(phone_);
    FakeMessageBox boxes({IDOK});
    EXPECT_TRUE(pane.Paste());
    EXPECT_EQ(boxes.shown.at(0).text, u"Upload to handset successfully!");
    EXPECT_TRUE(relay.WithStorage([](ScriptedStorage& s) { return s.Find(u"/Phone/up.txt") != nullptr; }));
    EXPECT_TRUE(fs::exists(clip / "up.txt")); // a copy leaves the PC file
}

} // namespace
