/*
 * Tests the hand-over between discs: the parent copies itself to a temporary folder and starts the
 * copy, and the copy asks for the disc and starts an installer. The installers are small shell
 * scripts that write their arguments to a file beside themselves, so the tests see which one ran
 * and with what. Message boxes are answered from a script of prepared answers, and a folder of the
 * test plays the mounted volume. The started programs run detached, so their files are awaited and
 * not read at once.
 */
#include "setup/cdinstall/DiscChange.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "setup/cdinstall/InstallStart.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/cdinstall/tests/InstallFixture.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

using namespace setup;
using namespace setup::box;
using namespace setup::test;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty text, so a program that never started shows up as a failed
// comparison in the test.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits (bounded) for a detached program to leave its file.
std::string awaitFile(const fs::path& file)
{
    // At most 200 rounds of 50 ms, about ten seconds.
    for (int i = 0; i < 200 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell creates the file before echo fills it, so a file that exists may still be empty;
    // the pause gives the line time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return readText(file);
}

// The insert-disc boxes: each answer in turn, and an action before it.
std::vector<std::string> g_texts;
std::vector<std::pair<int, std::function<void()>>> g_script;

// The text is stored first, and the number of texts then picks the answer: the first box uses
// entry 0. A box beyond the script fails the test and answers Cancel, so that the code under test
// is not kept asking.
int scriptedDiscBox(DWORD, std::u16string_view text, std::u16string_view, UINT, UINT)
{
    g_texts.push_back(compat::utf16ToUtf8(text));
    if (g_texts.size() > g_script.size()) {
        ADD_FAILURE() << "unexpected box: " << g_texts.back();
        return IDCANCEL;
    }
    auto& [answer, before] = g_script[g_texts.size() - 1];
    if (before)
        before();
    return answer;
}

class DiscChange : public InstallFixture
{
protected:
    // The box handler and the volume source are set outside the fixture object, and the volume
    // source captures this. TearDown therefore has to reset both before the object goes away.
    void SetUp() override
    {
        InstallFixture::SetUp();
        g_texts.clear();
        g_script.clear();
        compat::setMessageBoxHandler(scriptedDiscBox);
        m_volume = *compat::suiteRoot() / "media" / "disc2";
        fs::create_directories(m_volume);
        SetVolumeSource([this] { return StringList{m_volume.string()}; });
    }
    void TearDown() override
    {
        compat::setMessageBoxHandler(nullptr);
        SetVolumeSource(nullptr);
        InstallFixture::TearDown();
    }
    // An installer that writes its arguments beside itself.
    void installer(const fs::path& folder)
    {
        WriteFile(folder / "install", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
        fs::permissions(folder / "install", fs::perms::owner_all);
    }
    // Writes the info file into the folder and loads it with the arguments a copy gets: the child
    // switch, the handset and the interface number. Other ini files must already lie in the folder
    // to be seen by this load.
    std::unique_ptr<CInstallConfig> loadChild(const fs::path& folder, const std::string& info)
    {
        WriteFile(folder / kDiscInfoFile, info);
        auto config = std::make_unique<CInstallConfig>(folder.string(), StringList{"-c", "Brand X1", "0"}, 0x0409);
        config->Load();
        return config;
    }

    fs::path m_volume;
};

// Interface 0 of the handset belongs to disc 2, so choosing it calls for a change of disc.
const char* kDiscInstall = "[Main]\nDisc 1=disc1.tag, the first disc\nDisc 2=disc2.tag, the second disc\n";
const char* kDiscModels = "[Brand X1]\nInterface 0=1, 1, USB, app.zip\nInterface 0 Disc=2\n";

} // namespace

TEST_F(DiscChange, TheParentCopiesItselfAndStartsTheCopy)
{
    installer(m_disc);
    auto config = load(kDiscInstall, kDiscModels, "[Default]\nIDS_X=x\n");
    HANDSET_INFO* handset = config->FindHandset("Brand X1");
    // The disc is given as an index from 0, so the 1 passed below means "Disc 2" and leads to
    // disc2.tag in the info file.
    config->Select(handset, &handset->interfaces[0]);
    ASSERT_TRUE(PromptChangeDisc(*config, 1, (m_disc / "install").string()));
    // The copy ran in its own folder, one of the installer's, with the choice.
    fs::path copy;
    for (const auto& entry : fs::directory_iterator(compat::tempFolder())) {
        if (entry.path().filename().string().rfind("vxt", 0) == 0 && entry.is_directory())
            copy = entry.path();
    }
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(awaitFile(copy / "started"), "-c Brand X1 0\n");
    for (const char* name : {"Install.ini", "Models.ini", "Strings.ini"})
        EXPECT_EQ(readText(copy / name), readText(m_disc / name)) << name;
    // The info file tells the copy which program and process called it, and which tag and prompt
    // to use. "disc2.tag, the second disc" was split at its comma for the last two lines.
    EXPECT_EQ(readText(copy / kDiscInfoFile),
        "[*]\nCalling EXE = " + (m_disc / "install").string() + "\nCalling PID = " + std::to_string(::getpid())
            + "\nTag = disc2.tag\nPrompt = the second disc\n");
    // The next start takes the folder away.
    CRegistryKey(kMachineRoot, kCdInstallKey).WriteText("", "TempDir", copy.c_str());
    // A real child notes its folder under TempDir itself, as the next test checks. Here the copy
    // is only a shell script, so the test has written the value.
    RemoveDiscChangeFolder();
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(DiscChange, TheChildAsksUntilTheDiscIsThere)
{
    installer(m_disc);
    installer(m_volume);
    const fs::path child = *compat::suiteRoot() / "tmp-copy";
    auto config = loadChild(child,
        "[*]\nCalling EXE = " + (m_disc / "install").string()
            + "\nCalling PID = 1\nTag = disc2.tag\nPrompt = Disc 2\n");
    WriteFile(child / "Install.ini", kDiscInstall);
    WriteFile(child / "Models.ini", kDiscModels);
    // Loaded a second time, because the first load ran before Install.ini and Models.ini were in
    // the folder.
    config = loadChild(child, readText(child / kDiscInfoFile));
    // A wrong disc first, then the right one on a mounted volume.
    g_script = {{IDOK, nullptr}, {IDOK, [this] { WriteFile(m_volume / "disc2.tag", ""); }}};
    DiscChangeOptions options;
    options.program = (child / "install").string();
    EXPECT_EQ(RunDiscChangeChild(*config, options), 0);
    // One box for each OK: the first finds no tag, and the second writes the tag to the volume
    // before it returns its answer.
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_NE(g_texts[0].find("Disc 2"), std::string::npos);
    // The installer on the new disc gets the plain choice without a switch, and the one on the old
    // disc must not run at all.
    EXPECT_EQ(awaitFile(m_volume / "started"), "Brand X1 0\n");
    EXPECT_FALSE(fs::exists(m_disc / "started"));
    EXPECT_EQ(CRegistryKey(kMachineRoot, kCdInstallKey).ReadText("", "TempDir", ""), child.string());
}

TEST_F(DiscChange, CancelRestartsTheOldInstallerWithTheChoiceShown)
{
    installer(m_disc);
    const fs::path child = *compat::suiteRoot() / "tmp-copy";
    WriteFile(child / "Install.ini", kDiscInstall);
    WriteFile(child / "Models.ini", kDiscModels);
    // A tag that tries to leave the disc is never found.
    auto config = loadChild(
        child, "[*]\nCalling EXE = " + (m_disc / "install").string() + "\nTag = ../../etc/hostname\nPrompt = Disc 2\n");
    g_script = {{IDOK, nullptr}, {IDCANCEL, nullptr}};
    DiscChangeOptions options;
    options.program = (child / "install").string();
    RunDiscChangeChild(*config, options);
    // The old installer gets -s before the choice, the switch that sets showSelection when a
    // configuration is loaded.
    EXPECT_EQ(awaitFile(m_disc / "started"), "-s Brand X1 0\n");
}

TEST_F(DiscChange, AParentThatStaysIsStartedAgainPlainly)
{
    // A parent that does not end: a program of its own name that sleeps.
    const fs::path parent = m_disc / "stays";
    // A copy of sleep under its own path gives the running process the same image path as the
    // Calling EXE line names.
    fs::copy_file("/bin/sleep", parent);
    auto running = compat::Process::start(parent, {"30"});
    ASSERT_TRUE(running);
    // A process just started may not show its new image until exec is done, so the test waits up
    // to two seconds for it.
    for (int i = 0; i < 100 && GetProcessImagePath(running->pid()) != parent.string(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const fs::path child = *compat::suiteRoot() / "tmp-copy";
    WriteFile(child / "Install.ini", kDiscInstall);
    WriteFile(child / "Models.ini", kDiscModels);
    auto config = loadChild(child,
        "[*]\nCalling EXE = " + parent.string() + "\nCalling PID = " + std::to_string(running->pid())
            + "\nTag = disc2.tag\nPrompt = Disc 2\n");
    DiscChangeOptions options;
    options.program = (child / "install").string();
    // Far shorter than the 30 seconds of sleep, so the parent is still there when the wait runs
    // out.
    options.parentWaitMs = 200;
    // No disc is asked for: the parent program starts again instead.
    EXPECT_EQ(RunDiscChangeChild(*config, options), 0);
    EXPECT_TRUE(g_texts.empty());
    // The parent is left running, not ended by the child. The test stops it itself so that it does
    // not outlive the test.
    EXPECT_TRUE(running->running());
    running->signal(SIGTERM);
    running->wait(10000);
}
