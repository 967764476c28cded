// The file-transfer block's request decoders: which text keys land in which
// fields of the record, for the command style and for each playlist code.
#include "compat/commonry/CommonryState.h"
#include "engine/CMobileEquipment.h"
#include "engine/FileTransCmdBlk.h"
#include "sdk/CPackageBlk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// One key of a request with its value, either text or a 4-byte number. Decoded() looks at isWord
// to choose which of the two it packs.
struct Item
{
    const char16_t* key;
    std::u16string text; // used unless word is set
    bool isWord = false;
    std::uint32_t word = 0;
};

// Sets isWord explicitly, so that even the value 0 is packed as a number and not as empty text.
Item Word(const char16_t* key, std::uint32_t value)
{
    return {key, {}, true, value};
}

// Packs the items, reads them back through the package reader and decodes.
template<typename Decode>
std::unique_ptr<CFileTransCmdBlk> Decoded(int code, const std::vector<Item>& items, Decode decode, bool* ok = nullptr)
{
    CPackageBlk writer(0);
    for (const Item& i : items) {
        if (i.isWord)
            writer.Add(i.key, &i.word, 4);
        else
            writer.Add(i.key, i.text.c_str());
    }
    // The reader works over this copy, which is declared first and so outlives it.
    std::vector<unsigned char> bytes(writer.GetPackagePtr(), writer.GetPackagePtr() + writer.GetPackageSize());
    CUnpackageBlk reader(bytes.data(), static_cast<DWORD>(bytes.size()));
    auto record = std::make_unique<CFileTransCmdBlk>();
    // Must be set before decoding: the session decoder chooses the fields to fill by this code.
    // The command decoder works out a code of its own from the command text.
    record->m_nCmd = code;
    const bool decoded = decode(reader, *record);
    // The record is returned even when decoding fails, so a test can check which fields stayed at
    // their defaults.
    if (ok)
        *ok = decoded;
    return record;
}

bool Session(CUnpackageBlk& p, CFileTransCmdBlk& r)
{
    return DecodeFtSession(p, r);
}

// Gives DecodeFtCommand the same shape as Session. The true is a constant and says nothing about
// how the decoding went.
bool Command(CUnpackageBlk& p, CFileTransCmdBlk& r)
{
    DecodeFtCommand(p, r);
    return true;
}

// Every playlist key with its own value, so a value in the wrong field shows.
std::vector<Item> AllPlaylistKeys(const std::u16string& description)
{
    // The session key must stay first, because a later test replaces items[0].text. The two device
    // numbers have four different bytes each, so swapped bytes or swapped devices would show.
    return {{u"<FT_SESSION>", u"WRITE"}, {u"<FT_DESCRIPTION>", description}, {u"<FT_TARPATH>", u"/tar/path"},
        {u"<FT_TARNAME>", u"tar name"}, {u"<FT_TAREXTRA>", u"tar extra"}, {u"<FT_TARLOCATION>", u"7"},
        {u"<FT_SRCFILEPATH>", u"src file path"}, {u"<FT_TARFILEPATH>", u"tar file path"},
        Word(u"<FT_SRCDEVICE>", 0x01020304), Word(u"<FT_TARDEVICE>", 0x0A0B0C0D), {u"<FT_SRCARTIST>", u"artist"},
        {u"<FT_SRCTITLE>", u"title"}, {u"<FT_SRCALBUM>", u"album"}, {u"<FT_SRCGENRE>", u"genre"},
        {u"<FT_SRCCOMPOSER>", u"composer"}, {u"<FT_SRCPROVIDER>", u"provider"}, {u"<FT_SRCNOTE>", u"note"},
        {u"<FT_SRCPLAYTIME>", u"215"}, {u"<FT_SRCYEAR>", u"1999"}};
}

} // namespace

