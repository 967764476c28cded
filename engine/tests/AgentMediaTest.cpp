// The agent phone's media pages, pictures, videos, music tree and
// applications against the real verdigo-agent with a sample phone, over the
// USB path (127.0.0.1).
#include "AgentLauncher.h"
#include "AgentStore.h"
#include "TestFiles.h"
#include "UsbPhone.h"

#include "compat/win/TextCodec.h"
#include "engine/C_AndroidME.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

using namespace engine;
using enginetest::root;
using enginetest::slurp;
using enginetest::spit;
namespace fs = std::filesystem;

namespace {

// Every regular file under folder, as paths relative to it.
std::vector<std::string> filesUnder(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.push_back(e.path().lexically_relative(folder).generic_string());
    // Directory iteration gives no fixed order, so the paths are sorted to let two snapshots be
    // compared with ==. Names alone are compared: a file whose content changed, or an empty
    // folder, makes no difference.
    std::sort(out.begin(), out.end());
    return out;
}

// Every test gets its own agent process and image, because googletest builds a new fixture for
// each one. Tests can therefore add and delete media without undoing it for the next test.
class AgentMediaTest : public testing::Test
{
protected:
    // The order matters: the phone object needs the agent's port, the link must stand before the
    // media pages can be built, and the tests walk those pages. A failed ASSERT here makes
    // googletest skip the test body.
    void SetUp() override
    {
        ASSERT_NE(m_agent.port(), 0);
        m_phone = enginetest::usbPhone(m_agent.port(), enginetest::scriptedAdb());
        ASSERT_EQ(m_phone->Connect(u"USB Port", kMediaPictures | kMediaMelodies | kMediaVideos), 1)
            << "last error " << m_phone->GetLastError();
        ASSERT_EQ(m_phone->BuildMediaPages(), 1) << "last error " << m_phone->GetLastError();
    }

    // Walks the picture page in the mode and returns the objects in order.
    std::vector<ME_PICTURE> walkPictures(int mode)
    {
        // An entry's state comes from two values: the result says whether the call worked, and
        // GetLastError tells 0 (an entry, more follow) from kErrLastEntry (an entry, the last) and
        // kErrEndOfList (no entry). An empty page thus gives an empty vector.
        std::vector<ME_PICTURE> out;
        // Mode 1 walks the folders and mode 2 the files of the folder given to SetPictureFolder.
        // That choice outlives this call: tests set the folder first and then come here, which
        // begins the list again.
        EXPECT_EQ(m_phone->BeginPictureList(4, mode, {}), 1);
        ME_PICTURE p;
        p.nLogoType = C_AndroidME::kPicturePage;
        int result = m_phone->GetFirstPicture(p);
        while (result == 1 && (m_phone->GetLastError() == 0 || m_phone->GetLastError() == kErrLastEntry)) {
            out.push_back(p);
            if (m_phone->GetLastError() == kErrLastEntry) {
                // One step past the last entry still succeeds and reports the end of the list. The
                // call may overwrite p, which does no harm because the entry was copied into out
                // before.
                EXPECT_EQ(m_phone->GetNextPicture(p), 1);
                EXPECT_EQ(m_phone->GetLastError(), kErrEndOfList);
                break;
            }
            result = m_phone->GetNextPicture(p);
        }
        return out;
    }

    // The music tree: its All Songs and Playlists folders, and the songs
    // All Songs holds.
    void readSongs()
    {
        // The root has to be read first, since the two subfolders are looked up in what this call
        // puts into m_music.
        ASSERT_EQ(m_phone->GetMusicFolder(m_music), 1);
        m_all = m_music.GetSubFolder(CAudioFolder::ST_ALL_SONGS, -1);
        m_lists = m_music.GetSubFolder(CAudioFolder::ST_PLAYLISTS, -1);
        ASSERT_TRUE(m_all && m_lists);
        // The listing is read into a copy, so m_all stays as the root listing gave it. Tests that
        // want a fresh list make another copy of *m_all and read that one.
        m_songs = std::make_unique<CAudioFolder>(*m_all);
        // An ASSERT in a helper leaves just the helper, so callers wrap readSongs and addPlaylist
        // in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(m_phone->GetMusicFolder(*m_songs), 1);
    }

    // Adds playlist on the phone under that name, holding the songs.
    void addPlaylist(CAudioFolder& playlist, const char16_t* name, std::initializer_list<const CAudioFile*> songs)
    {
        playlist.m_szName = name;
        // Each entry is a new copy. The same song can therefore be given twice, as in {first,
        // second, first}, and what the engine fills in on an entry does not reach the caller's
        // song.
        for (const CAudioFile* song : songs)
            playlist.AddEntry(new CAudioFile(*song));
        // On success the playlist object also stands for the one on the phone: callers go on to
        // read its m_szUid, pass it to ModifyPlaylist and list copies of it. readSongs must have
        // run before, because m_lists is null until then.
        ASSERT_EQ(m_phone->AddPlaylist(std::u16string(m_lists->m_szID), playlist), 1) << m_phone->GetLastError();
    }

    ME_PICTURE folderNamed(const std::u16string& path)
    {
        // The folder page is walked anew for each lookup, so the returned handle belongs to the
        // newest folder listing.
        for (const auto& f : walkPictures(1))
            if (f.szName == path)
                return f;
        // ASSERT macros need a void function, so a missing folder is recorded as a failure without
        // stopping, and the caller goes on with an empty ME_PICTURE.
        ADD_FAILURE() << "no folder " << compat::utf16ToUtf8(path);
        return {};
    }

