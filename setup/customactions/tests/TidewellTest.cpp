/*
 * Drives the installer actions against a session held in memory and checks what they leave in the
 * registry, the folders and the autostart entry. The fixture creates an install folder under the
 * suite root, names it as the target TLDIR and replaces the probe for a running suite. Tests then
 * change the session's properties, targets or table and call an action, by reference or through
 * the exports that take a pointer; the last test starts the built program as a child process.
 * Where a table of cases shares folders or keys, each round first resets the state it depends on.
 */
#include "setup/customactions/Tidewell.h"
#include "setup/customactions/MapSession.h"
#include "setup/customactions/core/TidewellActions.h"

#include "compat/commonry/Autostart.h"
#include "compat/win/NamedMutex.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/cdinstall/shared/SetupHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace tidewell;
namespace fs = std::filesystem;

namespace {

// The installer's session as the actions see it, with what they set
// recorded; a refused write when not settable.
class FakeSession : public MapSession
{
public:
    // While false, a write returns false and records nothing, so the old value stays in
    // properties.
    bool settable = true;

    bool SetProperty(std::string_view name, std::string_view value) override
    {
        return settable && MapSession::SetProperty(name, value);
    }
};

// Creates the missing parent folders first, so a test can name a file in a sub-folder directly.
// Stream errors are not reported here; they show up later as a failed expectation.
void writeFile(const fs::path& file, const std::string& text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Binary, to compare the bytes as written. A missing file reads as an empty string, so absence has
// to be checked with fs::exists instead.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads with a default that no case stores, so an absent key or value can be told from a language.
std::string storedLanguage(const char* key)
{
    return setup::CRegistryKey(HKEY_CURRENT_USER, key).ReadText("", "LANGUAGE", "<none>");
}

class Tidewell : public testing::Test
{
protected:
    void SetUp() override
    {
        // Everything lies under the suite root, so the paths the actions delete from belong to the
        // test.
        m_install = *compat::suiteRoot() / "opt" / "Verdigo";
        fs::create_directories(m_install);
        // This target ends in a slash, while the help file test sets one without; the actions have
        // to take both forms.
        m_session.targets["TLDIR"] = m_install.string() + "/";
        // The probe captures the fixture, so a test can flip m_suiteRuns between two calls and the
        // next call sees it.
        SetSuiteRunningProbe([this] { return m_suiteRuns; });
    }
    // The probe holds a pointer to this fixture and must not outlive it; null brings the default
    // back.
    void TearDown() override { SetSuiteRunningProbe(nullptr); }

    fs::path m_install;
    FakeSession m_session;
    bool m_suiteRuns = false;
};

} // namespace

TEST_F(Tidewell, CheckProgramRunningAnswersWhetherTheSuiteRuns)
{
    EXPECT_EQ(CheckProgramRunning(m_session), kSuccess);
    EXPECT_EQ(m_session.properties["IsProgramRunning"], "0");
    {
        // The named object alone must count as a running suite, as the probe still answers false.
        // The block ends the mutex's life, so the call after it must find "0" again.
        compat::NamedMutex held = compat::NamedMutex::openOrCreate(compat::utf8ToUtf16(kRunningObjectName));
        ASSERT_TRUE(held.isValid());
        EXPECT_EQ(CheckProgramRunning(m_session), kSuccess);
        EXPECT_EQ(m_session.properties["IsProgramRunning"], "1");
    }
    EXPECT_EQ(CheckProgramRunning(m_session), kSuccess);
    EXPECT_EQ(m_session.properties["IsProgramRunning"], "0");
    // Now the other way round: no named object, only the probe says yes.
    m_suiteRuns = true;
    EXPECT_EQ(CheckProgramRunning(m_session), kSuccess);
    EXPECT_EQ(m_session.properties["IsProgramRunning"], "1");
    // The answer itself is still available, but it cannot be handed over, and that alone makes the
    // action fail.
    m_session.settable = false;
    EXPECT_EQ(CheckProgramRunning(m_session), kFunctionFailed);
    // The exports take no session as a failure, and the empty actions answer 0.
    EXPECT_EQ(::CheckProgramRunning(nullptr), kFunctionFailed);
    // These two take different sessions on purpose: OnInit must answer 0 even for null, where
    // CheckProgramRunning fails.
    EXPECT_EQ(::OnInit(nullptr), 0u);
    EXPECT_EQ(::OnReady(&m_session), 0u);
    EXPECT_EQ(::OnTest(&m_session), 0u);
}

// The mode decides by its first letter, and only a capital R is a repair: "Reinstall" keeps the
// stored "Xx", while "reinstall" overwrites "German" with "Arabic". An empty mode counts as an
// install. A repair without a stored value must not create one.
TEST_F(Tidewell, TheLanguageGoesToTheSettingsOnInstallAndIsKeptOnRepair)
{
    struct Case
    {
        const char* name;
        const char* mode;
        const char* property;
        const char* stored; // before; null: no key
        const char* expected; // after; "<none>" for no value
    } cases[] = {
        {"install", "Install", "German", nullptr, "German"},
        {"install without a language", "Install", "", nullptr, "<none>"},
        {"install over a stored one", "", "Arabic", "German", "Arabic"},
        {"repair keeps the stored value", "Repair", "Arabic", "German", "German"},
        {"any word beginning with R is a repair", "Reinstall", "Arabic", "Xx", "Xx"},
        {"repair without the key", "R", "Arabic", nullptr, "<none>"},
        {"a lower-case r is no repair", "reinstall", "Arabic", "German", "Arabic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup::CRegistryKey key(HKEY_CURRENT_USER, "Software\\Veltrax\\Verdigo");
        // Removes the value left by the previous case; otherwise "repair without the key" would
        // find a language.
        key.Delete("GUI", nullptr);
        if (c.stored)
            ASSERT_TRUE(key.WriteText("GUI", "LANGUAGE", c.stored));
        // Assigning the whole map also drops properties set in an earlier round.
        m_session.properties = {{"InstallMode", c.mode}, {"LANGUAGE", c.property}};
        EXPECT_EQ(SetRegLang(m_session), kSuccess);
        EXPECT_EQ(storedLanguage(kSuiteGuiKey), c.expected);
    }
}

TEST_F(Tidewell, HelpFilesOfTheLanguageReplaceThePlainOnesBesideThem)
{
    // The folder's own name holds the tag: the target stays in the folder all the same.
    const fs::path folder = *compat::suiteRoot() / "English" / "Verdigo";
    m_session.targets["TLDIR"] = folder.string();
    writeFile(folder / "Help_English.chm", "english");
    writeFile(folder / "Help.chm", "old");
    // A read-only file must not stop the replacement.
    fs::permissions(folder / "Help.chm", fs::perms::owner_read);
    writeFile(folder / "Guide-English.chm", "guide");
    // Without the tag nothing but ".chm" would remain, so this file must be passed over.
    writeFile(folder / "English.chm", "bare");
    writeFile(folder / "Help_German.chm", "german");
    writeFile(folder / "Manual_English.txt", "not a help file");
    // TuneLanguage works on the install folder alone, so this one must stay without a plain copy.
    writeFile(folder / "sub" / "Deep_English.chm", "deep");
    const fs::path elsewhere = *compat::suiteRoot() / "elsewhere.chm";
    writeFile(elsewhere, "keep");
    // The plain name is a link here. The copy must take the link's place, not be written through
    // it into elsewhere.chm.
    fs::create_symlink(elsewhere, folder / "Link.chm");
    writeFile(folder / "Link_English.chm", "through link");

    m_session.properties = {{"InstallMode", "Install"}, {"LANGUAGE", "English"}};
    EXPECT_EQ(TuneLanguage(m_session), kSuccess);
    EXPECT_EQ(readFile(folder / "Help.chm"), "english");
    EXPECT_EQ(readFile(folder / "Guide.chm"), "guide");
    EXPECT_FALSE(fs::exists(folder / ".chm"));
    EXPECT_FALSE(fs::exists(folder / "Manual.txt"));
    EXPECT_FALSE(fs::exists(folder / "sub" / "Deep.chm"));
    // Cutting the tag out of the whole path instead of the file name would turn English/Verdigo
    // into this folder.
    EXPECT_FALSE(fs::exists(*compat::suiteRoot() / "Verdigo"));
    EXPECT_EQ(readFile(elsewhere), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "Link.chm"));
    EXPECT_EQ(readFile(folder / "Link.chm"), "through link");

    // A language with parentheses and blanks, in sub-folders when asked.
    writeFile(folder / "sub" / "Deep_Chinese_Traditional.chm", "zh");
    // The tag for "Chinese (Traditional)" is "Chinese_Traditional", so
    // Deep_Chinese_Traditional.chm becomes Deep.chm once the separator before the tag goes too.
    InstallLanguageHelpFile(folder.string(), "Chinese (Traditional)", "*.chm", true);
    EXPECT_EQ(readFile(folder / "sub" / "Deep.chm"), "zh");

    // A repair takes the language from its key, which holds none here.
    fs::remove(folder / "Help.chm");
    m_session.properties = {{"InstallMode", "Repair"}, {"LANGUAGE", "English"}};
    EXPECT_EQ(TuneLanguage(m_session), kSuccess);
    EXPECT_FALSE(fs::exists(folder / "Help.chm"));
    // The property said English in the call before as well, and nothing was copied; the stored
    // value is what makes the difference now.
    setup::CRegistryKey(HKEY_CURRENT_USER, kTuneLanguageKey).WriteText("", "LANGUAGE", "English");
    EXPECT_EQ(TuneLanguage(m_session), kSuccess);
    EXPECT_EQ(readFile(folder / "Help.chm"), "english");
}

// Patterns are split at blanks, tabs and line ends. Each case names files that must go and files
// that must stay, and the files outside the install folder must survive every round.
TEST_F(Tidewell, RemoveFilesPatternsDeleteOnlyInsideTheInstallFolder)
{
    const fs::path outside = *compat::suiteRoot() / "outside";
    writeFile(outside / "secret.log");
    writeFile(outside / "keep.txt");
    struct Case
    {
        const char* name;
        const char* patterns;
        std::vector<const char*> deleted;
        std::vector<const char*> kept;
    } cases[] = {
        {"two patterns on separate lines", "*.log\r\nsettings.ini", {"a.log", "b.log", "settings.ini"},
            {"keep.txt", "logs/old.txt", "logs/x.log"}},
        {"a folder part deletes inside that folder", "  logs/*.txt\t", {"logs/old.txt"},
            {"keep.txt", "logs/x.log", "a.log"}},
        {"everything: files yes, folders no", "*", {"a.log", "keep.txt", "settings.ini"}, {"logs/old.txt"}},
        {"escaping patterns are refused", "../outside/*.log ../* /etc/passwd logs/../../outside/keep.txt ./a.log", {},
            {"a.log", "keep.txt", "logs/old.txt"}},
        {"a link to a folder is not entered", "linked/*", {}, {"a.log"}},
        {"a wildcard folder part matches nothing", "*/*.txt l?gs/old.txt", {}, {"logs/old.txt"}},
        {"a link is deleted as a link", "file-link", {"file-link"}, {"a.log"}},
        {"no property", "", {}, {"a.log", "settings.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round from the same tree. remove_all deletes the links themselves and does
        // not follow them, so the outside folder is left alone.
        fs::remove_all(m_install);
        for (const char* name : {"a.log", "b.log", "settings.ini", "keep.txt", "logs/old.txt", "logs/x.log"})
            writeFile(m_install / name);
        fs::create_directory_symlink(outside, m_install / "linked");
        fs::create_symlink(outside / "keep.txt", m_install / "file-link");
        // The patterns come from the session's table, not from its properties.
        m_session.table["REMOVE_FILES"] = c.patterns;
        // Refused patterns and patterns without a match still give success.
        EXPECT_EQ(OnUninstall(m_session), kSuccess);
        // symlink_status looks at the link itself. A plain exists would follow it and call a link
        // gone when only its target was missing.
        for (const char* name : c.deleted)
            EXPECT_FALSE(fs::exists(fs::symlink_status(m_install / name))) << name;
        for (const char* name : c.kept)
            EXPECT_TRUE(fs::exists(m_install / name)) << name;
        EXPECT_TRUE(fs::exists(outside / "secret.log"));
        EXPECT_TRUE(fs::exists(outside / "keep.txt"));
        EXPECT_TRUE(fs::is_directory(m_install / "logs"));
    }
}

// An unusable install folder gives 1, not kFunctionFailed.
TEST_F(Tidewell, UninstallNeedsARealInstallFolder)
{
    m_session.table["REMOVE_FILES"] = "*";
    struct Case
    {
        const char* name;
        const char* folder; // null: no target path
    } cases[] = {
        {"no target", nullptr},
        {"the root", "/"},
        {"relative", "opt/Verdigo"},
        {"missing", "/nonexistent/Verdigo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the TLDIR from SetUp, which the first case must not see.
        m_session.targets.clear();
        if (c.folder)
            m_session.targets["TLDIR"] = c.folder;
        EXPECT_EQ(OnUninstall(m_session), 1u);
    }
}

// The entry's folder is compared without regard to case, and at folder boundaries: Verdigo2 begins
// with the install folder's name but is a different folder, so its entry stays.
TEST_F(Tidewell, TheAutostartEntryGoesOnlyWithItsOwnFolder)
{
    struct Case
    {
        fs::path programFolder;
        bool removed;
    } cases[] = {
        {m_install / "bin", true},
        {*compat::suiteRoot() / "opt" / "VERDIGO" / "bin", true},
        {*compat::suiteRoot() / "opt" / "Verdigo2" / "bin", false},
        {*compat::suiteRoot() / "usr" / "bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder.string());
        // Writes the entry anew each round, since the round before may have removed it.
        ASSERT_TRUE(commonry::SetAutostart(true, c.programFolder));
        EXPECT_EQ(OnUninstall(m_session), kSuccess);
        EXPECT_EQ(fs::exists(commonry::AutostartFile()), !c.removed);
    }
}

TEST_F(Tidewell, TheSetupCommandLineAsksForTheDownloadUnlessTheHelpIsThere)
{
    const fs::path disc = *compat::suiteRoot() / "disc";
    // No file of this name is ever created; the answer depends on what lies beside it.
    const std::string setup = (disc / "setup").string();
    struct Case
    {
        const char* name;
        bool cab;
        int download; // 0 none, 1 file, 2 folder
        const char* command;
    } cases[] = {
        {"neither", false, 0, "DOWNLOAD=1"},
        {"help only", true, 0, ""},
        {"both", true, 1, "DOWNLOAD=1"},
        {"download folder", true, 2, "DOWNLOAD=1"},
        {"download only", false, 1, "DOWNLOAD=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(disc);
        fs::create_directories(disc);
        if (c.cab)
            writeFile(disc / "Help.cab");
        if (c.download == 1)
            writeFile(disc / "DOWNLOAD");
        if (c.download == 2)
            fs::create_directories(disc / "DOWNLOAD");
        char buffer[64];
        // Filling the buffer with a visible letter exposes a missing terminator or an untouched
        // buffer.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(SetupGetCommandLine(setup.c_str(), buffer, int(sizeof buffer)), 1);
        EXPECT_STREQ(buffer, c.command);
        // Ten bytes cannot hold "DOWNLOAD=1" and its end: refused, the buffer empty.
        std::memset(buffer, 'z', sizeof buffer);
        // "DOWNLOAD=1" has ten characters and needs eleven bytes with its terminator. An empty
        // command line fits, so that case still answers 1.
        EXPECT_EQ(SetupGetCommandLine(setup.c_str(), buffer, 10), *c.command ? 0 : 1);
        EXPECT_STREQ(buffer, *c.command ? "" : c.command);
    }
    char buffer[16] = "z";
    EXPECT_EQ(SetupGetCommandLine(nullptr, buffer, 16), 0);
    EXPECT_EQ(SetupGetCommandLine(setup.c_str(), nullptr, 16), 0);
    EXPECT_EQ(SetupGetCommandLine(setup.c_str(), buffer, 0), 0);
    // Eleven bytes are just enough. The folder still holds the last case's DOWNLOAD file without
    // Help.cab, hence the expected text.
    EXPECT_EQ(SetupGetCommandLine(setup.c_str(), buffer, 11), 1);
    EXPECT_STREQ(buffer, "DOWNLOAD=1");
}

TEST_F(Tidewell, TheFrontEndRunsAnActionForAMaintainerScript)
{
    const fs::path properties = *compat::suiteRoot() / "Property.ini";
    writeFile(properties, "[Property]\nREMOVE_FILES=*.log\n");
    writeFile(m_install / "a.log");
    writeFile(m_install / "b.txt");
    std::string output;
    const std::string program = (compat::programFolder() / "tidewell").string();
    EXPECT_EQ(setup::RunAndCapture({program, "uninstall", "--target", "TLDIR=" + m_install.string(), "--properties",
                                       properties.string()},
                  output, 30000),
        0);
    EXPECT_FALSE(fs::exists(m_install / "a.log"));
    EXPECT_TRUE(fs::exists(m_install / "b.txt"));
    EXPECT_EQ(setup::RunAndCapture({program, "check-running"}, output, 30000), 0);
    // The probe replaced in SetUp does not reach the child process, so the answer depends on what
    // the user is running and both are accepted.
    EXPECT_TRUE(output == "IsProgramRunning=0\n" || output == "IsProgramRunning=1\n") << output;
    // Without a target the action itself fails with 1; an unknown action is a usage error and
    // gives 2.
    EXPECT_EQ(setup::RunAndCapture({program, "uninstall"}, output, 30000), 1);
    EXPECT_EQ(setup::RunAndCapture({program, "dance"}, output, 30000), 2);
    // The install folder holds no Help.cab, so the download is asked for.
    EXPECT_EQ(setup::RunAndCapture({program, "command-line", (m_install / "setup").string()}, output, 30000), 0);
    EXPECT_EQ(output, "DOWNLOAD=1\n");
}