TEST(FileTransDecode, PlaylistFieldsByCode)
{
    // Session descriptions run kind, name, path, size, handset name. The lower-case "dir" checks
    // that the kind is matched without regard to case.
    const std::u16string folder = u"dir||Songs||/music/songs||0||Handset Songs";
    struct Case
    {
        int code;
        std::function<void(const CFileTransCmdBlk&)> check;
    };
    // The target keys are in the package for every code, so defaults here mean that the decoder
    // passed them over.
    const auto noTarget = [](const CFileTransCmdBlk& r) {
        EXPECT_EQ(r.m_dest.hHandle, u"");
        EXPECT_EQ(r.m_dest.strName, u"");
        EXPECT_EQ(r.m_dest.dwDevice, 0U);
    };
    // Play time and year start at -1, which keeps "not given" apart from a real 0.
    const auto noMedia = [](const CFileTransCmdBlk& r) {
        EXPECT_EQ(r.m_src.sArtist, u"");
        EXPECT_EQ(r.m_src.tmPlayTime, -1);
        EXPECT_EQ(r.m_src.nYear, -1);
    };
    // All four codes get the same package; only the code decides which keys are used and where
    // they land.
    const Case cases[] = {
        {19,
            [&](const CFileTransCmdBlk& r) {
                EXPECT_EQ(r.m_src.hHandle, u"/tar/path"); // the target path names the item to read
                EXPECT_EQ(r.m_src.sFilePath, u"src file path");
                EXPECT_EQ(r.m_src.dwDevice, 0x01020304U);
                noTarget(r);
                noMedia(r);
            }},
        {20,
            [&](const CFileTransCmdBlk& r) {
                EXPECT_EQ(r.m_src.hHandle, u"/music/songs");
                // The source file path key was sent, but this code does not take it; code 21 below
                // does.
                EXPECT_EQ(r.m_src.sFilePath, u"");
                EXPECT_EQ(r.m_dest.hHandle, u"/tar/path");
                EXPECT_EQ(r.m_dest.strName, u"tar name");
                EXPECT_EQ(r.m_dest.strHandsetName, u"tar extra");
                // The target device item, 0x0A0B0C0D, is not the source of this value.
                EXPECT_EQ(r.m_dest.dwDevice, 7U); // from the decimal location text
                EXPECT_EQ(r.m_src.sArtist, u"artist");
                EXPECT_EQ(r.m_src.sTitle, u"title");
                EXPECT_EQ(r.m_src.sAlbum, u"album");
                EXPECT_EQ(r.m_src.sGenre, u"genre");
                EXPECT_EQ(r.m_src.sComposer, u"composer");
                EXPECT_EQ(r.m_src.sProvider, u"provider");
                EXPECT_EQ(r.m_src.sNote, u"note");
                EXPECT_EQ(r.m_src.tmPlayTime, 215);
                EXPECT_EQ(r.m_src.nYear, 1999);
                EXPECT_FALSE(r.m_src.pData); // a folder reads no file
            }},
        {21,
            [&](const CFileTransCmdBlk& r) {
                EXPECT_EQ(r.m_src.hHandle, u"/music/songs");
                EXPECT_EQ(r.m_src.sFilePath, u"src file path");
                EXPECT_EQ(r.m_src.dwDevice, 0x01020304U);
                EXPECT_EQ(r.m_dest.hHandle, u"/tar/path");
                EXPECT_EQ(r.m_dest.strName, u"tar name");
                EXPECT_EQ(r.m_dest.strHandsetName, u"tar extra");
                EXPECT_EQ(r.m_dest.sFilePath, u"");
                // This code reads neither the target file path nor a target device, though both
                // keys are present.
                EXPECT_EQ(r.m_dest.dwDevice, 0U);
                noMedia(r);
            }},
        {22,
            [&](const CFileTransCmdBlk& r) {
                EXPECT_EQ(r.m_src.sFilePath, u"src file path");
                EXPECT_EQ(r.m_src.dwDevice, 0x01020304U);
                EXPECT_EQ(r.m_dest.hHandle, u"/tar/path");
                // Of the four codes, only this one takes the target file path and the 4-byte
                // target device.
                EXPECT_EQ(r.m_dest.sFilePath, u"tar file path");
                EXPECT_EQ(r.m_dest.dwDevice, 0x0A0B0C0DU);
                noMedia(r);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bool ok = false;
        const auto decoded = Decoded(c.code, AllPlaylistKeys(folder), Session, &ok);
        const CFileTransCmdBlk& r = *decoded;
        ASSERT_TRUE(ok);
        // WRITE gives session type 1; READ gives 0, as the next test shows.
        EXPECT_EQ(r.m_nSessionType, 1);
        // The description: kind (without case), name, path, size, handset name.
        EXPECT_TRUE(r.m_src.isFolder());
        EXPECT_EQ(r.m_src.strName, u"Songs");
        EXPECT_EQ(r.m_src.strHandsetName, u"Handset Songs");
        c.check(r);
    }
}

TEST(FileTransDecode, PlaylistSessionWordDescriptionAndFile)
{
    // Without READ or WRITE nothing more is read.
    for (const char16_t* word : {u"", u"read", u"APPEND"}) {
        // The trace prints the word's length, 0, 4 or 6, which is enough to tell the three cases
        // apart.
        SCOPED_TRACE(std::u16string(word).size());
        std::vector<Item> items = AllPlaylistKeys(u"FILE||a.mp3||/x||5||h");
        // Replaces the session word. Unlike the description's kind it is matched with its case, so
        // "read" is refused.
        items[0].text = word;
        // Starts as true, so the false checked below can only come from the decoder.
        bool ok = true;
        const auto decoded = Decoded(21, items, Session, &ok);
        const CFileTransCmdBlk& r = *decoded;
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.m_src.strName, u"");
        EXPECT_EQ(r.m_dest.hHandle, u"");
    }

    // A file for code 20 brings the PC file at its path; short and missing
    // fields keep their defaults; a short device item reads as 0.
    const auto file = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "song.mp3";
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "ID3". The temporary stream closes at the end of the statement, so the file is
    // complete before it is decoded.
    std::ofstream(file, std::ios::binary) << std::string("ID3\0\1\2", 6);
    const std::u16string path = file.u16string();
    // The description stops after the size, so the handset name is missing, and no play time key
    // is sent.
    const auto decoded = Decoded(20,
        {{u"<FT_SESSION>", u"READ"}, {u"<FT_DESCRIPTION>", u"FILE||song.mp3||" + path + u"||6"},
            {u"<FT_SRCYEAR>", u"20x5"}, {u"<FT_SRCDEVICE>", u"\x01"}},
        Session);
    const CFileTransCmdBlk& r = *decoded;
    EXPECT_EQ(r.m_nSessionType, 0);
    EXPECT_TRUE(r.m_src.isFile());
    EXPECT_EQ(r.m_src.nFileSize, 6);
    EXPECT_EQ(r.m_src.strHandsetName, u"");
    EXPECT_EQ(r.m_src.tmPlayTime, -1);
    EXPECT_EQ(r.m_src.nYear, 20); // digits up to the first other character
    ASSERT_TRUE(r.m_src.pData);
    EXPECT_EQ(*r.m_src.pData, (std::vector<std::uint8_t>{'I', 'D', '3', 0, 1, 2}));

    // A path that is not a regular file brings no bytes and no error.
    const auto folder = Decoded(20,
        {{u"<FT_SESSION>", u"READ"}, {u"<FT_DESCRIPTION>", u"FILE||x||" + file.parent_path().u16string() + u"||0"}},
        Session);
    EXPECT_FALSE(folder->m_src.pData);
}

TEST(FileTransDecode, CommandStyleCodesAndFields)
{
    struct Case
    {
        const char16_t* command;
        int code;
        std::u16string srcPath;
        std::u16string srcName;
        std::u16string destPath;
    };
    // For PUT the target path is the destination; for GET and REMOVE it locates the source object,
    // and the destination stays empty. RENAME takes the old path from the description. An unknown
    // command such as MOVE ends with code 0 and no fields filled.
    const Case cases[] = {
        {u"<PUT>", 4, u"", u"a.txt", u"/target"},
        {u"<GET>", 3, u"/target", u"a.txt", u""},
        {u"<REMOVE>", 5, u"/target", u"a.txt", u""},
        {u"<RENAME>", 6, u"/old/a.txt", u"/target", u""}, // new name in the target key
        {u"<MOVE>", 0, u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Command descriptions have another order than session ones: kind, name, size, handset
        // name, path. Here 12 is the size and /old/a.txt the fifth field, which only RENAME uses
        // as the source path.
        const auto decoded = Decoded(0,
            {{u"<FT_COMMAND>", c.command}, {u"<FT_DESCRIPTION>", u"FILE||a.txt||12||hs||/old/a.txt"},
                {u"<FT_TARPATH>", u"/target"}},
            Command);
        const CFileTransCmdBlk& r = *decoded;
        EXPECT_EQ(r.m_nCmd, c.code);
        EXPECT_EQ(r.m_src.hHandle, c.srcPath);
        EXPECT_EQ(r.m_src.strName, c.srcName);
        EXPECT_EQ(r.m_dest.hHandle, c.destPath);
        if (c.code != 0) {
            EXPECT_EQ(r.m_src.nFileSize, 12);
            // No target extra is sent here, so for GET the handset name is empty although the
            // description says "hs".
            EXPECT_EQ(r.m_src.strHandsetName, c.code == 3 ? u"" : u"hs"); // GET takes the target's extra
        }
    }
}

TEST(FileTransEncode, LongFormOfPlaylistAnswers)
{
    // A playlist folder with one song and one bare file: folders first, then
    // files; paths unwrapped; empty texts read as the empty-name mark.
    ME_FMOBJ list;
    list.objType = kObjFolder;
    auto folder = std::make_shared<ME_FMOBJ>();
    folder->objType = kObjFolder;
    // The bar is part of the field separator, so the encoder has to replace it: "Road|Trip"
    // becomes "Road_Trip".
    folder->strName = u"Road|Trip";
    folder->hHandle = u"/pl/1";
    // The three bits are written as the letters R, W and C.
    folder->dwPermission = 0x01 | 0x02 | 0x10;
    // Written as the word PLAYLIST, a field which the file lines do not have.
    folder->dwDirModule = 13;
    folder->allowedKinds = {u"MP3", u"AAC"};
    folder->nPLObjs = 12;
    // The line gives used space and then free space, not the total: 5000000000 - 1000 =
    // 4999999000, followed by 1000.
    folder->dwDiskSpace = 5000000000ull;
    folder->dwDiskFreeSpace = 1000;
    folder->sArtist = u"Band";
    folder->tmPlayTime = 3600;
    folder->nYear = 1999;
    folder->dwDevice = 2;
    auto song = std::make_shared<ME_FMOBJ>();
    song->objType = kObjFile;
    song->strName = u"a.mp3";
    song->nFileSize = 4096;
    song->hHandle = u"/Music/a.mp3";
    song->strHandsetName = u"A";
    song->sArtist = u"Band";
    song->sTitle = u"Song";
    song->sAlbum = u"Album";
    song->sGenre = u"Rock";
    song->sComposer = u"Writer";
    song->sProvider = u"Label";
    song->sNote = u"Live";
    // Total and free are equal, so used space comes out as 0 and free space as 7.
    song->dwDiskSpace = 7;
    song->dwDiskFreeSpace = 7;
    song->sFilePath = u"/home/a.mp3";
    auto bare = std::make_shared<ME_FMOBJ>();
    // Nothing else is set, so this line shows the defaults. An empty path stays empty between its
    // separators, while the other empty texts become the mark; play time and year show -1.
    bare->objType = kObjFile;
    // Files are filled in before folders here, but the encoded text must still put the folder
    // first.
    list.files = {song, bare};
    list.folders = {folder};

    const std::u16string e = kEmptyName;
    struct Case
    {
        const char* what;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"folder", EncodeFileObjectLong(*folder),
            u"<DIR||Road_Trip||0||RWC||/pl/1||MP3,AAC||PLAYLIST||" + e + u"||12||4999999000||1000||Band||" + e + u"||"
                + e + u"||" + e + u"||" + e + u"||" + e + u"||" + e + u"||3600||1999||2||" + e + u">"},
        {"song", EncodeFileObjectLong(*song),
            u"<FILE||a.mp3||4096||R||/Music/"
            u"a.mp3||A||0||0||7||Band||Song||Album||Rock||Writer||Label||Live||-1||-1||0||"
            u"/home/a.mp3>"},
        {"bare file", EncodeFileObjectLong(*bare),
            u"<FILE||" + e + u"||0||R||||" + e + u"||0||0||0||" + e + u"||" + e + u"||" + e + u"||" + e + u"||" + e
                + u"||" + e + u"||" + e + u"||-1||-1||0||" + e + u">"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
    // With false the children of the object are encoded, one line after another; with true, the
    // object itself.
    EXPECT_EQ(EncodeFileObjectsLong(list, false), cases[0].expected + cases[1].expected + cases[2].expected);
    EXPECT_EQ(EncodeFileObjectsLong(*song, true), cases[1].expected);
    EXPECT_EQ(song->strHandsetName, u"A");
    EXPECT_TRUE(bare->strHandsetName.empty()) << "the long form leaves the object as it is";
}

// Playlist writes mark the phone's data changed although this phone keeps no
// playlists; reads and the session codes leave the mark alone.
TEST(FileTransExecute, PlaylistWritesMarkThePhoneChanged)
{
    struct Case
    {
        int code;
        int marks;
    };
    // Codes 17 to 19 must leave the mark clear, and 20 to 22 must set it.
    const Case cases[] = {{17, 0}, {18, 0}, {19, 0}, {20, 1}, {21, 1}, {22, 1}};
    CMobileEquipment phone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The mark is shared state that outlives a call, so it is cleared before each code;
        // otherwise the mark left by code 20 would hide a missing one for code 21.
        SetCacheModify(false);
        CFileTransCmdBlk record;
        record.m_nCmd = c.code;
        ExecuteFileTransCmdBlk(&phone, record);
        // The result is 0 for every code, so the mark does not depend on the request succeeding.
        EXPECT_EQ(record.m_nResult, 0);
        EXPECT_EQ(GetCacheModify(), c.marks);
    }
    // Clears the mark left by code 22, so that tests running later in this process do not see it.
    SetCacheModify(false);
}
