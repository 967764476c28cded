// Music files coming into the library: the types it takes, an MP3's tag and
// its length measured from its frames, other types by their name, and a
// batch imported once with one import time.
#include "datamodel/CFunItemInfo.h"
#include "media/Kantora/Id3Tag.h"
#include "media/Kantora/Mp3Property.h"
#include "mediashelf_ids.h"
#include "modules/MediaShelf/dialogs/CStepProgressDlg.h"
#include "modules/Tunewick/CMusicFunDLLInfo.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/MusicFileReader.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// count MPEG-1 Layer III frames of 417 bytes (26.122 ms each), then a tag.
void writeMp3(const fs::path& path, int count, const BasicID3Tags* tags)
{
    // Binary mode keeps the bytes as written, so before any tag the file is exactly count times
    // 417 bytes long: 80 frames make 33360 bytes.
    std::ofstream out(path, std::ios::binary);
    for (int frame = 0; frame < count; ++frame) {
        // The header announces 128 kbit/s at 44.1 kHz without padding, so a reader computes a
        // frame length of 144 * 128000 / 44100 = 417 and looks for the next header there. The 4
        // header bytes and the 413 zeros must keep adding up to that.
        const char header[4] = {'\xFF', '\xFB', '\x90', '\x40'};
        out.write(header, 4);
        out.write(std::string(413, '\0').data(), 413);
    }
    // Closed before tagging, as SetID3Tags opens the file by its path and has to find the frames
    // on disk.
    out.close();
    if (tags) {
        // A failing ASSERT here leaves just this helper; the calling test goes on.
        ASSERT_TRUE(CMp3InfoAcquirer(path.c_str()).SetID3Tags(*tags));
    }
}

