// Thumbnails of videos: through the playback library bound by name, through
// Qt Multimedia when the library is missing (reported once), and the cache's
// marker for a file that gives no frame, so it is decoded once only.
#include "modules/Reelhouse/store/VideoThumbnail.h"

#include "compat/testing/ProcessTools.h"
#include "media/Framelens/tests/ClipMaker.h"
#include "modules/Reelhouse/tests/support/PreviewFakes.h"
#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"
#include "sdk/tests/support/CiRun.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace reelhouse;
using framelens::test::frameNumber;
using framelens::test::makeClip;
using framelens::test::workFolder;

namespace {

int numberIn(const QImage& image)
{
    return frameNumber(image.constBits(), image.width(), image.height());
}

// Runs the call on a worker while this thread waits for it without turning
// its event loop, as a caller on the window's thread would. A worker that
// waits for this thread never ends: the test stops there, failing, instead
// of hanging.
void runOnWorker(const std::function<void()>& call)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    if (finished.wait_for(verdigo::test::kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "the worker never ended: it waits for the thread that waits for it";
        std::fflush(stdout);
        std::abort();
    }
    worker.join();
}

class VideoThumbnail : public ::testing::Test
{
protected:
    // The Qt grab's bound is for a framework that has started before.
    static void SetUpTestSuite() { verdigo::test::warmMediaFramework(); }
    void TearDown() override
    {
        SetPreviewLibraryName({});
        SetMissingLibraryReporter({});
    }
};

TEST_F(VideoThumbnail, TheLibraryGivesTheFrameAtTwoSecondsOnAnyThread)
{
    const auto clip = workFolder() / "thumb.mp4";
    makeClip(clip, {});
    int reports = 0;
    SetMissingLibraryReporter([&](const std::u16string&) { ++reports; });

    QImage image = GetVideoThumbnail(clip.u16string());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(LastThumbnailGrabbers(), 1);
    EXPECT_EQ(image.size(), QSize(128, 32));
    EXPECT_EQ(numberIn(image), 20);

    QImage fromWorker;
    runOnWorker([&] { fromWorker = GetVideoThumbnail(clip.u16string()); });
    EXPECT_EQ(numberIn(fromWorker), 20);
    EXPECT_EQ(reports, 0);

    // A file the library cannot read is not handed to a media player on a
    // worker: the player's framework answers on the GUI thread, after the
    // worker's player may be gone.
    const auto broken = workFolder() / "broken.mp4";
    std::ofstream(broken) << "no video in here";
    int grabbers = -1;
    runOnWorker([&] {
        EXPECT_TRUE(GetVideoThumbnail(broken.u16string()).isNull());
        grabbers = LastThumbnailGrabbers();
    });
    EXPECT_EQ(grabbers, 1);
}

// A worker's grab that finds the library missing says so in a box of its
// own: not over the dialog open then (a download's), but once it closed.
TEST_F(VideoThumbnail, AMissingLibrarysBoxWaitsForTheOpenDialogToClose)
{
    const auto clip = workFolder() / "waits.mp4";
    makeClip(clip, {.frames = 10});
    SetPreviewLibraryName(u"NoSuchLens");
    verdigo::test::FakeMessageBox boxes({IDOK});
    QDialog open;
    std::size_t shownWhileOpen = 99;
    QTimer::singleShot(0, &open, [&] {
        runOnWorker([&] { GetVideoThumbnail(clip.u16string()); });
        // Queued after the grab's report: it runs after the report would.
        QMetaObject::invokeMethod(
            &open,
            [&] {
                shownWhileOpen = boxes.shown.size();
                open.accept();
            },
            Qt::QueuedConnection);
    });
    open.exec();
    EXPECT_EQ(shownWhileOpen, 0u) << "the box stacked on the open dialog";
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !boxes.shown.empty(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Failed to load 'NoSuchLens'.");
}

TEST_F(VideoThumbnail, AMissingLibraryIsReportedOnceAndQtMultimediaIsTried)
{
    const auto clip = workFolder() / "fallback.mp4";
    makeClip(clip, {});
    std::vector<std::u16string> reports;
    SetMissingLibraryReporter([&](const std::u16string& name) { reports.push_back(name); });
    SetPreviewLibraryName(u"NoSuchLens");

    QImage first = GetVideoThumbnail(clip.u16string());
    EXPECT_EQ(LastThumbnailGrabbers(), 2);
    // Qt Multimedia's grab comes from the players' library, loaded by the
    // first such grab, not with the module.
    EXPECT_TRUE(verdigo::test::libraryLoaded("libKantoraQt.so"));
    for (const std::string& name : verdigo::test::librariesNeededBy("libReelhouse.so"))
        EXPECT_EQ(name.find("Multimedia"), std::string::npos) << name;
    QImage second = GetVideoThumbnail(clip.u16string());
    EXPECT_EQ(reports, std::vector<std::u16string>{u"NoSuchLens"});
    if (first.isNull())
        VERDIGO_SKIP_OUTSIDE_CI("Qt Multimedia has no backend here");
    EXPECT_EQ(numberIn(first), 0) << "the first frame";
    EXPECT_EQ(numberIn(second), 0);

    // A file that is no video: neither grabber gives a frame.
    const auto text = workFolder() / "notes.mp4";
    framelens::test::writeText(text, "not a video");
    EXPECT_TRUE(GetVideoThumbnail(text.u16string()).isNull());
}

// A pipe named like a video is no video: no grabber opens it, where the
// open would wait for a writer that never comes. A grabber left waiting is
// let go when the bound is long past, so the test fails instead of hanging.
TEST_F(VideoThumbnail, APipeNamedLikeAVideoGivesNoFrameAtOnce)
{
    const auto pipe = workFolder() / "pipe.mp4";
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> answered{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread release([&] {
        while (!answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (std::chrono::steady_clock::now() - start > 4 * kThumbnailBound) {
                const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
    });
    for (const char16_t* library : {u"", u"NoSuchLens"}) {
        SetMissingLibraryReporter([](const std::u16string&) {});
        SetPreviewLibraryName(library);
        EXPECT_TRUE(GetVideoThumbnail(pipe.u16string()).isNull());
    }
    answered = true;
    release.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * kThumbnailBound);
}

// A list entry's thumbnail on a worker without the playback library: no
// grabber can run there, which says nothing of the video, so no marker is
// left to stop the next try once the library is back.
TEST_F(VideoThumbnail, AnEntryNoGrabberCouldTryIsTriedAgain)
{
    const auto folder = workFolder() / "entries";
    std::filesystem::create_directories(folder);
    const auto clip = folder / "clip.mp4";
    makeClip(clip, {});
    const auto cache = ThumbnailCacheFile(folder, 138, 138, u"clip.mp4");
    const auto onWorker = [&] {
        QImage image;
        runOnWorker(
            [&] { image = CVideoMgrViewPhoto::EntryThumbnail(folder.u16string(), u"clip.mp4", clip.u16string()); });
        return image;
    };
    SetMissingLibraryReporter([](const std::u16string&) {});
    SetPreviewLibraryName(u"NoSuchLens");
    EXPECT_TRUE(onWorker().isNull());
    EXPECT_FALSE(std::filesystem::exists(cache));

    SetPreviewLibraryName({});
    EXPECT_EQ(numberIn(onWorker()), 20);
    EXPECT_TRUE(std::filesystem::exists(cache));
}

TEST_F(VideoThumbnail, AFileWithoutAFrameLeavesASmallMarkerAndIsTriedOnceWhileUnchanged)
{
    const auto folder = workFolder();
    const auto broken = folder / "broken.mp4";
    {
        std::ofstream out(broken, std::ios::binary);
        std::string block(1 << 20, '\x5A');
        out << block;
    }
    const auto cache = ThumbnailCacheFile(folder, 96, 72, u"broken.mp4");
    EXPECT_EQ(cache, folder / "VIDEO.DB" / "96x72" / "broken.mp4");

    int grabs = 0;
    auto grab = [&](const std::filesystem::path& path) {
        ++grabs;
        return GetVideoThumbnail(path.u16string());
    };
    EXPECT_TRUE(LoadVideoThumbnail(broken, cache, grab).isNull());
    EXPECT_EQ(grabs, 1);
    ASSERT_TRUE(std::filesystem::exists(cache));
    EXPECT_LT(std::filesystem::file_size(cache), 64u) << "a marker, never a copy of the video";
    EXPECT_TRUE(LoadVideoThumbnail(broken, cache, grab).isNull());
    EXPECT_EQ(grabs, 1) << "not decoded again while unchanged";

    // The file changes: tried again.
    std::filesystem::last_write_time(broken, std::filesystem::last_write_time(cache) + std::chrono::seconds(5));
    EXPECT_TRUE(LoadVideoThumbnail(broken, cache, grab).isNull());
    EXPECT_EQ(grabs, 2);

    // A fresh cached picture is answered without a grab; a stale one is not.
    const auto clip = folder / "good.mp4";
    makeClip(clip, {});
    const auto goodCache = ThumbnailCacheFile(folder, 96, 72, u"good.png");
    std::filesystem::create_directories(goodCache.parent_path());
    QImage cached(96, 72, QImage::Format_RGB32);
    cached.fill(Qt::red);
    ASSERT_TRUE(cached.save(QString::fromStdString(goodCache.string()), "PNG"));
    std::filesystem::last_write_time(clip, std::filesystem::last_write_time(goodCache) - std::chrono::seconds(5));
    QImage loaded = LoadVideoThumbnail(clip, goodCache, grab);
    EXPECT_EQ(grabs, 2);
    EXPECT_EQ(loaded.pixel(3, 3), QColor(Qt::red).rgb());
    std::filesystem::last_write_time(clip, std::filesystem::last_write_time(goodCache) + std::chrono::seconds(5));
    loaded = LoadVideoThumbnail(clip, goodCache, grab);
    EXPECT_EQ(grabs, 3);
    EXPECT_EQ(numberIn(loaded), 20);

    // A source that is gone gives nothing and leaves nothing.
    const auto goneCache = ThumbnailCacheFile(folder, 96, 72, u"gone.mp4");
    EXPECT_TRUE(LoadVideoThumbnail(folder / "gone.mp4", goneCache, grab).isNull());
    EXPECT_FALSE(std::filesystem::exists(goneCache));
}

// Names come from phones and link files: the cache stays in its folder, and
// a marker replaces whatever stands at its place instead of writing through it.
TEST_F(VideoThumbnail, CacheNamesStayInTheirFolderAndAMarkerNeverWritesThroughALink)
{
    const auto folder = workFolder() / "names";
    std::filesystem::create_directories(folder);
    const auto cell = folder / "VIDEO.DB" / "96x72";
    struct Case
    {
        std::u16string name;
        std::filesystem::path file; // empty: no cache file
    };
    const Case cases[] = {
        {u"clip.mp4", cell / "clip.mp4"},
        {u"../../escape.mp4", cell / "escape.mp4"},
        // A backslash is part of a file's name: such a file is not the one
        // after it, and its cache stays its own.
        {u"..\\..\\escape.mp4", cell / "..\\..\\escape.mp4"},
        {u"old\\clip.mp4", cell / "old\\clip.mp4"},
        {u"/etc/passwd", cell / "passwd"},
        {u"..", {}},
        {u".", {}},
        {u"", {}},
        {u"folder/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(ThumbnailCacheFile(folder, 96, 72, c.name), c.file);
    }

    // No cache file: the frame is still grabbed, nothing is written.
    const auto broken = folder / "broken.mp4";
    framelens::test::writeText(broken, std::string(4096, '\x5A'));
    int grabs = 0;
    auto noFrame = [&](const std::filesystem::path&) {
        ++grabs;
        return QImage();
    };
    EXPECT_TRUE(LoadVideoThumbnail(broken, {}, noFrame).isNull());
    EXPECT_EQ(grabs, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "VIDEO.DB"));

    // A link at the cache file's place (stale, so the grab runs) pointing at a file outside.
    const auto outside = folder / "precious.txt";
    framelens::test::writeText(outside, "keep me");
    const auto cache = ThumbnailCacheFile(folder, 96, 72, u"broken.mp4");
    std::filesystem::create_directories(cache.parent_path());
    std::filesystem::create_symlink(outside, cache);
    std::filesystem::last_write_time(outside, std::filesystem::last_write_time(broken) - std::chrono::seconds(5));
    EXPECT_TRUE(LoadVideoThumbnail(broken, cache, noFrame).isNull());
    EXPECT_EQ(grabs, 2);
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(cache));
    EXPECT_LT(std::filesystem::file_size(cache), 64u);
    EXPECT_FALSE(std::filesystem::exists(cache.string() + ".part"));
    // And the marker holds: no second grab.
    EXPECT_TRUE(LoadVideoThumbnail(broken, cache, noFrame).isNull());
    EXPECT_EQ(grabs, 2);
    std::filesystem::remove_all(folder);
}

// A worker's grab holds the media lock for up to its bound; a thumbnail
// asked for on the window's thread does not queue behind it.
TEST_F(VideoThumbnail, TheWindowsThreadDoesNotWaitForAWorkersGrab)
{
    const auto clip = workFolder() / "busy.mp4";
    makeClip(clip, {});
    const test::HeldMediaLock worker;
    EXPECT_EQ(numberIn(GetVideoThumbnail(clip.u16string())), 20);
}

} // namespace
