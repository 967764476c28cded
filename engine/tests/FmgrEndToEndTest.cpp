// The file-manager and file-transfer blocks end to end: this test plays the host's relay and
// sends "CMDBLK_FMGR" packages through the system queues to the real engine,
// which works on the real verdigo-agent: a folder made, a file uploaded,
// listed, downloaded and copied into a PC folder with identical bytes,
// sizes, deletes on both sides and the refused commands.
#include "AgentLauncher.h"
#include "EngineLauncher.h"
#include "TestFiles.h"

#include "compat/commonry/CommonryState.h"
#include "compat/win/TextCodec.h"
#include "engine/FileObject.h"
#include "engine/PcFileOps.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace engine;
using enginetest::AgentLauncher;
using enginetest::EngineLauncher;
using enginetest::Reply;
using enginetest::root;
using enginetest::slurp;
namespace fs = std::filesystem;

namespace {

constexpr char16_t kClient[] = u"FILEMGR_VD";

// The package routed to the block's command, sent as the file manager.
Reply send(
    EngineLauncher& engine, CPackageBlk& package, const char16_t* command, const char16_t* block = u"CMDBLK_FMGR")
{
    package.Add(u"[*VxPackageCommand*]", block);
    package.Add(u"[*VxCommandType*]", command);
    return engine.exchange(package, kClient);
}

// The object the reply carries under prefix.
ME_FMOBJ replyObject(const Reply& reply, const char16_t* prefix, bool children = true)
{
    std::vector<unsigned char> copy(reply.bytes);
    CUnpackageBlk up(copy.data(), DWORD(copy.size()));
    ME_FMOBJ o;
    o.UnpackData(prefix, up, children);
    return o;
}

CPackageBlk request(ME_FMOBJ* source, ME_FMOBJ* destination = nullptr)
{
    CPackageBlk p(0);
    if (source)
        source->PackData(u"Src_", p, true);
    if (destination)
        destination->PackData(u"Dest_", p, false);
    return p;
}

ME_FMOBJ object(int type, std::u16string handle, std::u16string name = {}, int module = kModulePhone)
{
    ME_FMOBJ o;
    o.objType = type;
    o.hHandle = std::move(handle);
    o.strName = std::move(name);
    o.dwDirModule = module;
    return o;
}

} // namespace

