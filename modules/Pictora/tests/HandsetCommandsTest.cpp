// The handset page's commands against the fake relay: the download of a
// chosen slot, the empty picture, what an upload's reply leaves on the PC and
// in the picture's row, and a phone that sends its pictures as raw pixels.
#include "compat/win/TextCodec.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/dialogs/SlotDialogs.h"
#include "modules/MediaShelf/store/ThumbnailCache.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/HandsetViewFixture.h"

#include <QImage>
#include <QImageReader>

#include <functional>

using namespace pictora;
using pictora::test::album;
using pictora::test::bytesOf;
using pictora::test::fileText;
using pictora::test::HandsetViewTest;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

namespace {

std::vector<int> fetchedSince(const test::FakeRelay& relay, std::size_t before)
{
    std::vector<int> fetched;
    const auto requests = relay.Requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].operation == mediashelf::kOpGet)
            fetched.push_back(requests[i].index);
    return fetched;
}

// The requests since before, without the exchange's start and end.
std::vector<test::LoggedRequest> askedSince(const test::FakeRelay& relay, std::size_t before)
{
    std::vector<test::LoggedRequest> asked;
    const auto requests = relay.Requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].operation != 1 && requests[i].operation != 2)
            asked.push_back(requests[i]);
    return asked;
}

// The view with its upload steps at hand, as the photo layer uses them.
class UploadingView : public CAlbumViewBase
{
public:
    using CAlbumViewBase::CAlbumViewBase;

    bool Upload(std::uint32_t kind, const std::u16string& file)
    {
        bool replace = false;
        auto record = BuildUploadRequest(kind, file, nullptr, replace);
        if (!record)
            return false;
        mediashelf::JobList jobs;
        jobs.push_back(std::move(record));
        RunUploads(jobs);
        return true;
    }
};

} // namespace

// The slot download offers the chooser the kind asks for: the group list
// with "Select All", the names with their marks and the entry for all, or
// the positions; without bit 0x2000 it takes the list's first picture. The
// answer is the chosen picture, or all of them as a batch.
TEST_F(HandsetViewTest, TheSlotDownloadOffersTheKindsChooserAndFetchesTheAnswer)
{
    enum class Chooser { None, Group, Names, Positions };
    constexpr std::uint32_t base = 0x8 | 0x1000 | 0x4000;
    const struct
    {
        const char* name;
        std::uint32_t functions;
        Chooser chooser;
        std::vector<std::u16string> offered;
        int pick; // -1: Cancel
        std::vector<int> fetched;
    } cases[] = {
        {"group list, one group", base | 0x2000 | 0x1, Chooser::Group, {u"Family", u"VIP", u"Friends", u"Select All"},
            1, {1}},
        {"group list, Select All", base | 0x2000 | 0x1, Chooser::Group, {u"Family", u"VIP", u"Friends", u"Select All"},
            3, {0, 2, 1}},
        {"names, one", base | 0x2000 | 0x4, Chooser::Names,
            {u"IMG_0001.jpg|W", u"IMG_0002.jpg|W", u"zz-escape.jpg|W", u"Select All|"}, 2, {2}},
        {"names, the entry for all", base | 0x2000 | 0x4, Chooser::Names,
            {u"IMG_0001.jpg|W", u"IMG_0002.jpg|W", u"zz-escape.jpg|W", u"Select All|"}, 3, {0, 1, 2}},
        {"names without an entry for all", base | 0x2000 | 0x4 | 0x200000, Chooser::Names,
            {u"IMG_0001.jpg|W", u"IMG_0002.jpg|W", u"zz-escape.jpg|W"}, 0, {0}},
        {"names, cancelled", base | 0x2000 | 0x4, Chooser::Names,
            {u"IMG_0001.jpg|W", u"IMG_0002.jpg|W", u"zz-escape.jpg|W", u"Select All|"}, -1, {}},
        {"positions", base | 0x2000, Chooser::Positions, {u"1| [1]", u"2| [2]", u"3| [3]"}, 1, {1}},
        {"no choice: the first picture", base | 0x4, Chooser::None, {}, 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishKinds({{1, c.functions}});
        std::error_code ec;
        fs::remove_all(cameraPhotos(), ec);
        reconnect();
        openCamera();
        const std::size_t before = relay.Requests().size();
        std::vector<std::u16string> offered;
        bool asked = false;
        std::unique_ptr<verdigo::test::ModalWatch> watch;
        if (c.chooser != Chooser::None)
            watch = verdigo::test::whenModalShows([&](QWidget* widget) {
                const bool group = dynamic_cast<mediashelf::CComboSelectDlg*>(widget) != nullptr;
                const bool names = dynamic_cast<mediashelf::CNameSelectDlg*>(widget) != nullptr;
                const bool positions = dynamic_cast<mediashelf::CPosSelectDlg*>(widget) != nullptr;
                if (!group && !names && !positions)
                    return;
                asked = true;
                EXPECT_EQ(c.chooser, group ? Chooser::Group : names ? Chooser::Names : Chooser::Positions);
                offered = verdigo::test::OfferedEntries(widget);
                if (c.pick < 0) {
                    verdigo::test::click(verdigo::test::control(widget, IDCANCEL));
                    return;
                }
                verdigo::test::ChooseEntry(widget, c.pick);
                verdigo::test::click(verdigo::test::control(widget, IDOK));
            });
        // One note for the run, single or batch.
        FakeMessageBox boxes(c.fetched.empty() ? std::deque<int>{} : std::deque<int>{IDOK});
        view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdDownloadBySlot, 0);
        watch.reset();
        EXPECT_EQ(asked, c.chooser != Chooser::None);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(fetchedSince(relay, before), c.fetched);
        if (!c.fetched.empty()) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
        }
    }
}

