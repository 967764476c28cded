/*
 * Sends drag and drop events to a file list and checks what reaches the callbacks and the parent
 * window. For a drop, dragAndDrop sends the enter and then the drop, and onDrop stores one Dropped
 * per path in the Owner given to EnableDrop. For a drag, the list composes the paths of the
 * selected rows, asks onDrag if one is set, and tells the parent when the drag begins and ends.
 * Both directions are off until enabled. checkDrop can refuse a drop before any path is handed
 * over.
 */
#include "compat/trellis/ListDragDrop.h"
#include "compat/trellis/CxFileListCtrl.h"
#include "compat/trellis/tests/ViewsTestSupport.h"

#include "compat/ui/COleDataObject.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using trellis_test::Recorder;

namespace {

// Records the drag notifications with the handle their pointer names.
class DragParent : public Recorder
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The begin message has the pointer in lParam and the end message in wParam. The handle is
        // copied out at once, so nothing here depends on the pointer after the call.
        if (message == WM_CXLIST_BEGINDRAG && lParam)
            began.push_back(*reinterpret_cast<const HWND*>(lParam));
        if (message == WM_CXLIST_ENDDRAG && wParam)
            ended.push_back(*reinterpret_cast<const HWND*>(wParam));
        return Recorder::WindowProc(message, wParam, lParam);
    }
    std::vector<HWND> began;
    std::vector<HWND> ended;
};

// One call of onDrop. A drop of three paths makes three of these, with index 0 to 2 and count 3 in
// each. The path is copied, so it outlasts the callback.
struct Dropped
{
    HWND source;
    std::u16string path;
    int index;
    int count;
};

struct Owner
{
    std::vector<Dropped> drops;
    std::vector<int> askedRows;
    // No row has the index -1, so nothing is refused until a test sets it.
    int refuseRow = -1;
    bool refuseDrops = false;
};

int onDrop(void* parameter, HWND source, const char16_t* path, int index, int count)
{
    static_cast<Owner*>(parameter)->drops.push_back({source, path, index, count});
    return 1;
}

int onDrag(void* parameter, CxListCtrl* list, int row, std::u16string& path)
{
    auto* owner = static_cast<Owner*>(parameter);
    owner->askedRows.push_back(row);
    if (row == owner->refuseRow)
        return 0;
    path = u"/library/" + list->GetItemText(row, 0);
    return 1;
}

// checkDrop gets no parameter of its own, so the owner is reached through this pointer. SetUp sets
// it and TearDown clears it, because the owner is gone with its fixture.
Owner* g_checkOwner = nullptr;
int checkDrop(COleDataObject*)
{
    return g_checkOwner && g_checkOwner->refuseDrops ? 0 : 1;
}

class ListDragDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::path(std::getenv("VERDIGO_ROOT")) / "music";
        fs::create_directories(m_folder / "folder");
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            std::ofstream(m_folder / name) << "x";
        m_parent.resize(300, 240);
        ASSERT_TRUE(m_list.Create(trellis_test::kChildVisible, RECT{0, 0, 300, 240}, &m_parent, 8221));
        m_list.InsertColumn(0, u"Name", 0, 200);
        EXPECT_EQ(m_list.UpdateContent(m_folder.u16string().c_str(), u"*.mp3", nullptr, nullptr, 16), 0);
        g_checkOwner = &m_owner;
        // Shown and laid out before a test starts, because rows need a real place for
        // visualItemRect and for the grabs.
        m_parent.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { g_checkOwner = nullptr; }

    // Item views receive mouse and drag events on their viewport, so the tests send them there and
    // not to the tree itself.
    QWidget* viewport() const { return m_list.control()->viewport(); }

    // The caller has to keep the result until the drag is over, since the events hold a bare
    // pointer to it.
    std::unique_ptr<QMimeData> files(const std::vector<fs::path>& paths) const
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const fs::path& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        data->setUrls(urls);
        return data;
    }

    // Drags the data over the list and drops it; whether the list took it.
    bool dragAndDrop(const QMimeData* data, bool* frameShown = nullptr)
    {
        const QPoint at(50, 40);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &enter);
        // The frame has to be looked for between enter and drop, as it is gone after either a drop
        // or a leave.
        if (frameShown)
            *frameShown = viewport()->findChild<QWidget*>(QStringLiteral("verdigo.dropFrame")) != nullptr;
        // A widget that refuses the enter gets no drop, so the drag ends here with a leave and the
        // callback is not reached.
        if (!enter.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(viewport(), &leave);
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport(), &drop);
        EXPECT_EQ(viewport()->findChild<QWidget*>(QStringLiteral("verdigo.dropFrame")), nullptr)
            << "the frame goes with the drop";
        return drop.isAccepted();
    }

    fs::path m_folder;
    DragParent m_parent;
    CxFileListCtrl m_list;
    Owner m_owner;
};

