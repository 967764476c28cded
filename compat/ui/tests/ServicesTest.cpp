/*
 * Checks what stands between Windows-style calls and the desktop: opening files and addresses,
 * file dialogs, wait cursors, message boxes, audio output, and the formatting of texts and sizes.
 * Many tests walk through a table of cases. Some put a fake in place of a service and read what it
 * recorded; those about the look of message boxes install null to get the real box and act on it
 * from a callback while the caller waits. The installed service is shared by the process, so these
 * tests put the former one back.
 */
#include "compat/mfc/ResourceChain.h"
#include "compat/mfc/ResourceSet.h"
#include "compat/ui/AudioOutput.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/OpenService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    // A web address needs http or https, in any letter case, followed by a host and free of line
    // breaks. Anything else must be the path of a file or folder that exists, so other schemes and
    // the bare file name are refused.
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
        // The opener's record is emptied for each case, so its size tells whether this very target
        // was passed on.
        opener.opened.clear();
        const auto result = ShellExecute(nullptr, u"open", c.target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecute reports success with a value above 32.
        EXPECT_EQ(result > 32, c.opened);
        EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u);
    }
    EXPECT_EQ(ShellExecute(nullptr, u"print", local.c_str(), nullptr, nullptr, SW_SHOW), 31) << "only \"open\"";
    // A file that is there but that no program opens is not a missing file.
    opener.answer = false;
    // The file exists but the opener refuses it, which gives 31; the missing file after it gives
    // 2, so a caller can tell the two apart.
    EXPECT_EQ(ShellExecute(nullptr, u"open", local.c_str(), nullptr, nullptr, SW_SHOWNORMAL), 31);
    EXPECT_EQ(ShellExecute(nullptr, u"open", (local + u".missing").c_str(), nullptr, nullptr, SW_SHOWNORMAL), 2);
}

TEST(Services, FileDialogsOpenInTheDocumentsFolderWithANameButNeverAPattern)
{
    namespace fs = std::filesystem;
    using Kind = compat::ui::FileDialogRequest::Kind;
    const fs::path documents = compat::userFolder(compat::UserFolder::Documents);
    const fs::path other = compat::tempFolder() / "dialog-start";
    fs::create_directories(other);
    // No documents folder yet, nor the folder above it: the nearest one that
    // is there (a missing folder would be taken for the file's name).
    fs::path above = documents.parent_path();
    // Ends at the root folder at the latest, which is always there.
    while (!fs::is_directory(above))
        above = above.parent_path();
    const auto u16 = [](const fs::path& path) { return compat::utf8ToUtf16(path.string()); };
    // A name with a star is dropped and leaves just the folder, a plain name is added to it, and a
    // request for a folder ignores the name. A folder that does not exist falls back to the
    // default start: "gone" below dialog-start gives the folder above Documents, not dialog-start.
    const struct
    {
        Kind kind;
        std::u16string folder, name;
        fs::path start;
    } cases[] = {
        {Kind::Save, u"", u"*.csv", above},
        {Kind::Save, u"", u"Contacts.csv", above / "Contacts.csv"},
        {Kind::Open, u16(other), u"*.pbf", other},
        {Kind::Save, u16(other), u"Contacts.csv", other / "Contacts.csv"},
        {Kind::Save, u16(other / "gone"), u"", above},
        {Kind::Folder, u"", u"x", above},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.folder + u" " + c.name));
        compat::ui::FileDialogRequest request;
        request.kind = c.kind;
        request.folder = c.folder;
        request.fileName = c.name;
        const std::u16string start = compat::ui::fileDialogStart(request);
        EXPECT_EQ(start, u16(c.start));
        const fs::path shown(compat::utf16ToUtf8(start));
        // Where a file name was added, it is the parent that must exist; in the other cases the
        // start itself must.
        EXPECT_TRUE(
            fs::is_directory(c.name.empty() || c.name.find(u'*') != std::u16string::npos || c.kind == Kind::Folder
                    ? shown
                    : shown.parent_path()))
            << "the dialog opens in a folder that is there";
    }
    // With the documents folder now in place, the same kind of request starts there and no longer
    // in a folder above it.
    fs::create_directories(documents);
    compat::ui::FileDialogRequest save;
    save.kind = Kind::Save;
    save.fileName = u"*.csv";
    EXPECT_EQ(compat::ui::fileDialogStart(save), u16(documents));
}

