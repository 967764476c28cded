// The document: the clipboard's two kinds and flags, the PC paste loops
// (last name first, nothing replaced, a failed copy leaves nothing, a move
// whose source cannot go is a failure), and which files a handset folder
// accepts.
#include "modules/Dossola/CDossolaDoc.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::FakeMessageBox;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DossolaDocument, ClipboardKindsAndFlags)
{
    CDossolaDoc doc;
    CHandSetFile file;
    doc.SetPcClip(u"/pc", {u"a", u"b"});
    doc.SetClipCut();
    EXPECT_EQ(std::tie(doc.m_bClipValid, doc.m_bClipCopy, doc.m_bClipCut), std::make_tuple(1, 0, 1));
    doc.SetHandsetClip({&file});
    EXPECT_TRUE(doc.m_ClipNames.empty());
    doc.SetClipCopy();
    EXPECT_EQ(std::tie(doc.m_bClipValid, doc.m_bClipCopy, doc.m_bClipCut), std::make_tuple(1, 1, 0));
    doc.ClearClipFlags();
    EXPECT_EQ(std::tie(doc.m_bClipValid, doc.m_bClipCopy, doc.m_bClipCut), std::make_tuple(0, 0, 0));
    EXPECT_EQ(doc.m_listHandsetClip.size(), 1u); // the items stay
    doc.SetPcClip(u"/pc", {u"c"});
    EXPECT_TRUE(doc.m_listHandsetClip.empty());

    doc.HandsetClicked();
    EXPECT_EQ(std::tie(doc.m_bHandsetActive, doc.m_bPCActive, doc.m_bUploadEnabled, doc.m_bDownloadEnabled),
        std::make_tuple(1, 0, 0, 1));
    doc.PcClicked();
    EXPECT_EQ(std::tie(doc.m_bHandsetActive, doc.m_bPCActive, doc.m_bUploadEnabled, doc.m_bDownloadEnabled),
        std::make_tuple(0, 1, 1, 0));
}

TEST(DossolaDocument, PasteLoopsCopyAndMoveLastNameFirstAndReplaceNothing)
{
    const fs::path from = ScratchFolder("from"), to = ScratchFolder("to");
    writeFile(from / "a.txt", "A");
    writeFile(from / "b;c.txt", "BC");
    writeFile(from / "clash.txt", "new");
    writeFile(to / "clash.txt", "old");
    const struct
    {
        bool move;
    } loops[] = {{false}, {true}};
    for (const auto& loop : loops) {
        fs::remove(to / "a.txt");
        fs::remove(to / "b;c.txt");
        CDossolaDoc doc;
        doc.SetPcClip(from.u16string(), {u"a.txt", u"missing.txt", u"b;c.txt", u"clash.txt", u"../escape.txt"});
        doc.m_strPasteFolder = to.u16string();
        doc.m_bPCActive = 1;
        FakeMessageBox boxes({IDOK, IDOK, IDOK});
        loop.move ? doc.MoveClipFiles() : doc.CopyClipFiles();
        EXPECT_EQ(doc.m_bPCActive, 0);
        // One message per failed name: the escape, the clash and the missing file.
        ASSERT_EQ(boxes.shown.size(), 3u);
        const std::u16string text = loop.move
            ? u"Move file error. The same file name already exists or file missing.\n"
            : u"Copy file error. The same file name already exists or file missing.\n";
        for (const auto& box : boxes.shown) {
            EXPECT_EQ(box.text, text);
            EXPECT_EQ(box.caption, u"Verdigo");
        }
        EXPECT_EQ(readFile(to / "a.txt"), "A");
        EXPECT_EQ(readFile(to / "b;c.txt"), "BC");
        EXPECT_EQ(readFile(to / "clash.txt"), "old");
        EXPECT_FALSE(fs::exists(to.parent_path() / "escape.txt"));
        EXPECT_EQ(fs::exists(from / "a.txt"), !loop.move);
        std::size_t inTo = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(to))
            ++inTo;
        EXPECT_EQ(inTo, 3u); // no temporary file left behind
        if (loop.move) {
            writeFile(from / "a.txt", "A");
            writeFile(from / "b;c.txt", "BC");
        }
    }
}

