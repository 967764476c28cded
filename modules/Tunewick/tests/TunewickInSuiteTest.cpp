// The music module in the whole suite: verdigo-agent with its sample phone,
// the panel, the engine and the host as real processes on 127.0.0.1, the
// pages opened through the host's sidebar as a person opens them. On the
// first visit the handset's Music lists every song of the phone's storage
// and each phone playlist its members, by title, as the phone image holds
// them.
#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr int kSongList = 8223; // not in res/
constexpr int kPlaylistList = 8224;
constexpr int kTitleColumn = 1;
constexpr auto kPoll = std::chrono::milliseconds(200);

using Titles = std::multiset<std::string>;

// What the phone image holds: the titles of the songs under Music, and each
// playlist's members by title.
struct PhoneMusic
{
    Titles songs;
    std::map<std::string, Titles> playlists;
};

PhoneMusic musicOf(const fs::path& image)
{
    PhoneMusic music;
    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    EXPECT_TRUE(phone) << error;
    if (!phone)
        return music;
    for (const auto& entry : fs::recursive_directory_iterator(phone->storageFolder() / "Music"))
        if (entry.is_regular_file() && agent::mediaKindOf(entry.path()) == agent::MediaKind::Audio)
            music.songs.insert(entry.path().stem().string());
    agent::MediaStore store(*phone);
    EXPECT_TRUE(store.ok());
    for (const auto& list : store.playlists()) {
        Titles& members = music.playlists[list.name];
        for (const auto member : store.members(list.id))
            if (const auto path = store.mediaPath(member))
                members.insert(fs::path(*path).stem().string());
    }
    return music;
}

Titles shownTitles(ProbeClient& probe, int list)
{
    const auto texts = probe.columnTexts(kHostTitle, list, kTitleColumn);
    return Titles(texts.begin(), texts.end());
}

TEST(TunewickInSuite, TheFirstVisitListsThePhonesSongsAndPlaylists)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    const PhoneMusic phone = musicOf(suite.phoneImage());
    ASSERT_FALSE(phone.songs.empty()) << "the sample phone has no songs";
    ASSERT_FALSE(phone.playlists.empty()) << "the sample phone has no playlist";
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());

    // The handset side's Music, below the PC side's row of the same name.
    ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", "Music", "last"}).ok);
    Titles shown;
    EXPECT_TRUE(verdigo::test::waitUntil(
        [&] { return (shown = shownTitles(probe, kSongList)) == phone.songs; }, std::chrono::seconds(60), kPoll))
        << "the phone's songs: " << testing::PrintToString(phone.songs) << "\nshown: " << testing::PrintToString(shown)
        << "\nboxes: " << testing::PrintToString(probe.boxTexts());
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "TunewickInSuite-songs"));

    for (const auto& playlist : phone.playlists) {
        const std::string& name = playlist.first;
        const Titles& members = playlist.second;
        SCOPED_TRACE(name);
        ASSERT_TRUE(probe.askUntilOk({"item", kHostTitle, "0", name, "last"}).ok) << "no sidebar node for it";
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return (shown = shownTitles(probe, kPlaylistList)) == members; }, std::chrono::seconds(60), kPoll))
            << "its members: " << testing::PrintToString(members) << "\nshown: " << testing::PrintToString(shown);
        EXPECT_TRUE(probe.keepGrab(kHostTitle, "TunewickInSuite-playlist-" + name));
    }
    suite.stopSuiteWithNothingLeft();
}

} // namespace