TEST(Services, FileFiltersAndTheFileDialogFake)
{
    const struct
    {
        // The first form pairs description and patterns with single bars and ends with two; Qt's
        // form puts ";;" between filters and the patterns in parentheses. "Pictures|*.jpg;*.png||"
        // becomes "Pictures (*.jpg *.png)", and a description that already shows its patterns does
        // not get them twice.
        std::u16string mfc, qt;
    } cases[] = {
        {u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", u"Text Files (*.txt);;All Files (*.*)"},
        {u"Pictures|*.jpg;*.png||", u"Pictures (*.jpg *.png)"},
        // Qt splits the patterns in the parentheses at blanks only.
        {u"Music File (*.mp3;*.wav)|*.mp3;*.wav||", u"Music File (*.mp3 *.wav)"},
        {u"Photo Files (*.jpg;*.png)|*.jpg;*.png|Text (*.txt)|*.txt||", u"Photo Files (*.jpg *.png);;Text (*.txt)"},
        // Parentheses that hold no pattern are the description's own.
        {u"Backup (old)|*.bak||", u"Backup (old) (*.bak)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compat::ui::qtFileFilter(c.mfc), c.qt) << compat::utf16ToUtf8(c.mfc);
    // The fake gives its answers in this order; the empty one stands for a dialog that was
    // cancelled.
    verdigo::test::FakeFileDialog dialogs({u"/tmp/a.csv", std::nullopt});
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Save;
    EXPECT_EQ(compat::ui::FileDialogService::current().choose(request), u"/tmp/a.csv");
    EXPECT_EQ(compat::ui::FileDialogService::current().choose(request), std::nullopt);
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

TEST(Services, TheFileDialogListsTheFilesAFilterWithSemicolonsNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    // The capital letters of tone.WAV are meant: the pattern *.wav has to match it all the same,
    // while notes.txt must drop out.
    for (const char* name : {"song.mp3", "tone.WAV", "notes.txt"})
        std::ofstream(dir / name) << "x";
    QFileDialog dialog;
    // Only Qt's own dialog holds the file system model that the test looks up below; a native one
    // has none.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QString::fromStdU16String(
        compat::ui::qtFileFilter(u"Music File (*.3gp;*.mp3;*.Ogg;*.wav)|*.3gp;*.mp3;*.Ogg;*.wav||")));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    bool loaded = false;
    // The model reads folders in the background, so rows exist only after this signal. It is
    // connected before the folder is set, so the signal cannot be missed.
    QObject::connect(model, &QFileSystemModel::directoryLoaded,
        [&](const QString& path) { loaded = loaded || QDir(path) == QDir(folder.path()); });
    dialog.setDirectory(folder.path());
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return loaded; }));
    QStringList shown;
    const QModelIndex root = model->index(folder.path());
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex file = model->index(row, 0, root);
        // The dialog hides what its filter leaves out.
        if (model->flags(file) & Qt::ItemIsEnabled)
            shown << model->fileName(file);
    }
    // The order of the model's rows does not matter here, so the names are sorted before they are
    // compared.
    shown.sort();
    EXPECT_EQ(shown.join(u',').toStdString(), "song.mp3,tone.WAV");
}

TEST(Services, WaitCursorsNest)
{
    verdigo::test::FakeCursor cursor;
    {
        CWaitCursor outer;
        CWaitCursor inner;
        // Both cursors are alive here, and both end with the block. The depth then returns to
        // zero, while waits keeps the total of two.
        EXPECT_EQ(cursor.depth, 2);
    }
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(cursor.waits, 2);
}