TEST(FmgrEndToEnd, FolderAndFileRoundTripThroughTheQueues)
{
    AgentLauncher agent({.sample = 2});
    ASSERT_NE(agent.port(), 0);
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());

    CPackageBlk begin(0);
    begin.Add(u"m_nSessionType", 1);
    begin.Add(u"m_nOperType", 0);
    Reply r = send(engine, begin, u"CMD_FMGR_BEGIN");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);

    // A folder, then a PC file put into it.
    ME_FMOBJ folder = object(kObjFolder, u"", u"Holiday");
    ME_FMOBJ download = object(kObjFolder, u"/Download");
    CPackageBlk makeFolder = request(&folder, &download);
    r = send(engine, makeFolder, u"CMD_FMGR_SET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_EQ(replyObject(r, u"Src_").hHandle, u"/Download/Holiday");
    EXPECT_TRUE(fs::is_directory(agent.storage() / "Download" / "Holiday"));

    const fs::path pcFile = root() / "beach.bin";
    {
        std::ofstream out(pcFile, std::ios::binary);
        for (int i = 0; i < 300000; ++i)
            out.put(static_cast<char>(i * 7 + i / 256));
    }
    ME_FMOBJ upload = object(kObjFile, u"", u"beach.bin");
    upload.sDataFilePath = compat::utf8ToUtf16(pcFile.string());
    ME_FMOBJ holiday = object(kObjFolder, u"/Download/Holiday");
    CPackageBlk put = request(&upload, &holiday);
    r = send(engine, put, u"CMD_FMGR_SET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const ME_FMOBJ uploaded = replyObject(r, u"Src_");
    EXPECT_EQ(uploaded.hHandle, u"/Download/Holiday/beach.bin");
    EXPECT_EQ(uploaded.dwPermission, 0x07u);
    EXPECT_GT(uploaded.tDate, 0);
    EXPECT_EQ(slurp(agent.storage() / "Download" / "Holiday" / "beach.bin"), slurp(pcFile));

    // The folder's listing comes back as children under "Src_DIR_" / "Src_FILE_".
    ME_FMOBJ listRequest = object(kObjFolder, u"/Download/Holiday");
    CPackageBlk list = request(&listRequest);
    r = send(engine, list, u"CMD_FMGR_GET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const ME_FMOBJ listed = replyObject(r, u"Src_");
    ASSERT_EQ(listed.files.size(), 1u);
    EXPECT_EQ(listed.files[0]->strName, u"beach.bin");
    EXPECT_EQ(listed.files[0]->nFileSize, 300000);

    // Download, then copy into a PC folder: the very same bytes.
    ME_FMOBJ fileRequest = *listed.files[0];
    CPackageBlk get = request(&fileRequest);
    r = send(engine, get, u"CMD_FMGR_GET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    ME_FMOBJ downloaded = replyObject(r, u"Src_");
    EXPECT_EQ(slurp(PcPath(downloaded.sDataFilePath)), slurp(pcFile));
    const fs::path pcFolder = root() / "pc-copies";
    fs::create_directories(pcFolder);
    ME_FMOBJ pcDestination = object(kObjFolder, compat::utf8ToUtf16(pcFolder.string()), u"", kModulePcFolder);
    CPackageBlk copy = request(&downloaded, &pcDestination);
    r = send(engine, copy, u"CMD_FMGR_SET");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_EQ(slurp(pcFolder / "beach.bin"), slurp(pcFile));
    EXPECT_EQ(replyObject(r, u"Src_").dwDirModule, kModulePcFile);

    // Sizes of the phone storage; none for a PC object.
    ME_FMOBJ phoneRoot = object(kObjFolder, u"");
    CPackageBlk total = request(&phoneRoot);
    r = send(engine, total, u"CMD_FMGR_GETTOTALSPACE");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const std::uint64_t totalBytes = replyObject(r, u"Src_").dwDiskSpace;
    EXPECT_GT(totalBytes, 0u);
    CPackageBlk free = request(&phoneRoot);
    r = send(engine, free, u"CMD_FMGR_GETFREESPACE");
    ASSERT_EQ(r.result(), 1);
    EXPECT_GT(replyObject(r, u"Src_").dwDiskSpace, 0u);
    EXPECT_LT(replyObject(r, u"Src_").dwDiskSpace, totalBytes);

    // Refusals: a phone rename, an unknown command.
    ME_FMOBJ renamed = object(kObjFile, u"/Download/Holiday/beach.bin", u"sea.bin");
    CPackageBlk rename = request(&renamed, &holiday);
    r = send(engine, rename, u"CMD_FMGR_RENAME");
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 50);
    CPackageBlk unknown(0);
    r = send(engine, unknown, u"CMD_FMGR_SHRED");
    ASSERT_TRUE(r.received);
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 50);

    // Deletes: the phone folder tree, then the PC copy.
    CPackageBlk removeTree = request(&holiday, &download);
    r = send(engine, removeTree, u"CMD_FMGR_REMOVE");
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_FALSE(fs::exists(agent.storage() / "Download" / "Holiday"));
    ME_FMOBJ pcCopy = object(kObjFile, compat::utf8ToUtf16((pcFolder / "beach.bin").string()), u"", kModulePcFile);
    CPackageBlk removePc = request(&pcCopy, &pcDestination);
    r = send(engine, removePc, u"CMD_FMGR_REMOVE_PC_FILE");
    EXPECT_EQ(r.result(), 1);
    EXPECT_FALSE(fs::exists(pcFolder / "beach.bin"));
    // A folder must be empty to go this way: the system's own error.
    std::ofstream(pcFolder / "stays.txt") << "x";
    ME_FMOBJ pcFolderObject = object(kObjFolder, compat::utf8ToUtf16(pcFolder.string()), u"", kModulePcFolder);
    CPackageBlk removeFull = request(&pcFolderObject, &pcDestination);
    r = send(engine, removeFull, u"CMD_FMGR_REMOVE_PC_FILE");
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), ENOTEMPTY);

    CPackageBlk end(0);
    r = send(engine, end, u"CMD_FMGR_END");
    EXPECT_EQ(r.result(), 1);
}

