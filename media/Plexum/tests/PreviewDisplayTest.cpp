// The timeline preview in a real window on an X server of the test's own
// (Xvfb with a window manager), taken from the server as the screen shows it.
#include "media/Plexum/tests/TestClips.h"

#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/XDisplay.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;
using plexum::test::Clip;
using plexum::test::clipPath;

TEST(PlexumPreviewDisplay, TheTimelinePreviewShowsInAWindowOnAnXServer)
{
    const fs::path root
        = std::getenv("VERDIGO_ROOT") ? fs::path(std::getenv("VERDIGO_ROOT")) : fs::temp_directory_path();
    const fs::path clip = clipPath(Clip::VideoAudioMp4);
    std::optional<verdigo::test::XDisplay> x;
    x.emplace(root);
    ASSERT_EQ(x->failure(), "");

    // Qt's X side keeps a D-Bus connection whose library leaks a buffer at exit.
    const fs::path suppressions = root / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    const fs::path runtime = root / "xdg-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    auto environment = x->qtEnvironment();
    environment.insert(environment.end(),
        {{"XDG_RUNTIME_DIR", runtime.string()}, {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}});
    const fs::path folder = verdigo::test::artifactFolder();
    fs::create_directories(folder);
    const fs::path png = folder / "PlexumPreviewDisplay.TheTimelinePreviewShowsInAWindowOnAnXServer-window.png";
    fs::remove(png);
    const fs::path errors = root / "preview-window.err";
    {
        verdigo::test::ChildProcess tool(
            {(verdigo::test::programFolder() / "plexum-preview-window").string(), clip.string(), png.string()},
            verdigo::test::ChildOptions{.errorLog = errors, .environment = environment});
        ASSERT_TRUE(tool.started());
        const std::optional<int> code = tool.wait(60000);
        std::ifstream log(errors);
        EXPECT_EQ(code, std::optional<int>(0)) << std::string(std::istreambuf_iterator<char>(log), {});
    }
    x.reset();

    QImage picture(QString::fromStdString(png.string()));
    ASSERT_FALSE(picture.isNull()) << png;
    EXPECT_EQ(picture.size(), QSize(352, 288));
    // The test picture scaled to the window: its colour bars and gradients
    // fill the window, not one colour and no black border.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    int black = 0;
    for (int x = 0; x < picture.width(); ++x)
        black += qGray(picture.pixel(x, picture.height() - 1)) < 16 ? 1 : 0;
    EXPECT_LT(black, picture.width() / 2) << "the picture does not reach the window's foot";
}

} // namespace