TEST(Services, RealMessageBoxAnswersWithTheButtonsId)
{
    // The real box, driven by a click: styles map to buttons and ids.
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    // Null brings in the real box. The former service is put back at the end, or later tests would
    // open boxes that nobody answers.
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
        // AfxMessageBox returns only when its box closes, so the callback is set up first and does
        // the click from within. It also copies the title and direction out, as the box is gone by
        // the time they are compared.
        const auto modal = verdigo::test::whenModalShows([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            rightToLeft = box->layoutDirection() == Qt::RightToLeft;
            verdigo::test::grab(box, c.click);
            for (QAbstractButton* button : box->buttons()) {
                // The whole text is compared, mnemonic sign included: "&No" matches, a plain "No"
                // would not.
                if (button->text() == QString::fromLatin1(c.click))
                    button->click();
            }
        });
        EXPECT_EQ(AfxMessageBox(u"Are you sure?", c.style), c.answer);
        // AfxMessageBox takes no caption, so this is the default one.
        EXPECT_EQ(caption, QStringLiteral("Verdigo"));
        EXPECT_EQ(rightToLeft, c.rightToLeft);
    }
    compat::ui::MessageBoxService::install(strict);
}

// A box shows its text as it is, as the system's boxes do: a name in it
// that came from a web page or a phone and looks like markup is never drawn
// as markup (nor can it make the box load a picture).
TEST(Services, ABoxShowsItsTextAsItIsNeverAsMarkup)
{
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    // Each text holds something Qt could take for a tag; drawn as markup, the name would lose
    // characters or turn into a picture.
    const std::u16string texts[] = {
        u"Download \"<font color=white>Notes.apk\" from 127.0.0.1 and add it to the application library?",
        u"<b>Trailer.mp4</b> has existed. Overwrite anyway?",
        u"\"<img src=probe.png>.mp3\" has existed. Overwrite anyway?",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(compat::utf16ToUtf8(text));
        QString shown;
        const auto modal = verdigo::test::whenModalShows([&](QWidget* box) {
            // Qt gives this object name to the label that holds a message box's text.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // Markup lives in a text document the label makes for it.
            const auto* document = label->findChild<QTextDocument*>();
            // If the label made a document, its plain text is what a person sees:
            // "<b>Trailer.mp4</b>" would come out as "Trailer.mp4" and fail the comparison below.
            // Without a document the label shows its text unchanged.
            shown = document ? document->toPlainText() : label->text();
            verdigo::test::grab(box, "box-with-markup");
            qobject_cast<QMessageBox*>(box)->buttons().front()->click();
        });
        AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(shown.toStdString(), compat::utf16ToUtf8(text));
    }
    compat::ui::MessageBoxService::install(strict);
}

