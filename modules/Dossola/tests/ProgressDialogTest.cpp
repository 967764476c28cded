// The one-request progress dialogs against the fake relay: the record each
// sends, the texts, Cancel in both (waiting for the reply in one, ending at
// once in the other), the refresh-only mode, the engine's progress record,
// the hidden form, and a dialog that could send nothing. Grabs of both.
#include "compat/commonry/Commonry.h"
#include "compat/ui/UiStrings.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/tests/support/FakeRelay.h"
#include "modules/Dossola/view/CFMProgressDlg.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <optional>

#include <gtest/gtest.h>

using namespace dossola;
using namespace dossola::test;
using verdigo::test::pumpUntil;
using verdigo::test::runModal;

namespace {

// Stands in for the handset pane: a dialog gets its address in m_pHandSetView and calls
// TransferCancelled on it. A count rather than a flag lets the tests tell one call from two.
// Declare it before the dialog, as the tests do, so that it outlives the dialog holding the
// pointer.
struct CancelRecorder : HandsetPaneLink
{
    void TransferCancelled() override { ++cancels; }
    int cancels = 0;
};

// Reads a control's caption whatever its widget class: a QLabel directly, another widget through
// its Qt "text" property, which gives an empty string if the widget has none. The id must belong
// to a control of the dialog, as the result of GetDlgItem is used unchecked.
QString textOf(CDialog& dialog, int id)
{
    auto* label = qobject_cast<QLabel*>(dialog.GetDlgItem(id)->widget());
    return label ? label->text() : dialog.GetDlgItem(id)->widget()->property("text").toString();
}

// The text a label had each time it was painted.
class PaintedTexts : public QObject
{
public:
    explicit PaintedTexts(QLabel* label)
        : m_label(label)
    {
        // Qt runs an event filter before the watched object handles the event, so the text noted
        // is the one the label is about to paint.
        label->installEventFilter(this);
    }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint)
            texts.push_back(m_label->text());
        // False passes the event on to the label. True would swallow the paint, and the label
        // would never draw.
        return false;
    }

private:
    QLabel* m_label;
};

// Gives each test a phone whose storage holds /Music/song.mp3 of 3000 bytes and /note.txt of 5.
// The sizes and names expected in the tests come from these two files.
class ProgressDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StorageNode& music = storage.root.addFolder(u"Music");
        music.addFile(u"song.mp3", std::string(3000, 's'));
        storage.root.addFile(u"note.txt", "hello");
        // The communication record is global and outlives a test. Streaming and cancel flags set
        // by one test would otherwise still be on when the next dialog opens.
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bLargePayload = 0; });
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 0; });
    }
    ScriptedPhone scriptedPhone;
    // Bound to a member of scriptedPhone, so it has to stay declared after it: members are
    // initialised in the order of declaration.
    ScriptedStorage& storage = scriptedPhone.storage;
};

TEST_F(ProgressDialogTest, StatusTextsAndRangeScale)
{
    ME_FMOBJ file = NewFmObj();
    file.strName = u"a.txt";
    // A size of 0 leaves the size out but keeps the two spaces before it. The three dots follow
    // even a name that was not cut.
    EXPECT_EQ(CFMProgressDlg::StatusText(file, 1, 3), u"1/3 : a.txt...  ");
    file.nFileSize = 120;
    EXPECT_EQ(CFMProgressDlg::StatusText(file, 1, 3), u"1/3 : a.txt...  120Bytes");
    file.strName = u"a-very-long-file-name.txt";
    // The 25-character name is cut to its first 14 characters, "a-very-long-fi", before the dots.
    EXPECT_EQ(CFMProgressDlg::StatusText(file, 2, 2), u"2/2 : a-very-long-fi...  120Bytes");
    // A total of 0 selects the waiting text, although the object still has a name and a size.
    EXPECT_EQ(CFMProgressDlg::StatusText(file, 0, 0), u"Downloading data. Please wait.");

    const struct
    {
        // The edge lies at 2147483647, the largest signed 32-bit value: it gives 2, while one less
        // gives 1. 0x90000000, which no longer fits a signed 32-bit int, is expected to give 1 as
        // well.
        std::uint32_t size;
        int scale;
    } scales[] = {{0, 1}, {100, 1}, {2147483646u, 1}, {2147483647u, 2}, {0x90000000u, 1}};
    for (const auto& c : scales)
        EXPECT_EQ(CFMFileProgressDlg::RangeScale(c.size), c.scale) << c.size;

    // Below 1024 the count is whole; from there on it has two decimals, so 1536 / 1024 reads 1.50
    // KB. Unlike StatusText, this format puts a space before the unit.
    const struct
    {
        std::uint32_t bytes;
        std::u16string text;
    } sizes[] = {{0, u"0 Bytes"}, {1023, u"1023 Bytes"}, {1024, u"1.00 KB"}, {1536, u"1.50 KB"}, {1048576, u"1.00 MB"},
        {1073741824u, u"1.00 GB"}};
    for (const auto& c : sizes)
        EXPECT_EQ(compat::ui::formatByteSize(c.bytes), c.text) << c.bytes;
}