// The empty picture: of the kind's size, zero pixels, when the kind asks for
// one (bit 0x10), told as an upload; without a size no data and no note.
TEST_F(HandsetViewTest, AnEmptyPictureTakesTheKindsPlace)
{
    const struct
    {
        const char* name;
        std::uint32_t functions;
        std::size_t bytes;
        std::vector<std::u16string> notes;
    } cases[] = {
        {"of the kind's size", 0x4 | 0x8 | 0x1000 | 0x4000 | 0x10, 320u * 480u * 4u,
            {u"Upload to handset successfully!"}},
        {"without a size", 0x4 | 0x8 | 0x1000 | 0x4000, 0, {}},
    };
    const auto phone = relay.folders[0].pictures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishKinds({{1, c.functions, 320, 480, 7, 0x8 | 0x10000000}});
        relay.folders[0].pictures = phone;
        reconnect();
        openCamera();
        const std::size_t before = relay.Requests().size();
        const std::size_t pictures = relay.folders[0].pictures.size();
        FakeMessageBox boxes(std::deque<int>(c.notes.size(), IDOK));
        view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdClearPicture, 0);
        const auto requests = askedSince(relay, before);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.back().operation, mediashelf::kOpModify);
        EXPECT_EQ(requests.back().index, 0);
        EXPECT_EQ(requests.back().itemKind, 1u);
        ASSERT_EQ(relay.folders[0].pictures.size(), pictures + 1);
        const auto& sent = relay.folders[0].pictures.back().bytes;
        EXPECT_EQ(sent.size(), c.bytes);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0), static_cast<std::ptrdiff_t>(c.bytes));
        std::vector<std::u16string> shown;
        for (const auto& box : boxes.shown)
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.notes);
        EXPECT_EQ(view->PendingUploads(), -1);
        // A picture without a name is no row of the folder.
        for (const auto& row : cameraRows())
            EXPECT_FALSE(row.name.empty());
    }
}