    // A sample phone on 127.0.0.1, stopped with the test.
    enginetest::AgentLauncher m_agent;
    // Declared after m_agent and so destroyed before it: the phone object is gone by the time the
    // launcher stops the agent and checks its exit status.
    std::unique_ptr<C_AndroidME> m_phone;
    // What readSongs read.
    CAudioFolder m_music{CAudioFolder::ST_FOLDER, 3};
    // Null until readSongs has run. Both pointers come from m_music.GetSubFolder, so m_music
    // should not be read again while they are in use.
    CAudioFolder* m_all = nullptr;
    CAudioFolder* m_lists = nullptr;
    std::unique_ptr<CAudioFolder> m_songs;
};

// The i-th song of a music folder.
CAudioFile* songAt(const CAudioFolder& folder, int i)
{
    // The cast is unchecked: it relies on the file list holding CAudioFile entries. Callers keep i
    // below GetCount(kFileList).
    return static_cast<CAudioFile*>(folder.GetItem(CMediaDir::kFileList, i));
}

// A zip of stored entries, enough for the agent to install from, written by
// minizip into the test's root and read back.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // This local name hides enginetest::root within the function. Without the variable the file
    // goes to the current folder.
    const char* root = std::getenv("VERDIGO_ROOT");
    const fs::path file = fs::path(root ? root : ".") / "stored.zip";
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        // The caller gets an empty string along with a recorded failure, so the test goes on and
        // its later checks may fail too.
        ADD_FAILURE() << "minizip cannot write " << file;
        return {};
    }
    for (const auto& [name, data] : entries) {
        // The zeroed info leaves date and attributes unset. The three calls are chained with &&
        // because data can be written only into an opened entry, and the first step that fails
        // decides the result. The last 0 asks for no zip64 fields, which entries this small do not
        // need.
        const zip_fileinfo info{};
        // Method 0, level 0: stored.
        const bool written
            = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK
            && zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
        EXPECT_TRUE(written) << name;
    }
    // Closing writes the central directory at the end of the archive, so the file must be closed
    // before it is read back.
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are in memory by now, and the next call can use the same file name again.
    fs::remove(file);
    return bytes;
}

} // namespace

TEST_F(AgentMediaTest, PagesAreBuiltAfterConnectAndTheFolderWalkMarksCameraAndUpload)
{
    // The walk must give exactly these two folders in this order. The low flag bits tell them
    // apart: 1 on the camera folder, 2 on the folder where added pictures go.
    const auto folders = walkPictures(1);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].szName, u"/DCIM/Camera");
    EXPECT_EQ(folders[0].dwFlags, 1u); // camera
    EXPECT_EQ(folders[1].szName, u"/Pictures");
    EXPECT_EQ(folders[1].dwFlags, 2u); // upload folder
    EXPECT_NE(folders[0].hHandle, folders[1].hHandle);

    // Ringtone pages exist without entries; an unknown page is not supported.
    ME_MELODY m;
    m.dwMdyType = C_AndroidME::kMelodyPage;
    ASSERT_EQ(m_phone->BeginMelodyList(4, 2, {}), 1);
    // An empty page is no error: the call returns 1 and the end of the list shows in GetLastError.
    // An unknown page, below, returns 0.
    EXPECT_EQ(m_phone->GetFirstMelody(m), 1);
    EXPECT_EQ(m_phone->GetLastError(), kErrEndOfList);
    // The page is taken from the entry passed in, not remembered from BeginMelodyList, so changing
    // the type in the middle of a walk is enough to be refused.
    m.dwMdyType = 0x4242;
    EXPECT_EQ(m_phone->GetNextMelody(m), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrNotSupported);
    // Mode 4 is refused when the list is begun, before any entry is asked for.
    EXPECT_EQ(m_phone->BeginMelodyList(4, 4, {}), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrNotSupported);
}

TEST_F(AgentMediaTest, PicturesOfAFolderAreListedAndFetchedWithTheirBytes)
{
    ME_PICTURE camera = folderNamed(u"/DCIM/Camera");
    // The list is begun in file mode before the folder is chosen. walkPictures(2) then begins it
    // once more and still lists the camera folder.
    ASSERT_EQ(m_phone->BeginPictureList(4, 2, {}), 1);
    ASSERT_EQ(m_phone->SetPictureFolder(camera), 1);
    const auto files = walkPictures(2);
    ASSERT_EQ(files.size(), 5u); // two PNG and three JPEG photos, by name
    EXPECT_EQ(files[0].szName, u"/DCIM/Camera/IMG_0001.png");
    // Files in the camera folder carry the camera bit as well. The mask leaves room for other
    // flags.
    EXPECT_EQ(files[0].dwFlags & 1, 1u);
    EXPECT_FALSE(files[0].szUid.empty());

    // The list is in name order, so index 1 is IMG_0002.png. A copy is fetched because GetPicture
    // changes the entry it is given.
    ME_PICTURE got = files[1];
    ASSERT_EQ(m_phone->GetPicture(got), 1);
    const std::string bytes = slurp(m_agent.storage() / "DCIM" / "Camera" / "IMG_0002.png");
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print the raw picture bytes.
    EXPECT_TRUE(std::string(got.image.pImage.begin(), got.image.pImage.end()) == bytes);
    EXPECT_EQ(got.image.nSize, bytes.size());
    // The width stays 0 although the bytes have arrived, so callers cannot count on GetPicture to
    // supply it.
    EXPECT_EQ(got.image.nWidth, 0u);
    // Fetching turns the name from the full phone path, /DCIM/Camera/IMG_0002.png, into the bare
    // file name.
    EXPECT_EQ(got.szName, u"IMG_0002.png");

    // Handles name entries of this engine's tree only.
    ME_PICTURE stranger;
    stranger.hHandle = 0x7FFFFFF0;
    EXPECT_EQ(m_phone->GetPicture(stranger), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrInvalidHandle);
    stranger.hHandle = camera.hHandle; // a folder is no picture
    // The handle is a real one, but of the wrong kind. It gets the same error as an unknown
    // handle.
    EXPECT_EQ(m_phone->RemovePicture(stranger), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrInvalidHandle);
}

