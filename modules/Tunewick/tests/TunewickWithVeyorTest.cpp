// The phone's music end to end with real processes: verdigo-agent with the
// sample phone on 127.0.0.1, Veyor started with a start string as the panel
// builds it, the host's relay thread, and the module's view. It lists the
// phone's songs, downloads them into the library, uploads one library song,
// and compares both ways with the agent's phone image.
#include "agent/PhoneImage.h"
#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "host/relay/CommandRelay.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/engine/EngineHarness.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using TunewickWithVeyor = ViewFixture;

// The steps build on each other: the upload's source is a copy of a downloaded song, and the song
// count taken from the first listing is the baseline for both later counts.
TEST_F(TunewickWithVeyor, ListsDownloadsAndUploadsTheSamplePhonesMusic)
{
    const fs::path image = root / "agent-image";
    verdigo::harness::RelayedEngine session(image, 10, /*mainFrame=*/false);
    ASSERT_TRUE(session.start());

    open();
    // Set up before the connect message, so that a box raised from then on is recorded in shown.
    verdigo::test::FakeMessageBox boxes;
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    // The phone's root node may appear only after SendMessage has returned, so events are pumped
    // until it does, for at most 60 seconds.
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return view->HandsetRoot() != nullptr; }, std::chrono::seconds(60)));
    view->FillCurrentList(MIT_HANDSET, nullptr);
    const int songs = view->m_listHandset.GetItemCount();
    std::set<std::u16string> names;
    // Each row's item data is a pointer to its CAudioFile. The set makes the name checks
    // independent of row order.
    for (int row = 0; row < songs; ++row)
        names.insert(static_cast<const char16_t*>(
            reinterpret_cast<CAudioFile*>(view->m_listHandset.GetItemData(row))->m_szName));
    EXPECT_TRUE(names.count(u"Quiet Morning.mp3")) << songs << " songs listed";
    EXPECT_TRUE(names.count(u"Long Pause.mp3"));
    verdigo::test::grab(view.get(), "phone");

    // Every song into the PC library.
    for (int row = 0; row < songs; ++row)
        view->m_listHandset.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(view->DownloadHSFiles(view->SelectedHandsetSongs(), false), IDOK);
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : compat::utf16ToUtf8(boxes.shown[0].text));
    // Equality holds because the library starts empty and each listed song adds one track.
    EXPECT_EQ(MusicLibrary().GetTrackCount(), songs);
    std::string stopError;
    {
        // The image object lives only in this block, so it is gone before the upload changes the
        // phone.
        auto phone = agent::PhoneImage::open(image, stopError);
        ASSERT_TRUE(phone) << stopError;
        for (const char* name : {"Quiet Morning.mp3", "Long Pause.mp3"}) {
            EXPECT_EQ(bytesOf(CTunewickView::DownloadFolder() / name), bytesOf(phone->storageFolder() / "Music" / name))
                << name;
            EXPECT_NE(MusicLibrary().FindTrack((CTunewickView::DownloadFolder() / name).u16string()), nullptr);
        }
    }

    // One library song to the phone.
    const fs::path mine = root / "pc" / "Homemade.mp3";
    fs::create_directories(mine.parent_path());
    // The copy has the same bytes under a new path, and so a track id of its own. The parent
    // folder must exist first, as copy_file doesn't create it.
    fs::copy_file(CTunewickView::DownloadFolder() / "Quiet Morning.mp3", mine);
    CMusicTrack source = song(mine.u16string(), u"Home", u"Me");
    CMusicTrack* track = MusicLibrary().AddTrack(source, nullptr);
    ASSERT_NE(track, nullptr);
    CAudioFolder* all = view->FindHSFolder(-1);
    ASSERT_NE(all, nullptr);
    view->m_pCurHSFolder = all;
    EXPECT_EQ(view->UploadToHS({track}, static_cast<const char16_t*>(all->m_szID), false), IDOK);
    EXPECT_TRUE(boxes.shown.empty());
    // If 12 songs were listed, the folder must now hold 13.
    EXPECT_EQ(all->GetCount(CMediaDir::kFileList), songs + 1);

    // Stopped before the image is opened again, so the check below reads what the session left on
    // disk.
    session.stop();

    auto phone = agent::PhoneImage::open(image, stopError);
    ASSERT_TRUE(phone) << stopError;
    bool found = false;
    // The name has to match as well as the bytes, because "Quiet Morning.mp3" on the phone has the
    // same content. The search covers all subfolders, so the test doesn't depend on where the song
    // was put.
    for (const auto& entry : fs::recursive_directory_iterator(phone->storageFolder()))
        found |= entry.path().filename() == "Homemade.mp3" && bytesOf(entry.path()) == bytesOf(mine);
    EXPECT_TRUE(found) << "the uploaded song is on the phone";
}

} // namespace
} // namespace tunewick::test