// A file that cannot leave its folder (a read-only medium, a folder the user
// may not change) is not moved: it stays where it was, no copy is left in
// the destination, and the failure is shown. An append-only folder stands
// for such a folder here, as the tests run with every permission.
TEST(DossolaDocument, AMoveWhoseSourceCannotGoIsAFailureAndLeavesNoCopy)
{
    const fs::path from = ScratchFolder("stuck"), to = ScratchFolder("stuck-to");
    writeFile(from / "a.txt", "A");
    const std::string flags = "chattr -a '" + from.string() + "' 2>/dev/null";
    if (std::system(("chattr +a '" + from.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no append-only folders here";
    struct Unflag
    {
        std::string command;
        ~Unflag() { [[maybe_unused]] const int ignored = std::system(command.c_str()); }
    } unflag{flags};
    CDossolaDoc doc;
    doc.SetPcClip(from.u16string(), {u"a.txt"});
    doc.m_strPasteFolder = to.u16string();
    doc.m_bPCActive = 1;
    FakeMessageBox boxes({IDOK});
    doc.MoveClipFiles();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Move file error. The same file name already exists or file missing.\n");
    EXPECT_EQ(readFile(from / "a.txt"), "A");
    EXPECT_TRUE(fs::is_empty(to));
}

TEST(DossolaDocument, PasteLoopsThatDoNothing)
{
    const fs::path from = ScratchFolder("same");
    writeFile(from / "a.txt", "A");
    CDossolaDoc doc;
    doc.SetPcClip(from.u16string(), {u"a.txt"});
    doc.m_strPasteFolder = from.u16string();
    doc.m_bPCActive = 1;
    doc.CopyClipFiles(); // the same folder: nothing, no message
    EXPECT_EQ(doc.m_bPCActive, 0);
    doc.m_bHandsetActive = 1;
    doc.m_strPasteFolder = fs::path(ScratchFolder("other")).u16string();
    doc.CopyClipFiles(); // the PC pane is not the active one
    EXPECT_EQ(doc.m_bHandsetActive, 0);
    EXPECT_FALSE(fs::exists(ScratchFolder("other") + "/a.txt"));
}

TEST(DossolaDocument, WhatAHandsetFolderAccepts)
{
    CHandSetFolder jpgOnly;
    jpgOnly.obj.dwPermission = kPermReceive;
    jpgOnly.obj.dwAllowFilType = 0x2; // JPG
    CHandSetFolder readOnly = jpgOnly;
    readOnly.obj.dwPermission = kPermListed;

    CDossolaDoc doc;
    EXPECT_FALSE(doc.CanUploadToHandset(&jpgOnly, true)); // nothing selected
    doc.m_PCSelection = {u"a.jpeg", u"b.JPG"};
    EXPECT_TRUE(doc.CanUploadToHandset(&jpgOnly, true));
    EXPECT_FALSE(doc.CanUploadToHandset(&jpgOnly, false));
    EXPECT_FALSE(doc.CanUploadToHandset(&readOnly, true));
    doc.m_PCSelection.push_back(u"c.jpe");
    EXPECT_FALSE(doc.CanUploadToHandset(&jpgOnly, true));

    CHandSetFile jpg, mp3;
    jpg.obj.strName = u"x.jpg";
    mp3.obj.strName = u"y.mp3";
    doc.SetHandsetClip({&jpg});
    EXPECT_TRUE(doc.CanPasteToHandset(&jpgOnly, true));
    doc.SetHandsetClip({&jpg, &mp3});
    EXPECT_FALSE(doc.CanPasteToHandset(&jpgOnly, true));
    doc.SetHandsetClip({});
    EXPECT_TRUE(doc.CanPasteToHandset(&jpgOnly, true)); // an empty clipboard
    doc.SetPcClip(u"/pc", {u"z.mp3"});
    EXPECT_FALSE(doc.CanPasteToHandset(&jpgOnly, true));

    jpg.obj.dwPermission = kPermDelete | kPermRename;
    mp3.obj.dwPermission = kPermDelete;
    EXPECT_TRUE(CDossolaDoc::AllHavePermission({&jpg, &mp3}, kPermDelete));
    EXPECT_FALSE(CDossolaDoc::AllHavePermission({&jpg, &mp3}, kPermRename));
    EXPECT_TRUE(CDossolaDoc::AllHavePermission({}, kPermRename));
}

} // namespace
