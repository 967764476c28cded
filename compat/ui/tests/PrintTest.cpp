// The view's print commands: print and print direct into a PDF file, the
// preview drawing the same pages, each through the view's hooks in order.
#include "compat/testing/ChildProcess.h"
#include "compat/testing/ProcessTools.h"
#include "compat/ui/CView.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/UiTypes.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each of the three printing hooks adds a word to calls, so one string shows which hooks ran, how
// often and in what order. A two-page run leaves "begin page1 page2 end".
class PrintView : public CView
{
public:
    PrintView()
    {
        resize(200, 100);
        auto* label = new QLabel(QStringLiteral("Printed contact"), this);
        label->move(10, 10);
    }
    std::string calls;

protected:
    void OnBeginPrinting(QPainter*, CPrintInfo* info) override
    {
        // The hook itself sets the length of the run: the two page words in calls and the two page
        // objects counted in the PDF both follow from this 2.
        info->SetMaxPage(2);
        calls += "begin ";
    }
    void OnPrint(QPainter* painter, CPrintInfo* info) override
    {
        calls += "page" + std::to_string(info->m_nCurPage) + " ";
        // The page rectangle has to be filled in before the hook is called, for every page; an
        // expectation inside the hook fails the test that is printing.
        EXPECT_FALSE(info->m_rectDraw.isEmpty());
        CView::OnPrint(painter, info);
    }
    void OnEndPrinting(QPainter*, CPrintInfo*) override { calls += "end"; }
    DECLARE_MESSAGE_MAP()
};
// The handlers are CView's own. This table ties the three command ids to them, so the tests can
// start printing by id through OnCmdMsg.
BEGIN_MESSAGE_MAP(PrintView, CView)
ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so a print that wrote nothing fails the "%PDF"
    // check instead of stopping the test here.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ViewPrinting, PrintAndPrintDirectWriteThePagesAndPreviewDrawsThem)
{
    CWinApp app;
    PrintView view;
    view.show();
    const QString folder = QString::fromStdString(std::getenv("VERDIGO_ROOT"));
    for (const UINT command : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT}) {
        SCOPED_TRACE(command);
        // The command id is part of the name, so the second command cannot pass on the file the
        // first one wrote.
        const QString pdf = folder + QStringLiteral("/print-%1.pdf").arg(command);
        compat::ui::setPrintOutputFile(pdf);
        view.calls.clear();
        EXPECT_TRUE(view.OnCmdMsg(command, CN_COMMAND, nullptr));
        EXPECT_EQ(view.calls, "begin page1 page2 end");
        const QByteArray bytes = readAll(pdf);
        EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(16).toStdString();
        // The line break after "/Page" belongs to the pattern: without it the "/Type /Pages" node
        // of the page tree would be counted as well.
        EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r"), 2) << "two pages";
    }

    // The preview draws the same run; closing it prints nothing.
    compat::ui::setPrintOutputFile(QString());
    view.calls.clear();
    bool shown = false;
    QTimer closer;
    // The preview is modal, so it has to be closed from inside the command. The timer repeats, and
    // a tick that finds no preview active does nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            verdigo::test::grab(preview, "print-preview");
            preview->reject();
        }
    });
    closer.start(200);
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_PREVIEW, CN_COMMAND, nullptr));
    closer.stop();
    EXPECT_TRUE(shown);
    // The run's text is 21 characters long. Only that much is compared, so a preview that draws
    // its pages again does not fail; a shorter run does.
    EXPECT_EQ(view.calls.substr(0, 21), "begin page1 page2 end");
}

// Qt Print Support comes with the print library, loaded by the first print
// command: the window library, and so every program and module, does not
// bring it in at start.
TEST(ViewPrinting, QtPrintSupportComesOnlyWithThePrintLibrary)
{
    const std::vector<std::string> needed = verdigo::test::librariesNeededBy("libVerdigoUi.so");
    // An empty list would let the loop below pass without checking a single name.
    ASSERT_FALSE(needed.empty());
    for (const std::string& name : needed)
        EXPECT_EQ(name.find("PrintSupport"), std::string::npos) << name;

    CWinApp app;
    PrintView view;
    view.show();
    const QString pdf = QString::fromStdString(std::getenv("VERDIGO_ROOT")) + QStringLiteral("/print-loads.pdf");
    compat::ui::setPrintOutputFile(pdf);
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT_DIRECT, CN_COMMAND, nullptr));
    compat::ui::setPrintOutputFile(QString());
    EXPECT_EQ(view.calls, "begin page1 page2 end");
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
    EXPECT_TRUE(verdigo::test::libraryLoaded("libVerdigoPrint.so"));
    const std::vector<std::string> printing = verdigo::test::librariesNeededBy("libVerdigoPrint.so");
    // The counterpart of the loop above: the same search does find Qt Print Support where it
    // belongs, so finding nothing there means something.
    EXPECT_TRUE(std::any_of(printing.begin(), printing.end(),
        [](const std::string& name) { return name.find("PrintSupport") != std::string::npos; }));
}

// Run as a copy of this program in a folder without the print library (see
// below): each print command says why it cannot print, and prints nothing.
TEST(ViewPrintingPeer, EachPrintCommandSaysWhyWithoutThePrintLibrary)
{
    if (!std::getenv("VERDIGOUI_PRINT_PEER"))
        GTEST_SKIP() << "only as a peer of the test below";
    CWinApp app;
    PrintView view;
    view.show();
    // One answer for each of the three commands, as each is expected to show one box.
    verdigo::test::FakeMessageBox boxes({IDOK, IDOK, IDOK});
    for (const UINT command : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW})
        EXPECT_TRUE(view.OnCmdMsg(command, CN_COMMAND, nullptr));
    EXPECT_EQ(view.calls, "");
    // The "box: " prefix lets the parent test pick these lines out of Google Test's own output.
    for (const auto& box : boxes.shown)
        std::printf("box: %s\n", QString::fromStdU16String(box.text).toUtf8().constData());
    std::fflush(stdout);
}

TEST(ViewPrinting, WithoutThePrintLibraryEachPrintCommandSaysWhy)
{
    const std::filesystem::path bin = verdigo::test::programFolder();
    const std::filesystem::path alone = std::filesystem::path(std::getenv("VERDIGO_ROOT")) / "no-print-library";
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(
        bin / "VerdigoUiTests", alone / "VerdigoUiTests", std::filesystem::copy_options::overwrite_existing);
    // The folder holds the program alone; LD_LIBRARY_PATH lets the copy still find the libraries
    // it links to. The variable VERDIGOUI_PRINT_PEER keeps the peer test from skipping itself.
    verdigo::test::ChildProcess peer(
        {(alone / "VerdigoUiTests").string(),
            "--gtest_filter=ViewPrintingPeer.EachPrintCommandSaysWhyWithoutThePrintLibrary"},
        {.environment = {{"VERDIGOUI_PRINT_PEER", "1"}, {"LD_LIBRARY_PATH", bin.string()}}});
    std::vector<std::string> lines;
    // Reading ends at the first empty line; lines without the prefix are passed over.
    for (std::string line = peer.readLine(); !line.empty(); line = peer.readLine())
        if (line.rfind("box: ", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(peer.wait(), std::optional<int>(0));
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("box: Printing is not available: ", 0), 0u) << line;
        EXPECT_NE(line.find("libVerdigoPrint.so"), std::string::npos) << line;
    }
    std::filesystem::remove_all(alone);
}
