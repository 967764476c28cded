/*
 * Runs the folder helpers against a real directory tree on disk: making and removing folders,
 * listing content, matching wildcards, reading file times and turning a list position back into a
 * path. The Folders fixture builds a tree under the temp folder and counts failure boxes; tests
 * fill it with touch, pass UTF-16 paths to a helper and compare lists through items. Content and
 * path lists share one flat encoding, where "!!" enters the folder named just before it and ".."
 * leaves it again. Lists returned by the helpers are deleted by the tests. The calendar time test
 * at the end needs no files and runs outside the fixture.
 */
#include "sdk/FolderHelpers.h"

#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string u16(const fs::path& p)
{
    return compat::utf8ToUtf16(p.string());
}

// A null list gives an empty vector, so a failed call shows up as a mismatch instead of a crash.
// GetNext returns the current string and moves pos on, which ends the loop once pos is null.
std::vector<std::u16string> items(CxStringList* list)
{
    std::vector<std::u16string> out;
    POSITION pos = list ? list->GetHeadPosition() : nullptr;
    while (pos)
        out.emplace_back(static_cast<const char16_t*>(list->GetNext(pos)));
    return out;
}

// The temporary stream closes at the end of the statement, so the file is complete on return. It
// holds exactly one byte, which the node tree test checks as the file size.
void touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

// Global because the handler is a plain function with no object to count in; the fixture sets it
// back to zero before each test.
int g_failureBoxes = 0;

// Answers at once with 1, the value of IDOK, so a failing helper cannot stop the run waiting for a
// user.
int countBox(DWORD, std::u16string_view, std::u16string_view, UINT, UINT)
{
    ++g_failureBoxes;
    return 1;
}

class Folders : public testing::Test
{
protected:
    Folders()
        : m_root(compat::tempFolder() / "tree")
    {
        fs::create_directories(m_root);
        g_failureBoxes = 0;
        compat::setMessageBoxHandler(&countBox);
    }
    // Uses the error_code overloads because a destructor must not throw. The owner's rights are
    // added back to the root before the removal, since a folder without write permission does not
    // let its entries go.
    ~Folders() override
    {
        compat::setMessageBoxHandler(nullptr);
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
};

} // namespace