// A picture that the file manager writes or deletes shows in (or leaves) a
// folder that was listed before: the folder is listed again.
TEST_F(AgentMediaTest, FileManagerWritesAndDeletesReachTheListedPictureFolder)
{
    ME_PICTURE camera = folderNamed(u"/DCIM/Camera");
    // Begins, chooses the folder and walks again on each call, so every result is a new listing.
    // It keeps names and drops handles, which lets lists from different moments be compared.
    const auto listCamera = [&] {
        EXPECT_EQ(m_phone->BeginPictureList(4, 2, {}), 1);
        EXPECT_EQ(m_phone->SetPictureFolder(camera), 1);
        std::vector<std::u16string> names;
        for (const auto& p : walkPictures(2))
            names.push_back(p.szName);
        return names;
    };
    const auto before = listCamera();
    ASSERT_EQ(before.size(), 5u);

    const fs::path local = root() / "new.png";
    spit(local, "new picture bytes");
    ME_FMOBJ file;
    file.objType = kObjFile;
    file.strName = u"new.png";
    // For an upload the source is the local path, and kModulePcFile marks the object as a PC file.
    // The target folder is named by its phone path used as the handle.
    file.sDataFilePath = local.u16string();
    file.dwDirModule = kModulePcFile;
    ME_FMOBJ folder;
    folder.objType = kObjFolder;
    folder.hHandle = u"/DCIM/Camera";
    ASSERT_EQ(m_phone->PutFileObject(file, folder), 1) << m_phone->GetLastError();
    EXPECT_EQ(file.hHandle, u"/DCIM/Camera/new.png");
    // Now a phone file: a later delete must not act on the PC.
    EXPECT_EQ(file.dwDirModule, kModulePhone);

    const auto added = listCamera();
    EXPECT_EQ(added.size(), 6u);
    EXPECT_NE(std::find(added.begin(), added.end(), u"/DCIM/Camera/new.png"), added.end());

    // The object that PutFileObject rewrote is passed straight back: it now names the phone file,
    // while sDataFilePath was set to the PC file. The next line checks that the PC file survives.
    ASSERT_EQ(m_phone->RemoveFileObject(file, folder), 1) << m_phone->GetLastError();
    EXPECT_TRUE(fs::exists(local));
    // The whole list is compared, so the order of the names must be restored along with their
    // number.
    EXPECT_EQ(listCamera(), before);
}

TEST_F(AgentMediaTest, PicturesAreAddedReplacedAndRemovedInTheUploadFolder)
{
    walkPictures(1); // the folder list

    ME_PICTURE fromBytes;
    fromBytes.nLogoType = C_AndroidME::kPicturePage;
    fromBytes.szName = u"drawn.png";
    const std::string first = "first picture bytes";
    // A picture can be handed over as bytes in memory, with nSize set to match, or as a local file
    // through szFullPathName, as the replacement below is.
    fromBytes.image.pImage.assign(first.begin(), first.end());
    fromBytes.image.nSize = static_cast<std::uint32_t>(first.size());
    ASSERT_EQ(m_phone->AddPicture(fromBytes), 1) << m_phone->GetLastError();
    // No target folder was given: the picture went to the upload folder, and szUid now holds its
    // phone path.
    EXPECT_EQ(fromBytes.szUid, u"/Pictures/drawn.png");
    EXPECT_EQ(slurp(m_agent.storage() / "Pictures" / "drawn.png"), first);

    ME_PICTURE replacement;
    replacement.nLogoType = C_AndroidME::kPicturePage;
    const fs::path local = root() / "drawn.png";
    spit(local, "second, longer picture bytes");
    replacement.szFullPathName = local.u16string();
    // Neither a handle nor a name is set, so the file name drawn.png is what ties the replacement
    // to the picture on the phone. The content grows from 19 to 28 bytes, so a size kept from the
    // old picture would show.
    ASSERT_EQ(m_phone->ModifyPicture(replacement), 1) << m_phone->GetLastError();
    EXPECT_EQ(slurp(m_agent.storage() / "Pictures" / "drawn.png"), "second, longer picture bytes");

    // The removal works on the object that ModifyPicture was given, without listing the folder
    // again.
    ASSERT_EQ(m_phone->RemovePicture(replacement), 1) << m_phone->GetLastError();
    EXPECT_FALSE(fs::exists(m_agent.storage() / "Pictures" / "drawn.png"));
    // The first removal took the entry out of the tree, so the same handle no longer names
    // anything.
    EXPECT_EQ(m_phone->RemovePicture(replacement), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrInvalidHandle);
}

TEST_F(AgentMediaTest, HostilePictureNamesWriteNothingOutsideTheUploadFolder)
{
    walkPictures(1);
    // The snapshot covers the whole image and not just the storage folder, so a file that lands
    // beside the storage is noticed too.
    const auto before = filesUnder(m_agent.image());
    // The names cover a step to the parent, a subfolder, the parent itself, backslashes as
    // separators and no name at all.
    for (const std::u16string name : {u"../evil.png", u"a/b.png", u"..", u"x\\..\\..\\y.png", u""}) {
        SCOPED_TRACE(compat::utf16ToUtf8(name));
        ME_PICTURE p;
        p.nLogoType = C_AndroidME::kPicturePage;
        p.szName = name;
        // Valid bytes with a matching size leave the name as the reason for the refusal.
        p.image.pImage = {1, 2, 3};
        p.image.nSize = 3;
        EXPECT_EQ(m_phone->AddPicture(p), 0);
    }
    EXPECT_EQ(filesUnder(m_agent.image()), before);
}

