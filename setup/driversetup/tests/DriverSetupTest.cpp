/*
 * Runs the driver setup program from a made-up disc and checks what it prints, the Exit value it
 * leaves in the registry and the udev rules file it writes. The fixture builds the disc anew for
 * each test, with the program and its Driver.ini side by side. ask() sends one request and returns
 * the printed answer, while rules() rereads the file, so a test can compare its state before and
 * after a request. The test of the installer's own driver task first builds a catalogue through
 * load() and then works on that task instead of calling the program directly.
 */
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "setup/cdinstall/InstallTasks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace setup;
using namespace setup::box;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class DriverSetup : public testing::Test
{
protected:
    void SetUp() override
    {
        m_disc = *compat::suiteRoot() / "disc";
        fs::create_directories(m_disc / "driver");
        // The link puts the program beside the Driver.ini written next, whose handsets the -l
        // request lists.
        fs::create_symlink(DRIVER_SETUP_PROGRAM, m_disc / "driver" / "setup");
        // Brand Y has no vendor:product pair on purpose, so the tests can show that such a line is
        // skipped. Brand X has its id in capitals, which the rules must turn into small letters.
        WriteFile(m_disc / "driver" / "Driver.ini",
            "[Handsets]\nBrand Brand X=04E8:6860\nBrand Y=not an id\nBrand Z=18d1:4ee7\n");
        m_rules = compat::udevRulesFolder() / "70-verdigo.rules";
    }
    std::string ask(const StringList& request)
    {
        StringList command{(m_disc / "driver" / "setup").string()};
        command.insert(command.end(), request.begin(), request.end());
        std::string output;
        // The exit status is 0 even for a request that fails; the outcome of -s is read from the
        // registry instead. EXPECT is needed here because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(RunAndCapture(command, output, 30000), 0);
        return output;
    }
    std::string rules()
    {
        // A missing rules file reads as an empty string, so a find() in it fails the test
        // normally.
        std::ifstream in(m_rules);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<CInstallConfig> load(const std::string& install, const std::string& models)
    {
        WriteFile(m_disc / "Install.ini", install);
        WriteFile(m_disc / "Models.ini", models);
        WriteFile(m_disc / "app.zip", "not needed here");
        auto config = std::make_unique<CInstallConfig>(m_disc.string(), StringList{}, 0x0409);
        config->Load();
        return config;
    }
    fs::path m_disc;
    fs::path m_rules;
};

} // namespace

TEST_F(DriverSetup, AnswersTheProtocol)
{
    EXPECT_EQ(ask({"-l"}), "Brand Brand X\r\nBrand Z\r\n");
    EXPECT_EQ(ask({"-t", "Brand", "X", "USB", "4"}), "0\r\n");
    // The -w request succeeds without printing anything, not even a line end.
    EXPECT_EQ(ask({"-w", "Brand", "X", "USB", "4"}), "");
    EXPECT_EQ(ask({"-g", "VXBTID"}), "0\r\n");
}