TEST_F(Folders, MakeDirCreatesTheMissingLevels)
{
    std::u16string deep = u16(m_root / "a" / "b" / "c");
    // 1 means that folders were made. 0 covers both "nothing to do" and "refused", so the tests
    // look at the disk as well.
    EXPECT_EQ(MakeDir(deep.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(m_root / "a" / "b" / "c"));
    EXPECT_EQ(MakeDir(deep.c_str()), 0); // exists already

    // Backslashes work as separators too.
    std::u16string windowsStyle = u16(m_root) + u"\\x\\y";
    EXPECT_EQ(MakeDir(windowsStyle.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(m_root / "x" / "y"));

    // The last argument is created below the first one, which must exist already: the "missing"
    // case below gives 0 instead of creating its base. A drive path cannot be hung below a base,
    // and a relative path alone is refused.
    EXPECT_EQ(MakeDir(u16(m_root).c_str(), u"", u"p\\q"), 1);
    EXPECT_TRUE(fs::is_directory(m_root / "p" / "q"));
    EXPECT_EQ(MakeDir(u16(m_root).c_str(), u"", u"C:\\p"), 0);
    EXPECT_EQ(MakeDir(u"relative\\dir"), 0);
    EXPECT_EQ(MakeDir(u16(m_root / "missing").c_str(), u"", u"p"), 0);

    CxStringList* list = ConvertPathNameToList(CxString(u"\\one\\\\two\\three\\"));
    EXPECT_EQ(items(list), (std::vector<std::u16string>{u"one", u"!!", u"two", u"!!", u"three"}));
    EXPECT_EQ(MakeDir(u16(m_root).c_str(), u"/", list), 1);
    EXPECT_TRUE(fs::is_directory(m_root / "one" / "two" / "three"));
    delete list;
}

TEST_F(Folders, RemoveDirNeverFollowsLinks)
{
    fs::path outside = compat::tempFolder() / "outside";
    fs::create_directories(outside);
    touch(outside / "keep.txt");
    // One link leads out of the tree and the other back to its own ancestor. Following the first
    // would delete keep.txt, and following the second would enter victim again from within.
    fs::create_directories(m_root / "victim" / "sub");
    touch(m_root / "victim" / "sub" / "f.txt");
    fs::create_directory_symlink(outside, m_root / "victim" / "link");
    fs::create_directory_symlink(m_root / "victim", m_root / "victim" / "sub" / "loop");

    EXPECT_EQ(RemoveDir(u16(m_root).c_str(), u"victim", u"*.*"), 1);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    // The links themselves are removed along with sub, but the named folder stays, empty.
    EXPECT_TRUE(fs::is_empty(m_root / "victim"));
    EXPECT_EQ(g_failureBoxes, 0);
    // This folder lies beside m_root, so the fixture's destructor does not remove it.
    fs::remove_all(outside);
}

TEST_F(Folders, RemoveDirAppliesThePatternAtEveryLevel)
{
    // Folders are matched by name like files. d.txt matches *.txt, but y.doc and inner do not, so
    // it cannot be emptied and stays.
    fs::create_directories(m_root / "d.txt" / "inner");
    touch(m_root / "a.txt");
    touch(m_root / "b.doc");
    touch(m_root / "d.txt" / "x.txt");
    touch(m_root / "d.txt" / "y.doc");
    // A read-only folder's content still goes.
    fs::create_directories(m_root / "ro.txt");
    touch(m_root / "ro.txt" / "z.txt");
    // Without write permission an ordinary user cannot unlink z.txt, so the removal has to restore
    // that right first.
    fs::permissions(m_root / "ro.txt", fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_EQ(RemoveDir(u16(m_root).c_str(), u"/", u"*.txt"), 1);
    EXPECT_FALSE(fs::exists(m_root / "a.txt"));
    EXPECT_TRUE(fs::exists(m_root / "b.doc"));
    EXPECT_FALSE(fs::exists(m_root / "d.txt" / "x.txt"));
    EXPECT_TRUE(fs::exists(m_root / "d.txt" / "y.doc")); // does not match, so it and its folder stay
    EXPECT_TRUE(fs::exists(m_root / "d.txt" / "inner"));
    EXPECT_FALSE(fs::exists(m_root / "ro.txt"));
    EXPECT_EQ(g_failureBoxes, 0); // the folder that stays is at the top level: silent

    // A pattern that matches nothing and a missing folder both give 0.
    EXPECT_EQ(RemoveDir(u16(m_root).c_str(), u"", u"*.none"), 0);
    EXPECT_EQ(RemoveDir(u16(m_root).c_str(), u"missing", u"*.*"), 0);
}

TEST_F(Folders, ContentListsNestOneLevelPerDepth)
{
    fs::create_directories(m_root / "b" / "c");
    touch(m_root / "a.txt");
    touch(m_root / "b" / "in.txt");
    touch(m_root / "b" / "c" / "deep.txt");
    fs::create_directories(m_root / "empty");

    CxPtrList attributes;
    // Depth 2 lists the root and one level below it: c is named but not entered, so deep.txt is
    // absent. Names come sorted within a level, and the empty folder gets no "!!" and ".." pair.
    CxStringList* list = GetContent(u16(m_root).c_str(), u"", u"*.*", kContentFolders | kContentFiles, 2, &attributes);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(items(list), (std::vector<std::u16string>{u"a.txt", u"b", u"!!", u"c", u"in.txt", u"..", u"empty"}));
    // The attributes run parallel to the list, markers included: entry 1 is folder b, entry 2 is
    // its "!!" with 0. Each value is stored in the pointer itself, so there is nothing to free
    // behind it.
    ASSERT_EQ(attributes.GetCount(), list->GetCount());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(attributes[1]), kFileAttributeDirectory);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(attributes[2]), 0u);
    delete list;

    // With files alone requested, subfolders are not entered even at depth 3, so in.txt does not
    // appear.
    list = GetContent(u16(m_root).c_str(), u"", u"*.*", kContentFiles, 3, nullptr);
    EXPECT_EQ(items(list), (std::vector<std::u16string>{u"a.txt"}));
    delete list;

    // Depth 0 is a valid request with an empty result. Null is kept for calls that fail, such as a
    // null base or a missing folder.
    list = GetContent(u16(m_root).c_str(), u"", u"*.*", kContentFolders | kContentFiles, 0, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsEmpty());
    delete list;

    EXPECT_EQ(GetContent(nullptr, u"", u"*.*", 0x11, 1, nullptr), nullptr);
    EXPECT_EQ(GetContent(u16(m_root).c_str(), u"missing", u"*.*", 0x11, 1, nullptr), nullptr);
    EXPECT_EQ(GetContent(u16(m_root).c_str(), u"\\\\\\x", u"*.*", 0x11, 1, nullptr), nullptr);
}

TEST_F(Folders, NodeTreesAndFileCollections)
{
    fs::create_directories(m_root / "b");
    touch(m_root / "a.mp3");
    touch(m_root / "b" / "c.mp3");
    touch(m_root / "b" / "d.txt");
    fs::create_directory_symlink(m_root, m_root / "b" / "loop");

    // Siblings hang on m_pNext and a folder's content on m_pChild. The tree has to be read before
    // FreeNodes, which takes the first node.
    CxItemNode* nodes = GetContentEx(u16(m_root).c_str(), u"", u"*", 5);
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(std::u16string(nodes->m_data.cFileName), u"a.mp3");
    EXPECT_EQ(nodes->m_data.nFileSize, 1u);
    ASSERT_NE(nodes->m_pNext, nullptr);
    EXPECT_EQ(std::u16string(nodes->m_pNext->m_data.cFileName), u"b");
    ASSERT_NE(nodes->m_pNext->m_pChild, nullptr);
    EXPECT_EQ(std::u16string(nodes->m_pNext->m_pChild->m_data.cFileName), u"c.mp3");
    FreeNodes(nodes);

    CxStringList files;
    // -1 sets no depth limit, so the link back to the root must not be followed or files would
    // turn up again. Case is ignored, and b is searched although its own name does not match.
    // Depth 0 below finds nothing.
    GetAllSubDirFileContent(CxString(u16(m_root).c_str()), CxString(u"*.MP3"), -1, files);
    EXPECT_EQ(items(&files), (std::vector<std::u16string>{u16(m_root / "a.mp3"), u16(m_root / "b" / "c.mp3")}));
    CxStringList none;
    GetAllSubDirFileContent(CxString(u16(m_root).c_str()), CxString(u"*.mp3"), 0, none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(Folders, WildcardsAndFileTimes)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* pattern;
        bool match;
    };
    // "*.*" accepts a name without a dot, as on Windows, and "*" may span dots, as in a.b.c. The
    // pattern must cover the whole name, so "a?" refuses abc and "*.mp3" refuses song.mp3x.
    const Case cases[] = {
        {u"song.mp3", u"*.mp3", true},
        {u"SONG.MP3", u"*.mp3", true},
        {u"noext", u"*.*", true},
        {u"a.b.c", u"*.c", true},
        {u"ab", u"a?", true},
        {u"abc", u"a?", false},
        {u"song.mp3x", u"*.mp3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match);
    }

    fs::path file = m_root / "timed.txt";
    touch(file);
    // The first member is the access time and the second the modification time; they differ so
    // that mixing them up would be noticed.
    utimbuf times{1000000000, 1234567890};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    EXPECT_EQ(GetFileModificationTime(u16(file).c_str()), 1234567890);
    // utime cannot set a creation time, so its exact value is unknown here and the test asks just
    // for a positive one.
    EXPECT_GT(GetFileCreationTime(u16(file).c_str()), 0);
    EXPECT_EQ(GetFileModificationTime(u16(m_root / "missing").c_str()), 0);
    EXPECT_EQ(GetFileCreationTime(u"Q:\\nowhere"), 0);
}

TEST_F(Folders, FullPathNameOfAListItem)
{
    fs::create_directories(m_root / "b" / "c");
    touch(m_root / "a.txt");
    touch(m_root / "b" / "in.txt");
    touch(m_root / "b" / "c" / "deep.txt");
    fs::create_directories(m_root / "empty");
    const std::u16string parent = u16(m_root.parent_path());
    // "tree" is the name of the fixture's root folder, so the base passed here is its parent.
    // Renaming the folder in the fixture breaks the paths expected below.
    CxStringList* list = GetContent(parent.c_str(), u"tree", u"*.*", kContentFolders | kContentFiles, 3, nullptr);
    ASSERT_EQ(items(list),
        (std::vector<std::u16string>{
            u"a.txt", u"b", u"!!", u"c", u"!!", u"deep.txt", u"..", u"in.txt", u"..", u"empty"}));
    struct Case
    {
        int index;
        std::u16string tail; // empty: no path
    };
    // Index 7 shows the walk: "!!" at 2 enters b, "!!" at 4 enters c, ".." at 6 leaves c, so
    // in.txt resolves to b/in.txt. Markers and indexes outside 0 to 9 have no path.
    const Case cases[] = {
        {0, u"a.txt"},
        {1, u"b"},
        {2, u""},
        {3, u"b/c"},
        {5, u"b/c/deep.txt"},
        {6, u""},
        {7, u"b/in.txt"},
        {9, u"empty"},
        {-1, u""},
        {10, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CxString full = RetrieveFullPathName(parent.c_str(), u"tree", list, c.index);
        if (c.tail.empty()) {
            EXPECT_EQ(full, u"");
            continue;
        }
        EXPECT_EQ(std::u16string(full), parent + u"/tree/" + c.tail);
        EXPECT_TRUE(fs::exists(compat::utf16ToUtf8(static_cast<const char16_t*>(full))));
    }
    EXPECT_EQ(std::u16string(RetrieveFullPathName(parent.c_str(), u"/tree", list, 0)), parent + u"/tree/a.txt")
        << "a path with its own separator";
    // A separator already present is not doubled. The file a.txt lies in tree and not in the
    // parent, so this path is built without asking whether the item exists; a missing folder, in
    // the next check, gives an empty text.
    EXPECT_EQ(std::u16string(RetrieveFullPathName((parent + u"/").c_str(), u"", list, 0)), parent + u"/a.txt");
    EXPECT_EQ(RetrieveFullPathName(parent.c_str(), u"missing", list, 0), u"");
    EXPECT_EQ(RetrieveFullPathName(u"", u"tree", list, 0), u"");
    EXPECT_EQ(RetrieveFullPathName(parent.c_str(), u"tree", nullptr, 0), u"");
    delete list;

    // A path list: each "!!" descends into the component before it.
    list = ConvertPathNameToList(CxString(u"b\\c\\deep.txt"));
    EXPECT_EQ(std::u16string(RetrieveFullPathName(parent.c_str(), u"tree", list, 4)), parent + u"/tree/b/c/deep.txt");
    delete list;
    CxStringList broken;
    broken.AddTail(u"!!");
    broken.AddTail(u"x");
    EXPECT_EQ(RetrieveFullPathName(parent.c_str(), u"tree", &broken, 1), u"") << "a descent with no folder";
}

TEST(FileTimes, UtcCalendarTimeToCTime)
{
    struct Case
    {
        SYSTEMTIME utc; // year, month, weekday, day, hour, minute, second, ms
        // An impossible time also gives 0, the same value as the epoch itself, so the result alone
        // cannot tell the two apart.
        std::int64_t expected;
    };
    // Milliseconds are dropped (the 999 changes nothing), times before 1970 are negative, and the
    // 2038 row is 2^31, one past the signed 32-bit range. February 29 is valid in 2000 but not in
    // 2100. Years 1601 to 30827 are accepted: the rows for 1600 and 30828 lie just outside.
    const Case cases[] = {
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 0},
        {{2009, 2, 5, 13, 23, 31, 30, 999}, 1234567890},
        {{2000, 2, 2, 29, 12, 0, 0, 0}, 951825600},
        {{2038, 1, 2, 19, 3, 14, 8, 0}, 2147483648LL},
        {{2100, 12, 5, 31, 23, 59, 59, 0}, 4133980799LL},
        {{1969, 12, 3, 31, 23, 59, 59, 0}, -1},
        {{1601, 1, 1, 1, 0, 0, 0, 0}, -11644473600LL},
        // Times that do not exist.
        {{2001, 2, 0, 29, 0, 0, 0, 0}, 0},
        {{2100, 2, 0, 29, 0, 0, 0, 0}, 0},
        {{2009, 13, 0, 1, 0, 0, 0, 0}, 0},
        {{2009, 0, 0, 1, 0, 0, 0, 0}, 0},
        {{2009, 4, 0, 31, 0, 0, 0, 0}, 0},
        {{2009, 4, 0, 0, 0, 0, 0, 0}, 0},
        {{2009, 4, 0, 1, 24, 0, 0, 0}, 0},
        {{2009, 4, 0, 1, 0, 60, 0, 0}, 0},
        {{2009, 4, 0, 1, 0, 0, 60, 0}, 0},
        {{2009, 4, 0, 1, 0, 0, 0, 1000}, 0},
        {{1600, 12, 0, 31, 0, 0, 0, 0}, 0},
        {{30828, 1, 0, 1, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.utc.wYear) + "-" + std::to_string(c.utc.wMonth) + "-" + std::to_string(c.utc.wDay));
        EXPECT_EQ(SystmTimeToLoalTime(c.utc), c.expected);
    }
}
