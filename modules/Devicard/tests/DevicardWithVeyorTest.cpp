// The handset information page end to end with real processes:
// verdigo-agent with a sample phone on 127.0.0.1, Veyor started as the panel
// starts it, and the host's relay thread. The page, told that the phone is
// connected, shows what the agent's phone image holds.
#include "agent/DeviceHandler.h"
#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "compat/commonry/Commonry.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Devicard/CDevicardDoc.h"
#include "modules/Devicard/view/CDevicardView.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using namespace devicard;

namespace {

std::string utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// The page's texts, copied out while the view is alive, because they are compared only after the
// view and the session are gone.
struct Page
{
    std::string model, system, imei, build;
    std::array<std::string, 2> titles;
    std::array<std::string, 2> available;
    // Music, photos and video of the internal storage.
    std::array<std::string, 3> media;
};

// The expected values come from opening the same image folder directly once the session has ended.
// They pass through the page's own FormatByteSize and FormatPercent, so this test checks the
// figures that arrive and not the formatting itself.
TEST(DevicardWithVeyor, ShowsTheAgentsPhone)
{
    const fs::path image = fs::path(std::getenv("VERDIGO_ROOT")) / "agent-image";
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
    Page page;
    {
        verdigo::harness::RelayedEngine session(image, 5);
        ASSERT_TRUE(session.start());

        CDevicardDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        auto view = std::make_unique<CDevicardView>();
        doc.AddView(view.get());
        view->resize(760, 520);
        view->show();
        view->OnInitialUpdate();
        ASSERT_TRUE(view->IsReady());
        // The test sends the connect message in the host's place; it is what makes the page ask
        // the phone.
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
        // The reply comes through the event loop, so the wait has to pump it. It waits for
        // m_bShown because m_bPending is also false after a failed reply, which leaves the page
        // unfilled.
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return doc.m_bShown != 0; }, std::chrono::seconds(60)))
            << "no reply filled the page (pending " << doc.m_bPending << ")";
        EXPECT_FALSE(doc.m_bPending);
        auto& panel = view->identityPanel();
        // The values stand in the order of Page's members. The panel's rows 0 to 2 are system,
        // IMEI and build; a gauge's row 0 is the available space, and rows 1 to 3 are music,
        // photos and video.
        page = {utf8(panel.title().leftText()), utf8(panel.row(0).rightText()), utf8(panel.row(1).rightText()),
            utf8(panel.row(2).rightText()),
            {utf8(view->gauge(0).title().leftText()), utf8(view->gauge(1).title().leftText())},
            {utf8(view->gauge(0).row(0).rightText()), utf8(view->gauge(1).row(0).rightText())},
            {utf8(view->gauge(0).row(1).rightText()), utf8(view->gauge(0).row(2).rightText()),
                utf8(view->gauge(0).row(3).rightText())}};
        QApplication::processEvents();
        verdigo::test::grab(view.get(), "devicard-agent");
        // The view goes first, while its document and the engine session still exist.
        view.reset();
        session.stop();
    }

    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    ASSERT_TRUE(phone) << error;
    const auto info = phone->deviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(page.model, info->model);
    EXPECT_EQ(page.system, info->systemVersion);
    EXPECT_EQ(page.imei, info->deviceId);
    EXPECT_EQ(page.build, info->buildNumber);

    // The agent reports whole blocks.
    const auto blocks = [](std::uint64_t bytes) { return bytes / agent::kBlockSize * agent::kBlockSize; };
    // Dividing before multiplying drops the part of a block at the end: with blocks of 4096 bytes,
    // 10000 would become 8192. The percentages below use the rounded total as well.
    const std::uint64_t internalTotal = blocks(info->internalTotal);
    const std::uint64_t internalFree = blocks(phone->internalFree(*info));
    EXPECT_EQ(page.titles[0], utf8(u"Internal Memory : " + FormatByteSize(std::int64_t(internalTotal))));
    EXPECT_EQ(page.available[0],
        utf8(FormatByteSize(std::int64_t(internalFree)) + u" "
            + FormatPercent(std::int64_t(internalTotal), std::int64_t(internalFree))));
    // The phone's media by kind, as the agent counts them.
    std::uint64_t music = 0, photos = 0, video = 0;
    // The media sums add up exact file sizes, without the rounding to blocks that the totals get.
    // Files of any other kind count in none of the three.
    for (const auto& entry : fs::recursive_directory_iterator(phone->storageFolder())) {
        if (!entry.is_regular_file())
            continue;
        switch (agent::mediaKindOf(entry.path())) {
        case agent::MediaKind::Audio:
            music += entry.file_size();
            break;
        case agent::MediaKind::Picture:
            photos += entry.file_size();
            break;
        case agent::MediaKind::Video:
            video += entry.file_size();
            break;
        default:
            break;
        }
    }
    // Without this check an image with no media would pass the loop below by comparing zeros with
    // zeros.
    EXPECT_GT(music + photos + video, 0u) << "the sample phone holds no media";
    const std::array<std::uint64_t, 3> figures = {music, photos, video};
    // Index i is gauge row i + 1, as row 0 holds the available space. A value of 2 GiB in a total
    // of 32 GiB would read "2.00 GB (6.25%)".
    for (std::size_t i = 0; i < figures.size(); ++i)
        EXPECT_EQ(page.media[i],
            utf8(FormatByteSize(std::int64_t(figures[i])) + u" "
                + FormatPercent(std::int64_t(internalTotal), std::int64_t(figures[i]))))
            << "row " << i + 1;
    // Only state 1 means a storage that is present and measured; in any other state the gauge has
    // no figures to compare, just its title.
    if (info->externalState == 1) {
        const std::uint64_t externalTotal = blocks(info->externalTotal);
        // Free space is capped at the total before rounding, so the expected share never exceeds
        // 100%.
        const std::uint64_t externalFree = blocks(std::min(info->externalFree, info->externalTotal));
        EXPECT_EQ(page.titles[1], utf8(u"External Memory : " + FormatByteSize(std::int64_t(externalTotal))));
        EXPECT_EQ(page.available[1],
            utf8(FormatByteSize(std::int64_t(externalFree)) + u" "
                + FormatPercent(std::int64_t(externalTotal), std::int64_t(externalFree))));
    } else {
        EXPECT_EQ(page.titles[1], "External Memory : Not available!");
    }
}

} // namespace
