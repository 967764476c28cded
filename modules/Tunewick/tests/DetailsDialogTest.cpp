// The song details dialog and the tag commands: one song written into its
// file and its record, stepping through the list, several songs through the
// batch editor, the cover picked from a picture file, and the failures that
// keep the dialog open and the song as it was; the tag exchange's covers.
#include "compat/ui/CWnd.h"
#include "media/Kantora/Id3Tag.h"
#include "modules/Tunewick/details/CMusicDetailDlg.h"
#include "modules/Tunewick/details/CoverControl.h"
#include "modules/Tunewick/details/TagExchange.h"
#include "modules/Tunewick/import/LibraryImport.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/view/CAskBoxDlg.h"
#include "modules/Tunewick/view/MusicFileReader.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/FakeServices.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <fstream>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

using verdigo::test::FakeMessageBox;

// addSongs copies this MP3 under the names a test asks for, so edits land in the copies. It has to
// carry no picture of its own: the import table at the end uses it as the file that yields an
// empty cover.
const fs::path kDetailSong = fs::path(KANTORA_TEST_DATA) / "tone-440-660-1s.mp3";

// Encodes a one-colour picture of the given size in memory. The fill matters because a QImage made
// from a size alone starts with undefined pixels. Tests compare dimensions, so the colour itself
// is of no account.
QByteArray pictureBytes(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    // QBuffer writes straight into the byte array it was given, so the encoded picture is in bytes
    // as soon as save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Decodes the bytes and returns the picture's dimensions. Bytes that do not decode, an empty
// vector included, leave the image null, and a null image has size 0 x 0. The tests use QSize(0,
// 0) to mean "no cover".
QSize jpegSize(const std::vector<BYTE>& bytes)
{
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
    return image.size();
}

// Reads the tag back from disk, so a check on it cannot be satisfied by the track in memory. A
// failed read is recorded by EXPECT and the tag is returned as it stands, so the caller's
// remaining checks still run.
ID3Data readTag(const std::u16string& path)
{
    ID3Data tag;
    CID3 id3;
    EXPECT_TRUE(id3.GetTag(fs::path(path).c_str(), tag));
    return tag;
}

// Opens the view on a scratch library and drives the details dialog through real commands. A test
// adds songs, selects rows and calls runDetails with a driver that works the dialog while it is
// modal. Once the dialog has closed, the test compares three places: the track in memory, the tag
// in the file and, after a new Init, the stored record.
class DetailsDialogTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        open();
    }

    // Copies of the test song in the library, in list order.
    std::vector<CMusicTrack*> addSongs(const std::vector<std::string>& names)
    {
        std::vector<CMusicTrack*> tracks;
        for (const auto& name : names) {
            // Overwriting lets the copy succeed even when a file of that name is already in the
            // folder.
            const fs::path file = root / name;
            fs::copy_file(kDetailSong, file, fs::copy_options::overwrite_existing);
            tracks.push_back(view->AddFileToLibrary(file, 1700000000));
            EXPECT_NE(tracks.back(), nullptr) << name;
        }
        // The rows are built after all the songs are in. Tests go on using the returned pointers
        // after this reload, and rowOf compares them with the pointers held by the rows, so the
        // reload has to keep the same track objects.
        view->ReloadLibrary();
        view->FillCurrentList(MIT_LIBRARY, nullptr);
        return tracks;
    }

    // Makes the selection exactly the given rows. The first loop clears the selected bit on all
    // rows, since setting a row leaves the others alone: after select({0, 1}), a later select({0})
    // would otherwise still have row 1 selected.
    void select(std::initializer_list<int> rows)
    {
        CListCtrl& list = view->m_listLibrary;
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, 0, LVIS_SELECTED);
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    // Finds a track by identity: the item data of a library row is its track pointer. Tests use
    // this where the list order may differ from the order of adding. Returns -1 when the track has
    // no row.
    int rowOf(const CMusicTrack* track)
    {
        for (int row = 0; row < view->m_listLibrary.GetItemCount(); ++row) {
            if (reinterpret_cast<const CMusicTrack*>(view->m_listLibrary.GetItemData(row)) == track)
                return row;
        }
        return -1;
    }

    // Runs a command whose dialog the driver works; the details dialog it showed.
    void runDetails(UINT command, const std::function<void(CMusicDetailDlg&)>& driver)
    {
        // The hook has to be set before the command is sent, because SendMessage does not return
        // until the modal dialog has closed. The driver must therefore end by pressing OK or
        // Cancel. The flag proves that the driver ran: without it, a command that opened no dialog
        // would skip all the driver's checks and still pass.
        bool ran = false;
        auto watch = verdigo::test::whenModalShows([&](QWidget* shown) {
            // A failed ASSERT leaves this lambda alone, before the flag is set, so the check after
            // SendMessage fails as well. The comparison makes sure the modal is the details dialog
            // and not a question or warning box.
            ASSERT_NE(view->m_pDetailDialog, nullptr);
            ASSERT_EQ(shown, static_cast<QWidget*>(view->m_pDetailDialog));
            ran = true;
            driver(*view->m_pDetailDialog);
        });
        view->SendMessage(WM_COMMAND, command, 0);
        EXPECT_TRUE(ran);
    }

    static QWidget* item(CDialog& page, int id) { return compat::ui::findControl(&page, id); }
    // Fills a single-line or a multi-line field, whichever the id turns out to be. The text is set
    // by code, which works on a disabled field too, so a successful call does not show that a user
    // could type there; tests check isEnabled for that.
    static void type(CDialog& page, int id, const QString& text)
    {
        if (auto* line = qobject_cast<QLineEdit*>(item(page, id)))
            line->setText(text);
        else if (auto* box = qobject_cast<QPlainTextEdit*>(item(page, id)))
            box->setPlainText(text);
        else
            ADD_FAILURE() << "no text field " << id;
    }
    static QString text(CDialog& page, int id)
    {
        if (auto* line = qobject_cast<QLineEdit*>(item(page, id)))
            return line->text();
        if (auto* box = qobject_cast<QPlainTextEdit*>(item(page, id)))
            return box->toPlainText();
        return QStringLiteral("<none>");
    }
    static void press(CDialog& dialog, int id) { verdigo::test::click(compat::ui::findControl(&dialog, id)); }
};

