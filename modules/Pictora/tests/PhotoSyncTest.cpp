// The album view's photo synchronisation against the fake relay: the phone's
// camera pictures the PC lacks are fetched into the albums of their folders
// and a second run asks for nothing; the caller's log says what happened and
// no box shows; a phone that goes in the middle, a user who cancels and a
// file of the same name on the PC lose nothing.
#include "compat/commonry/AppDB.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/MediaSync.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/MediaViewSteps.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/PictoraTestCaps.h"
#include "modules/Pictora/tests/support/FakeRelay.h"
#include "modules/Pictora/view/CAlbumViewBase.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::MediaSyncRequest;
using pictora::test::album;
using pictora::test::FakeRelay;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

namespace {

// Makes the byte vector AddPicture takes, with no terminator, so the phone reports a size equal to
// the length of the text: "first picture" is 13 bytes. The bytes need not decode as an image,
// since these tests only compare them as text.
std::vector<std::uint8_t> pictureBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Keeps a missing file apart from an empty one: the first gives nullopt, the second an empty
// string. Comparing the result with a literal therefore fails for an absent file too, and a case
// can expect nullopt to say that nothing was written.
std::optional<std::string> fileContents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the folders first, because a stream does not, and replaces what the file held. The
// temporary stream closes at the end of the statement, so the contents are on disk when the
// function returns.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Drops the levels of the log entries and keeps their order, so a whole log can be compared with a
// list of strings.
std::vector<std::u16string> texts(const MediaSyncRequest& request)
{
    std::vector<std::u16string> out;
    for (const auto& entry : request.log)
        out.push_back(entry.text);
    return out;
}

std::string joined(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += compat::utf16ToUtf8(line) + "\n";
    return out;
}

class PhotoSyncTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // This state lives outside the fixture, so it is set back here in case an earlier test
        // changed it.
        g_bRestartPhone = 0;
        SetCacheModify(false);
        test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000}});
        descriptor = test::OpenTestAlbum();
        // A fatal failure in SetUp skips the test body but not TearDown, which copes with a view
        // that was not made yet.
        ASSERT_NE(descriptor, nullptr);
        // Camera pictures are flagged 1; the one of another origin sits
        // between them, and a hostile name is the last camera picture.
        auto& camera = relay.AddFolder(u"/sdcard/DCIM/Camera", u"Camera", 0x10);
        relay.AddPicture(camera, u"IMG_0001.jpg", pictureBytes("first picture")).flags = kCameraPicture;
        relay.AddPicture(camera, u"saved.png", pictureBytes("from the web"));
        relay.AddPicture(camera, u"IMG_0002.jpg", pictureBytes("second picture")).flags = kCameraPicture;
        relay.AddPicture(camera, u"../escape.jpg", pictureBytes("hostile")).flags = kCameraPicture;
        // Three flagged pictures in Camera and one here give the counts 3 and 1 that the log
        // reports folder by folder. The unflagged ones must be left on the phone.
        auto& other = relay.AddFolder(u"/sdcard/Pictures", u"Pictures", 0x11);
        relay.AddPicture(other, u"IMG_0100.jpg", pictureBytes("other folder's")).flags = kCameraPicture;
        relay.AddPicture(other, u"logo.png", pictureBytes("not the camera's"));
        view = verdigo::test::ShowMediaView<CAlbumViewBase>(720, 480, TestAlbumState());
        verdigo::test::ConnectPhone(*view, *descriptor, 2);
    }

    // The view goes first, while the relay and the descriptor it was connected to still exist. The
    // database is cleaned up once nothing of the album is left open.
    void TearDown() override
    {
        view.reset();
        relay.Stop();
        descriptor.reset();
        GetAppDB()->Cleanup();
    }

    // Sends the request by address and returns when the run has ended, so a request on the
    // caller's stack is enough. The return value tells whether the request was taken (0) or
    // refused (1); how the run went is in request.result, which is 1 after a cancel although
    // sync() still returns 0.
    LRESULT sync(MediaSyncRequest& request, WPARAM asked = CAlbumViewBase::kSyncAsked)
    {
        return view->SendMessage(CAlbumViewBase::kPhotoSync, asked, reinterpret_cast<LPARAM>(&request));
    }

    // An album's folder is named after the whole phone path, without its leading slash and with
    // the others turned into underscores: /sdcard/DCIM/Camera becomes sdcard_DCIM_Camera. Two
    // phone folders that share a last name thus stay apart.
    static fs::path cameraDir() { return ToPath(album().photoDir) / "sdcard_DCIM_Camera"; }
    static fs::path otherDir() { return ToPath(album().photoDir) / "sdcard_Pictures"; }

    // Counts the picture fetches, operation 5, from index from on. Passing the size Requests() had
    // at an earlier moment leaves out what was asked before it.
    std::size_t gets(std::size_t from = 0) const
    {
        std::size_t count = 0;
        const auto requests = relay.Requests();
        for (std::size_t i = from; i < requests.size(); ++i)
            count += requests[i].operation == 5 ? 1 : 0;
        return count;
    }

    FakeRelay relay;
    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    std::unique_ptr<CAlbumViewBase> view;
};

} // namespace