// After an upload the picture is read back into its row, from the reply
// itself (bit 0x2000000) or from the phone (bit 0x1000000), and kept in the
// photo folder as a JPEG with its cell's cache; a user's file of that name in
// the photo folder stays.
TEST_F(HandsetViewTest, AnUploadedPictureIsReadBackAndKeptOnThePc)
{
    const fs::path source = ToPath(album().layout.root).parent_path() / "upload-source" / "upload.png";
    fs::create_directories(source.parent_path());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(source.string()), "PNG"));
    const struct
    {
        const char* name;
        std::uint32_t reread;
        bool usersFile;
        std::vector<int> operations;
    } cases[] = {
        {"from the reply", 0x2000000, false, {7}},
        {"from the phone", 0x1000000, false, {7, 5}},
        {"no read-back, a user's file of the name", 0, true, {7}},
    };
    const auto phone = relay.folders[0].pictures;
    auto uploading = verdigo::test::ShowMediaView<UploadingView>(720, 480, TestAlbumState());
    UploadingView* shown = uploading.get();
    view = std::move(uploading);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000 | c.reread, 320, 480, 7, 0x4}});
        relay.folders[0].pictures = phone;
        std::error_code ec;
        fs::remove_all(cameraPhotos(), ec);
        fs::remove_all(ToPath(album().handsetCacheDir), ec);
        if (c.usersFile) {
            fs::create_directories(cameraPhotos());
            std::ofstream(cameraPhotos() / "upload.png") << "the user's own";
        }
        reconnect();
        openCamera();
        const std::size_t before = relay.Requests().size();
        FakeMessageBox boxes({IDOK});
        ASSERT_TRUE(shown->Upload(1, FromPath(source)));
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() == 4 || !c.reread; }));
        std::vector<int> operations;
        for (const auto& request : askedSince(relay, before))
            operations.push_back(request.operation);
        EXPECT_EQ(operations, c.operations);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");

        ASSERT_EQ(cameraRows().size(), 4u);
        EXPECT_EQ(cameraRows()[3].name, u"upload.png");
        QImage cell;
        EXPECT_EQ(view->LoadPictureThumbnail(1, 3, cell), 2) << "the cell's cache";
        if (c.usersFile) {
            EXPECT_EQ(fileText(cameraPhotos() / "upload.png"), "the user's own");
        } else {
            QImageReader kept(QString::fromStdString((cameraPhotos() / "upload.png").string()));
            EXPECT_EQ(kept.format(), "jpeg");
            EXPECT_FALSE(kept.read().isNull());
        }
        if (c.reread) {
            // The row shows the picture read back, as on the PC.
            int row = -1;
            for (int i = 0; i < view->handsetList().GetItemCount(); ++i)
                if (view->handsetList().GetItemData(i) == 3)
                    row = i;
            ASSERT_GE(row, 0);
            EXPECT_FALSE(view->handsetList().GetItemText(row, 5).empty()) << "its dimension";
        }
    }
}

// A phone whose kind sends raw pixels: the picture is made of them and kept
// as a bitmap, ".bmp" added to its name.
TEST_F(HandsetViewTest, RawPixelsAreSavedAsABitmap)
{
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0, 0, 0, 1}});
    // Two by two pixels, 32 bits each, top row first (blue, green, red, x).
    auto& raw
        = relay.AddPicture(relay.folders[0], u"logo", {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
    raw.width = 2;
    raw.height = 2;
    connect();
    verdigo::test::OpenPhoneFolder(*view, folderNode(0), 4);
    select({rowOf(u"logo")});
    FakeMessageBox boxes({IDOK});
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    QImageReader reader(QString::fromStdString((cameraPhotos() / "logo.bmp").string()));
    EXPECT_EQ(reader.format(), "bmp");
    const QImage saved = reader.read();
    ASSERT_EQ(saved.size(), QSize(2, 2));
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(saved.pixelColor(1, 0), QColor(0, 255, 0));
    EXPECT_EQ(saved.pixelColor(0, 1), QColor(0, 0, 255));
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(255, 255, 255));
    // The cell is kept for the next visit.
    QImage cell;
    EXPECT_EQ(view->LoadPictureThumbnail(1, 3, cell), 2);
    CFunItemInfo* albumNode = album().downloadsNode->FindItemByHSUniqueID(u"sdcard_DCIM_Camera");
    ASSERT_NE(albumNode, nullptr);
    std::u16string folder = mediashelf::GetNodeDataPath(album().layout, albumNode);
    std::u16string name = u"logo.bmp";
    EXPECT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
}