TEST_F(DetailsDialogTest, OneSongIsWrittenIntoItsFileAndItsRecord)
{
    const auto tracks = addSongs({"one.mp3"});
    CMusicTrack* track = tracks.front();
    track->pGenre = u"(17)";
    track->pYear = u"0";
    ASSERT_TRUE(MusicLibrary().UpdateTrack(track, nullptr));
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select({0});
    runDetails(tunewick::ids::kCmdDetails, [&](CMusicDetailDlg& dialog) {
        CMusicDetailInfoDlg& info = dialog.infoPage();
        EXPECT_EQ(dialog.tabs()->tabText(0), QStringLiteral("Information"));
        EXPECT_EQ(dialog.tabs()->tabText(1), QStringLiteral("Lyrics"));
        // The genre number picks its entry; a year of 0 shows empty.
        auto* genre = qobject_cast<QComboBox*>(item(info, tunewick::ids::kGenre));
        ASSERT_NE(genre, nullptr);
        EXPECT_EQ(genre->currentText(), QStringLiteral("Rock"));
        // The entry's position is not the genre's number: position 0 is "User define", while genre
        // number 0 is Blues, stored further down as "(0)Blues". That is why the test picks Blues
        // with findText and not by index.
        EXPECT_EQ(genre->itemText(0), QStringLiteral("User define"));
        EXPECT_EQ(text(info, tunewick::ids::kYear), QString());
        EXPECT_EQ(qobject_cast<QLineEdit*>(item(info, tunewick::ids::kYear))->maxLength(), 4);
        // With one row in the list there is no neighbour on either side, so both stepping buttons
        // are disabled.
        EXPECT_FALSE(item(dialog, tunewick::ids::kPrevious)->isEnabled());
        EXPECT_FALSE(item(dialog, tunewick::ids::kNext)->isEnabled());
        verdigo::test::grab(&dialog, "information");

        // The accented letters test the text conversion: the record keeps UTF-16, while the tag is
        // read back as UTF-8.
        type(info, tunewick::ids::kTitleEdit, QStringLiteral("Morning \u00e9t\u00e9"));
        type(info, tunewick::ids::kBand, QStringLiteral("The Band"));
        type(info, tunewick::ids::kTrack, QStringLiteral("3"));
        type(info, tunewick::ids::kTrackCount, QStringLiteral("12"));
        type(info, tunewick::ids::kYear, QStringLiteral("2011"));
        type(info, tunewick::ids::kBpm, QStringLiteral("96"));
        genre->setCurrentIndex(genre->findText(QStringLiteral("Blues")));
        dialog.tabs()->setCurrentIndex(1);
        // The editor separates lines with a bare \n; both the record and the tag are expected to
        // hold \r\n.
        type(dialog.lyricsPage(), tunewick::ids::kLyrics, QStringLiteral("line one\nline two"));
        verdigo::test::grab(&dialog, "lyrics");
        press(dialog, IDOK);
    });
    EXPECT_EQ(track->pTitle, u"Morning \u00e9t\u00e9");
    EXPECT_EQ(track->pBand, u"The Band");
    // Number and count are typed into two fields and stored as one text: "3" and "12" become
    // "3/12".
    EXPECT_EQ(track->pTrack, u"3/12");
    EXPECT_EQ(track->pPartOfSet, u"0") << "an empty disc text is stored as 0";
    // The stored genre is the number in parentheses followed by the name, where the record above
    // started with the number alone.
    EXPECT_EQ(track->pGenre, u"(0)Blues");
    EXPECT_EQ(track->pYear, u"2011");
    EXPECT_EQ(track->m_dwBPM, 96u);
    EXPECT_EQ(track->pLyrics, u"line one\r\nline two");
    EXPECT_EQ(view->m_listLibrary.GetItemText(0, 1), u"Morning \u00e9t\u00e9") << "the row shows the new title";

    const ID3Data tag = readTag(track->pName);
    // U+00E9 is the two bytes C3 A9 in UTF-8. The literal can go on with a plain t because t is no
    // hex digit and so ends the \xA9 escape.
    EXPECT_EQ(tag.strTitle, "Morning \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(tag.strBand, "The Band");
    EXPECT_EQ(tag.strTrack, "3/12");
    EXPECT_EQ(tag.nYear, 2011);
    EXPECT_EQ(tag.nBPM, 96);
    EXPECT_EQ(tag.strLyrics, "line one\r\nline two");

    // The record holds the new texts: the library read again finds them.
    ASSERT_TRUE(MusicLibrary().Init(MusicLibrary().folder()));
    // A count of 1 shows that the save changed the existing record and did not add a second one.
    // The track is fetched anew by index, since the earlier pointer dates from before the library
    // was read again.
    ASSERT_EQ(MusicLibrary().GetTrackCount(), 1);
    EXPECT_EQ(MusicLibrary().GetTrackAt(0)->pTitle, u"Morning \u00e9t\u00e9");
    EXPECT_EQ(MusicLibrary().GetTrackAt(0)->pGenre, u"(0)Blues");
}

TEST_F(DetailsDialogTest, PreviousAndNextSaveThenShowTheNeighbour)
{
    addSongs({"a.mp3", "b.mp3", "c.mp3"});
    const int middle = 1;
    // The expected tracks are taken from the rows, not from the order of adding, so the test holds
    // whatever way the list sorts three copies of one file.
    const auto rowTrack = [&](int row) { return reinterpret_cast<CMusicTrack*>(view->m_listLibrary.GetItemData(row)); };
    const std::vector<CMusicTrack*> tracks = {rowTrack(0), rowTrack(1), rowTrack(2)};
    select({middle});
    runDetails(tunewick::ids::kCmdEditDetails, [&](CMusicDetailDlg& dialog) {
        CMusicDetailInfoDlg& info = dialog.infoPage();
        EXPECT_EQ(dialog.CurrentIndex(), middle);
        type(info, tunewick::ids::kAlbum, QStringLiteral("Stepped"));
        // Next saves the song on show before it moves on. The album typed above must reach row 1
        // here, without OK ever being pressed.
        press(dialog, tunewick::ids::kNext);
        const int next = dialog.CurrentIndex();
        EXPECT_EQ(next, middle + 1);
        const auto* shown = reinterpret_cast<CMusicTrack*>(view->m_listLibrary.GetItemData(next));
        EXPECT_EQ(text(info, tunewick::ids::kTitleEdit), QString::fromStdU16String(shown->pTitle));
        // Rows run from 0 to 2. At next = 2 the condition 2 < 2 is false, so Next has to be
        // disabled on the last row.
        EXPECT_EQ(item(dialog, tunewick::ids::kNext)->isEnabled(), next < 2);
        // Two steps back lead from row 2 over row 1 to row 0, and leaving rows 2 and 1 saves them
        // again. If the page kept the old album text after a step, "Stepped" would be written into
        // row 2 here.
        press(dialog, tunewick::ids::kPrevious);
        press(dialog, tunewick::ids::kPrevious);
        EXPECT_EQ(dialog.CurrentIndex(), middle - 1);
        EXPECT_FALSE(item(dialog, tunewick::ids::kPrevious)->isEnabled()) << "the first row";
        // Cancel drops what is on show but does not take back the saves made by stepping, as the
        // album check below demands.
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(tracks[1]->pAlbum, u"Stepped") << "stepping saved the song it left";
    EXPECT_EQ(readTag(tracks[1]->pName).strAlbum, "Stepped");
    for (const CMusicTrack* other : {tracks[0], tracks[2]})
        EXPECT_NE(other->pAlbum, u"Stepped");
}

TEST_F(DetailsDialogTest, SeveralSongsShareOneCopyAndTheBatchWritesItsChangedFields)
{
    // With this setting at 1 the question about editing several songs is skipped. Otherwise that
    // question would be the first modal to appear, and runDetails would fail its check that the
    // shown window is the details dialog.
    WriteSoundSetting(u"AskEditPLMediaItem", 1);
    const auto tracks = addSongs({"x.mp3", "y.mp3", "z.mp3"});
    for (CMusicTrack* track : tracks) {
        // Each title becomes the song's own path, so the three differ and a batch that copied one
        // title into all of them would be noticed.
        track->pTitle = track->pName;
        track->pComment = u"old comment";
        ASSERT_TRUE(MusicLibrary().UpdateTrack(track, nullptr));
    }
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select({0, 1, 2});
    runDetails(tunewick::ids::kCmdDetails, [&](CMusicDetailDlg& dialog) {
        EXPECT_TRUE(dialog.m_bMulti);
        EXPECT_FALSE(item(dialog.infoPage(), tunewick::ids::kTitleEdit)->isEnabled());
        EXPECT_FALSE(item(dialog.lyricsPage(), tunewick::ids::kLyrics)->isEnabled());
        EXPECT_FALSE(item(dialog, tunewick::ids::kPrevious)->isVisible());
        EXPECT_FALSE(item(dialog, tunewick::ids::kNext)->isVisible());
        verdigo::test::grab(&dialog, "several");
        // Album gets a text and Comment is emptied; these are the two changed fields the batch has
        // to carry to all three songs. An emptied field counts as a change, not as "leave alone".
        type(dialog.infoPage(), tunewick::ids::kAlbum, QStringLiteral("Shared"));
        type(dialog.infoPage(), tunewick::ids::kComment, QString());
        press(dialog, IDOK);
    });
    for (const CMusicTrack* track : tracks) {
        SCOPED_TRACE(std::string(track->pName.begin(), track->pName.end()));
        EXPECT_EQ(track->pAlbum, u"Shared");
        EXPECT_EQ(track->pComment, u"") << "an empty field clears the text in every song";
        EXPECT_EQ(track->pTitle, track->pName) << "titles stay their own";
        const ID3Data tag = readTag(track->pName);
        EXPECT_EQ(tag.strAlbum, "Shared");
        EXPECT_EQ(tag.strComment, "");
    }
    // With all writes done, the view must hold neither failed songs nor the shared template, so a
    // later edit starts without leftovers.
    EXPECT_TRUE(view->m_arrEditFailed.empty());
    EXPECT_EQ(view->m_pEditTemplate, nullptr);
}

TEST_F(DetailsDialogTest, ARefusedSaveKeepsTheDialogOpenAndTheSongAsItWas)
{
    const auto tracks = addSongs({"played.mp3", "huge.mp3"});
    // The refusal message quotes the title in parentheses, so the title is set to a known text.
    tracks[0]->pTitle = u"played";
    // A file past the size the tag writer rewrites: the write fails.
    CMusicTrack* huge = tracks[1];
    // One byte above the limit is the smallest size that must be refused. resize_file fills the
    // added part with zeros.
    fs::resize_file(fs::path(huge->pName), kantora::kMaxTaggedFile + 1);
    // Two causes of refusal run through the same steps: one depends on the player, the other on
    // the file. They differ in the message shown.
    const struct
    {
        const char* name;
        CMusicTrack* track;
        bool playing;
        std::u16string message;
    } cases[] = {
        {"the song being played", tracks[0], true, u"Unable to modify (played), for it is being played."},
        {"a file that cannot take the tag", huge, false, u"Failed to save the file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the pointer is enough to make the song count as played; no sound engine has to
        // run for this case.
        view->m_pPlayingTrack = c.playing ? c.track : nullptr;
        const std::u16string title = c.track->pTitle;
        select({rowOf(c.track)});
        // One answer is queued for the one message expected. It has to be in place before the
        // dialog opens, since the box appears while the driver is pressing OK.
        FakeMessageBox boxes({IDOK});
        runDetails(tunewick::ids::kCmdDetails, [&](CMusicDetailDlg& dialog) {
            type(dialog.infoPage(), tunewick::ids::kTitleEdit, QStringLiteral("Changed"));
            press(dialog, IDOK);
            EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
            // The refused OK left the dialog open, so Cancel is needed to end the modal loop and
            // let runDetails return.
            press(dialog, IDCANCEL);
        });
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(c.track->pTitle, title) << "the song in memory is as it was";
    }
    view->m_pPlayingTrack = nullptr;
    // An unchanged size shows that the refused write neither cut the file short nor made it
    // longer.
    EXPECT_EQ(fs::file_size(fs::path(huge->pName)), kantora::kMaxTaggedFile + 1);
    // Reading the library again checks the stored records too: a title saved there before the file
    // write failed would show up as "Changed".
    ASSERT_TRUE(MusicLibrary().Init(MusicLibrary().folder()));
    for (int i = 0; i < MusicLibrary().GetTrackCount(); ++i)
        EXPECT_NE(MusicLibrary().GetTrackAt(i)->pTitle, u"Changed");
}

TEST_F(DetailsDialogTest, SongsOtherThanMp3AreRefusedWithTheWarning)
{
    const fs::path wav = root / "clip.wav";
    // Four bytes are no playable sound, yet the library has to take the file in. The stream is a
    // temporary, so the file is closed at the end of the statement.
    std::ofstream(wav) << "RIFF";
    addSongs({"a.mp3"});
    ASSERT_NE(view->AddFileToLibrary(wav, 1700000000), nullptr);
    view->ReloadLibrary();
    view->FillCurrentList(MIT_LIBRARY, nullptr);
    select({0, 1});
    // The selection mixes an MP3 with a WAV, and one unsuitable song is enough to refuse the whole
    // command. Nothing here works a dialog; the warning is the single box expected.
    for (UINT command : {tunewick::ids::kCmdDetails, tunewick::ids::kCmdSetCover}) {
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, command, 0);
        ASSERT_EQ(boxes.shown.size(), 1u) << command;
        EXPECT_EQ(boxes.shown[0].text, u"This option is not available with some selected file(s).");
    }

    // Stepping onto it from an MP3: the warning, its tag fields disabled,
    // and lyrics typed for it are refused with the song kept as it was.
    const auto rowTrack = [&](int row) { return reinterpret_cast<CMusicTrack*>(view->m_listLibrary.GetItemData(row)); };
    // Which of the two rows holds the WAV depends on the list's sorting, so it is looked up. With
    // rows 0 and 1, the other one is 1 - wavRow.
    const int wavRow = fs::path(rowTrack(0)->pName).extension() == ".wav" ? 0 : 1;
    const int mp3Row = 1 - wavRow;
    CMusicTrack* wavTrack = rowTrack(wavRow);
    select({mp3Row});
    // Two answers, used in order: the first for the warning on stepping to the WAV, the second for
    // the failed save.
    FakeMessageBox boxes({IDOK, IDOK});
    runDetails(tunewick::ids::kCmdDetails, [&](CMusicDetailDlg& dialog) {
        press(dialog, wavRow > mp3Row ? tunewick::ids::kNext : tunewick::ids::kPrevious);
        EXPECT_EQ(dialog.CurrentTrack(), wavTrack);
        EXPECT_FALSE(item(dialog.infoPage(), tunewick::ids::kAlbum)->isEnabled());
        // Unlike the tag fields, the lyrics box stays usable for a WAV, so the refusal has to come
        // from the save itself.
        EXPECT_TRUE(item(dialog.lyricsPage(), tunewick::ids::kLyrics)->isEnabled());
        type(dialog.lyricsPage(), tunewick::ids::kLyrics, QStringLiteral("la la"));
        press(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible());
        press(dialog, IDCANCEL);
    });
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, u"This option is not available with some selected file(s).");
    EXPECT_EQ(boxes.shown[1].text, u"Failed to save the file!");
    EXPECT_EQ(wavTrack->pLyrics, u"");
}

TEST_F(DetailsDialogTest, ACoverPhotoIsStoredInEverySelectedSongWithinItsSize)
{
    const auto tracks = addSongs({"c1.mp3", "c2.mp3", "c3.mp3"});
    const fs::path wide = root / "wide.png";
    // The wider side decides the scale: 800 / 1600 = 0.5, so 1600 x 900 becomes 800 x 450 and
    // keeps its proportions.
    const QByteArray png = pictureBytes(1600, 900, "PNG");
    {
        // The inner block closes the file, and so flushes it, before the command reads the
        // picture.
        QFile file(QString::fromStdString(wide.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    const fs::path broken = root / "broken.jpg";
    std::ofstream(broken) << "not a picture";

    // Two songs: no question; the picture is scaled into 800 x 800.
    select({0, 1});
    {
        verdigo::test::FakeFileDialog files({wide.u16string()});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdSetCover, 0);
        ASSERT_EQ(files.asked.size(), 1u);
        EXPECT_EQ(files.asked[0].filter, u"Photo Files (*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png||");
    }
    std::vector<BYTE> firstCover;
    for (int row : {0, 1}) {
        const auto* track = reinterpret_cast<const CMusicTrack*>(view->m_listLibrary.GetItemData(row));
        EXPECT_EQ(jpegSize(track->cover), QSize(800, 450));
        const ID3Data tag = readTag(track->pName);
        // The same encoded bytes must be in the file and in memory; an equal size alone would not
        // show that.
        EXPECT_EQ(std::vector<BYTE>(tag.picture.begin(), tag.picture.end()), track->cover);
        // After the loop this holds the bytes of row 1. The comparison with row 0 at the end
        // therefore also requires both songs to have received identical covers.
        firstCover = track->cover;
    }
    // The cover panel shows the new cover of the one song selected.
    select({0});
    view->ShowSelectionCover();
    verdigo::test::grab(view.get(), "cover-set");
    const auto* third = reinterpret_cast<const CMusicTrack*>(view->m_listLibrary.GetItemData(2));
    EXPECT_TRUE(third->cover.empty());

    // Three songs: the question first; No changes nothing.
    select({0, 1, 2});
    {
        std::u16string asked;
        // The question's text is copied while the box is up, because the click on No closes it. If
        // the box lacks the text field, asked stays empty and the comparison below fails.
        auto watch = verdigo::test::whenModalShows([&](QWidget* box) {
            if (auto* question = verdigo::test::control<QPlainTextEdit>(box, tunewick::ids::kAskText))
                asked = question->toPlainText().toStdU16String();
            verdigo::test::click(verdigo::test::control(box, IDNO));
        });
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdSetCover, 0);
        // The hook ends here, so it cannot answer boxes opened by later steps.
        watch.reset();
        EXPECT_EQ(asked, u"Are you sure you want to edit all selected?");
    }
    EXPECT_TRUE(third->cover.empty());

    // A file that is not a picture is reported, and no cover is lost.
    WriteSoundSetting(u"AskEditPLMediaItem", 1);
    {
        // The setting now skips the question, leaving the file picker and the error message as the
        // windows to answer.
        verdigo::test::FakeFileDialog files({broken.u16string()});
        FakeMessageBox boxes({IDOK});
        view->SendMessage(WM_COMMAND, tunewick::ids::kCmdSetCover, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"The picture cannot be read.");
    }
    const auto* first = reinterpret_cast<const CMusicTrack*>(view->m_listLibrary.GetItemData(0));
    EXPECT_EQ(first->cover, firstCover);
    EXPECT_FALSE(readTag(first->pName).picture.empty());
    (void)tracks;
}

TEST(TagExchange, CoversAreJpegsWithinEightHundredPixels)
{
    // The longer side is brought down to 800 and the other follows: 1600 x 1200 is halved to 800 x
    // 600, and 500 x 1000 times 0.8 gives 400 x 800. A picture already within the limit is not
    // enlarged. Input that is no picture, or empty, returns false.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
        QSize size;
    } cases[] = {
        {"a large PNG is scaled", pictureBytes(1600, 1200, "PNG"), true, QSize(800, 600)},
        {"a tall JPEG is scaled", pictureBytes(500, 1000, "JPEG"), true, QSize(400, 800)},
        {"a small picture keeps its size", pictureBytes(640, 480, "BMP"), true, QSize(640, 480)},
        {"bytes that are no picture", QByteArray("not a picture"), false, QSize(0, 0)},
        {"no bytes", QByteArray(), false, QSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> out;
        EXPECT_EQ(NormaliseCover(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                      static_cast<std::size_t>(c.bytes.size()), out, 95),
            c.ok);
        // Runs for the failing cases too: after a false result the output must hold nothing that
        // decodes as a picture.
        EXPECT_EQ(jpegSize(out), c.size);
        if (c.ok) {
            // JPEG data begins with the byte FF, PNG with 89 and BMP with the letter B, so this
            // catches input passed through without conversion.
            EXPECT_EQ(out[0], 0xFF) << "JPEG";
        }
    }
}

TEST(TagExchange, TheTagRecordTakesTheMaskedFieldsAndTheBatchCopiesThem)
{
    CMusicTrack track;
    track.pTitle = u"Title";
    track.pArtist = u"Artist";
    track.pYear = u"1999";
    track.m_dwBPM = kNone;
    // Three arbitrary bytes will do: the exchange hands the cover on as it is, without decoding
    // it.
    track.cover = {1, 2, 3};
    const ID3Data all = ToTagData(track);
    EXPECT_EQ(all.strTitle, "Title");
    EXPECT_EQ(all.nYear, 1999);
    EXPECT_EQ(all.nBPM, 0) << "no BPM writes none";
    EXPECT_EQ(all.picture.size(), 3u);
    // Fields outside the mask stay at the record's defaults, so title and picture are empty
    // although the track has both.
    const ID3Data some = ToTagData(track, ID3F_ARTIST);
    EXPECT_EQ(some.strArtist, "Artist");
    EXPECT_EQ(some.strTitle, "");
    EXPECT_TRUE(some.picture.empty());

    CMusicTrack edit;
    edit.pAlbum = u"New";
    edit.m_dwBPM = kNone;
    CMusicTrack target = track;
    target.pAlbum = u"Old";
    target.pComment = u"keep";
    target.m_dwBPM = 120;
    // The mask decides what is copied, not whether the template has a value. Title and cover are
    // masked and empty in the template, so they are cleared; Comment is empty there too but not
    // masked, so "keep" survives. A template BPM of kNone arrives as 0.
    ApplyEditFields(edit, ID3F_ALBUM | ID3F_TITLE | ID3F_BPM | ID3F_PICTURE, target);
    EXPECT_EQ(target.pAlbum, u"New");
    EXPECT_EQ(target.pTitle, u"") << "an empty template text clears";
    EXPECT_EQ(target.pComment, u"keep");
    EXPECT_EQ(target.m_dwBPM, 0u);
    EXPECT_TRUE(target.cover.empty());
}

TEST(TagExchange, FilesBringTheirOwnTagAndCoverIn)
{
    // A plain TEST has no fixture folder, so it makes its own below VERDIGO_ROOT, which has to be
    // set in the environment.
    const fs::path folder = fs::path(std::getenv("VERDIGO_ROOT")) / "own-tags";
    fs::create_directories(folder);
    const fs::path song = folder / "tagged.mp3";
    fs::copy_file(kDetailSong, song, fs::copy_options::overwrite_existing);
    ID3Data tag;
    // The mask names the fields meant to be written; each value assigned below has its bit here.
    tag.dwChangeMask = ID3F_BAND | ID3F_LYRICS | ID3F_TRACK | ID3F_PARTOFSET | ID3F_COMPOSER | ID3F_BPM | ID3F_PICTURE;
    tag.strBand = "Band";
    tag.strLyrics = "words";
    tag.strTrack = "4/9";
    tag.strPartOfSet = "1/2";
    tag.strComposer = "Composer";
    tag.nBPM = 88;
    const QByteArray png = pictureBytes(1600, 1200, "PNG");
    // The PNG goes into the tag at full size, so the 800 x 600 expected after reading shows that
    // bringing a file in scales its cover too.
    tag.picture.assign(png.begin(), png.end());
    tag.strPictureType = "image/png";
    CID3 id3;
    ASSERT_TRUE(id3.SetTag(song.c_str(), tag));

    CMusicTrack added;
    ASSERT_TRUE(ReadMusicFile(song, added));
    EXPECT_EQ(added.pBand, u"Band");
    EXPECT_EQ(added.pLyrics, u"words");
    EXPECT_EQ(added.pTrack, u"4/9");
    EXPECT_EQ(added.pPartOfSet, u"1/2");
    EXPECT_EQ(added.pComposer, u"Composer");
    EXPECT_EQ(added.m_dwBPM, 88u);
    EXPECT_EQ(jpegSize(added.cover), QSize(800, 600));

    // An imported library's track takes the cover of the file it names.
    const struct
    {
        const char* name;
        fs::path location;
        QSize cover;
    } imports[] = {
        {"a tagged file", song, QSize(800, 600)},
        {"a file without a picture", kDetailSong, QSize(0, 0)},
        {"a missing file", folder / "gone.mp3", QSize(0, 0)},
    };
    for (const auto& c : imports) {
        SCOPED_TRACE(c.name);
        // The record gets a location and nothing else, so any cover must come from the file it
        // names. A file that is missing leaves the cover empty.
        ITUNES_TRACK record;
        record.location = c.location.u16string();
        CMusicTrack track;
        FillFromITunesTrack(track, record);
        EXPECT_EQ(jpegSize(track.cover), c.cover);
    }
}

} // namespace
} // namespace tunewick::test