// The names are passed without making such files, so the answer comes from the text after the last
// dot: a.mp3.exe counts as exe, and mp3 without a dot has no type.
TEST(MusicFiles, TheLibraryTakesItsTypesInAnyCase)
{
    const struct
    {
        const char* name;
        bool taken;
    } cases[] = {
        {"a.mp3", true},
        {"a.MP3", true},
        {"a.m4a", true},
        {"a.mid", true},
        {"a.midi", true},
        {"a.3gp", true},
        {"a.ogg", true},
        {"a.wav", true},
        {"a.aac", true},
        {"a.mp4", true},
        {"a.WMA", true},
        {"a.flac", false},
        {"a.txt", false},
        {"mp3", false},
        {"a.mp3.exe", false},
        {"a.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMusicFileType(c.name), c.taken) << c.name;
}

class ImportTest : public ViewFixture
{
protected:
    // A new playlist under the root, made in the library and shown.
    CFunItemInfo* showNewPlaylist()
    {
        // Needs the view, so a test calls this after open(). The node joins the root's children
        // before the view is told of it, and becomes the current item before its list is filled.
        CFunItemInfo* node
            = descriptor->NewFunItemInfo(&descriptor->m_PCRoot, MIT_PLAYLIST, nullptr, nullptr, nullptr, false);
        descriptor->m_PCRoot.m_Children.AddTail(node);
        view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_ADD, reinterpret_cast<LPARAM>(node));
        descriptor->SetCurItemInfo(node);
        view->FillCurrentList(MIT_PLAYLIST, node);
        return node;
    }
};

// A tag of tagBytes (header included) titled "Big Tag", padded with zeros,
// before 40 frames.
void writeMp3WithTagOf(const fs::path& path, std::size_t tagBytes)
{
    // The ID3v2 size field leaves out the 10-byte header. tagBytes must be at least 28, for the
    // header, the 10-byte frame header and 8 bytes of title; with less, the resize below would cut
    // the title.
    const std::size_t body = tagBytes - 10;
    std::string tag = "ID3";
    // Version 2.3.0 with no flags set.
    tag += {'\x03', '\x00', '\x00'};
    // The size is stored in four bytes of 7 bits, high bits first, the top bit of each left clear.
    // For a tag of 4096 bytes body is 4086, which gives 0, 0, 31, 118, as 31 * 128 + 118 = 4086.
    for (int shift : {21, 14, 7, 0})
        tag += static_cast<char>((body >> shift) & 0x7F);
    // The leading zero byte names the text encoding, ISO-8859-1. It is built apart because a
    // literal starting with a zero byte would end there.
    const std::string title = std::string(1, '\0') + "Big Tag";
    tag += "TIT2";
    // In version 2.3 a frame's size is a plain big-endian number, not 7-bit bytes; the title's 8
    // bytes fit in the last one. Two flag bytes follow.
    tag += {'\0', '\0', '\0', static_cast<char>(title.size()), '\0', '\0'};
    tag += title;
    // The padding brings the tag to exactly the size its header announces, so the first MPEG frame
    // starts where a reader skipping the tag will look.
    tag.resize(tagBytes, '\0');
    writeMp3(path, 40, nullptr);
    // The frames are read into memory before the same path is opened again, since truncating it
    // wipes them.
    std::ifstream in(path, std::ios::binary);
    const std::string frames{std::istreambuf_iterator<char>(in), {}};
    std::ofstream(path, std::ios::binary | std::ios::trunc) << tag << frames;
}

// The bound itself still counts as within it, and one byte more does not. Past it the tag's size
// is still known, so the reader can skip it, but its title is not used.
TEST(MusicFiles, ATagPastItsBoundIsNotParsedAndTheSongStillComesIn)
{
    // VERDIGO_ROOT has to be set by the test run: its value goes straight into a path.
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "tags";
    fs::create_directories(folder);
    const struct
    {
        const char* name;
        std::size_t tagBytes;
        std::u16string title;
    } cases[] = {
        {"small.mp3", 4096, u"Big Tag"},
        {"within.mp3", kantora::kMaxWholeTagBytes, u"Big Tag"},
        {"past.mp3", kantora::kMaxWholeTagBytes + 1, u"past"},
        {"huge.mp3", std::size_t{60} << 20, u"huge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeMp3WithTagOf(folder / c.name, c.tagBytes);
        // The announced size includes the 10 header bytes, so it equals tagBytes even for tags
        // that are too big to be parsed.
        EXPECT_EQ(kantora::announcedTagSize((folder / c.name).c_str()), c.tagBytes);
        CMusicTrack read;
        ASSERT_TRUE(ReadMusicFile(folder / c.name, read));
        // A song whose tag was passed over is titled by its file name without the extension. A
        // file with no tag at all is different: the reader leaves its title empty, as the bare.mp3
        // case in the import test below shows.
        EXPECT_EQ(read.pTitle, c.title);
        ID3Data tag;
        // GetTag has to refuse the same tags that the reader passes over, so the expected title
        // doubles as the expected result.
        EXPECT_EQ(CID3().GetTag((folder / c.name).c_str(), tag), c.title == u"Big Tag");
        // Removed at once, as the largest case takes over 60 MB of disk.
        fs::remove(folder / c.name);
    }
}

TEST_F(ImportTest, TagsAndLengthsComeFromTheFileAndABatchComesInOnce)
{
    const fs::path folder = root / "in";
    fs::create_directories(folder);
    BasicID3Tags tags;
    // The two escaped bytes are UTF-8 for U+00E9, which the reader has to turn into a single
    // UTF-16 unit.
    tags.strTitle = "Caf\xC3\xA9 Song";
    tags.strAlbum = "Night";
    tags.strArtist = "The Band";
    tags.strYear = "2001";
    writeMp3(folder / "tagged.mp3", 200, &tags); // 5.22 s
    writeMp3(folder / "bare.mp3", 40, nullptr);
    std::ofstream(folder / "Song.WMA") << "wma bytes";
    std::ofstream(folder / "notes.txt") << "not music";

    CMusicTrack read;
    ASSERT_TRUE(ReadMusicFile(folder / "tagged.mp3", read));
    EXPECT_EQ(read.pTitle, u"Caf\u00E9 Song");
    EXPECT_EQ(read.pAlbum, u"Night");
    EXPECT_EQ(read.pArtist, u"The Band");
    EXPECT_EQ(read.pYear, u"2001");
    // 200 frames of 26.122 ms are 5224 ms, kept as 5 whole seconds; the 40 frames of bare.mp3 are
    // 1045 ms, kept as 1.
    EXPECT_EQ(read.m_dwLength, 5u);
    EXPECT_EQ(read.pId, (folder / "tagged.mp3").u16string());
    // A fresh track, so an empty title cannot be hidden by one left from the tagged file.
    CMusicTrack bare;
    ASSERT_TRUE(ReadMusicFile(folder / "bare.mp3", bare));
    EXPECT_EQ(bare.pTitle, u"");
    EXPECT_EQ(bare.m_dwLength, 1u);
    // Two reasons to refuse: a type the library does not take, and a path with the right type but
    // no file behind it.
    CMusicTrack refused;
    EXPECT_FALSE(ReadMusicFile(folder / "notes.txt", refused));
    EXPECT_FALSE(ReadMusicFile(folder / "missing.mp3", refused));

    open();
    // Five paths of which three can come in. The refused ones stand between good ones, so the
    // import has to go on past them.
    const std::vector<std::u16string> batch{(folder / "tagged.mp3").u16string(), (folder / "Song.WMA").u16string(),
        (folder / "notes.txt").u16string(), (folder / "missing.mp3").u16string(), (folder / "bare.mp3").u16string()};
    view->ImportFiles(batch);
    CMusicDB& library = MusicLibrary();
    ASSERT_EQ(library.GetTrackCount(), 3);
    // A track is found by its full path, which serves as its id.
    const CMusicTrack* wma = library.FindTrack((folder / "Song.WMA").u16string());
    ASSERT_NE(wma, nullptr);
    // This file holds no readable tag, so the title comes from its name, without the extension.
    EXPECT_EQ(wma->pTitle, u"Song");
    EXPECT_EQ(wma->pName, (folder / "Song.WMA").u16string());
    // The first track's time is the measure for the others; a time taken per file could differ
    // within a batch.
    const std::int32_t importTime = library.GetTrackAt(0)->tImportTime;
    for (int i = 0; i < library.GetTrackCount(); ++i)
        EXPECT_EQ(library.GetTrackAt(i)->tImportTime, importTime) << "one time for the batch";
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 3);
    EXPECT_EQ(view->m_listLibrary.GetItemText(0, 1), u"Caf\u00E9 Song");
    EXPECT_EQ(view->m_listLibrary.GetItemText(0, 15), u"00:05");
    // Two untagged songs make one album entry, not two. The ASSERT guards the item(1) call below,
    // which needs a second entry.
    ASSERT_EQ(view->m_gridAlbums->count(), 2) << "the tagged song's album and the untagged songs' one";
    EXPECT_EQ(view->m_gridAlbums->item(0)->text(), QStringLiteral("Night\nThe Band"));
    EXPECT_EQ(view->m_gridAlbums->item(1)->text(), QStringLiteral("Unknown Album\nUnknown Artist"));

    view->ImportFiles(batch);
    EXPECT_EQ(library.GetTrackCount(), 3) << "the same paths again add nothing";
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 3);
}

