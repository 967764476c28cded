#include "compat/win/Paths.h"

#include "compat/win/UniqueFd.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

namespace {

// Prefixes of the temporary files the suite hands between processes.
constexpr std::array<std::string_view, 1> kSuiteTempPrefixes = {"TMx"};

std::optional<fs::path> envPath(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return fs::path(value);
}

fs::path homeFolder()
{
    if (auto home = envPath("HOME"))
        return *home;
    return fs::path("/tmp") / ("verdigo-home-" + std::to_string(getuid()));
}

fs::path xdgFolder(const char* variable, const char* rootSubfolder, const char* homeDefault)
{
    if (auto root = suiteRoot())
        return *root / rootSubfolder;
    if (auto value = envPath(variable))
        return *value;
    return homeFolder() / homeDefault;
}

} // namespace

std::optional<fs::path> suiteRoot()
{
    return envPath("VERDIGO_ROOT");
}

namespace {

std::atomic<unsigned> g_rootGeneration{1};

} // namespace

void setSuiteRoot(const char* root)
{
    if (root)
        ::setenv("VERDIGO_ROOT", root, 1);
    else
        ::unsetenv("VERDIGO_ROOT");
    g_rootGeneration.fetch_add(1, std::memory_order_acq_rel);
}

unsigned rootGeneration()
{
    return g_rootGeneration.load(std::memory_order_acquire);
}

namespace {

// Makes the missing folders of path, each 0700 whatever the umask; folders
// that exist already are left as they are.
void makeFolders(const fs::path& folder)
{
    struct stat st
    { };
    if (folder.empty() || ::lstat(folder.c_str(), &st) == 0)
        return;
    const fs::path parent = folder.parent_path();
    if (parent != folder)
        makeFolders(parent);
    if (::mkdir(folder.c_str(), 0700) == 0)
        ::chmod(folder.c_str(), 0700);
}

} // namespace

bool ensurePrivateFolder(const fs::path& folder)
{
    makeFolders(folder);
    struct stat st
    { };
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

void usePrivateFileModes()
{
    ::umask(077);
}

fs::path tempFolder()
{
    fs::path folder;
    if (auto root = suiteRoot())
        folder = *root / "tmp";
    else
        folder = envPath("TMPDIR").value_or("/tmp") / ("verdigo-" + std::to_string(getuid()));
    ensurePrivateFolder(folder);
    return folder;
}

fs::path dataFolder()
{
    return xdgFolder("XDG_DATA_HOME", "data", ".local/share") / "Veltrax" / "Verdigo";
}

fs::path configFolder()
{
    fs::path folder = xdgFolder("XDG_CONFIG_HOME", "config", ".config") / "Veltrax" / "Verdigo";
    ensurePrivateFolder(folder);
    return folder;
}

fs::path runtimeFolder()
{
    fs::path folder;
    if (auto root = suiteRoot())
        folder = *root / "run";
    else if (auto runtime = envPath("XDG_RUNTIME_DIR"))
        folder = *runtime / "verdigo";
    else
        folder = tempFolder() / "run";
    ensurePrivateFolder(folder);
    return folder;
}

fs::path userFolder(UserFolder which)
{
    const char* variable = "XDG_DOCUMENTS_DIR";
    const char* name = "Documents";
    switch (which) {
    case UserFolder::Documents:
        break;
    case UserFolder::Music:
        variable = "XDG_MUSIC_DIR";
        name = "Music";
        break;
    case UserFolder::Videos:
        variable = "XDG_VIDEOS_DIR";
        name = "Videos";
        break;
    case UserFolder::Pictures:
        variable = "XDG_PICTURES_DIR";
        name = "Pictures";
        break;
    }
    if (auto root = suiteRoot())
        return *root / "home" / name;
    if (auto value = envPath(variable))
        return *value;
    return homeFolder() / name;
}

fs::path makeTempFile(const fs::path& folder, std::string_view prefix)
{
    static std::atomic<unsigned> counter{std::random_device{}()};
    const std::string head(prefix.substr(0, 3));
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        char unique[8];
        std::snprintf(unique, sizeof unique, "%X", counter.fetch_add(1) & 0xFFFF);
        fs::path candidate = folder / (head + unique + ".tmp");
        if (UniqueFd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)))
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool isSuiteTempFile(const fs::path& file)
{
    struct stat st
    { };
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())
        return false;
    std::error_code ec;
    const fs::path parent = fs::canonical(file.parent_path(), ec);
    if (ec || parent != fs::canonical(tempFolder(), ec) || ec)
        return false;
    const std::string name = file.filename().string();
    for (auto prefix : kSuiteTempPrefixes) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

} // namespace compat