// The link the engine makes by default builds no file-manager root: the
// first cache ask reads it, so the file manager's first view shows the
// phone's folders, each by a name of its own. A phone that vanishes then is
// reported gone (54) for the request it broke and for every later one, at
// once, so a list of transfers stops instead of failing file by file.
TEST(FmgrEndToEnd, TheCacheShowsThePhonesFoldersAndAVanishedPhoneIsReportedGone)
{
    AgentLauncher agent({.sample = 2});
    ASSERT_NE(agent.port(), 0);
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());

    ME_FMOBJ phoneRoot = object(kObjFolder, u"");
    CPackageBlk cache = request(&phoneRoot);
    Reply r = send(engine, cache, u"CMD_FMGR_GETCACHE");
    ASSERT_TRUE(r.received);
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const ME_FMOBJ listed = replyObject(r, u"Src_");
    std::set<std::u16string> handles;
    std::set<std::u16string> shown;
    for (const auto& folder : listed.folders) {
        handles.insert(folder->hHandle);
        shown.insert(folder->strName);
    }
    EXPECT_EQ(handles,
        (std::set<std::u16string>{
            u"/DCIM", u"/Documents", u"/Download", u"/Movies", u"/Music", u"/Pictures", u"/Ringtones"}));
    EXPECT_EQ(shown.size(), handles.size()) << "two folders share a name";
    EXPECT_GT(listed.dwDiskSpace, 0u);

    ASSERT_TRUE(agent.kill());
    const fs::path pcFile = root() / "song.bin";
    std::ofstream(pcFile, std::ios::binary) << std::string(200000, 's');
    for (const char16_t* name : {u"one.bin", u"two.bin", u"three.bin"}) {
        SCOPED_TRACE(compat::utf16ToUtf8(name));
        ME_FMOBJ upload = object(kObjFile, u"", name);
        upload.sDataFilePath = compat::utf8ToUtf16(pcFile.string());
        ME_FMOBJ music = object(kObjFolder, u"/Music");
        CPackageBlk put = request(&upload, &music);
        r = send(engine, put, u"CMD_FMGR_SET");
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), 0);
        EXPECT_EQ(r.lastError(), 54);
    }
    EXPECT_TRUE(verdigo::harness::waitUntil([] { return g_nEngineStatus == 1; }));
}

// The engine publishes the agent's description into g_cap; this process,
// another program of the suite, reads it through the getters.
TEST(FmgrEndToEnd, SamplePhonesCapabilitiesReachOtherPrograms)
{
    AgentLauncher agent({.sample = 2});
    ASSERT_NE(agent.port(), 0);
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());

    const ME_CAPABILITY& cap = g_cap;
    ASSERT_EQ(cap.GetImgCapCount(), 3);
    IMG_CAP_INFO image{};
    ASSERT_EQ(cap.GetImgCap(0x1010, &image), 0);
    EXPECT_EQ(std::u16string(image.szName), u"Pictures");
    ASSERT_EQ(cap.GetImgCap(1, &image), 1);
    EXPECT_EQ(std::u16string(image.szName), u"Wallpaper");
    EXPECT_EQ(image.nWidth, 1080u);
    EXPECT_EQ(image.nHeight, 1920u);
    EXPECT_EQ(image.nMaxFileSize, 10000000u);
    EXPECT_EQ(image.nTextNumber, 7);
    ASSERT_TRUE(cap.GetImgCapByIndex(2, &image));
    EXPECT_EQ(std::u16string(image.szName), u"Contact photo");
    EXPECT_EQ(image.nWidth, 96u);

    ASSERT_EQ(cap.GetMdyCapCount(), 2);
    xMDY_CAP_INFO melody{};
    ASSERT_EQ(cap.GetMdyCap(2, &melody), 1);
    EXPECT_EQ(std::u16string(melody.szName), u"Notification");
    EXPECT_EQ(ME_CAPABILITY::GetSupportFmt(melody) & 0x2000, 0x2000u);

    ASSERT_EQ(cap.GetVideoCapCount(), 1);
    VIDEO_CAP_INFO video{};
    ASSERT_TRUE(cap.GetVideoCapByIndex(0, &video));
    EXPECT_EQ(std::u16string(video.szName), u"Videos");
    EXPECT_EQ(video.nWidth, 1920u);
    EXPECT_EQ(video.nHeight, 1080u);

    ASSERT_EQ(cap.GetFmgrFileAttrCount(), 4);
    FMGR_FILETYPE_CAP type{};
    ASSERT_TRUE(cap.GetFmgrFileAttr(2, &type));
    EXPECT_EQ(std::u16string(type.szExtName), u"MP4");
    EXPECT_EQ(type.dwMaxULsize, 200000000u);
    FMGR_CAP_INFO fmgr{};
    EXPECT_TRUE(cap.GetFmgrCap(&fmgr));
    EXPECT_TRUE(cap.GetFLCap(nullptr));
    EXPECT_EQ(cap.dwFmgrFlags & 0x18, 0x18u);
}

