// Whatever umask the suite is started with, what it makes is the user's
// alone: folders 0700, files 0600, parents included.
#include "compat/win/AtomicFile.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/Registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

TEST(FileModes, FoldersAndFilesArePrivateUnderAnOpenUmask)
{
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT"));
    const mode_t old = ::umask(0);
    // The suite's folders (with their parents), the settings store, temp
    // files, stores written whole, and the named objects' lock files.
    EXPECT_TRUE(compat::ensurePrivateFolder(compat::dataFolder() / "Log"));
    const fs::path temp = compat::makeTempFile(compat::tempFolder(), "TMx").path;
    EXPECT_FALSE(temp.empty());
    compat::runtimeFolder();
    HKEY key = nullptr;
    EXPECT_EQ(compat::RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo", 0, nullptr,
                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    compat::RegCloseKey(key);
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    EXPECT_TRUE(compat::replaceFileContents(compat::dataFolder() / "store.dat", bytes));
    {
        auto memory = compat::SharedMemory::openOrCreate(u"FileModesProbe", 64);
        EXPECT_TRUE(memory.isValid());
    }
    ::umask(old);

    std::size_t seen = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st
        { };
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        if (S_ISSOCK(st.st_mode))
            continue;
        SCOPED_TRACE(it->path().string());
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << std::oct << (st.st_mode & 0777);
        ++seen;
    }
    // config/, config/Veltrax, data/, data/Veltrax, data/Veltrax/Verdigo ...
    EXPECT_TRUE(fs::is_directory(root / "config" / "Veltrax"));
    EXPECT_TRUE(fs::is_directory(root / "data" / "Veltrax" / "Verdigo" / "Log"));
    EXPECT_GT(seen, 10u);
}