TEST_F(ProgressDialogTest, OneRequestOutAndItsReplyBack)
{
    FakeRelay relay(scriptedPhone);
    CFMProgressDlg dialog;
    dialog.m_nOperation = kFmgrGet;
    dialog.m_nSessionType = 0;
    dialog.m_nOperType = 1;
    dialog.m_objSource.objType = kObjFolder;
    dialog.m_objSource.hHandle = u"/Music";
    EXPECT_EQ(runModal(dialog), IDOK);
    relay.Stop();
    ASSERT_TRUE(dialog.m_pReply);
    EXPECT_EQ(dialog.m_pReply->m_nResult, 1);
    ASSERT_EQ(dialog.m_pReply->m_src.files.size(), 1u);
    EXPECT_EQ(dialog.m_pReply->m_src.files.front()->strName, u"song.mp3");
    const auto requests = relay.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].op, kFmgrGet);
    EXPECT_EQ(requests[0].source, u"/Music");
    EXPECT_EQ(requests[0].operType, 1);
    // Total 0: the waiting text, and no Cancel to be seen.
    EXPECT_EQ(textOf(dialog, dossola::ids::kStatusText), QStringLiteral("Downloading data. Please wait."));
    // The button is looked for by its width, not its visibility: with a total of 0 it may still
    // exist, but at most one pixel wide.
    EXPECT_LE(dialog.GetDlgItem(dossola::ids::kCancelButton)->widget()->width(), 1);
}

TEST_F(ProgressDialogTest, CancelWaitsForTheReplyThenTellsThePane)
{
    FakeRelay relay(scriptedPhone);
    // Holding the first remove request keeps the dialog waiting, so the click on Cancel is sure to
    // land before the reply.
    relay.HoldAt(kFmgrRemove, 1);
    CancelRecorder pane;
    CFMProgressDlg dialog;
    dialog.m_nOperation = kFmgrRemove;
    dialog.m_objSource.hHandle = u"/note.txt";
    dialog.m_objSource.strName = u"note.txt";
    dialog.m_objSource.nFileSize = 5;
    dialog.m_nIndex = 2;
    dialog.m_nTotal = 3;
    dialog.m_pHandSetView = &pane;
    const int result = runModal(dialog, [&](CDialog& d) {
        // A failed ASSERT inside this callback leaves the callback alone; the checks after
        // runModal still run.
        ASSERT_TRUE(pumpUntil([&] { return relay.Holding(); }));
        EXPECT_EQ(textOf(d, dossola::ids::kStatusText), QStringLiteral("2/3 : note.txt...  5Bytes"));
        auto* cancel = qobject_cast<QPushButton*>(d.GetDlgItem(dossola::ids::kCancelButton)->widget());
        ASSERT_TRUE(cancel && cancel->isVisible());
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        verdigo::test::grab(&d, "remove-2-of-3");
        cancel->click();
        // Checked straight after click(), with no event loop turn between: the click handler
        // itself disables the button, so a second click has no effect.
        EXPECT_FALSE(cancel->isEnabled());
        // What the click set off has run: the dialog still waits for the phone.
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(pane.cancels, 0);
        // The dialog ends on the reply, so the relay has to let go here, while the modal loop can
        // still receive it.
        relay.Release();
    });
    relay.Stop();
    EXPECT_EQ(result, IDOK);
    // The pane is told once, and only after the reply: the count was still 0 while the relay held.
    // The dialog returns IDOK even so, so the result does not show that Cancel was pressed.
    EXPECT_EQ(pane.cancels, 1);
    ASSERT_TRUE(dialog.m_pReply); // the reply still goes to the caller
    EXPECT_EQ(dialog.m_pReply->m_nResult, 1);
    // Cancel does not take back a request already sent: the phone has removed the file.
    EXPECT_EQ(storage.Find(u"/note.txt"), nullptr);
}