TEST_F(PhotoSyncTest, TheNewCameraPicturesAreFetchedOnceAndTheLogSaysSo)
{
    FakeMessageBox boxes;
    MediaSyncRequest refused;
    // A WPARAM of 199 is turned away with 1 before a picture is fetched or a line is logged.
    EXPECT_EQ(sync(refused, 199), 1);
    EXPECT_TRUE(refused.log.empty());
    EXPECT_EQ(gets(), 0u);

    MediaSyncRequest first;
    // The 7 is there to be overwritten: a result of 0 afterwards shows that the run set it.
    first.result = 7;
    EXPECT_EQ(sync(first), 0);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(fileContents(cameraDir() / "IMG_0001.jpg"), "first picture");
    EXPECT_EQ(fileContents(cameraDir() / "IMG_0002.jpg"), "second picture");
    // The phone calls this picture "../escape.jpg". Joined as it stands it would land one level
    // up, in the photo folder, which the next check finds empty of it; only the last part of the
    // name is used.
    EXPECT_EQ(fileContents(cameraDir() / "escape.jpg"), "hostile") << "kept inside its folder";
    EXPECT_FALSE(fs::exists(ToPath(album().photoDir) / "escape.jpg"));
    EXPECT_FALSE(fs::exists(cameraDir() / "saved.png")) << "not taken by the camera";
    EXPECT_EQ(fileContents(otherDir() / "IMG_0100.jpg"), "other folder's");
    EXPECT_FALSE(fs::exists(otherDir() / "logo.png"));
    const auto lines = texts(first);
    // Fatal, because the lines are read by index below. Each of the two folders logs a start and
    // an end.
    ASSERT_EQ(lines.size(), 4u) << joined(lines);
    EXPECT_EQ(lines[0], u"Started photo synchronization.");
    // rfind with position 0 tests for a prefix. The time that follows differs from run to run and
    // is not compared.
    EXPECT_EQ(lines[1].rfind(u"Photo(s) synchronized - Added: 3, Modified: 0, Time: ", 0), 0u)
        << compat::utf16ToUtf8(lines[1]);
    EXPECT_EQ(lines[2], u"Started photo synchronization.");
    EXPECT_EQ(lines[3].rfind(u"Photo(s) synchronized - Added: 1, Modified: 0, Time: ", 0), 0u)
        << compat::utf16ToUtf8(lines[3]);
    for (const auto& entry : first.log)
        EXPECT_EQ(entry.level, 0) << compat::utf16ToUtf8(entry.text);

    // Each picture is in the album that mirrors its folder and in the recent list.
    CFunItemInfo* camera = album().downloadsNode->FindItemByHSUniqueID(u"sdcard_DCIM_Camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::u16string(camera->m_strName), u"Camera");
    // GetTargetFileInfo takes the folder and the name by reference and can write the picture's
    // real place back into them, so both are plain variables and not constants.
    std::u16string data = mediashelf::GetNodeDataPath(album().layout, camera);
    std::u16string name = u"IMG_0002.jpg";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(data, name, nullptr));
    ASSERT_FALSE(album().latest.days().empty());
    // The three pictures of Camera and the one of Pictures share the first day.
    EXPECT_EQ(album().latest.days()[0].files.size(), 4u);

    // Everything is on the PC with the phone's size: nothing is fetched.
    const std::size_t asked = relay.Requests().size();
    MediaSyncRequest second;
    EXPECT_EQ(sync(second), 0);
    const std::u16string nothing = u"Photo(s) synchronized - Added: 0, Modified: 0, Time: 0 sec.";
    EXPECT_EQ(texts(second),
        (std::vector<std::u16string>{
            u"Started photo synchronization.", nothing, u"Started photo synchronization.", nothing}));
    EXPECT_EQ(gets(asked), 0u);
    EXPECT_TRUE(boxes.shown.empty()) << "a synchronisation shows no box";
}