TEST_F(DriverSetup, BluetoothAnswersFollowTheAdaptersBlueZServes)
{
    // The other stack is BlueZ (id 9), there when the kernel lists an adapter.
    const fs::path adapters = compat::bluetoothAdaptersFolder();
    struct Case
    {
        const char* name;
        bool adapter;
        const char* otherId;
        const char* state;
    } cases[] = {
        {"no adapter", false, "0\r\n", "0\r\n"},
        {"an adapter", true, "9\r\n", "1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without adapters, so the result cannot depend on the case before it.
        fs::remove_all(adapters);
        if (c.adapter)
            fs::create_directories(adapters / "hci0");
        // This id stays 0 in both cases; only the other stack's id and the -t answer follow the
        // adapter.
        EXPECT_EQ(ask({"-g", "VXBTID"}), "0\r\n");
        EXPECT_EQ(ask({"-g", "MSBTID"}), c.otherId);
        EXPECT_EQ(ask({"-t", "Test", "Test", "BT", "0"}), c.state);
    }
    fs::remove_all(adapters);
}

TEST_F(DriverSetup, TheDriverTaskInstallsTheRules)
{
    const std::string install
        = "[Tellurio Driver]\nEXE Path=driver/setup\nSource Dir=driver\n[Tellurio Application]\nSource Dir=.\n";
    // The catalogue offers three handsets, including Brand Y, so that AdaptCatalogue has one to
    // drop.
    const std::string models = "[Brand Brand X]\nInterface 0=1, 4, USB, app.zip\n"
                               "[Brand Z]\nInterface 0=1, 4, USB, app.zip\n"
                               "[Brand Y]\nInterface 0=1, 4, USB, app.zip\n";
    auto config = load(install, models);
    CTaskList tasks;
    tasks.Build(InstallTaskFactory(*config));
    tasks.AdaptCatalogue(*config, 0);
    // Brand Y's id is no USB id: the driver does not list it.
    ASSERT_EQ(config->handsets.size(), 2u);
    // Select takes pointers into config->handsets, so they are taken only after AdaptCatalogue has
    // shortened that list.
    config->Select(&config->handsets[0], &config->handsets[0].interfaces[0]);
    CDriverTask& driver = *static_cast<CDriverTask*>(tasks.DriverTask());
    int status = 0;
    // Check returns true when the task has something to install; otherwise it returns false and
    // gives the reason in status.
    ASSERT_TRUE(driver.Check(status));
    EXPECT_EQ(driver.Install(), kTaskInstalled);
    EXPECT_EQ(driver.Flags() & kFlagRestartBeforeNext, 0);
    const std::string written = rules();
    // Driver.ini says 04E8, the rule must say 04e8.
    EXPECT_NE(written.find("ATTR{idVendor}==\"04e8\", ATTR{idProduct}==\"6860\", TAG+=\"uaccess\""), std::string::npos);
    // Driver.ini does not name this pair; the program adds its rule itself.
    EXPECT_NE(written.find("ATTR{idVendor}==\"067b\", ATTR{idProduct}==\"2303\""), std::string::npos);
    // Installed now: no question, nothing to do.
    EXPECT_FALSE(driver.Check(status));
    EXPECT_EQ(status, kTaskAlreadyInstalled);
    // Another handset's rules differ: an old version to replace, asked first.
    config->Select(&config->handsets[1], &config->handsets[1].interfaces[0]);
    // The handler answers yes in place of a user, and is taken away again right after the check so
    // that no later question is answered by it.
    compat::setMessageBoxHandler([](DWORD, std::u16string_view, std::u16string_view, UINT, UINT) { return IDYES; });
    EXPECT_TRUE(driver.Check(status));
    compat::setMessageBoxHandler(nullptr);
    EXPECT_EQ(driver.Install(), kTaskInstalled);
    // The file is read again because written still holds the rules of the first handset.
    EXPECT_NE(rules().find("\"18d1\""), std::string::npos);
}

TEST_F(DriverSetup, TheInstallRequestFindsTheHandsetHoweverTheCatalogueSpellsItsVendor)
{
    // A catalogue whose first section spells the vendor BRAND names every
    // handset of the vendor with that spelling; the driver lists them as it
    // spells them, and the installer matches the two without regard to case.
    struct Case
    {
        const char* name;
        StringList handset;
        const char* vendorId;
    } cases[] = {
        {"the vendor in capitals", {"BRAND", "Z"}, "\"18d1\""},
        {"the vendor in small letters, its name again in the model", {"brand", "Brand X"}, "\"04e8\""},
        {"as the driver spells it", {"Brand", "X"}, "\"04e8\""},
    };
    CRegistryKey answers(kMachineRoot, kDriverSetupKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases expect the same vendor id, so without this removal the last one could pass on
        // the file left by the one before.
        fs::remove(m_rules);
        StringList request{"-s"};
        request.insert(request.end(), c.handset.begin(), c.handset.end());
        request.insert(request.end(), {"USB", "4"});
        ask(request);
        // The default 99 is none of the expected codes, so a value that was never written fails
        // the test.
        EXPECT_EQ(answers.ReadDword("", "Exit", 99), 0u);
        EXPECT_NE(rules().find(c.vendorId), std::string::npos);
        StringList state{"-t"};
        state.insert(state.end(), c.handset.begin(), c.handset.end());
        state.insert(state.end(), {"USB", "4"});
        EXPECT_EQ(ask(state), "1\r\n");
    }
}

TEST_F(DriverSetup, AHandsetTheDriverDoesNotKnowIsAFailureAndTheRulesStay)
{
    // A successful installation comes first, so that there are rules which the failing requests
    // could damage.
    ask({"-s", "Brand", "Z", "USB", "4"});
    const std::string before = rules();
    ASSERT_NE(before.find("\"18d1\""), std::string::npos);
    CRegistryKey answers(kMachineRoot, kDriverSetupKey);
    // Brand Y stands in Driver.ini with an unusable id, while Other Phone does not stand there at
    // all; both must end alike.
    for (const StringList& handset : {StringList{"Brand", "Y"}, StringList{"Other", "Phone"}}) {
        SCOPED_TRACE(handset[0] + " " + handset[1]);
        // Rules for Brand Z are installed at this point, yet the answer for another handset is
        // still 0.
        EXPECT_EQ(ask({"-t", handset[0], handset[1], "USB", "4"}), "0\r\n");
        ask({"-s", handset[0], handset[1], "USB", "4"});
        EXPECT_EQ(answers.ReadDword("", "Exit", 99), 2u);
        EXPECT_EQ(rules(), before);
    }
}