TEST_F(ProgressDialogTest, FileDialogShowsEngineProgressAndCancelsAtOnce)
{
    FakeRelay relay(scriptedPhone);
    relay.HoldAt(kFmgrGet, 1);
    CancelRecorder pane;
    CFMFileProgressDlg dialog;
    dialog.m_nOperation = kFmgrGet;
    dialog.m_objSource.hHandle = u"/Music/song.mp3";
    dialog.m_objSource.strName = u"song.mp3";
    dialog.m_objSource.objType = kObjFile;
    dialog.m_objSource.nFileSize = 3000;
    dialog.m_nIndex = 1;
    dialog.m_nTotal = 2;
    dialog.m_pHandSetView = &pane;
    const int result = runModal(dialog, [&](CDialog& d) {
        ASSERT_TRUE(pumpUntil([&] { return relay.Holding(); }));
        EXPECT_EQ(textOf(d, dossola::ids::kCounter), QStringLiteral("1/2"));
        EXPECT_EQ(textOf(d, dossola::ids::kFileName), QStringLiteral("song.mp3"));
        QWidget* bytes = d.GetDlgItem(dossola::ids::kSize)->widget();
        EXPECT_FALSE(bytes->isVisible());
        // Not streaming: the progress timer's tick changes nothing.
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.nDoneBytes = 1024; });
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.nTotalBytes = 3010; });
        // Sends the tick directly instead of waiting for the timer, so the check that nothing
        // changes does not depend on timing.
        d.SendMessage(WM_TIMER, CFMFileProgressDlg::kTransferTimer, 0);
        EXPECT_FALSE(bytes->isVisible());
        g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bLargePayload = 1; });
        ASSERT_TRUE(pumpUntil([&] { return bytes->isVisible(); }));
        // The total comes from the record, not from the file: 3010 / 1024 gives 2.94, whereas the
        // file's 3000 bytes would read 2.93.
        EXPECT_EQ(textOf(d, dossola::ids::kSize), QStringLiteral("1.00 KB / 2.94 KB"));
        auto* bar = qobject_cast<QProgressBar*>(d.GetDlgItem(dossola::ids::kBar)->widget());
        // The bar's range, in contrast, is the file's own size of 3000. Nothing is scaled down at
        // this size, so its value is the plain count of done bytes.
        EXPECT_EQ(bar->maximum(), 3000);
        EXPECT_EQ(bar->value(), 1024);
        verdigo::test::grab(&d, "download-1-of-2");
        qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL)->widget())->click();
    });
    // The relay is still holding the request here, so the dialog ended without its reply. Besides
    // telling the pane, it raised bCancel in the shared record.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(pane.cancels, 1);
    EXPECT_EQ(g_pCommunicationInfo->load().bCancel, 1);
    EXPECT_FALSE(dialog.m_pReply);
    // The late reply finds no window and is freed by the relay.
    relay.Release();
    relay.Stop();
    g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bLargePayload = 0; });
    g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& p) { p.bCancel = 0; });
}