TEST_F(ListDragDropTest, DroppedFilesReachTheCallbackOncePerPath)
{
    const auto data = files({m_folder / "a.mp3", m_folder / "folder", m_folder / "c.mp3"});
    EXPECT_FALSE(dragAndDrop(data.get())) << "dropping is off by default";
    EXPECT_TRUE(m_owner.drops.empty());

    m_list.EnableDrop(TRUE, &m_owner, &onDrop);
    bool frame = false;
    EXPECT_TRUE(dragAndDrop(data.get(), &frame));
    EXPECT_TRUE(frame) << "the list shows that it takes the drop";
    ASSERT_EQ(m_owner.drops.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_owner.drops[static_cast<std::size_t>(i)].index, i);
        EXPECT_EQ(m_owner.drops[static_cast<std::size_t>(i)].count, 3);
        EXPECT_EQ(m_owner.drops[static_cast<std::size_t>(i)].source, nullptr) << "from outside this process";
    }
    EXPECT_EQ(m_owner.drops[1].path, (m_folder / "folder").u16string());
}

TEST_F(ListDragDropTest, TheDropCheckOrMissingFilesRefuseTheWholeDrop)
{
    m_list.EnableDrop(TRUE, &m_owner, &onDrop);
    m_list.SetDropCheck(&checkDrop);
    struct Case
    {
        const char* what;
        bool refuse;
        bool withFiles;
        bool taken;
    };
    // In the last case the check would accept, so it is the lack of files that refuses the drop.
    const Case cases[] = {
        {"checked and accepted", false, true, true},
        {"refused by the check", true, true, false},
        {"no files at all", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_owner.drops.clear();
        m_owner.refuseDrops = c.refuse;
        std::unique_ptr<QMimeData> data = c.withFiles ? files({m_folder / "b.mp3"}) : std::make_unique<QMimeData>();
        if (!c.withFiles)
            data->setText(QStringLiteral("just text"));
        // Starts as true, so that the false expected for a refused drop has to come from
        // dragAndDrop.
        bool frame = true;
        EXPECT_EQ(dragAndDrop(data.get(), &frame), c.taken);
        EXPECT_EQ(frame, c.taken);
        EXPECT_EQ(m_owner.drops.size(), c.taken ? 1u : 0u);
    }
    m_list.EnableDrop(FALSE);
    EXPECT_FALSE(viewport()->acceptDrops());
}

TEST_F(ListDragDropTest, ADragOfTheListsRowsNamesItsSourceOnlyInThisProcess)
{
    m_list.EnableDrop(TRUE, &m_owner, &onDrop);
    const HWND self = m_list.GetSafeHwnd();
    std::unique_ptr<QMimeData> own(compat::trellis::makeListDragData((m_folder / "a.mp3").u16string() + u"\n\n", self));
    EXPECT_EQ(compat::trellis::listDragSource(own.get()), self);
    EXPECT_TRUE(dragAndDrop(own.get()));
    ASSERT_EQ(m_owner.drops.size(), 1u);
    EXPECT_EQ(m_owner.drops[0].source, self);
    EXPECT_EQ(m_owner.drops[0].path, (m_folder / "a.mp3").u16string());

    // Another process cannot know this process's token.
    struct Words
    {
        // The handle is the list's real one and just the token is wrong, so the token alone
        // decides. The files are still dropped, with a null source.
        std::uint64_t token, handle;
    } forged{12345, reinterpret_cast<std::uintptr_t>(self)};
    auto other = files({m_folder / "a.mp3"});
    other->setData(QStringLiteral("application/x-verdigo-list-source"),
        QByteArray(reinterpret_cast<const char*>(&forged), sizeof(forged)));
    m_owner.drops.clear();
    EXPECT_TRUE(dragAndDrop(other.get()));
    ASSERT_EQ(m_owner.drops.size(), 1u);
    EXPECT_EQ(m_owner.drops[0].source, nullptr);
    // Five bytes are too few for the two 8-byte words, so no source is read from them.
    other->setData(QStringLiteral("application/x-verdigo-list-source"), QByteArray("short"));
    EXPECT_EQ(compat::trellis::listDragSource(other.get()), nullptr);
}

TEST_F(ListDragDropTest, ADragComposesThePathsAndTellsTheParentBeginAndEnd)
{
    m_list.SetCurSel(0);
    // Adds row 2 to the selection and leaves row 0 selected; row 1 between them stays out.
    m_list.SetCurSel(2);
    m_list.BeginDrag();
    EXPECT_TRUE(m_parent.began.empty()) << "dragging is off by default";

    // Without a callback a file list drags its files.
    std::u16string paths;
    std::u16string names;
    EXPECT_TRUE(m_list._ComposeList(paths, names));
    const std::u16string folder = m_folder.u16string();
    EXPECT_EQ(paths, folder + u"/a.mp3\n" + folder + u"/c.mp3\n\n");
    EXPECT_EQ(names, u"a.mp3\nc.mp3\n\n");

    m_owner.refuseRow = 2;
    m_list.EnableDrag(TRUE, &m_owner, &onDrag);
    paths.clear();
    names.clear();
    EXPECT_TRUE(m_list._ComposeList(paths, names));
    // Row 1 is not asked about, as it is not selected. Row 2 is asked and refused, and is left out
    // of both paths and names, so the two lists still match line by line.
    EXPECT_EQ(m_owner.askedRows, (std::vector<int>{0, 2}));
    EXPECT_EQ(paths, u"/library/a.mp3\n\n") << "a row the callback refuses stays out";
    EXPECT_EQ(names, u"a.mp3\n\n");

    m_list.BeginDrag();
    ASSERT_EQ(m_parent.began.size(), 1u);
    EXPECT_EQ(m_parent.began[0], m_list.GetSafeHwnd());
    // Both messages have arrived by the time BeginDrag returns.
    ASSERT_EQ(m_parent.ended.size(), 1u);
    EXPECT_EQ(m_parent.ended[0], m_list.GetSafeHwnd());

    // Nothing to drag: the parent still hears begin and end, so its flags
    // are cleared again.
    m_owner.refuseRow = -1;
    m_list.SetCurUnSel(0);
    m_list.SetCurUnSel(2);
    m_list.BeginDrag();
    EXPECT_EQ(m_parent.began.size(), 2u);
    EXPECT_EQ(m_parent.ended.size(), 2u);
}

TEST_F(ListDragDropTest, PressingARowAndMovingPastTheDragDistanceStartsTheDrag)
{
    m_list.EnableDrag(TRUE, &m_owner, &onDrag);
    QTreeWidget* tree = m_list.control();
    // The middle of row 1, which is not selected yet: the press selects it and the drag then takes
    // it.
    const QPoint row = tree->visualItemRect(tree->topLevelItem(1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, row, viewport()->mapToGlobal(row), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &press);
    const QPoint near = row + QPoint(1, 0);
    QMouseEvent small(QEvent::MouseMove, near, viewport()->mapToGlobal(near), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &small);
    EXPECT_TRUE(m_parent.began.empty()) << "not past the drag distance";
    // Measured from the press, as the drag distance is: 1 pixel is within it, 40 are past it.
    const QPoint far = row + QPoint(40, 0);
    QMouseEvent move(QEvent::MouseMove, far, viewport()->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &move);
    EXPECT_EQ(m_parent.began.size(), 1u);
    EXPECT_EQ(m_parent.ended.size(), 1u);
    EXPECT_EQ(m_owner.askedRows, (std::vector<int>{1})) << "the pressed row is the one dragged";
}

// Grabs for review: the frame while files are dragged over the list, and
// the picture under the cursor for one row and for several.
TEST_F(ListDragDropTest, GrabsOfTheDragFeedback)
{
    m_list.EnableDrop(TRUE, &m_owner, &onDrop);
    m_list.SetCurSel(1);
    const auto data = files({m_folder / "a.mp3"});
    QDragEnterEvent enter(QPoint(50, 40), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    verdigo::test::grab(&m_parent, "drop-over");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport(), &leave);
    EXPECT_EQ(viewport()->findChild<QWidget*>(QStringLiteral("verdigo.dropFrame")), nullptr);

    QLabel one;
    one.setPixmap(compat::trellis::listDragPixmap(m_list));
    EXPECT_FALSE(one.pixmap().isNull());
    verdigo::test::grab(&one, "drag-one-row");
    // Row 1 stays selected, so the next picture stands for two rows.
    m_list.SetCurSel(2);
    QLabel two;
    two.setPixmap(compat::trellis::listDragPixmap(m_list));
    EXPECT_GT(two.pixmap().width(), one.pixmap().width()) << "the count shows";
    verdigo::test::grab(&two, "drag-two-rows");
}

} // namespace
