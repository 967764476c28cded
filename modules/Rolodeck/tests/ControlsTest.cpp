// The photo well and the index bar in a plain parent window: where the well
// draws a picture, what a dropped file does to the contact, and the tab
// each click or SelectTab reports.
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/editors/CPhotoWell.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/editors/EditorPictures.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"
#include "modules/Rolodeck/view/CIndexBar.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace verdigo::test;
using namespace rolodeck;

namespace {

// Drives the two controls as a user or the view would and reads the result from pixels, from the
// contact and from the messages their parent gets. Parent records three kinds of message in order
// of arrival and passes each message on to the base class. Posted messages reach it only while
// events are pumped, so the tests of index bar clicks and accepted drops pump before they compare,
// whereas SelectTab sends and can be checked at once. The record keeps growing until a test clears
// it.
class Parent : public CWndT<QWidget>
{
public:
    Parent() { resize(500, 200); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INDEX_TAB_SELECTED || message == WM_CONTACT_PHOTO_CHANGED
            || message == WM_CONTACT_PHOTO_DBLCLK)
            received.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }

    std::vector<std::pair<UINT, WPARAM>> received;
};

class PhotoWellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(ContactThumbnails::ThumbFolder());
        folder = ContactThumbnails::ThumbFolder().parent_path() / "drops";
        fs::create_directories(folder);
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        // The sixth character of the name chooses the format, so wide.tif and wide.jpeg hold valid
        // JPEG data. When they are refused later, it is for their extension and not for their
        // content.
        for (const char* name : {"wide.png", "wide.jpg", "WIDE.JPG", "wide.tif", "wide.jpeg"})
            wide.save(QString::fromStdString((folder / name).string()), name[5] == 'p' ? "PNG" : "JPEG");
        std::ofstream(folder / "broken.gif") << "GIF89a nothing";
        RECT rect{10, 10, 138, 138};
        ASSERT_TRUE(well.Create(u"", WS_VISIBLE, rect, &parent, 4209));
        parent.show();
        contact.Add(0x0701, u"Ann");
        contact.Add(kPhotoField, u"/old/one.jpg");
        contact.Add(kPhotoField, u"/old/two.jpg");
        // Set after the fields are added, so the flag a drop leaves can be compared with a known
        // start. The two old photos are there to be replaced by one.
        contact.SetFlag(0);
    }

    QString Path(const char* name) const { return QString::fromStdString((folder / name).string()); }

    int Photos() const
    {
        int n = 0;
        for (int i = 0; i < contact.GetContactInfoCount(); ++i)
            n += contact.GetContactInfo(i).GetType() == kPhotoField;
        return n;
    }

    fs::path folder;
    Parent parent;
    CPhotoWell well;
    CPersonalInfo contact;
};

} // namespace

TEST_F(PhotoWellTest, DrawsThePictureWhereTheRuleSays)
{
    well.SetContact(nullptr, 0);
    EXPECT_TRUE(well.GetPath().IsEmpty()); // the no-photo picture
    EXPECT_GT(well.GetPicture().GetWidth(), 0);
    ASSERT_TRUE(well.LoadPhoto(compat::utf8ToUtf16(Path("wide.png").toStdString()).c_str()));
    const QImage shot = well.widget()->grab().toImage();
    grab(well.widget(), "wide");
    // 200 by 100 fitted to 128 is 128 by 64, and that starts at (128 - 64) / 2 = 32. With 2 px
    // kept free around it, the red begins at x 2 and runs from y 34 to 93. The probes step across
    // the left, top and bottom borders, where an error of one pixel would show.
    const struct
    {
        int x, y;
        QColor colour;
    } probes[] = {
        {0, 0, QColor(0xA0, 0xA1, 0xA2)}, // the frame
        {64, 1, Qt::white},
        {64, 33, Qt::white},
        {2, 34, Qt::red}, // the picture's corner: 2 px in, (128 - 64) / 2 down
        {125, 93, Qt::red},
        {64, 94, Qt::white},
        {1, 64, Qt::white},
        {127, 127, QColor(0xA0, 0xA1, 0xA2)},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(shot.pixelColor(p.x, p.y), p.colour);
    }
}