TEST_F(AgentMediaTest, VideosTravelAsLocalFiles)
{
    const fs::path local = root() / "clip.mp4";
    // 0x8000 is 32768, so 70000 bytes need two full pieces and a third of 4464. This exercises
    // both the repeated and the short final piece.
    spit(local, std::string(70000, 'v')); // more than one piece of 0x8000
    ME_VIDEO v;
    v.nVideoType = C_AndroidME::kVideoPage;
    v.szFullPathName = local.u16string();
    ASSERT_EQ(m_phone->BeginVideoList(4, 1, {}), 1);
    ASSERT_EQ(m_phone->AddVideo(v), 1) << m_phone->GetLastError();
    // The caller named no folder. The engine chose /Movies and wrote the full phone path back into
    // the name.
    EXPECT_EQ(v.szName, u"/Movies/clip.mp4");
    EXPECT_TRUE(slurp(m_agent.storage() / "Movies" / "clip.mp4") == slurp(local));

    ME_VIDEO got;
    // The handle is the one thing set here, so GetVideo has to find the phone file through it.
    got.hHandle = v.hHandle;
    ASSERT_EQ(m_phone->GetVideo(got), 1) << m_phone->GetLastError();
    // The video arrives as a file in the engine's temp folder, and its path is written to
    // szFullPathName. The video is not held in memory as a picture is.
    const fs::path copy = compat::utf16ToUtf8(got.szFullPathName);
    EXPECT_EQ(copy.parent_path(), m_phone->TempFolder());
    EXPECT_TRUE(slurp(copy) == slurp(local));
    EXPECT_EQ(got.nFileSize, 70000u);

    // Listed in its folder with its size and when it was last changed.
    const auto walkVideos = [&] {
        // The caller must begin the list, and in file mode choose the folder, before calling this.
        // Testing for kErrEndOfList alone is enough: the last entry is still pushed, and the step
        // after it ends the loop.
        std::vector<ME_VIDEO> out;
        ME_VIDEO each;
        each.nVideoType = C_AndroidME::kVideoPage;
        for (int result = m_phone->GetFirstVideo(each); result == 1 && m_phone->GetLastError() != kErrEndOfList;
             result = m_phone->GetNextVideo(each))
            out.push_back(each);
        return out;
    };
    ASSERT_EQ(m_phone->BeginVideoList(4, 1, {}), 1);
    // An optional keeps "not found" apart from a default entry, whose handle should not be passed
    // on.
    std::optional<ME_VIDEO> movies;
    for (const ME_VIDEO& folder : walkVideos())
        if (folder.szName == u"/Movies")
            movies = folder;
    ASSERT_TRUE(movies.has_value());
    ASSERT_EQ(m_phone->BeginVideoList(4, 2, {}), 1);
    ASSERT_EQ(m_phone->SetVideoFolder(*movies), 1) << m_phone->GetLastError();
    std::optional<ME_VIDEO> listed;
    for (const ME_VIDEO& file : walkVideos())
        if (file.szName == u"/Movies/clip.mp4")
            listed = file;
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->nFileSize, 70000u);
    const auto written = fs::last_write_time(m_agent.storage() / "Movies" / "clip.mp4");
    // The file clock may count from another epoch than the system clock, so the file's age is
    // carried over instead: a file written 3 seconds ago becomes the system time now minus 3
    // seconds. The result is in whole seconds since 1970, the same unit as tDate.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::system_clock::now() + (written - fs::file_time_type::clock::now())).time_since_epoch())
                             .count();
    EXPECT_NE(listed->tDate, 0xFFFFFFFFu);
    // The signed cast lets the difference go below zero. Two seconds make up for rounding to whole
    // seconds and for the two clocks being read one after the other.
    EXPECT_LE(std::abs(static_cast<long long>(listed->tDate) - seconds), 2);

    // A listing makes the folder's entries anew.
    v.hHandle = listed->hHandle;
    ASSERT_EQ(m_phone->RemoveVideo(v), 1);
    EXPECT_FALSE(fs::exists(m_agent.storage() / "Movies" / "clip.mp4"));
}

