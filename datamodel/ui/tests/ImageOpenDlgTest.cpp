/*
 * Runs the image dialog in a live event loop over folders of files created under the directory
 * named by VERDIGO_ROOT, and checks rows, thumbnails, type filter, remembered folders and the
 * returned path. A test sets the dialog's public members, then passes a callback that acts while
 * the dialog is open. Folder listing and thumbnails arrive through the loop after opening, so the
 * callbacks pump events until a condition holds before they read rows. Remembered folders live
 * under the registry root set in the fixture, which is how one dialog passes them to the next. The
 * last test calls the thumbnail loader directly, without a dialog.
 */
#include "datamodel/ui/CxImageOpenDlg.h"
#include "datamodel/ui/ImageFolderPane.h"

#include "ImageDlgFixtures.h"
#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/PixmillThumbnail.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/ImageHelpers.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;
using sundrix::test::u16;
using verdigo::test::control;
using verdigo::test::pumpUntil;
using verdigo::test::runModal;

namespace {

// Keeps display order, so comparing the result with an expected list checks the sorting as well as
// the names.
QStringList rowTexts(sundrix::ui::ImageFileList& list)
{
    QStringList rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows << compat::ui::toQString(list.GetItemText(i));
    return rows;
}

// Picks an entry by its full visible text. The ASSERT macros need a void function and leave only
// this helper on failure, so the calling test carries on.
void chooseType(QWidget* dialog, int comboId, const QString& description)
{
    auto* combo = control<QComboBox>(dialog, comboId);
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(description);
    ASSERT_GE(index, 0) << description.toStdString();
    combo->setCurrentIndex(index);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is raised
    // by hand to imitate one.
    emit combo->activated(index);
}

// A label that is not found reads as empty text, the same as a label that has been cleared.
QString labelText(QWidget* dialog, int id)
{
    auto* label = control<QLabel>(dialog, id);
    return label ? label->text() : QString();
}

class ImageOpenDlgTest : public ::testing::Test
{
protected:
    // VERDIGO_ROOT has to be set before the run, because building a path from a null pointer is
    // undefined. The registry root and the skin module are globals, so they are set here before a
    // test constructs its dialog. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VERDIGO_ROOT"));
        m_pictures = m_root / "pictures";
        fs::create_directories(m_pictures);
        g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
    }

    // A mixed folder: four good pictures, two damaged ones, a text file, a
    // pipe and a folder with picture names.
    void fillMixedFolder()
    {
        using namespace sundrix::test;
        writePicture(m_pictures / "a.jpg", 640, 480);
        writePicture(m_pictures / "b.png", 300, 200);
        // The capital letter tests the sort order: by character code C.bmp would come first, while
        // the list is expected to place it between broken.jpg and d.gif.
        writePicture(m_pictures / "C.bmp", 64, 48);
        writePicture(m_pictures / "d.gif", 50, 50);
        writeTruncatedJpeg(m_pictures / "broken.jpg");
        writeGarbage(m_pictures / "noise.png", 4000);
        writeGarbage(m_pictures / "notes.txt", 10);
        // Opening a pipe for reading blocks until a writer appears, so code that tried to decode
        // this entry would hang.
        ASSERT_EQ(mkfifo((m_pictures / "pipe.jpg").c_str(), 0600), 0);
        fs::create_directories(m_pictures / "folder.jpg");
    }

    // True once the background worker has finished. Its results may still be waiting in the event
    // queue, so a test that needs the icons pumps again for HasOwnIcon.
    static bool thumbnailsSettled(CxImageOpenDlg& dialog)
    {
        auto& list = dialog.pane().list();
        return list.WorkerDone();
    }

    fs::path m_root;
    fs::path m_pictures;
};

} // namespace