// The tool bar's refresh asks the phone's media cache again, except while
// the phone restarts or a refresh is already under way.
TEST_F(HandsetViewTest, TheToolBarsRefreshWaitsForARestartOrARefresh)
{
    connect();
    const struct
    {
        const char* name;
        int restarting;
        bool refreshing;
        bool asked;
    } cases[] = {
        {"phone ready", 0, false, true},
        {"phone restarting", 1, false, false},
        {"refresh under way", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_bRestartPhone = c.restarting;
        g_bProcessRefresh = c.refreshing;
        const std::size_t before = relay.Requests().size();
        view->SendMessage(WM_COMMAND, CAlbumViewBase::kCmdRefreshToolbar, 0);
        bool refreshed = false;
        for (const auto& request : askedSince(relay, before))
            refreshed = refreshed || request.operation == 100 + kReflashAllMedia;
        EXPECT_EQ(refreshed, c.asked);
        g_bRestartPhone = 0;
        g_bProcessRefresh = false;
    }
}

namespace {

// Answers boxes as FakeMessageBox does, first doing what the test asks while
// the box stands.
class BoxWithAnEvent : public FakeMessageBox
{
public:
    using FakeMessageBox::FakeMessageBox;

    int show(const compat::ui::MessageBoxRequest& request) override
    {
        if (whileShown)
            whileShown();
        return FakeMessageBox::show(request);
    }

    std::function<void()> whileShown;
};

} // namespace

// The phone going while a command waits (for the phone, a question or a
// note) takes its folders and their rows off the page; the command ends with
// what it already held: a picture it received is saved whole, nothing more
// is deleted on the phone.
TEST_F(HandsetViewTest, APhoneThatGoesWhileACommandWaitsLeavesThePageEmptyAndTheCommandWhole)
{
    const fs::path source = ToPath(album().layout.root).parent_path() / "upload-source" / "upload.png";
    fs::create_directories(source.parent_path());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(30, 200, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(source.string()), "PNG"));
    test::PublishKinds({{1, 0x4 | 0x8 | 0x1000 | 0x4000, 320, 480, 7, 0x4}});
    auto uploading = verdigo::test::ShowMediaView<UploadingView>(720, 480, TestAlbumState());
    UploadingView* shown = uploading.get();
    view = std::move(uploading);
    const auto phoneGoes = [this] {
        relay.absent = true;
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    };
    const struct
    {
        const char* name;
        std::function<void()> command;
        std::size_t onPhone;
        std::string usersFirst; // IMG_0001.jpg beside the user's pictures after the command
    } cases[] = {
        {"a delete on its way to the phone",
            [&] {
                select({rowOf(u"IMG_0002.jpg")});
                relay.HoldAt(mediashelf::kOpRemove, 1);
                verdigo::test::ActWhenHeld held(relay, phoneGoes);
                FakeMessageBox boxes({IDYES});
                view->SendMessage(WM_COMMAND, pictora::ids::kCmdDelete, 0);
                EXPECT_TRUE(held.acted());
            },
            3, "the user's own first"},
        {"a folder chosen while the phone is told",
            [&] {
                view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(descriptor->GetHSItemInfo()));
                relay.HoldAt(20, 1);
                verdigo::test::ActWhenHeld held(relay, phoneGoes);
                view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(folderNode(1)));
                EXPECT_TRUE(held.acted());
            },
            3, "the user's own first"},
        {"a download whose replace question stands",
            [&] {
                select({rowOf(u"IMG_0001.jpg")});
                verdigo::test::ReplaceAnswer replace(CReplaceConfirmDlg::kReplace);
                replace.whileAsked = phoneGoes;
                FakeMessageBox boxes({IDOK});
                view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
                EXPECT_EQ(replace.asked, 1);
                ASSERT_EQ(boxes.shown.size(), 1u);
                EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
            },
            3, "first picture"},
        {"an upload whose note stands",
            [&] {
                BoxWithAnEvent boxes({IDOK});
                boxes.whileShown = phoneGoes;
                ASSERT_TRUE(shown->Upload(1, FromPath(source)));
                ASSERT_EQ(boxes.shown.size(), 1u);
                EXPECT_EQ(boxes.shown[0].text, u"Upload to handset successfully!");
            },
            4, "the user's own first"},
    };
    const auto phone = relay.folders[0].pictures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay.absent = false;
        relay.folders[0].pictures = phone;
        fs::create_directories(cameraPhotos());
        std::ofstream(cameraPhotos() / "IMG_0001.jpg", std::ios::binary) << "the user's own first";
        reconnect();
        openCamera();
        c.command();
        relay.Release();
        EXPECT_EQ(relay.folders[0].pictures.size(), c.onPhone);
        EXPECT_EQ(fileText(cameraPhotos() / "IMG_0001.jpg"), c.usersFirst);
        for (const auto& kind : view->pictures().kinds())
            EXPECT_TRUE(kind->m_Folders.empty()) << "a folder of the phone that went";
        EXPECT_EQ(view->handsetList().GetItemCount(), 0);
        EXPECT_EQ(descriptor->GetHSItemInfo()->m_Children.GetCount(), 0);
    }
}
