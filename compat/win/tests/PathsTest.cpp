#include "compat/win/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(Paths, EverythingLivesUnderTheSuiteRoot)
{
    const auto root = compat::suiteRoot();
    ASSERT_TRUE(root.has_value());
    for (const fs::path& p : {compat::tempFolder(), compat::dataFolder(), compat::configFolder(),
             compat::runtimeFolder(), compat::userFolder(compat::UserFolder::Music)}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(p.string().rfind(root->string(), 0), 0u);
    }
    EXPECT_EQ(compat::dataFolder(), *root / "data" / "Veltrax" / "Verdigo");
}

TEST(Paths, PrivateFoldersAreUserOnly)
{
    struct stat st
    { };
    ASSERT_EQ(stat(compat::tempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, TempFilesAreUniqueAndPrefixed)
{
    std::set<fs::path> seen;
    for (int i = 0; i < 200; ++i) {
        fs::path file = compat::makeTempFile(compat::tempFolder(), "TMxyz");
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(seen.insert(file).second);
        EXPECT_TRUE(file.filename().string().starts_with("TMx"));
        EXPECT_EQ(file.extension(), ".tmp");
        EXPECT_TRUE(compat::isSuiteTempFile(file));
    }
}

TEST(Paths, OnlyOurOwnTempFilesAreHonoured)
{
    const fs::path temp = compat::tempFolder();
    std::ofstream(temp / "other.tmp") << "x";
    fs::create_directories(*compat::suiteRoot() / "elsewhere");
    std::ofstream(*compat::suiteRoot() / "elsewhere" / "TMx1.tmp") << "x";
    fs::create_symlink(*compat::suiteRoot() / "elsewhere" / "TMx1.tmp", temp / "TMx2.tmp");
    fs::create_directory(temp / "TMxdir");

    EXPECT_FALSE(compat::isSuiteTempFile(temp / "other.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(*compat::suiteRoot() / "elsewhere" / "TMx1.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "TMx2.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "TMxdir"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / "TMxmissing.tmp"));
    EXPECT_FALSE(compat::isSuiteTempFile(temp / ".." / "tmp" / ".." / "elsewhere" / "TMx1.tmp"));
}