TEST_F(AgentMediaTest, TheMusicTreeIsReadSongsUploadedAndPlaylistsEdited)
{
    ASSERT_NO_FATAL_FAILURE(readSongs());
    const CAudioFolder& songs = *m_songs;
    ASSERT_EQ(songs.GetCount(CMediaDir::kFileList), 6);
    CAudioFile* morning = nullptr;
    for (int i = 0; i < songs.GetCount(CMediaDir::kFileList); ++i)
        if (std::u16string(songAt(songs, i)->m_szName) == u"Morning.wav")
            morning = songAt(songs, i);
    ASSERT_TRUE(morning);
    EXPECT_EQ(std::u16string(morning->m_sArtistName), u"The Sample Band");
    EXPECT_EQ(std::u16string(morning->m_sAlbumName), u"First Light");

    // GetSongData writes the path of the downloaded file into the object it is given, so a copy
    // keeps the entry in m_songs unchanged.
    CAudioFile data(*morning);
    ASSERT_EQ(m_phone->GetSongData(data), 1);
    EXPECT_TRUE(slurp(compat::utf16ToUtf8(static_cast<const char16_t*>(data.m_sSavedDataPath)))
        == slurp(m_agent.storage() / "Music" / "The Sample Band" / "First Light" / "Morning.wav"));

    // A new song goes under artist and album; the same song again is not sent.
    const fs::path local = root() / "tune.wav";
    // Not a playable sound file. The upload is judged by path and bytes alone.
    spit(local, "RIFF tune");
    CAudioFile song;
    song.m_sSavedDataPath = local.u16string().c_str();
    // Characters that do not suit a folder name are dropped: "AC/DC: Live?" becomes "ACDC Live",
    // so the slash makes no extra folder. The album is left unset and becomes "Unknown Album".
    song.m_sArtistName = u"AC/DC: Live?";
    ASSERT_EQ(m_phone->AddSong(std::u16string(m_all->m_szID), song), 1) << m_phone->GetLastError();
    EXPECT_EQ(std::u16string(song.m_sDeviceDataPath), u"/Music/ACDC Live/Unknown Album/tune.wav");
    EXPECT_EQ(slurp(m_agent.storage() / "Music" / "ACDC Live" / "Unknown Album" / "tune.wav"), "RIFF tune");
    CAudioFile again;
    again.m_sSavedDataPath = local.u16string().c_str();
    again.m_sArtistName = u"AC/DC: Live?";
    ASSERT_EQ(m_phone->AddSong(std::u16string(m_all->m_szID), again), 1);
    // The second call succeeds and gives back the first song's id, so a caller cannot tell from
    // the result that nothing was sent.
    EXPECT_EQ(again.m_szUid, song.m_szUid);

    // A playlist of two songs, cut to one: the dropped song stays on the phone.
    CAudioFolder wanted(CAudioFolder::ST_PLAYLIST, 15);
    ASSERT_NO_FATAL_FAILURE(addPlaylist(wanted, u"Road", {&song, morning}));
    ASSERT_EQ(wanted.GetCount(CMediaDir::kFileList), 2);
    // Entry 0 is tune.wav. This changes the local object alone; the phone follows when
    // ModifyPlaylist sends the new name and the remaining members together.
    wanted.DeleteEntry(wanted.GetItem(CMediaDir::kFileList, 0));
    wanted.m_szName = u"Road trip";
    ASSERT_EQ(m_phone->ModifyPlaylist(wanted), 1) << m_phone->GetLastError();
    EXPECT_EQ(std::u16string(wanted.m_szName), u"Road trip");
    ASSERT_EQ(wanted.GetCount(CMediaDir::kFileList), 1);
    EXPECT_EQ(songAt(wanted, 0)->m_sDeviceDataPath, morning->m_sDeviceDataPath);
    EXPECT_TRUE(fs::exists(m_agent.storage() / "Music" / "ACDC Live" / "Unknown Album" / "tune.wav"));

    EXPECT_EQ(m_phone->SetSongAsRingtone(std::u16string(song.m_szID)), 1) << m_phone->GetLastError();
    // A folder's id is a valid id but not that of a song, so it is refused like an unknown one.
    EXPECT_EQ(m_phone->SetSongAsRingtone(std::u16string(m_lists->m_szID)), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrInvalidHandle);

    // The id is that of the song itself, so its file is deleted. RemoveSong with the id of a
    // playlist member takes out just that member, as the playlist tests show.
    ASSERT_EQ(m_phone->RemoveSong(std::u16string(song.m_szID)), 1) << m_phone->GetLastError();
    EXPECT_FALSE(fs::exists(m_agent.storage() / "Music" / "ACDC Live" / "Unknown Album" / "tune.wav"));
    EXPECT_EQ(m_phone->RemoveSong(std::u16string(song.m_szID)), 0);
    EXPECT_EQ(m_phone->GetLastError(), kErrInvalidHandle);
}

// A song downloaded from the phone and sent back (on its own or in a
// playlist) is the one the phone holds, wherever its artist and album would
// place a new one: the phone does not get a second copy.
TEST_F(AgentMediaTest, ASongThePhoneHoldsElsewhereIsNotSentAgain)
{
    ASSERT_NO_FATAL_FAILURE(readSongs());
    const int before = m_songs->GetCount(CMediaDir::kFileList);
    CAudioFile* tone = nullptr;
    // Searched by phone path, because the song lies directly in /Music, outside the artist and
    // album folders that an upload would use.
    for (int i = 0; i < before; ++i)
        if (std::u16string(songAt(*m_songs, i)->m_sDeviceDataPath) == u"/Music/A440.wav")
            tone = songAt(*m_songs, i);
    ASSERT_TRUE(tone);
    CAudioFile data(*tone);
    ASSERT_EQ(m_phone->GetSongData(data), 1);
    const fs::path local = root() / "A440.wav";
    // The copy keeps the name A440.wav, so it matches the phone's song in both name and content.
    fs::copy_file(compat::utf16ToUtf8(static_cast<const char16_t*>(data.m_sSavedDataPath)), local);

    // Makes a song as the PC would offer it: a local path and an artist, with no phone path or id
    // that could give the match away.
    const auto fromPc = [&](const std::u16string& artist) {
        CAudioFile song;
        song.m_sSavedDataPath = local.u16string().c_str();
        song.m_sArtistName = artist.c_str();
        return song;
    };
    // As new songs these would go to /Music/Unknown Artist and /Music/Tuning Fork. Both must
    // resolve to the existing /Music/A440.wav and its id.
    for (const std::u16string& artist : {std::u16string(), std::u16string(u"Tuning Fork")}) {
        SCOPED_TRACE(compat::utf16ToUtf8(artist));
        CAudioFile song = fromPc(artist);
        ASSERT_EQ(m_phone->AddSong(std::u16string(m_all->m_szID), song), 1) << m_phone->GetLastError();
        EXPECT_EQ(std::u16string(song.m_sDeviceDataPath), u"/Music/A440.wav");
        EXPECT_EQ(std::u16string(song.m_szUid), std::u16string(tone->m_szUid));
    }
    CAudioFolder playlist(CAudioFolder::ST_PLAYLIST, 15);
    const CAudioFile unnamed = fromPc(u"");
    // addPlaylist copies the song, so the phone path that was found is read from the playlist's
    // entry below and not from unnamed.
    ASSERT_NO_FATAL_FAILURE(addPlaylist(playlist, u"Tones", {&unnamed}));
    ASSERT_EQ(playlist.GetCount(CMediaDir::kFileList), 1);
    EXPECT_EQ(std::u16string(songAt(playlist, 0)->m_sDeviceDataPath), u"/Music/A440.wav");

    // Not even an empty artist folder may be left behind by the uploads that were skipped.
    EXPECT_FALSE(fs::exists(m_agent.storage() / "Music" / "Unknown Artist"));
    EXPECT_FALSE(fs::exists(m_agent.storage() / "Music" / "Tuning Fork"));
    CAudioFolder again(*m_all);
    ASSERT_EQ(m_phone->GetMusicFolder(again), 1);
    EXPECT_EQ(again.GetCount(CMediaDir::kFileList), before);

    // Another song of the same name is sent: the sizes differ.
    const fs::path other = root() / "other" / "A440.wav";
    // A folder of its own lets the second file bear the same name, A440.wav, with other content.
    fs::create_directories(other.parent_path());
    spit(other, "RIFF another tone");
    CAudioFile different;
    different.m_sSavedDataPath = other.u16string().c_str();
    ASSERT_EQ(m_phone->AddSong(std::u16string(m_all->m_szID), different), 1) << m_phone->GetLastError();
    EXPECT_EQ(std::u16string(different.m_sDeviceDataPath), u"/Music/Unknown Artist/Unknown Album/A440.wav");
    EXPECT_EQ(
        slurp(m_agent.storage() / "Music" / "Unknown Artist" / "Unknown Album" / "A440.wav"), "RIFF another tone");
}