// The box stands over its owner when that shows, else over the window a
// person sees, else in the middle of the screen above everything: never at
// the corner of a hidden owner (a panel's frame never shows).
TEST(Services, ABoxStandsCentredOverWhatAPersonSees)
{
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    QWidget owner;
    owner.setGeometry(40, 50, 500, 400);
    // The owner has a handle from here on although it is not shown yet, which makes the
    // hidden-owner cases possible.
    const HWND ownerHandle = CWnd::ensureFor(&owner)->GetSafeHwnd();
    QDialog other;
    // The two windows lie well apart: without frames their centres are near (289, 249) and (569,
    // 389), so a box over the wrong one misses by about 420 against the 4 allowed.
    other.setGeometry(420, 330, 300, 120);
    enum class Shown { Nothing, Other, Owner };
    for (const Shown shown : {Shown::Nothing, Shown::Other, Shown::Owner}) {
        SCOPED_TRACE(static_cast<int>(shown));
        // At most one of the two windows shows in each case; the handle passed is the owner's in
        // all three.
        owner.setVisible(shown == Shown::Owner);
        other.setVisible(shown == Shown::Other);
        QWidget* parent = nullptr;
        bool onTop = false;
        QPoint centre;
        const auto modal = verdigo::test::whenModalShows([&](QWidget* box) {
            parent = box->parentWidget();
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            centre = box->frameGeometry().center();
            qobject_cast<QMessageBox*>(box)->buttons().front()->click();
        });
        EXPECT_EQ(compat::showMessageBox(compat::handleId(ownerHandle), u"The operation has finished.", u"Verdigo",
                      MB_OK | MB_ICONINFORMATION),
            IDOK);
        ASSERT_TRUE(modal->ran());
        QWidget* expected = shown == Shown::Owner ? &owner : shown == Shown::Other ? &other : nullptr;
        EXPECT_EQ(parent, expected);
        // A box without a parent has no window to keep it in front, so it must stay on top by
        // itself.
        EXPECT_EQ(onTop, expected == nullptr);
        const QPoint over = expected ? expected->frameGeometry().center()
                                     : QGuiApplication::primaryScreen()->availableGeometry().center();
        // Horizontal and vertical distance together may be 4 pixels, which leaves room for
        // rounding and odd sizes.
        EXPECT_LE((centre - over).manhattanLength(), 4) << centre.x() << "," << centre.y();
    }
    compat::ui::MessageBoxService::install(strict);
}

// A stop ends the boxes that show, as their Esc key would, and the caller
// goes on with that answer.
TEST(Services, AStopEndsTheBoxesShowingNow)
{
    compat::ui::MessageBoxService* strict = &compat::ui::MessageBoxService::current();
    compat::ui::MessageBoxService::install(nullptr);
    // A box with only OK answers OK. The Yes/No box answers Cancel although it has no such button,
    // so callers must be ready for an answer they did not offer.
    const struct
    {
        UINT style;
        int answer;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // Called from inside the box's own event loop, where a stop would come in.
        const auto modal = verdigo::test::whenModalShows([](QWidget*) { compat::ui::closeMessageBoxes(); });
        EXPECT_EQ(AfxMessageBox(u"Waiting for a person", c.style), c.answer);
        EXPECT_TRUE(modal->ran());
    }
    compat::ui::closeMessageBoxes(); // none shows: nothing to do

    // The window it stands over goes while it shows (its program stops):
    // the box goes with it, answering Cancel.
    auto* owner = new QWidget;
    owner->show();
    const HWND ownerHandle = CWnd::ensureFor(owner)->GetSafeHwnd();
    const auto gone = verdigo::test::whenModalShows([owner](QWidget* box) {
        EXPECT_EQ(box->parentWidget(), owner);
        // Qt deletes children with their parent, so the box goes in the middle of its own wait.
        // The call must notice this and still come back with an answer.
        delete owner;
    });
    // The handle is turned into the id form in which the base library passes an owner.
    EXPECT_EQ(compat::showMessageBox(compat::handleId(ownerHandle), u"Still there?", u"Verdigo", MB_YESNO), IDCANCEL);
    EXPECT_TRUE(gone->ran());
    compat::ui::MessageBoxService::install(strict);
}

