/*
 * Calls RunPackageSetup directly on small zip packages made for each test and checks the result
 * code, the installed files, the desktop entries and the product's record. The disc folder holds
 * the packages and also serves as the program folder, so an Install.ini written there steers the
 * installation. package() gives each archive the same product code, which makes several packages
 * in one test count as copies of one product. Whether the suite runs is answered by a probe that
 * reads m_running.
 */
#include "setup/packagesetup/PackageSetup.h"
#include "compat/commonry/Autostart.h"
#include "compat/win/Paths.h"
#include "setup/cdinstall/PackageQueries.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/customactions/core/TidewellActions.h"

#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace setup;
namespace fs = std::filesystem;

namespace {

// Binary, so that package bytes survive unchanged; a missing file gives an empty string.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackageSetup : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = *compat::suiteRoot();
        m_disc = m_root / "disc";
        fs::create_directories(m_disc);
        // The probe keeps a pointer to this fixture, so TearDown must take it away before the
        // fixture is destroyed. It reads m_running at the time of the call, so a test may set the
        // flag later.
        tidewell::SetSuiteRunningProbe([this] { return m_running; });
    }
    void TearDown() override { tidewell::SetSuiteRunningProbe(nullptr); }

    // Appends a Property.ini to its own copy of the entries and writes the archive to the disc
    // folder. extraProperties lands at the end of the [Property] section, so it has to be whole
    // lines such as "REMOVE_FILES=*.log\n".
    std::string package(const std::string& name, std::vector<zipkit::test::ZipTestEntry> entries,
        const std::string& extraProperties = "")
    {
        entries.push_back({"Property.ini",
            "[Property]\nProductCode={P1}\nProductVersion=1.2.0.0\nProductName=Verdigo\nEDITION=\n" + extraProperties});
        const auto bytes = zipkit::test::MakeZip(entries);
        const fs::path file = m_disc / name;
        // The temporary stream is closed at the end of the statement, so the package is complete
        // on disk before its path is returned.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return file.string();
    }
    int run(const StringList& arguments) { return RunPackageSetup(arguments, m_disc.string()); }
    StringList recorded()
    {
        // Reads the list from the registry as the setup program does, so the tests see the real
        // record and not a copy.
        CRegistryKey products(HKEY_CURRENT_USER, kProductsKey);
        StringList files;
        SplitText(products.ReadText("{P1}", kProductFilesValue, "").c_str(), &files, "\n", false);
        return files;
    }
    fs::path applications() { return compat::dataFolder().parent_path().parent_path() / "applications"; }

    fs::path m_root;
    fs::path m_disc;
    bool m_running = false;
};

// One entry for each way a file is treated: a script and an ELF file that become executable, a
// text that does not, and a file in a folder that has to be created.
const std::vector<zipkit::test::ZipTestEntry> kSuite = {
    {"Dashlet", "#!/bin/sh\nexit 0\n"},
    {"libBasaltU.so",
        "\x7f"
        "ELF library"},
    {"Platform(English).lng", "texts"},
    {"Manual/readme.txt", "help"},
};

} // namespace