// What a run does when something happens while the phone holds the first
// picture's request, or before the run: the user's files stay as they are.
TEST_F(PhotoSyncTest, AnInterruptedOrClashingRunLosesNoFile)
{
    // One row of the table: what is done before the run, what is done while the first fetch is
    // held, and what the folder and the log must hold afterwards.
    struct Case
    {
        const char* name;
        std::function<void(PhotoSyncTest&)> before;
        std::function<void(PhotoSyncTest&)> whileHeld; // null: nothing held
        std::int32_t result;
        // Only the files named here are checked. The cancel case leaves out IMG_0001.jpg, whose
        // request was under way when the user cancelled.
        std::map<std::string, std::optional<std::string>> camera; // file -> contents, none: absent
        // A line whose end varies is given only up to that point, for example up to "Time: ".
        std::vector<verdigo::test::LogLine> log;
    };
    // Builds a step that puts the user's own IMG_0001.jpg in place, usable before the run or
    // during it. The text is captured by value because the step outlives this call. "my own edit
    // of it" has 17 bytes against the phone's 13, so the sizes differ.
    const auto mine = [](const std::string& text) {
        return [text](PhotoSyncTest&) { writeFile(cameraDir() / "IMG_0001.jpg", text); };
    };
    // Added is 2 where the user's IMG_0001.jpg is kept, since that leaves two of Camera's three
    // pictures. The count of the second folder is left open: its files are not removed between
    // cases, so what it adds depends on the runs before.
    const std::vector<Case> cases{
        {"the user's file of that name, other size", mine("my own edit of it"), nullptr, 0,
            {{"IMG_0001.jpg", "my own edit of it"}, {"IMG_0002.jpg", "second picture"}},
            {{u"Started photo synchronization.", 0},
                {u"File kept, the phone's picture of that name was not copied: IMG_0001.jpg", 0},
                {u"Photo(s) synchronized - Added: 2, Modified: 0, Time: ", 0}, {u"Started photo synchronization.", 0},
                {u"Photo(s) synchronized - Added: ", 0}}},
        {"the user's file appears during the run", nullptr, mine("made meanwhile"), 0,
            {{"IMG_0001.jpg", "made meanwhile"}, {"IMG_0002.jpg", "second picture"}},
            {{u"Started photo synchronization.", 0},
                {u"File kept, the phone's picture of that name was not copied: IMG_0001.jpg", 0},
                {u"Photo(s) synchronized - Added: 2, Modified: 0, Time: ", 0}, {u"Started photo synchronization.", 0},
                {u"Photo(s) synchronized - Added: ", 0}}},
        {"the phone goes", nullptr,
            [](PhotoSyncTest& t) {
                // The relay stops answering first, then the disconnect is posted rather than sent,
                // so it is handled when the run next takes messages and not inside this callback.
                t.relay.absent = true;
                t.view->PostMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
            },
            0, {{"IMG_0001.jpg", std::nullopt}, {"IMG_0002.jpg", std::nullopt}},
            {{u"Started photo synchronization.", 0},
                {u"Synchronization stopped: the handset is no longer connected - Added: 0, Modified: 0, Time: ", 1}}},
        {"a second request while the run goes", nullptr,
            [](PhotoSyncTest& t) {
                // The inner request arrives while the outer one is still on the stack. It is
                // refused with its log untouched, and the outer run goes on to fetch everything.
                MediaSyncRequest inner;
                EXPECT_EQ(t.sync(inner), 1);
                EXPECT_TRUE(inner.log.empty());
            },
            0, {{"IMG_0001.jpg", "first picture"}, {"IMG_0002.jpg", "second picture"}},
            {{u"Started photo synchronization.", 0}, {u"Photo(s) synchronized - Added: 3, Modified: 0, Time: ", 0},
                {u"Started photo synchronization.", 0}, {u"Photo(s) synchronized - Added: ", 0}}},
        {"the user cancels", nullptr,
            [](PhotoSyncTest&) {
                // If no modal dialog is up nothing is clicked, and the case then fails on its
                // expected result of 1.
                if (QWidget* dialog = QApplication::activeModalWidget())
                    verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
            },
            1, {{"IMG_0002.jpg", std::nullopt}},
            {{u"Started photo synchronization.", 0}, {u"User aborted synchronization - Added: ", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the folder gone its pictures count as new again, so each case starts from the same
        // place.
        fs::remove_all(cameraDir());
        writeFile(cameraDir() / "unrelated.jpg", "kept");
        relay.absent = false;
        if (c.before)
            c.before(*this);
        // The case in which the phone goes leaves the kind without folders; the cases after it
        // need them back.
        if (view->pictures().kinds()[0]->m_FolderDirs.empty())
            verdigo::test::ConnectPhone(*view, *descriptor, 2);
        // Optional because a case may hold nothing. The watcher's callback refers to c and to the
        // fixture, so it must end within this round of the loop.
        std::optional<verdigo::test::ActWhenHeld> held;
        if (c.whileHeld) {
            relay.HoldAt(5, 1);
            held.emplace(relay, [&] { c.whileHeld(*this); });
        }
        FakeMessageBox boxes;
        MediaSyncRequest request;
        EXPECT_EQ(sync(request), 0);
        if (held) {
            // Without this check a case could pass although its interruption never took place.
            EXPECT_TRUE(held->acted());
            held.reset();
            relay.Release();
        }
        EXPECT_EQ(request.result, c.result);
        for (const auto& [file, contents] : c.camera)
            EXPECT_EQ(fileContents(cameraDir() / file), contents) << file;
        EXPECT_EQ(fileContents(cameraDir() / "unrelated.jpg"), "kept");
        verdigo::test::ExpectLogLines(request.log, c.log);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// A phone whose folder list stays empty is read again a few times, then
// passed over: the run ends with nothing to log.
TEST_F(PhotoSyncTest, AKindWithoutFoldersIsReadAgainThreeTimesThenPassedOver)
{
    // The folders are taken away after SetUp has connected, so the phone still answers and its
    // folder list is simply empty. Requests are counted from here to leave out those of the
    // connection.
    relay.folders.clear();
    const std::size_t asked = relay.Requests().size();
    MediaSyncRequest request;
    EXPECT_EQ(sync(request), 0);
    EXPECT_TRUE(request.log.empty());
    int folderListings = 0;
    const auto requests = relay.Requests();
    for (std::size_t i = asked; i < requests.size(); ++i)
        folderListings += requests[i].operation == 1 && requests[i].operType == 1 ? 1 : 0;
    EXPECT_EQ(folderListings, 1 + 3) << "the first reading and three more";
    EXPECT_EQ(gets(asked), 0u);
}

// PcNameTaken asks whether a name is in use, not whether something can be opened under it. No path
// at all counts as not taken, and so does a name in a folder that does not exist.
TEST(PcNameTaken, AFileOrAnyLinkIsTakenAMissingNameIsNot)
{
    // VERDIGO_ROOT must be set. The folder must also be new, because create_symlink throws when
    // its link is already there.
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT")) / "taken";
    fs::create_directories(root);
    std::ofstream(root / "file.jpg") << "x";
    // fs::exists follows links and would report this one as missing, yet the name is occupied.
    fs::create_symlink(root / "nowhere.jpg", root / "dangling.jpg");
    fs::create_directory(root / "folder.jpg");
    EXPECT_TRUE(mediashelf::PcNameTaken(root / "file.jpg"));
    EXPECT_TRUE(mediashelf::PcNameTaken(root / "dangling.jpg"));
    EXPECT_TRUE(mediashelf::PcNameTaken(root / "folder.jpg"));
    EXPECT_FALSE(mediashelf::PcNameTaken(root / "missing.jpg"));
    EXPECT_FALSE(mediashelf::PcNameTaken(root / "no-folder" / "missing.jpg"));
    EXPECT_FALSE(mediashelf::PcNameTaken(std::nullopt));
}
