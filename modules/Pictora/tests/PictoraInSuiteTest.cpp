// The album module in the whole suite: verdigo-agent with its sample phone,
// the panel, the engine and the host as real processes on 127.0.0.1, the
// pages opened through the host's sidebar and the handset list as a person
// opens them. On the first visit the handset's Photos lists every phone
// folder that holds pictures, and each folder its pictures by name, as the
// phone image holds them.
#include "agent/MediaStore.h"
#include "pictora_ids.h"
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
constexpr auto kPoll = std::chrono::milliseconds(200);

using Names = std::set<std::string>;

// The phone's pictures by the name of the folder that holds them.
std::map<std::string, Names> picturesOf(const fs::path& storage)
{
    std::map<std::string, Names> folders;
    for (const auto& entry : fs::recursive_directory_iterator(storage))
        if (entry.is_regular_file() && agent::mediaKindOf(entry.path()) == agent::MediaKind::Picture)
            folders[entry.path().parent_path().filename().string()].insert(entry.path().filename().string());
    return folders;
}

Names shownNames(ProbeClient& probe)
{
    const auto texts = probe.columnTexts(kHostTitle, pictora::ids::kHandsetList, 0);
    return Names(texts.begin(), texts.end());
}

TEST(PictoraInSuite, TheFirstVisitListsThePhonesFoldersAndTheirPictures)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    const auto phone = picturesOf(suite.phoneImage() / "storage");
    ASSERT_GE(phone.size(), 2u) << "the sample phone has no two folders of pictures";
    Names folders;
    for (const auto& [folder, pictures] : phone)
        folders.insert(folder);
    suite.pointEngineAtAgent();
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());

    Names shown;
    const auto showsFolders = [&] {
        // The handset side's Photos, below the PC side's row of the same name.
        if (!probe.askUntilOk({"item", kHostTitle, "0", "Photos", "last"}).ok)
            return false;
        return verdigo::test::waitUntil(
            [&] { return (shown = shownNames(probe)) == folders; }, std::chrono::seconds(60), kPoll);
    };
    ASSERT_TRUE(showsFolders()) << "the phone's folders: " << testing::PrintToString(folders)
                                << "\nshown: " << testing::PrintToString(shown)
                                << "\nboxes: " << testing::PrintToString(probe.boxTexts());
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "PictoraInSuite-folders"));

    for (const auto& entry : phone) {
        const std::string& folder = entry.first;
        const Names& pictures = entry.second;
        SCOPED_TRACE(folder);
        ASSERT_TRUE(showsFolders());
        ASSERT_TRUE(probe.ask({"item", kHostTitle, std::to_string(pictora::ids::kHandsetList), folder, "double"}).ok);
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return (shown = shownNames(probe)) == pictures; }, std::chrono::seconds(60), kPoll))
            << "its pictures: " << testing::PrintToString(pictures) << "\nshown: " << testing::PrintToString(shown);
        EXPECT_TRUE(probe.keepGrab(kHostTitle, "PictoraInSuite-" + folder));
    }
    suite.stopSuiteWithNothingLeft();
}

} // namespace