TEST_F(AgentMediaTest, ApplicationsAreListedInstalledFromAPackageAndUninstalled)
{
    ME_APPOBJ list;
    ASSERT_EQ(m_phone->ReadAppHandles(list), 1);
    EXPECT_EQ(m_phone->GetLastError(), 0);
    ASSERT_EQ(list.handles.size(), 4u);
    // The handle is the package name in brackets and then its place in the list, counted from 1.
    // The package installed below comes fifth and gets (5).
    EXPECT_EQ(list.handles[0], u"[com.verdant.gallery](1)");

    ME_APPOBJ gallery;
    // One handle names the application to read. The three reads that follow fill in the same
    // object, each adding its own part.
    gallery.handles = {list.handles[0]};
    ASSERT_EQ(m_phone->ReadAppProperty(gallery), 1);
    EXPECT_EQ(gallery.szLabel, u"Gallery");
    EXPECT_EQ(gallery.szVerName, u"4.2.1");
    EXPECT_EQ(gallery.nVersionCode, 421u);
    ASSERT_EQ(m_phone->ReadAppIcon(gallery), 1);
    EXPECT_EQ(gallery.nIconSize, gallery.pIconData.size());
    // A PNG file starts with the byte 0x89 and the letters PNG. The package below starts with PK,
    // as a zip archive does.
    EXPECT_EQ(std::string(gallery.pIconData.begin(), gallery.pIconData.begin() + 4), "\x89PNG");
    ASSERT_EQ(m_phone->ReadAppPackage(gallery), 1);
    EXPECT_EQ(std::string(gallery.pPackageData.begin(), gallery.pPackageData.begin() + 2), "PK");

    const fs::path apk = root() / "kite.apk";
    // The smallest package these tests install: one stored entry, with the manifest as plain XML
    // text.
    spit(apk,
        storedZip({{"AndroidManifest.xml",
            "<manifest package=\"org.example.kite\" android:versionCode=\"7\" android:versionName=\"0.7\" "
            "android:label=\"Kite\"/>"}}));
    ME_APPOBJ install;
    install.szSourcDir = apk.u16string();
    ASSERT_EQ(m_phone->InstallApp(install), 1) << m_phone->GetLastError();
    ME_APPOBJ after;
    ASSERT_EQ(m_phone->ReadAppHandles(after), 1);
    ASSERT_EQ(after.handles.size(), 5u);
    EXPECT_EQ(after.handles[4], u"[org.example.kite](5)");

    ME_APPOBJ remove;
    // Uninstalling goes by package name, so the handle from the list is not needed.
    remove.szPackageName = u"org.example.kite";
    EXPECT_EQ(m_phone->UninstallApp(remove), 1);
    EXPECT_EQ(m_phone->UninstallApp(remove), 0);
    EXPECT_EQ(m_phone->GetLastError(), 59);

    struct Case
    {
        const char* name;
        std::string packageBytes; // empty: no file at all
        int lastError;
    };
    // A missing file has an error of its own. A file that is there but cannot be installed gives
    // the same error whether the archive or the package name is bad.
    const Case failures[] = {
        {"missing file", "", 74},
        {"not a zip", "plain text", 101},
        {"hostile package name", storedZip({{"AndroidManifest.xml", "<manifest package=\"../../etc\"/>"}}), 101},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        const fs::path file = root() / "bad.apk";
        // Clears the file of the round before. The "missing file" case depends on this, and
        // removing a file that is not there is no error.
        fs::remove(file);
        if (!c.packageBytes.empty())
            spit(file, c.packageBytes);
        ME_APPOBJ bad;
        bad.szSourcDir = file.u16string();
        EXPECT_EQ(m_phone->InstallApp(bad), 0);
        EXPECT_EQ(m_phone->GetLastError(), c.lastError);
    }
    // With ".apk" added, the name ../../etc taken from a folder two levels below the image would
    // land exactly here.
    EXPECT_FALSE(fs::exists(m_agent.image() / "etc.apk"));
}

