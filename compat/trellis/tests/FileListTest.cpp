/*
 * Fills a file list from a real folder or from given paths, and renames files by editing their
 * names. The fixture builds the folder under VERDIGO_ROOT and puts an empty list with one column
 * into a parent. UpdateContent then fills the rows and calls onFile for each, which writes to the
 * Seen passed as its parameter. The rename test compares the list with the disk after each edit,
 * first through EndLabelEdit and then through the keyboard.
 */
#include "compat/trellis/CxFileListCtrl.h"

#include "compat/trellis/tests/ViewsTestSupport.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FileListParent : public CWndT<QWidget>
{ };

struct Seen
{
    std::vector<std::pair<int, std::u16string>> rows;
    // A negative value lets the listing run to its end.
    int stopAfter = -1;
};

int onFile(void* parameter, int row, const char16_t*, const char16_t* name, int)
{
    auto* seen = static_cast<Seen*>(parameter);
    seen->rows.emplace_back(row, name);
    // Zero stops the listing. The row just reported is already in the list, so stopAfter = 2
    // leaves two rows.
    return seen->stopAfter < 0 || static_cast<int>(seen->rows.size()) < seen->stopAfter;
}

class FileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT has to be set, as getenv returns null without it and a path cannot be made
        // from null.
        m_folder = fs::path(std::getenv("VERDIGO_ROOT")) / "photos";
        // A folder with a picture's ending, so that *.jpg has to tell folders from files by more
        // than the name. This also creates photos.
        fs::create_directories(m_folder / "sub.jpg");
        for (const char* name : {"b.jpg", "A.PNG", "c.txt", "noext", "d.jpeg"})
            std::ofstream(m_folder / name) << "x";
        ASSERT_TRUE(m_list.Create(trellis_test::kChildVisible, RECT{0, 0, 200, 200}, &m_parent, 516));
        m_list.InsertColumn(0, u"Name", 0, 180);
    }

    std::u16string folder() const { return m_folder.u16string(); }

    std::vector<std::u16string> names() const
    {
        std::vector<std::u16string> out;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            out.push_back(m_list.GetItemFileName(i));
        return out;
    }

    fs::path m_folder;
    // Declared before the list and so destroyed after it, as members go in reverse order.
    FileListParent m_parent;
    CxFileListCtrl m_list;
};

TEST_F(FileListTest, ListsTheRegularFilesThatMatchThePatterns)
{
    struct Case
    {
        const char16_t* patterns;
        std::vector<std::u16string> expected;
    };
    // Patterns are split at semicolons, with blanks around them and empty ones dropped. *.* and
    // the empty string also take noext, which has no dot, and *.jpg does not take d.jpeg.
    const Case cases[] = {
        {u"*.jpg;*.png", {u"A.PNG", u"b.jpg"}}, // any case, no folders
        {u"*.*", {u"A.PNG", u"b.jpg", u"c.txt", u"d.jpeg", u"noext"}},
        {u"", {u"A.PNG", u"b.jpg", u"c.txt", u"d.jpeg", u"noext"}},
        {u" *.txt ; ", {u"c.txt"}},
        {u"*.gif", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "patterns of " << std::char_traits<char16_t>::length(c.patterns));
        Seen seen;
        EXPECT_EQ(m_list.UpdateContent(folder().c_str(), c.patterns, &onFile, &seen, 16), 0);
        EXPECT_EQ(names(), c.expected);
        ASSERT_EQ(seen.rows.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.rows.size(); ++i)
            EXPECT_EQ(seen.rows[i], std::make_pair(static_cast<int>(i), c.expected[i]));
        EXPECT_TRUE(m_list.IsSameContent(folder().c_str(), c.patterns));
        EXPECT_EQ(m_list.GetItemFileDir(0).empty(), c.expected.empty());
    }
    // The last case listed *.gif, so *.jpg in the same folder counts as other content.
    EXPECT_FALSE(m_list.IsSameContent(folder().c_str(), u"*.jpg"));
    EXPECT_EQ(m_list.GetLocation(), folder());
}