// What counts as somewhere to play sound.
TEST(Services, AudioOutputIsASoundServerOrAPlaybackDevice)
{
    namespace fs = std::filesystem;
    const fs::path top = compat::tempFolder() / "audio";
    // Binding is what creates the socket file, and the file stays after the descriptor is closed.
    // Nobody listens on it, so a positive answer can rest only on the file being a socket.
    const auto makeSocket = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed structure then supplies
        // the end of the string. The path has to fit, or the socket gets a shortened name.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    };
    const auto makeFile = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream{path};
    };
    const struct
    {
        const char* name;
        // Null stands for a variable that is not set, the empty string for one set to nothing;
        // neither names a server.
        const char* pulseServer;
        // Fills the case's two empty folders with what the machine would have there.
        std::function<void(const fs::path& runtime, const fs::path& devices)> make;
        bool present;
    } cases[] = {
        {"nothing", nullptr, [](const fs::path&, const fs::path&) {}, false},
        {"an empty server name", "", [](const fs::path&, const fs::path&) {}, false},
        {"a server named", "unix:/elsewhere/native", [](const fs::path&, const fs::path&) {}, true},
        {"a sound server's socket", nullptr,
            [&](const fs::path& runtime, const fs::path&) { ASSERT_TRUE(makeSocket(runtime / "pulse" / "native")); },
            true},
        {"PipeWire's socket", nullptr,
            [&](const fs::path& runtime, const fs::path&) { ASSERT_TRUE(makeSocket(runtime / "pipewire-0")); }, true},
        {"a plain file where the socket would be", nullptr,
            [&](const fs::path& runtime, const fs::path&) { makeFile(runtime / "pulse" / "native"); }, false},
        {"a playback device", nullptr,
            [&](const fs::path&, const fs::path& devices) { makeFile(devices / "pcmC0D0p"); }, true},
        {"capture and control only", nullptr,
            [&](const fs::path&, const fs::path& devices) {
                // The last letter tells the devices apart: "p" is playback, "c" is capture. A
                // microphone or a mixer control alone is nowhere to play sound.
                makeFile(devices / "pcmC0D0c");
                makeFile(devices / "controlC0");
            },
            false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a numbered pair of folders, so a socket or device of one cannot count
        // for the next. The number goes up only in the second line, after both paths have used it.
        const fs::path runtime = top / std::to_string(n) / "run";
        const fs::path devices = top / std::to_string(n++) / "snd";
        fs::create_directories(runtime);
        fs::create_directories(devices);
        c.make(runtime, devices);
        EXPECT_EQ(compat::ui::audioOutputIn(c.pulseServer, runtime, devices), c.present);
    }
}

// Global because Qt takes a plain function as message handler, which cannot capture a local list.
std::vector<QString> g_heard;

void hearMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_heard.push_back(message);
}

// Without an output: said once, the automatic sink kept off the real sinks
// (the user's own ranks still win), and the complaint of the missing sound
// server dropped while every other message still passes.
TEST(Services, WithoutAnAudioOutputPlayingGoesIntoNothingQuietly)
{
    // Looks at the runtime folder of the environment and also at the user's usual one, as the test
    // may run with a folder of its own. With any output present, the case below cannot arise.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (compat::ui::audioOutputIn(std::getenv("PULSE_SERVER"), runtime ? runtime : "", "/dev/snd")
        || compat::ui::audioOutputIn(nullptr, "/run/user/" + std::to_string(::getuid()), "/dev/snd"))
        GTEST_SKIP() << "this machine has an audio output";
    ::setenv("GST_PLUGIN_FEATURE_RANK", "mysink:PRIMARY", 1);
    // Installed before the first call under test, so that whatever the service lets through ends
    // up in g_heard.
    const QtMessageHandler before = qInstallMessageHandler(hearMessage);
    std::vector<std::u16string> logged;
    const auto log = [&logged](const std::u16string& line) { logged.push_back(line); };
    EXPECT_FALSE(compat::ui::audioOutputPresent(log));
    // The second call must give the same answer without a second line in the log.
    EXPECT_FALSE(compat::ui::audioOutputPresent(log));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(u"no audio output"), std::u16string::npos);
    const std::string ranks = std::getenv("GST_PLUGIN_FEATURE_RANK");
    EXPECT_NE(ranks.find("jackaudiosink:NONE"), std::string::npos) << ranks;
    EXPECT_NE(ranks.find("pulsesink:NONE"), std::string::npos) << ranks;
    // The user's entry must stand at the end, after those the service put in, since that is what
    // lets it win.
    EXPECT_TRUE(ranks.ends_with(",mysink:PRIMARY")) << ranks;
    // The first warning is the sound server's complaint and must vanish; the second has nothing to
    // do with it and must arrive, as the only one.
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("A warning of its own");
    qInstallMessageHandler(before);
    EXPECT_EQ(g_heard, std::vector<QString>{QStringLiteral("A warning of its own")});
}