TEST_F(ImageOpenDlgTest, ListsMixedFolderWithThumbnailsAndFiltersByType)
{
    fillMixedFolder();
    CxImageOpenDlg dialog;
    dialog.m_strInitFolder = u16(m_pictures).c_str();
    dialog.m_strToolKey = u"PhotoTool";
    const int result = runModal(dialog, [&](CDialog& d) {
        QWidget* w = d.widget();
        auto& list = dialog.pane().list();
        // Nine entries exist and six are listed: the text file, the pipe and the folder are left
        // out, while the damaged pictures stay because listing does not depend on decoding.
        ASSERT_TRUE(pumpUntil([&] { return list.GetItemCount() == 6 && thumbnailsSettled(dialog); }));
        // Posted thumbnails are handled by the loop.
        const QStringList expected = {QStringLiteral("a.jpg"), QStringLiteral("b.png"), QStringLiteral("broken.jpg"),
            QStringLiteral("C.bmp"), QStringLiteral("d.gif"), QStringLiteral("noise.png")};
        EXPECT_EQ(rowTexts(list), expected);
        // Rows 0, 1, 3 and 4 are the four good pictures. Row 2 is the truncated JPEG, and no icon
        // result is demanded for it.
        EXPECT_TRUE(pumpUntil(
            [&] { return list.HasOwnIcon(0) && list.HasOwnIcon(1) && list.HasOwnIcon(3) && list.HasOwnIcon(4); }));
        EXPECT_FALSE(list.HasOwnIcon(5)) << "garbage gets the plain icon";
        // No row has been selected yet, so there is nothing for OK to return.
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        EXPECT_FALSE(control(w, 514)->isVisible()) << "the edit button shows only when asked for";
        verdigo::test::grab(w, "all-formats");

        chooseType(w, 515, QStringLiteral("Portable Network Graphics (*.png)"));
        // Read without pumping: a change of type must rebuild the rows before the signal handler
        // returns.
        EXPECT_EQ(rowTexts(list), (QStringList{QStringLiteral("b.png"), QStringLiteral("noise.png")}));

        // Row numbers refer to the filtered list, so row 0 is now b.png, written as 300 by 200.
        list.SelectRow(0);
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        ASSERT_NE(dialog.currentPicture(), nullptr);
        EXPECT_EQ(labelText(w, 530), QStringLiteral("300 x 200"));
        EXPECT_EQ(labelText(w, 531), QStringLiteral("TrueColor (24 bits)"));
        // The filter rebuilt the rows, so the icon has to arrive through the loop once more.
        EXPECT_TRUE(pumpUntil([&] { return list.HasOwnIcon(0); }));
        verdigo::test::grab(w, "png-selected");

        // Damaged: no preview, but OK still returns its path.
        list.SelectRow(1);
        EXPECT_EQ(dialog.currentPicture(), nullptr);
        // The size text of b.png must be cleared, or it would seem to describe the damaged file.
        EXPECT_EQ(labelText(w, 530), QString());
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        verdigo::test::click(control(w, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(
        compat::utf16ToUtf8(static_cast<const char16_t*>(dialog.m_strResult)), (m_pictures / "noise.png").string());
}

TEST_F(ImageOpenDlgTest, RecentFoldersKeepFifteenNewestFirst)
{
    const std::u16string key = u"Software\\Veltrax\\Verdigo\\GUI\\PhotoTool";
    std::vector<fs::path> folders;
    {
        // The inner block ends this profile object's life before a dialog works with the same key.
        CxRegSDK profile(HKEY_CURRENT_USER, key.c_str());
        // Seeds sixteen folders, one more than are kept. Slot [0] holds the newest, so f0 is the
        // most recent and f15 the oldest.
        for (int i = 0; i < 16; ++i) {
            folders.push_back(m_root / ("f" + std::to_string(i)));
            fs::create_directories(folders.back());
            const std::u16string slot = u"[" + compat::utf8ToUtf16(std::to_string(i)) + u"]";
            profile.WriteProfileStringW(u"IMAGE", slot.c_str(), u16(folders.back()).c_str());
        }
    }
    // Reads the slots back in order, newest first. Seventeen slots are enough for the sixteen
    // seeded entries plus one new one, so entries kept beyond the limit would show up in the
    // result.
    const auto saved = [&] {
        std::vector<std::string> values;
        CxRegSDK profile(HKEY_CURRENT_USER, key.c_str());
        for (int i = 0; i < 17; ++i) {
            const std::u16string slot = u"[" + compat::utf8ToUtf16(std::to_string(i)) + u"]";
            const CxString value = profile.GetProfileStringW(u"IMAGE", slot.c_str(), u"");
            if (!value.IsEmpty())
                values.push_back(compat::utf16ToUtf8(static_cast<const char16_t*>(value)));
        }
        return values;
    };

    // Opens a fresh dialog on the start folder, waits until that folder heads the recent list,
    // runs the extra steps and cancels. Since saved() is compared after such a run, cancelling
    // must still store the folders.
    const auto run = [&](const fs::path& start, const std::function<void(CxImageOpenDlg&)>& more) {
        CxImageOpenDlg dialog;
        dialog.m_strInitFolder = u16(start).c_str();
        dialog.m_strToolKey = u"PhotoTool";
        runModal(dialog, [&](CDialog& d) {
            // Listed at idle time, and remembered then.
            ASSERT_TRUE(pumpUntil([&] {
                const auto& items = dialog.pane().recent().items();
                // The emptiness test comes first because front() on an empty container is
                // undefined.
                return !items.empty() && items.front() == u16(start);
            }));
            more(dialog);
            d.EndDialog(IDCANCEL);
        });
        EXPECT_TRUE(dialog.m_strResult.IsEmpty());
    };

    run(m_pictures, [&](CxImageOpenDlg& d) {
        auto* combo = control<QComboBox>(d.widget(), 525);
        EXPECT_EQ(combo->count(), 15);
        EXPECT_EQ(combo->itemText(0).toStdString(), m_pictures.string());
    });
    std::vector<std::string> expected = {m_pictures.string()};
    // The new folder takes the first of fifteen places, which leaves fourteen for f0 to f13, so
    // f14 and f15 fall off.
    for (int i = 0; i < 14; ++i)
        expected.push_back(folders[i].string());
    EXPECT_EQ(saved(), expected) << "the oldest two are dropped";

    // An old folder chosen again moves up without a duplicate; a typed
    // folder that does not exist is never kept.
    run(folders[5], [&](CxImageOpenDlg& d) {
        // The picture goes into a folder that is not the one shown, so the list for the empty f5
        // must stay at zero rows.
        sundrix::test::writePicture(m_pictures / "e.png", 20, 20);
        EXPECT_EQ(d.pane().list().GetItemCount(), 0);
        verdigo::test::typeText(control(d.widget(), 525), QString::fromStdString((m_root / "nowhere").string()));
        EXPECT_EQ(d.pane().list().GetItemCount(), 0);
        // The pane does move to the typed path although nothing exists there; only the remembering
        // is refused.
        EXPECT_EQ(d.pane().folder(), u16(m_root / "nowhere"));
    });
    const std::vector<std::string> values = saved();
    // Fatal, because the next checks index the vector. Moving f5 from the middle to the front
    // keeps the count at fifteen.
    ASSERT_EQ(values.size(), 15u);
    EXPECT_EQ(values[0], folders[5].string());
    EXPECT_EQ(values[1], m_pictures.string());
    EXPECT_EQ(std::count(values.begin(), values.end(), folders[5].string()), 1);
    for (const auto& value : values)
        EXPECT_EQ(value.find("nowhere"), std::string::npos) << value;
}

TEST_F(ImageOpenDlgTest, BrowserListsTheChosenFolder)
{
    const fs::path other = m_root / "other";
    fs::create_directories(other);
    sundrix::test::writePicture(other / "x.png", 40, 30);
    // Stands in for the system's folder chooser: it answers with the given folder and records the
    // request in asked.
    verdigo::test::FakeFileDialog files({u16(other)});
    CxImageOpenDlg dialog;
    dialog.m_strInitFolder = u16(m_pictures).c_str();
    runModal(dialog, [&](CDialog& d) {
        // The browse request is later expected to start in this folder, so the pane must have
        // taken it up before the button is clicked.
        ASSERT_TRUE(pumpUntil([&] { return dialog.pane().folder() == u16(m_pictures); }));
        verdigo::test::click(control(d.widget(), 526));
        EXPECT_EQ(rowTexts(dialog.pane().list()), QStringList{QStringLiteral("x.png")});
        EXPECT_EQ(control<QComboBox>(d.widget(), 525)->currentText().toStdString(), other.string());
        d.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].kind, compat::ui::FileDialogRequest::Kind::Folder);
    EXPECT_EQ(files.asked[0].title, u"Please select a folder:");
    EXPECT_EQ(files.asked[0].folder, u16(m_pictures));
}

// Deletes the files while the worker may still be reading them. The worker must still finish, and
// the rows already listed must remain usable.
TEST_F(ImageOpenDlgTest, FolderVanishingWhileListedLeavesPlainRows)
{
    // Counting from 100 keeps the names equally long, p100 to p139, so the forty rows have a plain
    // order.
    for (int i = 0; i < 40; ++i)
        sundrix::test::writePicture(m_pictures / ("p" + std::to_string(100 + i) + ".jpg"), 400, 300);
    CxImageOpenDlg dialog;
    dialog.m_strInitFolder = u16(m_pictures).c_str();
    const int result = runModal(dialog, [&](CDialog& d) {
        auto& list = dialog.pane().list();
        ASSERT_TRUE(pumpUntil([&] { return list.GetItemCount() == 40; }));
        fs::remove_all(m_pictures);
        ASSERT_TRUE(pumpUntil([&] { return list.WorkerDone(); }));
        // A row whose file is gone: no picture, OK still offered.
        list.SelectRow(39);
        EXPECT_EQ(dialog.currentPicture(), nullptr);
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        // Listing the vanished folder again gives an empty list.
        chooseType(d.widget(), 515, QStringLiteral("JPEG Format (*.jpg;*.jpeg)"));
        EXPECT_EQ(list.GetItemCount(), 0);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// OK with a row listed but none selected must end like Cancel: same result code, empty path.
TEST_F(ImageOpenDlgTest, CancelAndOkWithoutSelectionReturnNothing)
{
    sundrix::test::writePicture(m_pictures / "a.png", 20, 20);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        CxImageOpenDlg dialog;
        dialog.m_strInitFolder = u16(m_pictures).c_str();
        const int result = runModal(dialog, [&](CDialog& d) {
            ASSERT_TRUE(pumpUntil([&] { return dialog.pane().list().GetItemCount() == 1; }));
            if (ok)
                d.OnOK();
            else
                d.OnCancel();
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(dialog.m_strResult.IsEmpty());
    }
}

TEST_F(ImageOpenDlgTest, ImageOpenDlgShowsEditButtonWhenAsked)
{
    sundrix::test::writePicture(m_pictures / "a.png", 20, 20);
    // ImageOpenDlg builds its own dialog and does not return until it closes, so the callback has
    // to be registered before the call.
    const auto modal = verdigo::test::whenModalShows([&](QWidget* shown) {
        auto* dialog = dynamic_cast<CxImageOpenDlg*>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(control(shown, 514)->isVisible());
        ASSERT_TRUE(pumpUntil([&] { return dialog->pane().list().GetItemCount() == 1; }));
        dialog->pane().list().SelectRow(0);
        verdigo::test::grab(shown, "edit-button");
        static_cast<CDialog*>(dialog)->OnOK();
    });
    const CxString chosen = ImageOpenDlg(u16(m_pictures).c_str(), nullptr, u"PhotoTool", 1, nullptr);
    EXPECT_EQ(compat::utf16ToUtf8(static_cast<const char16_t*>(chosen)), (m_pictures / "a.png").string());
}

TEST(ImageThumbnailTest, DecodesScaledAndRefusesWhatItCannotRead)
{
    const fs::path root(std::getenv("VERDIGO_ROOT"));
    using namespace sundrix::test;
    const fs::path big = writePicture(root / "big.jpg", 1600, 1200);
    const fs::path fifo = root / "pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Width and height are those of the source file, while image is the size after fitting into 28
    // by 28. For 1600 x 1200 the factor is 28/1600, giving 28 x 21; for 30 x 90 it is 28/90,
    // giving 9 x 28. The 10 x 8 picture already fits and is not enlarged.
    const struct
    {
        fs::path file;
        bool ok;
        int width;
        int height;
        QSize image;
    } cases[] = {
        {big, true, 1600, 1200, QSize(28, 21)},
        {writePicture(root / "tall.png", 30, 90), true, 30, 90, QSize(9, 28)},
        {writePicture(root / "tiny.bmp", 10, 8), true, 10, 8, QSize(10, 8)},
        {writePicture(root / "anim.gif", 64, 32), true, 64, 32, QSize(28, 14)},
        {writeGarbage(root / "noise.jpg", 3000), false, 0, 0, QSize(0, 0)},
        {writeGarbage(root / "empty.png", 0), false, 0, 0, QSize(0, 0)},
        {fifo, false, 0, 0, QSize(0, 0)},
        {root / "missing.png", false, 0, 0, QSize(0, 0)},
        {root, false, 0, 0, QSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        // A new object for each case, so the zero sizes expected after a failure cannot be hidden
        // by values from an earlier success.
        PixmillThumbnail thumbnail;
        EXPECT_EQ(LoadPixmillThumbnail(u16(c.file).c_str(), CXIMAGE_FORMAT_UNKNOWN, QSize(28, 28), thumbnail), c.ok)
            << thumbnail.error;
        EXPECT_EQ(thumbnail.width, c.width);
        EXPECT_EQ(thumbnail.height, c.height);
        EXPECT_EQ(thumbnail.image.size(), c.image);
        // A refused file must come with a reason, whether it is garbage, empty, a pipe, missing or
        // a directory.
        if (!c.ok) {
            EXPECT_FALSE(thumbnail.error.empty());
        }
    }
    CxString format;
    // The full image loader has to refuse the pipe too; the test would hang here if it waited for
    // data.
    EXPECT_EQ(_CreateImageData(CxString(u16(root).c_str()), CxString(u"pipe.jpg"), format), nullptr);
}