TEST_F(ProgressDialogTest, ABatchDialogKeepsItsTextsCurrentAndPaintsTheLastFileBeforeItHides)
{
    StorageNode* music = storage.Find(u"/Music");
    ASSERT_NE(music, nullptr);
    const int files = 5;
    for (int i = 1; i <= files; ++i)
        music->addFile(u"t" + FormatText(u"%d", {i}) + u".txt", "x");
    FakeRelay relay(scriptedPhone);
    CFMFileProgressDlg dialog;
    // Called before the first DoModal, so that the one window stays up from file to file until
    // FinishBatch hides it.
    dialog.ServeBatch();
    // Empty until the first DoModal has returned, when the labels are looked up. The first file's
    // paints may thus be missed, which does no harm as only the last text is compared. Declared
    // after the dialog, the recorders are destroyed before its labels.
    std::optional<PaintedTexts> names, counters;
    for (int i = 1; i <= files; ++i) {
        const std::u16string name = u"t" + FormatText(u"%d", {i}) + u".txt";
        dialog.m_nOperation = kFmgrGet;
        dialog.m_objSource.hHandle = u"/Music/" + name;
        dialog.m_objSource.strName = name;
        dialog.m_objSource.objType = kObjFile;
        dialog.m_objSource.nFileSize = 1;
        dialog.m_nIndex = i;
        dialog.m_nTotal = files;
        // Drops the previous file's reply; otherwise the check below would pass on an old one.
        dialog.m_pReply.reset();
        EXPECT_EQ(dialog.DoModal(), IDOK) << i;
        EXPECT_TRUE(dialog.m_pReply) << i;
        // Between two files the window is up and its labels hold this file,
        // whether or not the screen has been painted with them yet.
        EXPECT_TRUE(dialog.isVisible()) << i;
        EXPECT_EQ(textOf(dialog, dossola::ids::kFileName), QString::fromStdU16String(name)) << i;
        EXPECT_EQ(textOf(dialog, dossola::ids::kCounter), QStringLiteral("%1/%2").arg(i).arg(files)) << i;
        if (!names) {
            names.emplace(qobject_cast<QLabel*>(dialog.GetDlgItem(dossola::ids::kFileName)->widget()));
            counters.emplace(qobject_cast<QLabel*>(dialog.GetDlgItem(dossola::ids::kCounter)->widget()));
        }
    }
    // No events are pumped between the last DoModal and this call, so a paint of "t5.txt" still
    // outstanding has to happen inside FinishBatch, before the window is hidden.
    dialog.FinishBatch();
    relay.Stop();
    EXPECT_FALSE(dialog.isVisible());
    // Files that came faster than a frame may never have reached the screen,
    // but the last one did before the window went.
    ASSERT_FALSE(names->texts.empty());
    ASSERT_FALSE(counters->texts.empty());
    EXPECT_EQ(names->texts.back(), QStringLiteral("t5.txt"));
    EXPECT_EQ(counters->texts.back(), QStringLiteral("5/5"));
    // A grab draws the labels afresh, so it comes after the paints are read.
    verdigo::test::grab(&dialog, "batch-last-file");
}

// NameFit is built once for a font and width and then used for many names, so it must cut exactly
// as FitTextToControl, which is given both each time. SafeUnits is the length up to which a plain
// name needs no measuring; the 13 asked for at width 400 covers "note_1000.txt".
TEST_F(ProgressDialogTest, TheNameFitMeasuredOnceCutsAsTheExactFit)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont large = QApplication::font();
    large.setPointSize(22);
    QFont spaced = QApplication::font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QFont fonts[] = {QApplication::font(), bold, large, spaced};
    // Width 0 leaves room for nothing, and the names mix the widest and narrowest letters with an
    // empty name, a tab and characters outside ASCII, where a length bound taken from plain
    // letters could go wrong.
    const int widths[] = {0, 12, 60, 150, 400};
    const std::u16string names[] = {u"", u"a.txt", u"note_1000.txt", u"WWWWWWWWWWWWWWWWWWWWWWWW.txt",
        u"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", u"a-very-long-file-name-of-a-photo-taken-2026.jpg",
        u"\u5199\u771f_2026.jpg", u"caf\u00e9 au lait.txt", u"tab\there.txt"};
    for (const QFont& font : fonts) {
        for (int width : widths) {
            const CFMFileProgressDlg::NameFit fit(font, width);
            for (const auto& name : names)
                EXPECT_EQ(fit(name), CFMFileProgressDlg::FitTextToControl(name, font, width))
                    << QString::fromStdU16String(name).toStdString() << " in " << width;
            // The bound holds for the widest letter: that many of any
            // printable letter fit.
            const QFontMetrics metrics(font);
            // Runs over the printable ASCII characters, 0x20 to 0x7e, and measures a string of
            // SafeUnits copies of each.
            for (char16_t letter = 0x20; letter < 0x7f; ++letter)
                EXPECT_LE(metrics.horizontalAdvance(QString(fit.SafeUnits(), QChar(letter))), width)
                    << char(letter) << " in " << width;
        }
    }
    // A label as wide as the dialog's takes a short plain name without
    // shaping it; spaced letters are always measured.
    EXPECT_GE(CFMFileProgressDlg::NameFit(QApplication::font(), 400).SafeUnits(), 13);
    EXPECT_EQ(CFMFileProgressDlg::NameFit(spaced, 400).SafeUnits(), 0);
}