TEST_F(ImportTest, ImportsRunAsStepsUnderTheProgressDialogAndSidebarDropsReachTheView)
{
    const fs::path folder = root / "steps";
    fs::create_directories(folder);
    std::vector<std::u16string> batch;
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
        writeMp3(folder / name, 20, nullptr);
        batch.push_back((folder / name).u16string());
    }
    open();
    std::vector<QString> texts;
    // Set up before ImportFiles, because the callback has to run while the dialog is open inside
    // that call.
    auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* box = verdigo::test::control(shown, mediashelf::ids::kMusicStepText);
        ASSERT_NE(box, nullptr) << "the step dialog";
        // Pumping events lets the steps go on while the callback collects the different texts. It
        // stops at two, or when the dialog has closed, as three short files may be done before a
        // second text is seen.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] {
            const QString text = box->property("plainText").toString();
            if (!text.isEmpty() && (texts.empty() || texts.back() != text))
                texts.push_back(text);
            return texts.size() >= 2 || !shown->isVisible();
        }));
        verdigo::test::grab(shown, "import-steps");
    });
    view->ImportFiles(batch);
    EXPECT_TRUE(watch->ran());
    ASSERT_FALSE(texts.empty());
    // Just the ending is compared, since the first text caught may belong to any of the three
    // files.
    EXPECT_TRUE(texts.front().endsWith(QStringLiteral(".mp3"))) << "each step shows the file it adds";
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 3);
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 3) << "a row per new song";
    EXPECT_EQ(view->StatusText(), u"3 Song(s)");

    // Files dropped on a sidebar playlist come in through the view and join it.
    writeMp3(folder / "four.mp3", 20, nullptr);
    CFunItemInfo* node = showNewPlaylist();
    // one.mp3 is in the library already and four.mp3 is not, so the library grows by one while the
    // playlist gets two.
    CxStringList dropped;
    dropped.AddTail((folder / "one.mp3").u16string().c_str());
    dropped.AddTail((folder / "four.mp3").u16string().c_str());
    // The callback does nothing; the watch is there to record that the dialog came up.
    auto again = verdigo::test::whenModalShows([](QWidget*) {});
    descriptor->DropFiles(node, dropped);
    EXPECT_TRUE(again->ran()) << "the new file comes in step by step";
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 4);
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 2) << "both songs in the playlist shown";
}