TEST(Services, BaseLibraryBoxesGoThroughTheService)
{
    verdigo::test::FakeMessageBox boxes({IDYES});
    // The 0 means no owner. The answer comes from the fake, so IDYES also shows that no real box
    // opened.
    EXPECT_EQ(compat::showMessageBox(0, u"Restart?", u"Verdigo", MB_YESNO), IDYES);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Restart?");
    EXPECT_EQ(boxes.shown[0].style, MB_YESNO);
}

// The one formatter: conversions take the ready texts in order, a text is
// never read as a format, and what is no conversion stays.
TEST(UiStrings, FormatTextsPutsTheTextsInPlaceOfTheConversions)
{
    // Texts are used up in order. In the first case the "%s" inside the file name stays, as
    // inserted text is not scanned again. Width and precision are dropped, so "%5d" with "7" gives
    // "7"; a conversion with no text left gives nothing, and spare texts are ignored. "%1" and a
    // final "%" are no conversions and stay as they are.
    const struct
    {
        std::u16string_view format;
        std::vector<std::u16string_view> texts;
        std::u16string_view out;
    } cases[] = {
        {u"Failed to download \"%s\" from handset!", {u"a%sb%d.jpg"},
            u"Failed to download \"a%sb%d.jpg\" from handset!"},
        {u"Added: %d, Modified: %d, Time: %d sec.", {u"1", u"2", u"3"}, u"Added: 1, Modified: 2, Time: 3 sec."},
        {u"%ld of %lu at %.2f", {u"4", u"5", u"6.00"}, u"4 of 5 at 6.00"},
        {u"100%% and %5d", {u"7"}, u"100% and 7"},
        {u"%s and %s", {u"one"}, u"one and "},
        {u"The page of %1 opened; 50%", {u"x"}, u"The page of %1 opened; 50%"},
        {u"no conversion", {u"x"}, u"no conversion"},
    };
    for (const auto& c : cases) {
        // Cutting each character to one byte loses nothing here, as the formats are plain ASCII.
        SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
        EXPECT_EQ(compat::ui::formatTexts(c.format, c.texts), c.out);
    }
    // The numbers are turned into texts first, with their sign, and then take the places in order.
    EXPECT_EQ(compat::ui::formatInts(u"between %d and %d", {-1, 9}), u"between -1 and 9");
}

// Powers of 1024, two decimals from a kilobyte on, and no unit past
// gigabytes; the unit words come from the resource chain.
TEST(UiStrings, ByteSizesInTheChainsUnits)
{
    // A static is set once in a process, so a repeated run of this test does not add the units a
    // second time. The chain takes over the set, which therefore outlives the test.
    static const bool added = [] {
        auto set = std::make_unique<compat::ResourceSet>("ByteSizeUnits");
        // The four ids run from the smallest unit to the largest.
        set->addString(2208, u"Bytes");
        set->addString(2209, u"KB");
        set->addString(2210, u"MB");
        set->addString(2211, u"GB");
        return compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Extension) != nullptr;
    }();
    ASSERT_TRUE(added);
    // The unit is chosen before rounding: 1048575 bytes are one short of a megabyte, so they stay
    // in kilobytes and round to 1024.00 KB. In the same way 4294967295 rounds up to 4.00 GB, and 5
    // << 40 stays in gigabytes as 5120.
    const struct
    {
        std::uint64_t bytes;
        std::u16string_view text;
    } cases[] = {
        {0, u"0 Bytes"},
        {1023, u"1023 Bytes"},
        {1024, u"1.00 KB"},
        {1536, u"1.50 KB"},
        {1048575, u"1024.00 KB"},
        {1048576, u"1.00 MB"},
        {1073741823, u"1024.00 MB"},
        {1073741824, u"1.00 GB"},
        {4294967295ull, u"4.00 GB"},
        {5ull << 40, u"5120.00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compat::ui::formatByteSize(c.bytes), c.text) << c.bytes;
}

} // namespace