// A photo smaller than the well is scaled smoothly: between a black and a
// white half the row passes through greys instead of stepping once.
TEST_F(PhotoWellTest, ScalesThePhotoSmoothly)
{
    // Eight pixels are drawn over about 124, so a hard step would leave no grey at all on the row,
    // while smoothing spreads the change over several pixels.
    QImage halves(8, 8, QImage::Format_RGB32);
    halves.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(halves.save(Path("halves.png"), "PNG"));
    ASSERT_TRUE(well.LoadPhoto(compat::utf8ToUtf16(Path("halves.png").toStdString()).c_str()));
    const QImage shot = well.widget()->grab().toImage();
    grab(well.widget(), "photo-smooth");
    int greys = 0;
    // From 2 to 125, so that neither the frame nor the white beside the photo is counted.
    for (int x = 2; x < 126; ++x) {
        const int level = qGray(shot.pixel(x, 64));
        greys += level > 16 && level < 240;
    }
    EXPECT_GE(greys, 4) << "the photo was scaled without smoothing";
}

TEST_F(PhotoWellTest, DroppedFiles)
{
    // A drop is judged by the first path alone, so a png behind a tif does not help, and a capital
    // JPG is as good as a small one. Refusals are silent except for the gif: its extension passes
    // but its content does not decode, and that shows a box.
    const struct
    {
        const char* name;
        QStringList files;
        bool withContact;
        bool taken;
        int messages;
    } cases[] = {
        {"png", {QStringLiteral("wide.png")}, true, true, 0},
        {"capital JPG", {QStringLiteral("WIDE.JPG")}, true, true, 0},
        {"jpeg ignored", {QStringLiteral("wide.jpeg")}, true, false, 0},
        {"tif ignored", {QStringLiteral("wide.tif")}, true, false, 0},
        {"only the first counts", {QStringLiteral("wide.tif"), QStringLiteral("wide.png")}, true, false, 0},
        {"no contact", {QStringLiteral("wide.png")}, false, false, 0},
        {"does not decode", {QStringLiteral("broken.gif")}, true, false, 1},
        {"nothing dropped", {}, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessageBox boxes(c.messages ? std::deque<int>{IDOK} : std::deque<int>{});
        CPersonalInfo before = contact;
        CPersonalInfo subject = contact;
        well.SetContact(c.withContact ? &subject : nullptr, 7);
        QStringList paths;
        for (const QString& file : c.files)
            paths << Path(file.toLatin1().constData());
        parent.received.clear();
        EXPECT_EQ(well.DropFiles(paths), c.taken);
        EXPECT_EQ(boxes.shown.size(), static_cast<std::size_t>(c.messages));
        if (!c.taken) {
            // A refused drop must leave both old photos and the flag as they were, also when the
            // well has no contact at all.
            EXPECT_TRUE(subject == before);
            continue;
        }
        int photos = 0;
        for (int i = 0; i < subject.GetContactInfoCount(); ++i)
            photos += subject.GetContactInfo(i).GetType() == kPhotoField;
        EXPECT_EQ(photos, 1);
        EXPECT_EQ(subject.GetFlag(), 0x41u);
        const QString thumbnail = QString::fromStdU16String(subject.FindContactInfo(kPhotoField));
        // 200 by 100 scaled by 128 / 200 gives 128 by 64. The contact and the well both name this
        // thumbnail and not the larger file that was dropped.
        EXPECT_EQ(QImage(thumbnail).size(), QSize(128, 64));
        EXPECT_EQ(QString::fromStdU16String(static_cast<const char16_t*>(well.GetPath())), thumbnail);
        // The message is posted, so it arrives only when events are pumped. Its wParam is 0
        // although the contact was set with 7.
        EXPECT_TRUE(pumpUntil([&] { return !parent.received.empty(); }));
        EXPECT_EQ(parent.received, (std::vector<std::pair<UINT, WPARAM>>{{WM_CONTACT_PHOTO_CHANGED, 0}}));
    }
}

TEST_F(PhotoWellTest, DoubleClickTellsTheParent)
{
    well.SetContact(&contact, 42);
    QTest::mouseDClick(well.widget(), Qt::LeftButton, {}, QPoint(64, 64));
    ASSERT_FALSE(parent.received.empty());
    EXPECT_EQ(parent.received.back().first, WM_CONTACT_PHOTO_DBLCLK);
}

namespace {

class IndexBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.show();
        ASSERT_TRUE(bar.Create(&parent, RECT{0, 55, 500, 77}));
        const char* captions[] = {"All", "A", "Ka", "Sa", "Ta", "Na", "Ha", "Ma", "Ya", "Ra", "Wa", "Eng", "Other"};
        for (int id = 0; id < 13; ++id) {
            INDEX_TAB tab;
            tab.strCaption = CxString(compat::utf8ToUtf16(captions[id]).c_str());
            tab.nID = id;
            tab.imgNormal.CreateFmBmpHandle(IndexTabPicture(QString::fromLatin1(captions[id]), false));
            tab.imgSelected.CreateFmBmpHandle(IndexTabPicture(QString::fromLatin1(captions[id]), true));
            bar.AddTab(tab);
        }
    }

    // Clears the record, clicks and lets posted messages arrive, so that received then holds what
    // this one click caused.
    void ClickAt(int x, int y = 10)
    {
        parent.received.clear();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(x, y));
        ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    }

    Parent parent;
    CIndexBar bar;
};

} // namespace

