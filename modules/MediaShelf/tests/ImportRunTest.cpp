// The import's copying on its worker: links into an album, copies with the
// replace question's answers, failures that register nothing, pictures of the
// album never written over, and the thumbnail budget.
#include "modules/MediaShelf/store/ImportRun.h"
#include "compat/testing/ProcessTools.h"
#include "modules/MediaShelf/store/SafeNames.h"
#include "modules/MediaShelf/store/ShelfStore.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mediashelf;

namespace {

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, so a missing copy shows up as a text mismatch and not as an error of its own.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SetUp creates folders but removes nothing. Within one test, registered and failed hold the
// latest run's results, while questions collects over the runs until the test clears it.
class ImportRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VERDIGO_ROOT must be set in the environment, as a path cannot be built from the null
        // that getenv returns otherwise.
        root = fs::path(std::getenv("VERDIGO_ROOT")) / "import";
        sources = root / "sources";
        albumFolder = root / "album";
        fs::create_directories(sources);
        // ALBUM.DB is a folder, and creating it creates the album folder above it as well. The
        // thumbnail checks look inside it.
        fs::create_directories(albumFolder / "ALBUM.DB");
    }

    // The names are not checked against the disk, so a test can list a file that does not exist or
    // a name that must be refused.
    std::vector<mediashelf::ImportItem> items(std::initializer_list<const char*> names)
    {
        std::vector<mediashelf::ImportItem> out;
        for (const char* name : names)
            out.push_back({FromPath(sources), compat::utf8ToUtf16(name)});
        return out;
    }

    // Runs to the end; answers the replace questions from answers, in order.
    void runAll(const std::vector<mediashelf::ImportItem>& list, const mediashelf::ImportTarget& target,
        std::vector<std::pair<ReplaceAnswer, std::u16string>> answers = {})
    {
        // Captured by reference together with answers, so both must outlive the run; Wait below
        // keeps them in scope until the copying ends.
        std::size_t next = 0;
        mediashelf::ImportRun run(list, target, [&](const mediashelf::ReplaceQuestion& q, std::u16string& newName) {
            // Recorded before an answer is looked up, so the question that meets Cancel counts
            // too: two answers followed by the Cancel make three questions.
            questions.push_back(q);
            if (next >= answers.size())
                return ReplaceAnswer::Cancel;
            newName = answers[next].second;
            return answers[next++].first;
        });
        // A failed ASSERT returns from this helper alone. The calling test goes on, with
        // registered and failed still holding the previous run's lists.
        ASSERT_TRUE(run.Start());
        run.Wait();
        EXPECT_TRUE(run.Finished());
        // Done must reach Total however the items ended: copied, linked, failed, declined or
        // skipped by a Cancel.
        EXPECT_EQ(run.Done(), run.Total());
        registered = run.TakeRegistered();
        failed = run.TakeFailed();
    }

    // Where the album's entry of name leads.
    std::u16string targetOf(const char* name)
    {
        // folder and file go in as the album's entry and come back as the place the entry's link
        // leads to, which is why they are variables and not passed directly.
        std::u16string folder = FromPath(albumFolder);
        std::u16string file = compat::utf8ToUtf16(name);
        mediashelf::GetTargetFileInfo(folder, file, nullptr);
        return folder + u"/" + file;
    }

    fs::path root, sources, albumFolder;
    std::vector<mediashelf::ReplaceQuestion> questions;
    std::vector<std::u16string> registered, failed;
};

TEST_F(ImportRunTest, IntoAnAlbumOfLinksNothingIsCopiedOrAsked)
{
    for (const char* name : {"a.jpg", "b.jpg"})
        std::ofstream(sources / name) << name;
    // With no copy folder given, the run links the album's entries to their sources. The tests
    // that copy give the folder as the second member.
    mediashelf::ImportTarget target{FromPath(albumFolder)};
    runAll(items({"a.jpg", "b.jpg"}), target);
    // Imports a.jpg again while its link is already there: the entry is registered once more,
    // without a question.
    runAll(items({"a.jpg"}), target);
    EXPECT_TRUE(questions.empty());
    // b.jpg is missing here because runAll replaced the first run's list with the second's.
    EXPECT_EQ(registered, std::vector<std::u16string>{FromPath(albumFolder / "a.jpg")});
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(targetOf("a.jpg"), FromPath(sources / "a.jpg"));
    EXPECT_EQ(targetOf("b.jpg"), FromPath(sources / "b.jpg"));
    // Each source was written with its own name as text, so a write through the link would show
    // here.
    EXPECT_EQ(fileText(sources / "a.jpg"), "a.jpg");
}

