// The import wizard as the album view runs it: a folder of pictures chosen
// on the selection page (previews from the worker, duplicates listed once,
// only the album's kinds of file, none from subfolders), processed into
// today's album or into an album that keeps copies (the replace question
// answered on the UI thread), and what came in registered. Grabs of both
// pages.
#include "modules/MediaShelf/import/ImportWizard.h"
#include "compat/commonry/AppDB.h"
#include "compat/testing/ProcessTools.h"
#include "datamodel/ui/CReplaceConfirmDlg.h"
#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfStore.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"
#include "modules/Pictora/store/SafeNames.h"
#include "modules/Pictora/tests/AlbumTestState.h"
#include "modules/Pictora/tests/AlbumTestStore.h"
#include "modules/Pictora/tests/AlbumTestView.h"
#include "modules/Pictora/view/CAlbumViewAlbum.h"
#include "pictora_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QImage>
#include <QListWidget>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace pictora;
using mediashelf::ImportWizard;
using pictora::test::album;
using pictora::test::TestAlbumState;

namespace {

std::u16string today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32]; // room for any year the compiler can imagine
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return FromPath(text);
}

class ImportWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        descriptor = test::OpenTestAlbum();
        ASSERT_NE(descriptor, nullptr);
        root = descriptor->GetPCItemInfo();
        source = fs::path(std::getenv("VERDIGO_ROOT")) / "camera";
        fs::create_directories(source / "nested");
        view = test::ShowTestView();
    }

    void TearDown() override
    {
        view.reset();
        descriptor.reset();
        GetAppDB()->Cleanup();
    }

    fs::path dataOf(CFunItemInfo* node) { return ToPath(mediashelf::GetNodeDataPath(album().layout, node)); }

    static ImportWizard* wizardOf(QWidget* widget) { return dynamic_cast<ImportWizard*>(widget); }

    std::unique_ptr<CAlbumFunDLLInfo> descriptor;
    CFunItemInfo* root = nullptr;
    fs::path source;
    std::unique_ptr<CAlbumViewAlbum> view;
};

} // namespace

TEST_F(ImportWizardTest, AFolderOfTwoHundredPicturesGoesIntoTodaysAlbum)
{
    for (int i = 0; i < 200; ++i)
        test::PaintPicture(
            source / ("p" + std::to_string(1000 + i) + (i % 2 ? ".jpg" : ".PNG")), i % 3 ? Qt::red : Qt::blue);
    std::ofstream(source / "notes.txt") << "not a picture";
    test::PaintPicture(source / "nested" / "deep.jpg", Qt::green);

    view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(root));
    descriptor->SetCurItemInfo(root);
    bool drove = false;
    auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
        ImportWizard* wizard = wizardOf(widget);
        if (!wizard)
            return;
        drove = true;
        QAbstractButton* next = wizard->button(QWizard::NextButton);
        EXPECT_FALSE(next->isEnabled()) << "nothing chosen yet";
        wizard->setChoosers({{}, [&](const std::u16string&) { return FromPath(source); }, {}});
        wizard->AddFolder();
        EXPECT_EQ(wizard->fileList()->count(), 200);
        EXPECT_TRUE(next->isEnabled());
        // 200 previews on a worker: a busy machine needs more than the
        // usual wait.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !wizard->PreviewsPending(); }, std::chrono::seconds(60)));
        verdigo::test::pumpUntilIdle();
        verdigo::test::grab(wizard, "selection");
        wizard->next();
        verdigo::test::grab(wizard, "processing");
    });
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdImport, 0);
    ASSERT_TRUE(drove);

    CFunItemInfo* dated = nullptr;
    for (CFunItemInfo* child : mediashelf::ChildNodes(*root))
        if (std::u16string(child->m_strName) == today())
            dated = child;
    ASSERT_NE(dated, nullptr);
    // Links in the album, each naming its picture where it was.
    std::u16string folder = FromPath(dataOf(dated));
    std::u16string name = u"p1001.jpg";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), source);
    EXPECT_FALSE(fs::exists(dataOf(dated) / "notes.txt"));
    EXPECT_FALSE(fs::exists(dataOf(dated) / "deep.jpg"));
    EXPECT_EQ(album().latest.Latest(1000).size(), 200u);
    std::vector<std::u16string> found;
    ASSERT_TRUE(mediashelf::SearchPhotoRecords(album().layout, *root, u"p1199", u"", found));
    EXPECT_EQ(found.size(), 1u);
    // The view shows the album it imported into (its 200 thumbnails made on
    // a worker, as slow as the previews on a busy machine).
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !view->thumbnailsPending(); }, std::chrono::seconds(60)));
    EXPECT_EQ(view->listNode(), dated);
    EXPECT_EQ(view->photoList().GetItemCount(), 200);
}