TEST(FmgrEndToEnd, FileTransferTextDoor)
{
    AgentLauncher agent({.sample = 2});
    ASSERT_NE(agent.port(), 0);
    EngineLauncher engine(agent.port());
    ASSERT_TRUE(engine.connected());
    constexpr char16_t kBlock[] = u"CMDBLK_FILETRANS";
    const auto ask
        = [&](const char16_t* command, std::initializer_list<std::pair<const char16_t*, std::u16string>> keys) {
              CPackageBlk p(0);
              for (const auto& [key, value] : keys)
                  p.Add(key, value.c_str());
              return send(engine, p, command, kBlock);
          };

    Reply r = ask(u"CMD_FTRANS_GETENGINESTATUS", {});
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"CONNECTED_STATUS");
    r = ask(u"CMD_FTRANS_GETENGINEINFO", {});
    EXPECT_EQ(r.result(), 1);
    const std::u16string info = r.text(u"<FT_DESCRIPTION>");
    EXPECT_TRUE(info.starts_with(u"Version=")) << compat::utf16ToUtf8(info);
    EXPECT_NE(info.find(u"||TLModel=AndroidME||Interface="), std::u16string::npos) << compat::utf16ToUtf8(info);
    EXPECT_NE(info.find(u"||IMEI="), std::u16string::npos);
    EXPECT_NE(info.find(u"||RealModel="), std::u16string::npos);
    EXPECT_NE(info.find(u"||Name="), std::u16string::npos);
    r = ask(u"CMD_FTRANS_BEGIN", {{u"<FT_TARPATH>", u"READ"}});
    EXPECT_EQ(r.result(), 1);

    // A folder's contents: one line per child, then the folder's own line.
    r = ask(u"CMD_FTRANS_GET_DIRCONTENT",
        {{u"<FT_COMMAND>", u"<GET>"}, {u"<FT_DESCRIPTION>", u"DIR||Download||0||"}, {u"<FT_TARPATH>", u"/Download"}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const std::u16string listing = r.text(u"<FT_DESCRIPTION>");
    EXPECT_NE(listing.find(u"<FILE||welcome.txt||29||RWD||\r/Download/welcome.txt\r||\rwelcome.txt\r>"),
        std::u16string::npos);
    EXPECT_NE(listing.find(u"<DIR||Download||0||"), std::u16string::npos);

    // A file named only by its path (wrapped in carriage returns) is found
    // among the listed objects; its bytes come back in a temporary file.
    r = ask(u"CMD_FTRANS_GET_FILE",
        {{u"<FT_COMMAND>", u"<GET>"}, {u"<FT_DESCRIPTION>", u"FILE||welcome.txt||||"},
            {u"<FT_TARPATH>", u"\r/Download/welcome.txt\r"}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    std::u16string path = r.text(u"<FT_DESCRIPTION>");
    ASSERT_GE(path.size(), 2u);
    path = path.substr(1, path.size() - 2);
    EXPECT_EQ(slurp(PcPath(path)), "Welcome to the sample phone.\n");

    // A put of a PC file answers the new object's line.
    const fs::path pcFile = root() / "note.txt";
    std::ofstream(pcFile) << "note";
    r = ask(u"CMD_FTRANS_SET_DATA",
        {{u"<FT_COMMAND>", u"<PUT>"}, {u"<FT_DESCRIPTION>", u"FILE||note.txt||4||"}, {u"<FT_TARPATH>", u"/Download"},
            {u"<FT_SRCFILE>", compat::utf8ToUtf16(pcFile.string())}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"<FILE||note.txt||4||RWD||\r/Download/note.txt\r||\r[@mPt#Y]\r>");
    EXPECT_EQ(slurp(agent.storage() / "Download" / "note.txt"), "note");

    r = ask(u"CMD_FTRANS_RENAME",
        {{u"<FT_COMMAND>", u"<RENAME>"}, {u"<FT_DESCRIPTION>", u"FILE||note.txt||4||||/Download/note.txt"},
            {u"<FT_TARPATH>", u"renamed.txt"}});
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.lastError(), 50);
    r = ask(u"CMD_FTRANS_REMOVE",
        {{u"<FT_COMMAND>", u"<REMOVE>"}, {u"<FT_DESCRIPTION>", u"FILE||note.txt||4||"},
            {u"<FT_TARPATH>", u"/Download/note.txt"}});
    EXPECT_EQ(r.result(), 1) << r.lastError();
    EXPECT_FALSE(fs::exists(agent.storage() / "Download" / "note.txt"));

    // The file manager's flag word lets both space commands through.
    r = ask(u"CMD_FTRANS_GET_TOTALSPACE", {{u"<FT_COMMAND>", u"<GET>"}, {u"<FT_DESCRIPTION>", u"DIR||||0||"}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    const std::u16string total = r.text(u"<FT_DESCRIPTION>");
    EXPECT_TRUE(total.starts_with(u"<TOTALSPACE=") && total != u"<TOTALSPACE=0>") << compat::utf16ToUtf8(total);
    r = ask(u"CMD_FTRANS_GET_FREESPACE", {{u"<FT_COMMAND>", u"<GET>"}, {u"<FT_DESCRIPTION>", u"DIR||||0||"}});
    ASSERT_EQ(r.result(), 1) << r.lastError();
    EXPECT_TRUE(r.text(u"<FT_DESCRIPTION>").starts_with(u"<FREESPACE="))
        << compat::utf16ToUtf8(r.text(u"<FT_DESCRIPTION>"));
    // The capability answer: no playlists, the sample phone's file types.
    r = ask(u"CMD_FTRANS_GETCAPINFO", {});
    EXPECT_EQ(r.result(), 1);
    EXPECT_EQ(r.lastError(), 0);
    EXPECT_EQ(r.Int(u"nPLCount"), 0);
    EXPECT_EQ(r.Int(u"nFileTypeCount"), 4);
    EXPECT_EQ(r.text(u"FMGR_FILETYPE_CAP[0].szExtName"), u"MP3");
    EXPECT_EQ(r.Int(u"FMGR_FILETYPE_CAP[0].dwMaxULsize"), 20000000);
    EXPECT_EQ(r.text(u"FMGR_FILETYPE_CAP[3].szExtName"), u"*");
    EXPECT_EQ(r.Int(u"FMGR_FILETYPE_CAP[3].nFileNameWLen"), 255);
    r = ask(u"CMD_FTRANS_PLBEGIN", {{u"<FT_SESSION>", u"READ"}});
    EXPECT_EQ(r.result(), 0);
    EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"<none>");
    // The playlist requests are decoded and answered without a description.
    for (const char16_t* command :
        {u"CMD_FTRANS_GET_PLITEM", u"CMD_FTRANS_SET_PLDATA", u"CMD_FTRANS_REMOVEPL", u"CMD_FTRANS_COPYPLDATA"}) {
        r = ask(command,
            {{u"<FT_SESSION>", u"WRITE"}, {u"<FT_DESCRIPTION>", u"DIR||Songs||/music||0||"},
                {u"<FT_TARPATH>", u"/music/list"}, {u"<FT_TARNAME>", u"list"}});
        EXPECT_EQ(r.result(), 0);
        EXPECT_EQ(r.text(u"<FT_DESCRIPTION>"), u"<none>");
    }
    r = ask(u"CMD_FTRANS_BOGUS", {});
    EXPECT_EQ(r.lastError(), 50);
}