TEST_F(ImportRunTest, CopiesFollowTheReplaceAnswers)
{
    // The test does not create this folder; the first run has to make it, parent included.
    const fs::path copies = root / "copies" / "My Favorite";
    mediashelf::ImportTarget target{FromPath(albumFolder), FromPath(copies)};
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        std::ofstream(sources / name) << "old " << name;
    runAll(items({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}), target);
    ASSERT_TRUE(questions.empty()) << "nothing to replace the first time";
    // The copies now hold "old" and the sources "new", so the text of a copy tells whether it was
    // replaced.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        EXPECT_EQ(targetOf(name), FromPath(copies / name));
        std::ofstream(sources / name) << "new " << name;
    }

    const struct
    {
        const char* label;
        // Used up in order, and a question beyond the last gets Cancel. In the first case a.jpg is
        // replaced, b.jpg kept, c.jpg meets Cancel and d.jpg is never asked about: three
        // questions, one registration.
        std::vector<std::pair<ReplaceAnswer, std::u16string>> answers;
        std::size_t asked;
        // Only the names listed are compared. The two SaveAs cases leave out c.jpg and d.jpg,
        // which the Cancel at c.jpg skips.
        std::map<std::string, std::string> copies; // name in the copy folder -> its text
        // Counts the pictures replaced or saved under a new name; a No registers nothing. A new
        // name that is a path is refused without a second question, so the last case gets 0 and
        // still asks three times.
        std::size_t registered;
    } cases[] = {
        {"yes, no, then cancel skips the rest", {{ReplaceAnswer::Yes, u""}, {ReplaceAnswer::No, u""}}, 3,
            {{"a.jpg", "new a.jpg"}, {"b.jpg", "old b.jpg"}, {"c.jpg", "old c.jpg"}, {"d.jpg", "old d.jpg"}}, 1},
        {"yes to all asks no more", {{ReplaceAnswer::YesToAll, u""}}, 1,
            {{"a.jpg", "new a.jpg"}, {"b.jpg", "new b.jpg"}, {"c.jpg", "new c.jpg"}, {"d.jpg", "new d.jpg"}}, 4},
        {"save under a new name", {{ReplaceAnswer::SaveAs, u"a (2).jpg"}, {ReplaceAnswer::No, u""}}, 3,
            {{"a.jpg", "old a.jpg"}, {"a (2).jpg", "new a.jpg"}, {"b.jpg", "old b.jpg"}}, 1},
        {"a new name that is a path", {{ReplaceAnswer::SaveAs, u"../x.jpg"}, {ReplaceAnswer::No, u""}}, 3,
            {{"a.jpg", "old a.jpg"}, {"b.jpg", "old b.jpg"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the first run's album.
        fs::remove_all(copies);
        // Only the copy folder is made afresh; the album keeps the links of the earlier cases.
        fs::create_directories(copies);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            std::ofstream(copies / name) << "old " << name;
        // runAll appends to questions, so without this the count would include the previous
        // case's.
        questions.clear();
        runAll(items({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}), target, c.answers);
        EXPECT_EQ(questions.size(), c.asked);
        if (!questions.empty()) {
            // Items are taken in list order, so the first question is about a.jpg, with three more
            // pictures still to come.
            EXPECT_EQ(questions[0].copyPath, FromPath(copies / "a.jpg"));
            EXPECT_EQ(questions[0].sourcePath, FromPath(sources / "a.jpg"));
            EXPECT_TRUE(questions[0].moreFollow);
        }
        for (const auto& [name, text] : c.copies)
            EXPECT_EQ(fileText(copies / name), text) << name;
        EXPECT_EQ(registered.size(), c.registered);
        // "../x.jpg" joined to the copy folder would land here, one level above it.
        EXPECT_FALSE(fs::exists(root / "copies" / "x.jpg"));
    }
    // The last case emptied the copy folder, so "a (2).jpg" itself is gone by now. Its link from
    // the third case is still in the album, and this reads the link, not the file.
    EXPECT_EQ(targetOf("a (2).jpg"), FromPath(copies / "a (2).jpg")) << "the link follows the new name";
}

TEST_F(ImportRunTest, AFileInTheCopyFolderIsAskedAboutEvenWithoutItsLink)
{
    // The album let go of its link; the copy there is still the user's.
    const fs::path copies = root / "copies" / "My Favorite";
    // No earlier run links a.jpg here, so the question can come only from the file found in the
    // copy folder.
    fs::create_directories(copies);
    std::ofstream(copies / "a.jpg") << "the user's a.jpg";
    std::ofstream(copies / "own.jpg") << "own";
    std::ofstream(sources / "a.jpg") << "another a.jpg";
    mediashelf::ImportTarget target{FromPath(albumFolder), FromPath(copies)};
    // The copy folder's own file is imported as it is, without a question.
    auto list = items({"a.jpg"});
    // Source folder and copy folder are the same here, so source and copy would be one file.
    list.push_back({FromPath(copies), u"own.jpg"});
    // The single No is meant for a.jpg. A question about own.jpg would raise the count to two and
    // be met with Cancel.
    runAll(list, target, {{ReplaceAnswer::No, u""}});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].copyPath, FromPath(copies / "a.jpg"));
    EXPECT_EQ(fileText(copies / "a.jpg"), "the user's a.jpg");
    EXPECT_EQ(registered, std::vector<std::u16string>{FromPath(albumFolder / "own.jpg")});
    EXPECT_EQ(targetOf("own.jpg"), FromPath(copies / "own.jpg"));
}