TEST_F(ImportWizardTest, TheSelectionListsEachPathOnceAndRemovesRowsNotFiles)
{
    test::PaintPicture(source / "a.jpg", Qt::red);
    test::PaintPicture(source / "b.jpg", Qt::blue);
    ImportWizard wizard({10577, u"*.jpg;*.png;*.gif", {}}, {FromPath(dataOf(root)), {}});
    const std::u16string a = FromPath(source / "a.jpg");
    const std::u16string b = FromPath(source / "b.jpg");
    const std::u16string upper = FromPath(source / "A.jpg");
    wizard.AddPaths({a, b, a});
    wizard.AddPaths({a, upper});
    EXPECT_EQ(wizard.ListedPaths(), (std::vector<std::u16string>{a, b, upper}));
    wizard.fileList()->item(0)->setSelected(true);
    wizard.RemoveSelected();
    EXPECT_EQ(wizard.ListedPaths(), (std::vector<std::u16string>{b, upper}));
    EXPECT_TRUE(fs::exists(source / "a.jpg"));
    wizard.RemoveAll();
    EXPECT_TRUE(wizard.ListedPaths().empty());
    EXPECT_TRUE(fs::exists(source / "b.jpg"));
}

// A pipe named like a picture gets no preview and holds nothing up, where
// the preview's open of it would wait for a writer that never comes (and the
// wizard's end would wait for the preview).
TEST_F(ImportWizardTest, APipeChosenAsAPictureHoldsUpNoPreview)
{
    test::PaintPicture(source / "a.jpg", Qt::red);
    const fs::path pipe = source / "pipe.jpg";
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    ImportWizard wizard({10577, u"*.jpg;*.png;*.gif", {}}, {FromPath(dataOf(root)), {}});
    wizard.AddPaths({FromPath(pipe), FromPath(source / "a.jpg")});
    const bool previewed
        = verdigo::test::pumpUntil([&] { return !wizard.PreviewsPending(); }, std::chrono::seconds(10));
    // A preview left waiting is given a writer, so the test fails instead of hanging.
    while (wizard.PreviewsPending()) {
        verdigo::test::releasePipeReaders(pipe);
        verdigo::test::pumpUntil([&] { return !wizard.PreviewsPending(); }, std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(previewed) << "the preview waited on the pipe";
}

TEST_F(ImportWizardTest, AnAlbumThatKeepsCopiesAsksBeforeReplacingOne)
{
    CFunItemInfo* favorite = mediashelf::FindNodeByDir(*root, kFavoriteDir);
    ASSERT_NE(favorite, nullptr);
    test::PaintPicture(source / "a.jpg", Qt::red);
    test::PaintPicture(source / "b.jpg", Qt::blue);
    // b.jpg is already in the album, as a copy of something else.
    const fs::path copies = ToPath(album().photoDir) / ToPath(static_cast<const char16_t*>(favorite->m_strName));
    fs::create_directories(copies);
    test::PaintPicture(copies / "b.jpg", Qt::green);
    fs::create_directories(dataOf(favorite));
    mediashelf::SetTargetFileInfo(FromPath(dataOf(favorite) / "b.jpg"), FromPath(copies / "b.jpg"));

    int asked = 0;
    std::unique_ptr<verdigo::test::ModalWatch> replaceWatch;
    auto watch = verdigo::test::whenModalShows([&](QWidget* widget) {
        ImportWizard* wizard = wizardOf(widget);
        ASSERT_NE(wizard, nullptr);
        wizard->setChoosers({{}, [&](const std::u16string&) { return FromPath(source); }, {}});
        wizard->AddFolder();
        // The worker's question shows over the wizard.
        replaceWatch = verdigo::test::whenModalShows([&](QWidget* dialog) {
            ++asked;
            verdigo::test::click(verdigo::test::control(dialog, CReplaceConfirmDlg::kSkip));
        });
        wizard->next();
    });
    view->SendMessage(modmsg::WM_UPDATE_OP, CAlbumViewAlbum::kOpSelect, reinterpret_cast<LPARAM>(favorite));
    view->SendMessage(WM_COMMAND, pictora::ids::kCmdImport, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(copies / "a.jpg")) << "copied into the album's own folder";
    const QColor kept = QImage(QString::fromStdU16String((copies / "b.jpg").u16string())).pixelColor(4, 4);
    EXPECT_TRUE(kept.green() > 200 && kept.blue() < 60) << "the skipped copy is the old one";
    std::u16string folder = FromPath(dataOf(favorite));
    std::u16string name = u"a.jpg";
    ASSERT_TRUE(mediashelf::GetTargetFileInfo(folder, name, nullptr));
    EXPECT_EQ(ToPath(folder), copies);
}