// The package is copied into the storage root before it is installed. A
// file or folder there that already bears its name is the user's: it stays
// as it was, and the copy takes a free name.
TEST_F(AgentMediaTest, InstallingAPackageNeverReplacesWhatTheStorageRootHoldsUnderItsName)
{
    const std::string package = storedZip({{"AndroidManifest.xml",
        "<manifest package=\"org.example.kite\" android:versionCode=\"7\" android:versionName=\"0.7\" "
        "android:label=\"Kite\"/>"}});
    const fs::path apk = root() / "kite.apk";
    spit(apk, package);
    const fs::path storage = m_agent.storage();
    // The length of 13 is needed because of the zero byte: without it the string would end after
    // the 10 characters of "user's own". Adding the name gives each file its own content, so a
    // mix-up between files would show.
    const auto userBytes = [](const std::string& name) { return std::string("user's own\0\xFF ", 13) + name; };

    struct Case
    {
        const char* name;
        std::vector<std::string> userFiles; // in the storage root
        const char* userFolder; // in the storage root, or null
        std::string copiedAs;
    };
    // Numbering starts at 2 and takes the first free number: with kite.apk, (2) and (3) present,
    // the copy becomes kite (4).apk. Letter case is ignored, and a folder blocks a name just as a
    // file does.
    const Case cases[] = {
        {"nothing in the way", {}, nullptr, "kite.apk"},
        {"a file of the user's", {"kite.apk"}, nullptr, "kite (2).apk"},
        {"numbered names taken too", {"kite.apk", "kite (2).apk", "kite (3).apk"}, nullptr, "kite (4).apk"},
        {"the name in other letter case", {"KITE.APK"}, nullptr, "kite (2).apk"},
        {"a folder of that name", {}, "kite.apk", "kite (2).apk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one phone, and the copy stays in the storage root after an install.
        // Leftovers would shift the next round's numbers, so they go first, compared in lower case
        // to catch KITE.APK too.
        for (const auto& e : fs::directory_iterator(storage)) {
            std::string lower = e.path().filename().string();
            std::transform(
                lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
            if (lower.starts_with("kite"))
                fs::remove_all(e.path());
        }
        for (const std::string& name : c.userFiles)
            spit(storage / name, userBytes(name));
        if (c.userFolder) {
            fs::create_directory(storage / c.userFolder);
            spit(storage / c.userFolder / "inside.txt", userBytes("inside"));
        }

        ME_APPOBJ install;
        install.szSourcDir = apk.u16string();
        ASSERT_EQ(m_phone->InstallApp(install), 1) << m_phone->GetLastError();
        ME_APPOBJ after;
        ASSERT_EQ(m_phone->ReadAppHandles(after), 1);
        // Matched by prefix, because the number after the package name depends on its place in the
        // list.
        EXPECT_TRUE(std::any_of(after.handles.begin(), after.handles.end(),
            [](const std::u16string& h) { return h.starts_with(u"[org.example.kite]"); }));

        for (const std::string& name : c.userFiles)
            EXPECT_EQ(slurp(storage / name), userBytes(name)) << name;
        if (c.userFolder)
            EXPECT_EQ(slurp(storage / c.userFolder / "inside.txt"), userBytes("inside"));
        // The copy must bear the expected name and hold the whole package, which also shows that
        // it was not written over a user's file.
        EXPECT_EQ(slurp(storage / c.copiedAs), package);

        ME_APPOBJ remove;
        remove.szPackageName = u"org.example.kite";
        // Without this the next round would find the package in the list even if its own install
        // had done nothing.
        EXPECT_EQ(m_phone->UninstallApp(remove), 1);
    }
}

// Without a listing of the storage root the engine cannot tell which names
// are free there, so it writes nothing rather than risk a file of the user's.
TEST(AgentApplications, AnInstallThatCannotListTheStorageRootWritesNothing)
{
    // A plain TEST with its own launcher, because the fixture's agent takes no extra arguments.
    // Just extra is set here; the other options keep their defaults.
    enginetest::AgentLauncher agent({.extra = {"--fault", "bad-header:1000@400"}});
    int connected = 0;
    auto phone = enginetest::LinkedPhone(agent, &connected);
    // LinkedPhone returns a phone object even when Connect fails, so the result has to be checked
    // before the phone is used.
    ASSERT_EQ(connected, 1) << phone->GetLastError();
    const fs::path apk = root() / "kite.apk";
    spit(apk, storedZip({{"AndroidManifest.xml", "<manifest package=\"org.example.kite\" android:label=\"Kite\"/>"}}));
    const auto before = filesUnder(agent.storage());

    ME_APPOBJ install;
    install.szSourcDir = apk.u16string();
    EXPECT_EQ(phone->InstallApp(install), 0);
    EXPECT_NE(phone->GetLastError(), 0);
    EXPECT_EQ(filesUnder(agent.storage()), before);
    ME_APPOBJ after;
    // The link must still work after the failed install. Otherwise the missing package would prove
    // nothing, as no list could be read.
    ASSERT_EQ(phone->ReadAppHandles(after), 1) << phone->GetLastError();
    EXPECT_FALSE(std::any_of(after.handles.begin(), after.handles.end(),
        [](const std::u16string& h) { return h.starts_with(u"[org.example.kite]"); }));
}

// A song taken out of a playlist stays on the phone and in All Songs; the
// playlist keeps its other members in order, under the handles already given.
// Songs put into a playlist on the phone itself after the engine read it
// stay in it when another song is taken out.
TEST_F(AgentMediaTest, ASongTakenOutOfAPlaylistLeavesTheSongsThePhoneAddedSince)
{
    ASSERT_NO_FATAL_FAILURE(readSongs());
    ASSERT_GE(m_songs->GetCount(CMediaDir::kFileList), 2);
    const CAudioFile* first = songAt(*m_songs, 0);
    const CAudioFile* second = songAt(*m_songs, 1);
    CAudioFolder road(CAudioFolder::ST_PLAYLIST, 15);
    ASSERT_NO_FATAL_FAILURE(addPlaylist(road, u"Road", {first}));
    // road stays as AddPlaylist left it and serves as the template for every listing; a copy of it
    // receives the members.
    CAudioFolder listed(road);
    ASSERT_EQ(m_phone->GetMusicFolder(listed), 1);
    ASSERT_EQ(listed.GetCount(CMediaDir::kFileList), 1);
    // The member's handle is kept from before the outside change, so the removal below works with
    // what the engine knew at that time.
    const std::u16string firstMember(songAt(listed, 0)->m_szID);

    // The phone's own player adds the second song, twice.
    sqlite3* db = nullptr;
    // Writing straight to the running agent's database goes past the engine, which therefore
    // cannot know of the new members.
    ASSERT_EQ(sqlite3_open(m_agent.database().c_str(), &db), SQLITE_OK);
    // The agent uses the same database. SQLite then waits up to 5 seconds for a lock instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // The ids of playlist and song are the database's own row numbers as text, so they go into the
    // statement unquoted.
    const std::string insert = "INSERT INTO playlist_members (playlist_id, media_id) VALUES ("
        + compat::utf16ToUtf8(static_cast<const char16_t*>(road.m_szUid)) + ", "
        + compat::utf16ToUtf8(static_cast<const char16_t*>(second->m_szUid)) + ")";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before the removal, so this connection cannot hold up the agent.
    sqlite3_close(db);

    // The phone now holds first, second, second, while the engine has read just first. Writing
    // back the engine's list without that song would empty the playlist; the two added entries
    // have to remain.
    ASSERT_EQ(m_phone->RemoveSong(firstMember), 1) << m_phone->GetLastError();
    listed = road;
    ASSERT_EQ(m_phone->GetMusicFolder(listed), 1);
    ASSERT_EQ(listed.GetCount(CMediaDir::kFileList), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::u16string(songAt(listed, i)->m_sDeviceDataPath), std::u16string(second->m_sDeviceDataPath));
}

TEST_F(AgentMediaTest, ASongRemovedFromAPlaylistStaysOnThePhone)
{
    ASSERT_NO_FATAL_FAILURE(readSongs());
    ASSERT_GE(m_songs->GetCount(CMediaDir::kFileList), 2);
    const CAudioFile* first = songAt(*m_songs, 0);
    const CAudioFile* second = songAt(*m_songs, 1);
    const auto onPhone = [&](const CAudioFile* song) {
        // The phone path starts with a slash. relative_path drops it, because joining an absolute
        // path with / would discard the storage folder in front.
        const std::string path = compat::utf16ToUtf8(static_cast<const char16_t*>(song->m_sDeviceDataPath));
        return fs::exists(m_agent.storage() / fs::path(path).relative_path());
    };
    CAudioFolder road(CAudioFolder::ST_PLAYLIST, 15);
    // The first song appears twice on purpose: the test can then tell removing one member from
    // removing every member with that song.
    ASSERT_NO_FATAL_FAILURE(addPlaylist(road, u"Road", {first, second, first}));
    CAudioFolder listed(road);
    ASSERT_EQ(m_phone->GetMusicFolder(listed), 1);
    ASSERT_EQ(listed.GetCount(CMediaDir::kFileList), 3);
    // Both helpers read listed at the time of the call, so after a new listing the same index can
    // mean another member.
    const auto handleAt = [&](int i) { return std::u16string(songAt(listed, i)->m_szID); };
    const auto pathAt = [&](int i) { return std::u16string(songAt(listed, i)->m_sDeviceDataPath); };

    ASSERT_EQ(m_phone->RemoveSong(handleAt(0)), 1) << m_phone->GetLastError();
    EXPECT_TRUE(onPhone(first));
    CAudioFolder songsAfter(*m_all);
    ASSERT_EQ(m_phone->GetMusicFolder(songsAfter), 1);
    // Taking a song out of a playlist must not shorten All Songs either.
    EXPECT_EQ(songsAfter.GetCount(CMediaDir::kFileList), m_songs->GetCount(CMediaDir::kFileList));
    listed = road;
    ASSERT_EQ(m_phone->GetMusicFolder(listed), 1);
    ASSERT_EQ(listed.GetCount(CMediaDir::kFileList), 2);
    // From first, second, first the member at index 0 was removed, which leaves second, first. The
    // other copy of the same song keeps its place.
    EXPECT_EQ(pathAt(0), std::u16string(second->m_sDeviceDataPath));
    EXPECT_EQ(pathAt(1), std::u16string(first->m_sDeviceDataPath));

    // A removal leaves the other members under the handles already given.
    const std::u16string secondCopy = handleAt(0);
    ASSERT_EQ(m_phone->RemoveSong(handleAt(1)), 1) << m_phone->GetLastError();
    ASSERT_EQ(m_phone->RemoveSong(secondCopy), 1) << m_phone->GetLastError();
    // listed still holds two entries here and is not reset from road, so reading a folder must
    // replace the old entries to arrive at 0.
    ASSERT_EQ(m_phone->GetMusicFolder(listed), 1);
    EXPECT_EQ(listed.GetCount(CMediaDir::kFileList), 0);
    EXPECT_TRUE(onPhone(first));
    EXPECT_TRUE(onPhone(second));
}