TEST_F(ImportRunTest, FailuresAreReportedAndRegisterNothing)
{
    // A plain file in the album, not a link, so an entry of that name must not be put over it.
    std::ofstream(albumFolder / "own.jpg") << "the album's own picture";
    std::ofstream(sources / "own.jpg") << "another picture";
    std::ofstream(sources / "fine.jpg") << "fine";
    mediashelf::ImportTarget linkOnly{FromPath(albumFolder)};
    auto list = items({"own.jpg", "missing.jpg", "fine.jpg"});
    list.push_back({FromPath(sources), u"../escape.jpg"});
    // A copy that cannot be made: its source is not there.
    mediashelf::ImportTarget copying{FromPath(albumFolder), FromPath(root / "copies")};
    // This run comes before the link-only one, which does leave a link named missing.jpg in the
    // album and would upset the check below.
    runAll(items({"missing.jpg"}), copying);
    EXPECT_TRUE(registered.empty());
    EXPECT_EQ(failed, std::vector<std::u16string>{FromPath(sources / "missing.jpg")});
    EXPECT_FALSE(fs::exists(albumFolder / "missing.jpg"));
    // is_empty throws for a folder that does not exist, so the copy folder must be there even
    // though the copy failed.
    EXPECT_TRUE(fs::is_empty(root / "copies")) << "no part file left";

    runAll(list, linkOnly);
    EXPECT_EQ(fileText(albumFolder / "own.jpg"), "the album's own picture");
    // A failed item is reported as folder, slash and name just as given, so the second path keeps
    // its "..".
    EXPECT_EQ(
        failed, (std::vector<std::u16string>{FromPath(sources / "own.jpg"), FromPath(sources) + u"/../escape.jpg"}));
    // The two are missing.jpg and fine.jpg.
    EXPECT_EQ(registered.size(), 2u)
        << "a link to a missing file is the user's choice, as a link may outlive its source";
}

TEST_F(ImportRunTest, OnlyTheFirstPicturesOfARunGetThumbnails)
{
    std::ofstream(sources / "broken.jpg") << "not a picture";
    // items gets pointers into these strings, taken after the loop, when the vector no longer
    // grows and moves them.
    std::vector<std::string> owned;
    for (int i = 0; i < 4; ++i) {
        owned.push_back("p" + std::to_string(i) + ".png");
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString((sources / owned.back()).string())));
    }
    mediashelf::ImportTarget target{FromPath(albumFolder)};
    // broken.jpg, p0.png and p1.png use up the three, so p2.png gets none.
    target.thumbnailBudget = 3;
    runAll(items({"broken.jpg", owned[0].c_str(), owned[1].c_str(), owned[2].c_str(), owned[3].c_str()}), target);
    // Registration does not depend on the budget or on a readable picture: broken.jpg counts among
    // the five.
    EXPECT_EQ(registered.size(), 5u);
    // The failed load counts against the budget: two pictures get thumbnails.
    for (const char* size : {"138x138", "100x100"}) {
        EXPECT_TRUE(fs::exists(albumFolder / "ALBUM.DB" / size / owned[0]));
        EXPECT_TRUE(fs::exists(albumFolder / "ALBUM.DB" / size / owned[1]));
        EXPECT_FALSE(fs::exists(albumFolder / "ALBUM.DB" / size / owned[2]));
    }
}