TEST_F(ImportTest, RingtoneClipsTakeTheNextFreeNameAndJoinTheRingtones)
{
    open();
    const fs::path clip = root / "cut.mp3";
    writeMp3(clip, 80, nullptr);
    const fs::path folder = CTunewickView::RingtoneFolder();
    fs::create_directories(folder);
    // The name with (2) is occupied beforehand, so the third clip has to step over it to (3).
    std::ofstream(folder / "Clip_song(2).mp3") << "someone else's";

    const char* expected[] = {"Clip_song.mp3", "Clip_song(1).mp3", "Clip_song(3).mp3"};
    for (const char* name : expected) {
        // The clip's name is built from the song's path, whose file does not exist and is not
        // needed. The source clip stays in place, as the same one is copied three times.
        EXPECT_TRUE(view->ImportRingtoneClip(clip, "/music/song.mp3")) << name;
        EXPECT_EQ(fs::file_size(folder / name), fs::file_size(clip)) << name;
    }
    std::ifstream kept(folder / "Clip_song(2).mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    CMusicDB::TrackList tones;
    MusicLibrary().GetRingTones(tones);
    // The file placed there beforehand is not counted: a ringtone comes from an import, not from
    // lying in the folder.
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0]->pId, (folder / "Clip_song(3).mp3").u16string()) << "newest first";
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 3);

    // A clip that cannot be copied is reported and adds nothing.
    verdigo::test::FakeMessageBox boxes({IDOK});
    // gone.mp3 was not created, so the copy fails. The IDOK answers the one message expected.
    EXPECT_FALSE(view->ImportRingtoneClip(root / "gone.mp3", "/music/song.mp3"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to save the file!");
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 3);
}