TEST_F(PackageSetup, InstallRecordsEveryFileItWrites)
{
    const std::string app = package("app.zip", kSuite);
    ASSERT_EQ(run({"/qf", "/s", app}), kPackageOk);
    const fs::path prefix = compat::installPrefix();
    EXPECT_EQ(readAll(prefix / "Manual" / "readme.txt"), "help");
    // "#!" at the start of Dashlet earns the execute permission; the language file's plain text
    // does not.
    EXPECT_EQ(fs::status(prefix / "Dashlet").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(fs::status(prefix / "Platform(English).lng").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(prefix / "Property.ini"));

    EXPECT_EQ(GetPackageState(app), kProductInstalled);
    EXPECT_EQ(GetInstalledProductInfo("{P1}", kProductVersionValue), "1.2.0.0");
    EXPECT_EQ(GetInstalledProductInfo("{P1}", kProductFolderValue), prefix.string());
    const StringList files = recorded();
    // Covers an entry at the top, one in a subfolder and files outside the install folder. Each
    // must be both in the record and on disk, since uninstalling relies on the record.
    for (const fs::path& expected : {prefix / "Dashlet", prefix / "Manual" / "readme.txt",
             applications() / kMenuEntryName, applications() / kUninstallEntryName,
             applications() / "verdigo-music-link.desktop", commonry::AutostartFile()}) {
        EXPECT_NE(std::find(files.begin(), files.end(), expected.string()), files.end()) << expected;
        EXPECT_TRUE(fs::exists(expected)) << expected;
    }
    EXPECT_TRUE(commonry::IsAutostartSet(prefix));
    EXPECT_NE(readAll(applications() / kMenuEntryName).find("Exec=\"" + (prefix / "Dashlet").string() + "\""),
        std::string::npos);
    // Without ARPSYSTEMCOMPONENT=1 on the command line the uninstall entry stays visible.
    EXPECT_EQ(readAll(applications() / kUninstallEntryName).find("NoDisplay"), std::string::npos);
    // The language goes to the suite's settings.
    EXPECT_EQ(CRegistryKey(HKEY_CURRENT_USER, tidewell::kSuiteGuiKey).ReadText("", "LANGUAGE", ""), "English");
}

TEST_F(PackageSetup, TheHiddenEntryKeepsUninstallOutOfTheMenu)
{
    const std::string app = package("app.zip", kSuite);
    // The property does not keep the uninstall entry from being written; it only adds the line
    // that hides it.
    ASSERT_EQ(run({"/qf", "/s", app, "/o", "ARPSYSTEMCOMPONENT=1"}), kPackageOk);
    EXPECT_NE(readAll(applications() / kUninstallEntryName).find("NoDisplay=true"), std::string::npos);
}

TEST_F(PackageSetup, UninstallRemovesTheRecordedFilesAndTheCleanUpsMatches)
{
    // The pattern comes from the package itself and is carried out by the custom action, not by
    // way of the record.
    const std::string app = package("app.zip", kSuite, "REMOVE_FILES=*.log\n");
    ASSERT_EQ(run({"/qb", "/s", app}), kPackageOk);
    const fs::path prefix = compat::installPrefix();
    // What the user or the suite made meanwhile.
    std::ofstream(prefix / "Manual" / "notes.txt") << "mine";
    std::ofstream(prefix / "run.log") << "log";
    // Matches the pattern as well but lies outside the install folder, so it must survive.
    std::ofstream(m_root / "outside.log") << "keep";
    ASSERT_EQ(run({"/x", "/qb", "/s", app}), kPackageOk);
    EXPECT_FALSE(fs::exists(prefix / "Dashlet"));
    EXPECT_FALSE(fs::exists(prefix / "run.log"));
    EXPECT_FALSE(fs::exists(applications() / kMenuEntryName));
    EXPECT_FALSE(fs::exists(commonry::AutostartFile()));
    // The note was never recorded. It keeps Manual from being empty, so the folder and the install
    // folder above it stay too.
    EXPECT_TRUE(fs::exists(prefix / "Manual" / "notes.txt"));
    EXPECT_TRUE(fs::exists(m_root / "outside.log"));
    EXPECT_EQ(GetPackageState(app), kProductUnknown);
    // Nothing to remove any more.
    EXPECT_EQ(run({"/x", "/qb", "/s", app}), kPackageError);
}

TEST_F(PackageSetup, UninstallLeavesTheDesktopsFoldersThatHeldItsEntries)
{
    // The menu and autostart folders are the desktop's: emptied of the
    // suite's entries they stay, as every folder outside the install folder.
    const std::string app = package("app.zip", kSuite);
    ASSERT_EQ(run({"/qb", "/s", app}), kPackageOk);
    const fs::path prefix = compat::installPrefix();
    // This folder lies outside the install folder, so removeEmptyFolders must not touch it even
    // when it is empty.
    const fs::path autostart = commonry::AutostartFile().parent_path();
    ASSERT_EQ(run({"/x", "/qb", "/s", app}), kPackageOk);
    EXPECT_FALSE(fs::exists(applications() / kMenuEntryName));
    EXPECT_FALSE(fs::exists(commonry::AutostartFile()));
    EXPECT_TRUE(fs::is_directory(applications()));
    EXPECT_TRUE(fs::is_directory(autostart));
    // The install folder and its own emptied folders go.
    EXPECT_FALSE(fs::exists(prefix / "Manual"));
    EXPECT_FALSE(fs::exists(prefix));
}

TEST_F(PackageSetup, ReinstallReplacesTheOldFiles)
{
    // The two archives have different names but the same product code, and the code is what makes
    // the second one replace the first.
    ASSERT_EQ(run({"/qf", "/s", package("old.zip", {{"Dashlet", "#!/bin/sh\n"}, {"gone.txt", "old"}})}), kPackageOk);
    ASSERT_EQ(run({"/qf", "/r", "/s", package("app.zip", kSuite)}), kPackageOk);
    // The new package does not contain gone.txt, so only the record of the old installation can
    // lead to its removal.
    EXPECT_FALSE(fs::exists(compat::installPrefix() / "gone.txt"));
    EXPECT_TRUE(fs::exists(compat::installPrefix() / "libBasaltU.so"));
}

TEST_F(PackageSetup, ARepairFromABadPackageLeavesTheInstalledCopy)
{
    const std::string app = package("app.zip", kSuite);
    ASSERT_EQ(run({"/qf", "/s", app}), kPackageOk);
    const fs::path prefix = compat::installPrefix();
    const StringList before = recorded();

    // A good Dashlet comes before the bad entry in both packages. A setup that wrote entries as it
    // read them would already have replaced the installed one.
    const std::string escaping = package("escaping.zip", {{"Dashlet", "#!/bin/sh\n"}, {"../../escaped", "x"}});
    // A stored entry whose bytes no longer match its checksum.
    const std::string damaged = package("damaged.zip",
        {{"Dashlet", "#!/bin/sh\nexit 0\n"},
            {.name = "Manual/readme.txt", .data = "help for the damaged copy", .stored = true}});
    {
        std::string bytes = readAll(damaged);
        const auto at = bytes.find("help for the damaged copy");
        // Without a match the index below would lie outside the string.
        ASSERT_NE(at, std::string::npos);
        // One letter is swapped for another, so lengths and offsets stay right and only the
        // checksum no longer fits.
        bytes[at] = 'H';
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    for (const std::string& bad : {escaping, damaged}) {
        SCOPED_TRACE(bad);
        // Both packages have readable properties, so they get as far as install() and fail when
        // their entries are read through. That happens before the old copy is removed.
        EXPECT_EQ(run({"/qf", "/r", "/s", bad}), kPackageError);
        EXPECT_EQ(readAll(prefix / "Dashlet"), "#!/bin/sh\nexit 0\n");
        EXPECT_EQ(readAll(prefix / "Manual" / "readme.txt"), "help");
        EXPECT_TRUE(fs::exists(applications() / kMenuEntryName));
        EXPECT_TRUE(commonry::IsAutostartSet(prefix));
        // The whole list is compared, as a failed repair must not rewrite the record either.
        EXPECT_EQ(recorded(), before);
        EXPECT_EQ(GetPackageState(app), kProductInstalled);
    }
}

TEST_F(PackageSetup, BadPackagesAndCommandLinesEndClearly)
{
    struct Case
    {
        const char* name;
        StringList arguments;
        int result;
    };
    // Joined to the install folder, ../../escaped would land two levels above it, which is where
    // the check after the loop looks.
    const std::string escaping = package("escaping.zip", {{"Dashlet", "#!/bin/sh\n"}, {"../../escaped", "x"}});
    const std::string absolute = package("absolute.zip", {{"/tmp/absolute-entry", "x"}});
    // Has the first bytes of a zip file but no readable contents, so reading the properties
    // already fails and the result is kPackageNotFound, not kPackageError.
    std::ofstream(m_disc / "damaged.zip") << "PK\x03\x04 not a zip";
    const Case cases[] = {
        {"missing package", {"/qf", "/s", (m_disc / "missing.zip").string()}, kPackageNotFound},
        {"damaged package", {"/qf", "/s", (m_disc / "damaged.zip").string()}, kPackageNotFound},
        {"no package named", {"/qf"}, kPackageError},
        {"unknown switch", {"/z", "/s", escaping}, kPackageError},
        {"entry leaving the folder", {"/qf", "/s", escaping}, kPackageError},
        {"absolute entry", {"/qf", "/s", absolute}, kPackageError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments), c.result);
        // However a case ends, it must not leave a product record behind.
        EXPECT_FALSE(CRegistryKey(HKEY_CURRENT_USER, kProductsKey).Open("{P1}", false, KEY_READ));
    }
    EXPECT_FALSE(fs::exists(compat::installPrefix().parent_path().parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-entry"));
    // The part already written before the refused entry went again.
    EXPECT_FALSE(fs::exists(compat::installPrefix() / "Dashlet"));
}

TEST_F(PackageSetup, ARunningSuiteCancels)
{
    // The check comes only after the properties have been read, so the test needs a valid package
    // to get that far.
    m_running = true;
    EXPECT_EQ(run({"/qf", "/s", package("app.zip", kSuite)}), kPackageCanceled);
    EXPECT_FALSE(fs::exists(compat::installPrefix() / "Dashlet"));
}

TEST_F(PackageSetup, InstallIniMayNameTheFolder)
{
    // The stream is a temporary and is closed before run() reads the file.
    std::ofstream(m_disc / "Install.ini")
        << "[Tellurio Application]\nInstall Folder=" << (m_root / "elsewhere").string() << "\n";
    ASSERT_EQ(run({"/qf", "/s", package("app.zip", kSuite)}), kPackageOk);
    EXPECT_TRUE(fs::exists(m_root / "elsewhere" / "Dashlet"));
    // Opening the file again empties it, so only the relative folder is left. It is refused and
    // the default folder comes back.
    std::ofstream(m_disc / "Install.ini") << "[Tellurio Application]\nInstall Folder=relative/folder\n";
    EXPECT_EQ(PackageInstallFolder(m_disc.string()), compat::installPrefix().string());
}
