#include "compat/commonry/AppDB.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

bool AppDB::Init(const char16_t* path)
{
    Cleanup();
    if (!path || !*path)
        return false;
    std::u16string text(path);
    // Paths of the suite may still use the Windows separator.
    for (char16_t& c : text) {
        if (c == u'\\')
            c = u'/';
    }
    fs::path folder(text);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        return false;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    m_path = folder;
    m_open = true;
    return true;
}

void AppDB::Cleanup()
{
    m_open = false;
}

AppDB* GetAppDB()
{
    static AppDB store;
    return &store;
}