TEST_F(ProgressDialogTest, RefreshOnlySendsTheCacheRefresh)
{
    FakeRelay relay(scriptedPhone);
    relay.HoldAt(FakeRelay::kRefreshOp, 1);
    CFMProgressDlg dialog;
    dialog.SetRefreshOnly();
    bool flagWhileWaiting = false;
    EXPECT_EQ(runModal(dialog,
                  [&](CDialog&) {
                      ASSERT_TRUE(pumpUntil([&] { return relay.Holding(); }));
                      // Read while the relay holds the refresh, as the flag is up only during the
                      // wait and down again once the dialog has ended.
                      flagWhileWaiting = ProcessRefreshFlag();
                      relay.Release();
                  }),
        IDOK);
    relay.Stop();
    EXPECT_TRUE(flagWhileWaiting);
    EXPECT_FALSE(ProcessRefreshFlag());
    // The refresh is the only thing sent, with no file operation before or after it. It brings no
    // reply object, though the dialog returns IDOK.
    EXPECT_EQ(relay.Ops(), std::vector<int>{-1});
    EXPECT_FALSE(dialog.m_pReply);
}

TEST_F(ProgressDialogTest, EndsWithoutAReplyWhenNothingCanBeSentOrTheLinkChanges)
{
    // No relay: nothing goes out, so the dialog does not wait.
    CFMProgressDlg lonely;
    lonely.m_nOperation = kFmgrBegin;
    // IDOK comes back even though nothing was sent, so a caller has to look at Sent() or m_pReply
    // to tell this from a finished request.
    EXPECT_EQ(lonely.DoModal(), IDOK);
    EXPECT_FALSE(lonely.Sent());
    EXPECT_FALSE(lonely.m_pReply);
    CFMFileProgressDlg lonelyFile;
    lonelyFile.m_nOperation = kFmgrSet;
    EXPECT_EQ(lonelyFile.DoModal(), IDOK);
    EXPECT_FALSE(lonelyFile.m_pReply);

    FakeRelay relay(scriptedPhone);
    relay.HoldAt(kFmgrGet, 1);
    CFMProgressDlg dialog;
    dialog.m_nOperation = kFmgrGet;
    // The hidden form is still a window, shrunk to one pixel by one, and so goes on receiving
    // messages such as the one posted below.
    dialog.m_bVisible = 0;
    EXPECT_EQ(runModal(dialog,
                  [&](CDialog& d) {
                      ASSERT_TRUE(pumpUntil([&] { return relay.Holding(); }));
                      EXPECT_EQ(d.widget()->size(), QSize(1, 1));
                      // Posted, not sent, so it is handled by the modal loop. It ends the dialog
                      // with IDOK and no reply while the relay is still holding the request.
                      d.PostMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
                  }),
        IDOK);
    EXPECT_FALSE(dialog.m_pReply);
    // The held request is let go before the relay is stopped, the same order as in the file
    // dialog's cancel test.
    relay.Release();
    relay.Stop();
}

} // namespace