TEST_F(FileListTest, TheCallbackStopsTheListingAndAMissingFolderEmptiesIt)
{
    Seen seen;
    seen.stopAfter = 2;
    EXPECT_EQ(m_list.UpdateContent(folder().c_str(), u"*.*", &onFile, &seen, 16), 0);
    EXPECT_EQ(m_list.GetItemCount(), 2);

    const std::u16string missing = (m_folder / "gone").u16string();
    EXPECT_EQ(m_list.UpdateContent(missing.c_str(), u"*.*", nullptr, nullptr, 16), -1);
    EXPECT_EQ(m_list.GetItemCount(), 0);
    // A failed listing is not kept as the current content, so asking for the same folder again is
    // not taken for a repeat.
    EXPECT_FALSE(m_list.IsSameContent(missing.c_str(), u"*.*"));
    EXPECT_EQ(m_list.GetItemFileName(0), u"");
}

TEST_F(FileListTest, GivenPathsAreSplitIntoFolderAndName)
{
    Seen seen;
    // The split is at the last slash. Nothing follows it in the third path, so that path adds no
    // row.
    const std::vector<std::u16string> paths{u"/music/a.mp3", u"/video/b.mp4", u"trailing/"};
    EXPECT_EQ(m_list.UpdateContent(paths, 1, &onFile, &seen), 0);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"a.mp3", u"b.mp4"}));
    EXPECT_EQ(m_list.GetItemFileDir(1), u"/video");
    EXPECT_EQ(m_list.UpdateContent(std::vector<std::u16string>{u"/x/c.mp3"}, 0, nullptr, nullptr), 0);
    EXPECT_EQ(m_list.GetItemCount(), 3) << "clear 0 adds";
    m_list.RemoveAllContent();
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(FileListTest, EditingANameRenamesTheFileUnlessTheNameIsUnsafeOrTaken)
{
    ASSERT_EQ(m_list.UpdateContent(folder().c_str(), u"*.jpg;*.png;*.txt", nullptr, nullptr, 16), 0);
    // Row 1 is b.jpg, between A.PNG and c.txt.
    EXPECT_FALSE(m_list.EndLabelEdit(1, u"beach.jpg")) << "editing is off by default";
    m_list.EnableEditFiles(TRUE);
    struct Case
    {
        const char16_t* name;
        bool renamed;
    };
    const Case cases[] = {
        {u"beach.jpg", true}, {u"beach.jpg", true}, // the same name again: nothing to do
        {u"../escape.jpg", false}, {u"sub/inner.jpg", false}, {u"back\\slash.jpg", false}, {u"..", false}, {u"", false},
        {u"tab\there.jpg", false}, {u"c.txt", false}, // another file's name: never overwritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name of " << std::char_traits<char16_t>::length(c.name));
        // Read anew each time: from the first case on the row shows beach.jpg, and the refused
        // names must leave it so.
        const std::u16string before = m_list.GetItemFileName(1);
        EXPECT_EQ(m_list.EndLabelEdit(1, c.name), c.renamed);
        const std::u16string now = m_list.GetItemFileName(1);
        EXPECT_EQ(now, c.renamed ? std::u16string(c.name) : before);
        EXPECT_TRUE(fs::exists(m_folder / fs::path(now)));
    }
    EXPECT_FALSE(fs::exists(m_folder / "b.jpg"));
    EXPECT_FALSE(fs::exists(m_folder.parent_path() / "escape.jpg"));
    std::ifstream kept(m_folder / "c.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");

    // The way the user does it: F2 on the selected row, a new name, Enter.
    m_parent.resize(220, 220);
    m_parent.show();
    m_list.SetCurSel(0);
    QTreeWidget* tree = m_list.control();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // F2 edits the current row, so SetCurSel has to move that as well as the selection.
    ASSERT_EQ(tree->currentIndex().row(), 0);
    editor->setText(QStringLiteral("Album cover.png"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the edit from its queue
    EXPECT_EQ(m_list.GetItemFileName(0), u"Album cover.png");
    EXPECT_TRUE(fs::exists(m_folder / "Album cover.png"));
    EXPECT_FALSE(fs::exists(m_folder / "A.PNG"));
}

} // namespace