TEST_F(ImportTest, DroppedFilesComeInAndADropOnAPlaylistJoinsIt)
{
    const fs::path in = root / "drop";
    fs::create_directories(in / "folder");
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        writeMp3(in / name, 10, nullptr);
    const auto path = [&](const char* name) { return (in / name).u16string(); };

    // One folder or missing file refuses the whole set. A trailing slash on a file's path does no
    // harm, and an empty set is accepted, as nothing in it is refused.
    const struct
    {
        std::vector<std::u16string> paths;
        bool taken;
    } checks[] = {
        {{path("a.mp3"), path("b.mp3")}, true},
        {{path("a.mp3") + u"/"}, true},
        {{path("a.mp3"), path("folder")}, false},
        {{path("missing.mp3")}, false},
        {{}, true},
    };
    for (const auto& c : checks)
        EXPECT_EQ(CTunewickView::DropAccepted(c.paths), c.taken) << c.paths.size();

    open();
    CMusicDB& library = MusicLibrary();
    // A drop while a collection is shown, or from the view's own drag, is
    // not taken.
    view->FillCurrentList(MIT_RECENTLY_ADDED, nullptr);
    view->OnFilesDropped(nullptr, {path("a.mp3")});
    EXPECT_EQ(library.GetTrackCount(), 0);
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    // Its address serves as an identity to compare with m_pDragSource; the value is not used.
    int ownDrag = 0;
    view->m_pDragSource = &ownDrag;
    view->OnFilesDropped(&ownDrag, {path("a.mp3")});
    EXPECT_EQ(library.GetTrackCount(), 0);
    // Cleared before the later drops. A null source then still counts as a drop from outside, as
    // the one on the playlist shows.
    view->m_pDragSource = nullptr;

    // Through the list itself, as a file manager's drop arrives: a folder
    // among the files refuses the whole drop at its entry.
    QWidget* viewport = view->m_listLibrary.control()->viewport();
    // Returns the mime data along with the result, because the event does not own it and the drop
    // that follows needs the same data alive.
    const auto enter = [&](const std::vector<std::u16string>& paths) {
        QList<QUrl> urls;
        for (const auto& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdU16String(p)));
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return std::pair{event.isAccepted(), std::move(data)};
    };
    EXPECT_FALSE(enter({path("a.mp3"), path("folder")}).first);
    auto [accepted, data] = enter({path("a.mp3")});
    EXPECT_TRUE(accepted);
    // The library has been the list shown since the own-drag check, so this drop is one that may
    // be taken.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(library.GetTrackCount(), 1);
    EXPECT_EQ(view->m_listLibrary.GetItemCount(), 1);

    // On a playlist: the new songs come in and all of them join it.
    CFunItemInfo* node = showNewPlaylist();
    view->OnFilesDropped(nullptr, {path("a.mp3"), path("b.mp3"), path("c.mp3")});
    // a.mp3 came in with the drop above, so two of the three are new, yet all three become
    // members.
    EXPECT_EQ(library.GetTrackCount(), 3);
    std::vector<std::u16string> members;
    library.GetPlaylistMembers(CMusicFunDLLInfo::PlaylistKey(node), members);
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(view->m_listTracks.GetItemCount(), 3);

    // What a drag out of the library carries: the selected songs' files.
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    // Just the file goes; the song keeps its row. All three rows get selected, and the drag has to
    // leave out the one without a file.
    fs::remove(in / "b.mp3");
    for (int row = 0; row < view->m_listLibrary.GetItemCount(); ++row)
        view->m_listLibrary.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    const auto dragged = view->DragFiles();
    EXPECT_EQ(dragged.size(), 2u) << "a song whose file is gone is not dragged";
}

// The other players' library import runs in the step dialog too.
TEST(LibraryImport, RunsThroughTheStepDialog)
{
    const auto root = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
    std::string tracks;
    // The tracks carry a key, name, location and type, which is enough for the import to take
    // them.
    for (int i = 1; i <= 30; ++i)
        tracks += "<key>" + std::to_string(i) + "</key><dict><key>Name</key><string>Song " + std::to_string(i)
            + "</string><key>Location</key><string>file://localhost/m/s" + std::to_string(i)
            + ".mp3</string><key>Track Type</key><string>File</string></dict>";
    std::ofstream(root / "lib.xml") << "<plist><dict><key>Tracks</key><dict>" << tracks
                                    << "</dict><key>Playlists</key><array><dict><key>Name</key><string>Mine"
                                       "</string><key>Playlist ID</key><integer>9</integer></dict></array>"
                                       "</dict></plist>";
    // A library of its own, apart from the one the view uses, so no fixture is needed.
    CiTunesDB db;
    ITunesImport import(db, root / "lib.xml", root / "iTunes.bin");
    // Collects the playlists that the import hands to addPlaylist, where a sidebar would make
    // nodes.
    std::vector<std::u16string> sidebar;
    import.addPlaylist = [&](const ITUNES_PLAYLIST& p) { sidebar.push_back(p.name);
};
EXPECT_TRUE(import.Run(mediashelf::CStepProgressDlg::Runner(mediashelf::kMusicSteps, nullptr)));
EXPECT_EQ(db.GetTrackCount(), 30u);
EXPECT_EQ(sidebar, (std::vector<std::u16string>{u"Mine"}));
EXPECT_TRUE(db.IsSaved());

// A file that cannot be read fails the first run and keeps the library.
ITunesImport broken(db, root / "missing.xml", root / "iTunes.bin");
// Uses the same db as the run above, so the 30 tracks counted afterwards show that a failed read
// did not empty it.
EXPECT_FALSE(broken.Run(mediashelf::CStepProgressDlg::Runner(mediashelf::kMusicSteps, nullptr)));
EXPECT_FALSE(broken.ErrorText().empty());
EXPECT_EQ(db.GetTrackCount(), 30u);
} // namespace

} // namespace tunewick::test
} // namespace tunewick::test
