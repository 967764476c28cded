// The album module end to end with real processes: verdigo-agent with its
// sample phone on 127.0.0.1, Veyor started as the panel starts it, the
// host's relay thread, and the album view. The phone's camera folder is
// listed through the engine, every picture is downloaded into the album
// store, and the files are compared byte for byte with the phone's storage;
// then a folder of 200 pictures is imported into today's album and one of
// them uploaded, and the phone's copy compared with the PC's; another is
// cut to a phone screen size and uploaded, and a phone picture set as the
// wallpaper.
#include "agent/PhoneImage.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CMenu.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "host/relay/CommandRelay.h"
#include "modules/MediaShelf/crop/CropView.h"
#include "modules/MediaShelf/import/ImportWizard.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/MediaShelf/tests/support/ReplaceAnswer.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace pictora;
using pictora::test::album;
using pictora::test::TestAlbumState;
using verdigo::test::FakeMessageBox;

namespace {

std::string wholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PictoraWithVeyor, DownloadsTheCameraFolderIntoTheAlbumStore)
{
    const fs::path image = fs::path(std::getenv("VERDIGO_ROOT")) / "agent-image";
    verdigo::harness::RelayedEngine session(image, 5);
    ASSERT_TRUE(session.start());
    SetCacheModify(false);

    album() = AlbumState{};
    InitAlbumState(album());
    auto descriptor = std::make_unique<CAlbumFunDLLInfo>(nullptr, TestAlbumState());
    album().descriptor = descriptor.get();
    descriptor->BuildPcTree();
    auto view = std::make_unique<CAlbumViewAlbum>(TestAlbumState());
    view->resize(720, 480);
    view->show();
    view->OnInitialUpdate();
    verdigo::test::pumpUntilIdle();
    ASSERT_FALSE(view->pictures().kinds().empty()) << "the engine published no picture kind";

    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    CFunItemInfo* camera = nullptr;
    ASSERT_TRUE(verdigo::test::pumpUntil(
        [&] {
            camera = descriptor->GetHSItemInfo()->FindItemByName(u"Camera", 1);
            if (!camera)
                camera = descriptor->GetHSItemInfo()->FindItemByDir(u"DCIM_Camera", 1);
            return camera != nullptr;
        },
        std::chrono::seconds(30)))
        << [&] {
               std::string names;
               for (int i = 0; i < descriptor->GetHSItemInfo()->m_Children.GetCount(); ++i) {
                   auto* node = static_cast<CFunItemInfo*>(descriptor->GetHSItemInfo()->m_Children.GetItem(i));
                   names += compat::utf16ToUtf8(static_cast<const char16_t*>(node->m_strName)) + " @ "
                       + compat::utf16ToUtf8(static_cast<const char16_t*>(node->m_strDir)) + "; ";
               }
               return names;
           }();
    const std::u16string key = static_cast<const char16_t*>(camera->m_strDir);

    const fs::path storage = image / "storage" / "DCIM" / "Camera";
    std::vector<fs::path> phoneFiles;
    for (const auto& entry : fs::directory_iterator(storage))
        phoneFiles.push_back(entry.path());
    ASSERT_FALSE(phoneFiles.empty());

    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(camera));
    ASSERT_TRUE(verdigo::test::pumpUntil(
        [&] { return view->handsetList().GetItemCount() == static_cast<int>(phoneFiles.size()); },
        std::chrono::seconds(30)));
    verdigo::test::grab(view.get(), "camera");
    for (int row = 0; row < view->handsetList().GetItemCount(); ++row)
        view->handsetList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
    // A picture of the user's under the first one's name, answered No: it
    // stays, and the others come (the first is not the last of the batch).
    ASSERT_GT(phoneFiles.size(), 1u);
    const fs::path photos = ToPath(album().photoDir) / ToPath(key);
    const fs::path planted = photos / ToPath(view->handsetList().GetItemText(0, 0));
    fs::create_directories(photos);
    std::ofstream(planted, std::ios::binary) << "the user's own picture";
    {
        verdigo::test::ReplaceAnswer no(CReplaceConfirmDlg::kSkip);
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdDownloadSelected, 0);
        EXPECT_EQ(no.asked, 1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Downloaded from handset successfully.");
    }
    EXPECT_EQ(wholeFile(planted), "the user's own picture");

    // Both sides hold the same pictures, byte for byte, and the album links
    // each of them.
    CFunItemInfo* albumNode = album().downloadsNode->FindItemByHSUniqueID(key.c_str());
    ASSERT_NE(albumNode, nullptr);
    for (const auto& file : phoneFiles) {
        SCOPED_TRACE(file.string());
        if (file.filename() == planted.filename())
            continue;
        EXPECT_EQ(wholeFile(photos / file.filename()), wholeFile(file));
        std::u16string linkFolder = mediashelf::GetNodeDataPath(album().layout, albumNode);
        std::u16string name = FromPath(file.filename());
        EXPECT_TRUE(mediashelf::GetTargetFileInfo(linkFolder, name, nullptr));
        EXPECT_EQ(ToPath(linkFolder), photos);
    }

    // A folder of 200 pictures into today's album, through the wizard.
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "holiday";
    fs::create_directories(folder);
    for (int i = 0; i < 200; ++i) {
        QImage picture(96, 64, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i % 360, 200, 200));
        picture.save(QString::fromStdU16String((folder / ("h" + std::to_string(1000 + i) + ".jpg")).u16string()));
    }
    CFunItemInfo* pcRoot = descriptor->GetPCItemInfo();
    view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(pcRoot));
    descriptor->SetCurItemInfo(pcRoot);
    {
        auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
            auto* wizard = dynamic_cast<mediashelf::ImportWizard*>(widget);
            ASSERT_NE(wizard, nullptr);
            wizard->setChoosers({{}, [&](const std::u16string&) { return FromPath(folder); }, {}});
            wizard->AddFolder();
            wizard->next();
        });
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdImport, 0);
    }
    ASSERT_NE(view->listNode(), nullptr);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }, std::chrono::seconds(60)));
    ASSERT_EQ(view->photoList().GetItemCount(), 200);
    verdigo::test::grab(view.get(), "imported");

    // One of them to the phone: the file itself, byte for byte.
    int row = -1;
    for (int r = 0; r < view->photoList().GetItemCount(); ++r)
        if (view->photoList().GetItemFileName(r) == u"h1042.jpg")
            row = r;
    ASSERT_GE(row, 0);
    view->photoList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
    // The picture library shows an upload at once: no restart is asked for.
    const auto upload = [&] {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdUpload, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text.rfind(u"Upload to handset successfully!", 0), 0u)
            << QString::fromStdU16String(boxes.shown[0].text).toStdString();
    };
    const auto onPhone = [&](const char* name) {
        for (const auto& entry : fs::recursive_directory_iterator(image / "storage"))
            if (entry.path().filename() == name)
                return entry.path();
        return fs::path();
    };
    upload();
    const fs::path uploaded = onPhone("h1042.jpg");
    ASSERT_FALSE(uploaded.empty()) << "the phone has no h1042.jpg";
    EXPECT_EQ(wholeFile(uploaded), wholeFile(folder / "h1042.jpg"));
    // The phone folder that took it, listed before the upload, shows it
    // without another listing.
    {
        CFunItemInfo* target = nullptr;
        for (int i = 0; i < descriptor->GetHSItemInfo()->m_Children.GetCount() && !target; ++i) {
            auto* node = static_cast<CFunItemInfo*>(descriptor->GetHSItemInfo()->m_Children.GetItem(i));
            if (uploaded.parent_path().filename() == ToPath(static_cast<const char16_t*>(node->m_strName)))
                target = node;
        }
        ASSERT_NE(target, nullptr) << uploaded.parent_path();
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(target));
        verdigo::test::pumpUntilIdle();
        std::vector<std::u16string> names;
        for (int r = 0; r < view->handsetList().GetItemCount(); ++r)
            names.push_back(view->handsetList().GetItemText(r, 0));
        EXPECT_NE(std::find(names.begin(), names.end(), u"h1042.jpg"), names.end());
        view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(view->listNode()));
        ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);
        view->photoList().SetItemState(-1, 0, LVIS_SELECTED);
    }

    // Another cut, to the selector's smallest size, in edit mode: the
    // phone's library keeps files, so the cut goes as a JPEG of it, one a
    // viewer opens, never its bare pixels.
    const auto selectOnly = [&](CxFileListCtrl& list, const std::function<bool(int)>& wanted) {
        for (int r = 0; r < list.GetItemCount(); ++r)
            list.SetItemState(r, wanted(r) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        QApplication::processEvents();
    };
    selectOnly(view->photoList(), [&](int r) { return view->photoList().GetItemFileName(r) == u"h1043.jpg"; });
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdEditMenu, 0);
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModeEdit);
    view->ToggleCrop();
    const int smallest = view->sizeSelector()->findText(QStringLiteral("128x128"), Qt::MatchStartsWith);
    ASSERT_GE(smallest, 0);
    view->sizeSelector()->setCurrentIndex(smallest);
    const QImage cut = view->cropView()->output().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(cut.size(), QSize(128, 128));
    verdigo::test::grab(view.get(), "crop");
    upload();
    const fs::path cutOnPhone = onPhone("h1043.jpg");
    ASSERT_FALSE(cutOnPhone.empty()) << "the phone has no h1043.jpg";
    {
        const std::string bytes = wholeFile(cutOnPhone);
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF")) << "not a JPEG";
        QImage onPhone;
        ASSERT_TRUE(onPhone.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())));
        EXPECT_EQ(onPhone.size(), cut.size());
        // A JPEG keeps the picture, not every bit of it: the middle pixel
        // stays close.
        const QColor want = cut.pixelColor(64, 64);
        const QColor got = onPhone.pixelColor(64, 64);
        EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green())
                + std::abs(want.blue() - got.blue()),
            60);
    }
    {
        FakeMessageBox boxes({IDNO});
        view->OnDone();
    }
    ASSERT_EQ(view->viewMode(), CAlbumViewBase::kModePhotos);

    // Set a wallpaper: the phone's own picture, named by its kind and row.
    // This engine's phone answers that it cannot, and the user is told.
    view->SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(camera));
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->handsetList().GetItemCount() > 0; }));
    selectOnly(view->handsetList(), [](int r) { return r == 0; });
    {
        const auto menu = view->HandsetMenu();
        ASSERT_NE(menu, nullptr);
        CMenu* setAs = menu->GetSubMenu(0)->GetSubMenu(CAlbumViewBase::kSetAsPosition);
        ASSERT_NE(setAs, nullptr);
        EXPECT_TRUE(setAs->menu()->menuAction()->isVisible());
        EXPECT_FALSE(setAs->GetMenuState(pictora::ids::kCmdSetAsFirst, MF_BYCOMMAND) & MF_GRAYED);
    }
    {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, pictora::ids::kCmdSetAsFirst, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Failed to execute the command!");
    }

    view.reset();
    descriptor.reset();
    session.stop();
}

} // namespace
