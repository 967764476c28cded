/*
 * Reads provider records through the profile reader and lists the files that hold them;
 * ProviderFilesIn gives the paths, ReadProviderFile turns one into a record.
 */
#include "sdk/ProviderFiles.h"

#include "sdk/ProfileFile.h"

#include <algorithm>

namespace fs = std::filesystem;

bool ReadProviderFile(const fs::path& ini, const char16_t* section, ProviderFile& out)
{
    // Cleared first, so a file that cannot be read leaves no values of an earlier one.
    out = ProviderFile{};
    const DWORD handle = RD_BEGIN(ini.u16string().c_str(), false);
    if (!handle)
        return false;
    auto read = [&](const char16_t* key) {
        return std::u16string(static_cast<const char16_t*>(RD_STRING(section, key, u"", handle, true)));
    };
    out.name = read(u"name");
    out.url = read(u"url");
    out.uid = read(u"uid");
    RD_END(handle);
    // The uid names a folder beside the file: it must be one plain name.
    const fs::path uid(out.uid);
    // A path with folders differs from its own last part: a/b has the file name b and is refused.
    if (!out.uid.empty() && uid.has_filename() && uid.filename() == uid && out.uid != u"." && out.uid != u"..") {
        const fs::path normal = ini.parent_path() / uid / "0.bin";
        const fs::path selected = ini.parent_path() / uid / "1.bin";
        std::error_code error;
        // Missing icons leave both paths empty, and the call still succeeds.
        if (fs::is_regular_file(normal, error) && fs::is_regular_file(selected, error)) {
            out.image = normal;
            out.selectedImage = selected;
        }
    }
    return true;
}

std::vector<fs::path> ProviderFilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code forms do not throw; an error ends the listing with the files found so far.
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (it->path().extension() == ".ini" && it->is_regular_file(error))
            files.push_back(it->path());
    }
    // Directory order is unspecified, so sorting must come before the cut to four.
    std::sort(files.begin(), files.end());
    if (files.size() > 4)
        files.resize(4);
    return files;
}
