/*
 * Builds small zip packages in the fixture's disc folder and checks what the property and
 * product-state queries answer for them. Each test makes its packages through package() and then
 * asks by path, while the installed side is set up by writing values under the products key of
 * HKEY_CURRENT_USER. GetPackageState joins the two halves: it takes the package's ProductCode and
 * looks for it among those registry entries. Input that cannot be read has to end in a neutral
 * answer.
 */
#include "setup/cdinstall/PackageQueries.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/cdinstall/tests/InstallFixture.h"

#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

using namespace setup;
using namespace setup::test;
namespace fs = std::filesystem;

namespace {

class PackageQueries : public InstallFixture
{
protected:
    // The string is built from an iterator range, so zero bytes inside the archive are written
    // too.
    std::string package(const std::string& name, const std::vector<zipkit::test::ZipTestEntry>& entries)
    {
        const auto bytes = zipkit::test::MakeZip(entries);
        const fs::path file = m_disc / name;
        WriteFile(file, std::string(bytes.begin(), bytes.end()));
        return file.string();
    }
};

} // namespace

TEST_F(PackageQueries, ThePropertiesFileIsThePackagesPropertyTable)
{
    const std::string longValue(3000, 'v');
    const std::string app = package("app.zip",
        {{"bin/Dashlet", "elf"},
            {"property.ini",
                "[Property]\nProductCode={A1}\nProductVersion = 1.2.3\nEDITION=Lite\nLONG=" + longValue + "\n"}});
    // The second part of each pair is the default: a name the table lacks keeps it, the others are
    // overwritten.
    PropertyRequests requests{{"ProductCode", ""}, {"Missing", "kept"}, {"EDITION", ""}, {"LONG", ""}};
    EXPECT_TRUE(ReadPackageProperties(app, requests));
    EXPECT_EQ(requests[0].second, "{A1}");
    EXPECT_EQ(requests[1].second, "kept");
    EXPECT_EQ(requests[2].second, "Lite");
    EXPECT_EQ(requests[3].second, longValue);
    // Names match without regard to case, and the blanks around "=" are not part of the value.
    EXPECT_EQ(GetPackageProperty(app, "productversion"), "1.2.3");
    EXPECT_FALSE(IsMsiOlderThan(200));

    EXPECT_EQ(GetPackageState(app), kProductUnknown);
    CRegistryKey products(HKEY_CURRENT_USER, kProductsKey);
    ASSERT_TRUE(products.WriteText("{A1}", kProductVersionValue, "1.2.0"));
    ASSERT_TRUE(products.WriteText("{A1}", "EDITION", "Full"));
    // The installed 1.2.0 differs from the package's 1.2.3, and the state is still installed.
    EXPECT_EQ(GetPackageState(app), kProductInstalled);
    EXPECT_EQ(GetInstalledProductInfo("{A1}", kProductVersionValue), "1.2.0");
    EXPECT_EQ(GetInstalledProductProperty("{A1}", "EDITION"), "Full");
    EXPECT_EQ(GetInstalledProductProperty("{A1}", "Nothing"), "");
}

TEST_F(PackageQueries, UnreadablePackagesAndHostileCodesGiveNeutralAnswers)
{
    WriteFile(m_disc / "damaged.zip", "PK\x03\x04 not really");
    struct Case
    {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", (m_disc / "missing.zip").string()},
        {"damaged", (m_disc / "damaged.zip").string()},
        {"a folder", m_disc.string()},
        {"no properties", package("none.zip", {{"readme", "x"}})},
        {"code with a separator", package("sep.zip", {{"Property.ini", "[Property]\nProductCode=..\\..\\x\n"}})},
        {"code dots", package("dots.zip", {{"Property.ini", "[Property]\nProductCode=..\n"}})},
    };
    CRegistryKey products(HKEY_CURRENT_USER, "Software\\Veltrax\\Setup");
    // Gives a code that climbs out with ".." an entry it could land on, so an empty answer shows
    // that such a code is not followed.
    ASSERT_TRUE(products.WriteText("x", "VersionString", "9"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetPackageState(c.path), kProductUnknown);
        EXPECT_EQ(GetPackageProperty(c.path, "EDITION"), "");
    }
    EXPECT_EQ(GetInstalledProductInfo("..\\x", kProductVersionValue), "");
    EXPECT_EQ(GetInstalledProductInfo("", kProductVersionValue), "");
}
