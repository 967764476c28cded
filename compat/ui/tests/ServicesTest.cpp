#include "compat/ui/CursorService.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/OpenService.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(Services, OpenTakesWebAddressesAndExistingFilesOnly)
{
    QTemporaryDir folder;
    const std::string file = folder.filePath(QStringLiteral("notes.txt")).toStdString();
    std::ofstream(file) << "x";
    const std::u16string local = compat::ui::fromQString(QString::fromStdString(file));
    struct Case
    {
        std::u16string target;
        bool opened;
    };
    const Case cases[] = {
        {u"https://www.example.org/help", true},
        {u"HTTP://example.org", true},
        {local, true},
        {compat::ui::fromQString(folder.path()), true},
        {local + u".missing", false},
        {u"notes.txt", false},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"ftp://example.org/x", false},
        {u"https://", false},
        {u"https://example.org/\nx", false},
        {u"", false},
    };
    verdigo::test::FakeOpener opener;
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::ui::toQString(c.target).toStdString());
        opener.opened.clear();
        const auto result = ShellExecute(nullptr, u"open", c.target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        EXPECT_EQ(result > 32, c.opened);
        EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u);
    }
    EXPECT_EQ(ShellExecute(nullptr, u"print", local.c_str(), nullptr, nullptr, SW_SHOW), 31) << "only \"open\"";
}

TEST(Services, FileDialogsOpenInTheDocumentsFolderWithANameButNeverAPattern)
{
    namespace fs = std::filesystem;
    using Kind = compat::ui::FileDialogRequest::Kind;
    const fs::path documents = compat::userFolder(compat::UserFolder::Documents);
    const fs::path other = compat::tempFolder() / "dialog-start";
    fs::create_directories(other);
    const auto u16 = [](const fs::path& path) { return compat::utf8ToUtf16(path.string()); };
    const struct
    {
        Kind kind;
        std::u16string folder, name;
        fs::path start;
    } cases[] = {
        // No documents folder yet: its parent, the home folder.
        {Kind::Save, u"", u"*.csv", documents.parent_path()},
        {Kind::Save, u"", u"Contacts.csv", documents.parent_path() / "Contacts.csv"},
        {Kind::Open, u16(other), u"*.pbf", other},
        {Kind::Save, u16(other), u"Contacts.csv", other / "Contacts.csv"},
        {Kind::Save, u16(other / "gone"), u"", documents.parent_path()},
        {Kind::Folder, u"", u"x", documents.parent_path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.folder + u" " + c.name));
        compat::ui::FileDialogRequest request;
        request.kind = c.kind;
        request.folder = c.folder;
        request.fileName = c.name;
        EXPECT_EQ(compat::ui::fileDialogStart(request), u16(c.start));
    }
    fs::create_directories(documents);
    compat::ui::FileDialogRequest save;
    save.kind = Kind::Save;
    save.fileName = u"*.csv";
    EXPECT_EQ(compat::ui::fileDialogStart(save), u16(documents));
}

TEST(Services, FileFiltersAndTheFileDialogFake)
{
    EXPECT_EQ(compat::ui::qtFileFilter(u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
        u"Text Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(compat::ui::qtFileFilter(u"Pictures|*.jpg;*.png||"), u"Pictures (*.jpg *.png)");
    verdigo::test::FakeFileDialog dialogs({u"/tmp/a.csv", std::nullopt});
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Save;
    EXPECT_EQ(compat::ui::FileDialogService::current().choose(request), u"/tmp/a.csv");
    EXPECT_EQ(compat::ui::FileDialogService::current().choose(request), std::nullopt);
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST(Services, WaitCursorsNest)
{
    verdigo::test::FakeCursor cursor;
    {
        CWaitCursor outer;
        CWaitCursor inner;
        EXPECT_EQ(cursor.depth, 2);
    }
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(cursor.waits, 2);
}

TEST(Services, RealMessageBoxAnswersWithTheButtonsId)
{
    // The real box, driven by a click: styles map to buttons and ids.
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    struct Case
    {
        UINT style;
        const char* click;
        int answer;
        bool rightToLeft;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, "&No", IDNO, false},
        {MB_OKCANCEL, "Cancel", IDCANCEL, false},
        {MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING | MB_RIGHT, "OK", IDOK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        QString caption;
        bool rightToLeft = false;
        const auto modal = verdigo::test::whenModalShows([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            rightToLeft = box->layoutDirection() == Qt::RightToLeft;
            verdigo::test::grab(box, c.click);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QString::fromLatin1(c.click))
                    button->click();
            }
        });
        EXPECT_EQ(AfxMessageBox(u"Are you sure?", c.style), c.answer);
        EXPECT_EQ(caption, QStringLiteral("Verdigo"));
        EXPECT_EQ(rightToLeft, c.rightToLeft);
    }
    compat::ui::MessageBoxService::install(strict);
}

TEST(Services, BaseLibraryBoxesGoThroughTheService)
{
    verdigo::test::FakeMessageBox boxes({IDYES});
    EXPECT_EQ(compat::showMessageBox(0, u"Restart?", u"Verdigo", MB_YESNO), IDYES);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Restart?");
    EXPECT_EQ(boxes.shown[0].style, MB_YESNO);
}

} // namespace