TEST_F(IndexBarTest, TabsAndSelection)
{
    EXPECT_EQ(bar.GetCurrentTab(), -1);
    ASSERT_EQ(bar.GetTabCount(), 13);
    // Tabs start at 2 and come every 36, and each is 34 wide: 2 + 36 * 5 = 182 and 182 + 34 = 216.
    EXPECT_EQ(bar.GetTab(5).rect.left, 182);
    EXPECT_EQ(bar.GetTab(5).rect.right, 216);

    EXPECT_TRUE(bar.SelectTab(0));
    EXPECT_EQ(parent.received, (std::vector<std::pair<UINT, WPARAM>>{{WM_INDEX_TAB_SELECTED, 0}})); // sent at once
    parent.received.clear();
    EXPECT_TRUE(bar.SelectTab(0)); // already current: told again
    EXPECT_EQ(parent.received.size(), 1u);
    grab(&bar, "all");

    // An unknown tab is refused, but the selection is cleared all the same, that of tab 0
    // included.
    EXPECT_FALSE(bar.SelectTab(99));
    for (int i = 0; i < bar.GetTabCount(); ++i)
        EXPECT_EQ(bar.GetTab(i).bSelected, 0u) << i;
}

TEST_F(IndexBarTest, ClicksSetTheFilter)
{
    // Gives the first click a current tab to change. Each case builds on the tab the one before
    // left current, so their order matters.
    bar.SelectTab(0);
    // Tab 2 covers 74 up to 108 and tab 3 starts at 110, so 79 and 104 hit Ka and 109 the gap. Tab
    // 12 covers 434 up to 468, which leaves 480 outside. A click on the current tab posts nothing,
    // unlike a repeated SelectTab.
    const struct
    {
        const char* name;
        int x;
        std::vector<std::pair<UINT, WPARAM>> posted;
        int current;
    } cases[] = {
        {"Ka", 2 + 36 * 2 + 5, {{WM_INDEX_TAB_SELECTED, 2}}, 2},
        {"Ka again", 2 + 36 * 2 + 30, {}, 2},
        {"between two tabs", 2 + 36 * 3 - 1, {}, 2},
        {"Other", 2 + 36 * 12 + 1, {{WM_INDEX_TAB_SELECTED, 12}}, 12},
        {"beside the last", 480, {}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClickAt(c.x);
        EXPECT_EQ(parent.received, c.posted);
        EXPECT_EQ(bar.GetCurrentTab(), c.current);
    }
    ClickAt(2 + 36 * 4 + 3);
    grab(&parent, "ta");
}