// A pipe named like a picture holds no picture: it fails at once, neither
// linked nor copied, where the thumbnail's open of it would wait for a writer
// that never comes (and so would every later reader of a link to it).
TEST_F(ImportRunTest, APipeNamedLikeAPictureFailsWithoutWaiting)
{
    const fs::path pipe = sources / "pipe.jpg";
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    const fs::path copies = root / "copies";
    const struct
    {
        const char* name;
        mediashelf::ImportTarget target;
    } cases[] = {
        {"linked", {FromPath(albumFolder)}},
        {"copied", {FromPath(albumFolder), FromPath(copies)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs on a thread of its own so that this one can limit the wait. The lambda fills the
        // fixture's members from that thread.
        auto ran = std::async(std::launch::async, [&] { runAll(items({"pipe.jpg"}), c.target); });
        EXPECT_TRUE(verdigo::test::answersInTime(ran, pipe, std::chrono::seconds(10)))
            << "the import waited on the pipe";
        // Must come before the checks below: it waits for the thread that writes registered and
        // failed.
        ran.get();
        EXPECT_TRUE(registered.empty());
        EXPECT_EQ(failed, std::vector<std::u16string>{FromPath(pipe)});
        // symlink_status looks at the entry itself, so a link would be seen whatever it leads to.
        EXPECT_FALSE(fs::exists(fs::symlink_status(albumFolder / "pipe.jpg")));
        for (const char* size : {"138x138", "100x100"})
            EXPECT_FALSE(fs::exists(albumFolder / "ALBUM.DB" / size / "pipe.jpg"));
    }
    for (const char* name : {"pipe.jpg", "pipe.jpg.part"})
        EXPECT_FALSE(fs::exists(copies / name)) << "no copy is made of it";
}

TEST_F(ImportRunTest, DroppedFilesAlreadyInTheAlbumOrNotPicturesAreLeftOut)
{
    // The upper-case extension shows that the filter ignores case.
    for (const char* name : {"new.JPG", "linked.jpg", "other.png", "notes.txt"})
        std::ofstream(sources / name) << name;
    std::ofstream(albumFolder / "own.gif") << "own";
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "other.png") << "same name, another file";
    // linked.jpg leads to the very file that is dropped later, while other.png leads to another
    // file of the same name.
    ASSERT_TRUE(mediashelf::SetTargetFileInfo(FromPath(albumFolder / "linked.jpg"), FromPath(sources / "linked.jpg")));
    ASSERT_TRUE(
        mediashelf::SetTargetFileInfo(FromPath(albumFolder / "other.png"), FromPath(root / "elsewhere" / "other.png")));
    // A dropped file is left out when the album's entry leads to that same file, not for sharing
    // its name: linked.jpg is skipped and other.png taken. A path without a folder is left out
    // too.
    const struct
    {
        std::u16string path;
        bool imported;
    } cases[] = {
        {FromPath(sources / "new.JPG"), true},
        {FromPath(sources / "notes.txt"), false},
        {FromPath(albumFolder / "own.gif"), false},
        {FromPath(sources / "linked.jpg"), false},
        {FromPath(sources / "other.png"), true},
        {u"no-folder.jpg", false},
    };
    std::vector<std::u16string> paths;
    std::vector<std::u16string> expected;
    for (const auto& c : cases) {
        paths.push_back(c.path);
        if (c.imported)
            expected.push_back(c.path);
    }
    // Folder and name are joined again, so the comparison covers how the path was split and that
    // the order of the drop is kept.
    std::vector<std::u16string> got;
    for (const auto& item : mediashelf::FilesToImport(paths, FromPath(albumFolder), u"*.jpg;*.png;*.gif"))
        got.push_back(item.folder + u"/" + item.name);
    EXPECT_EQ(got, expected);
}

} // namespace
