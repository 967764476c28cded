/*
 * Creates, renames and deletes files and folders with the non-throwing filesystem calls, so a
 * failure comes back as false, an empty name or an enum value. DeletePcFolder removes its files
 * through DeletePcFile, so both treat links and read-only files alike.
 */
#include "modules/Dossola/pc/PcFileOps.h"

#include "compat/win/Paths.h"

#include <QString>

#include <filesystem>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace dossola {

std::u16string TrimBlanks(const std::u16string& text)
{
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    // For "  ab " the first non-blank is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are
    // kept.
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

bool IsValidPcName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    constexpr std::u16string_view kRefused = u"\\/:*?\"<>|";
    for (const char16_t c : name)
        if (c < 0x20 || c == 0x7F || kRefused.find(c) != std::u16string_view::npos)
            return false;
    return true;
}

std::u16string MakeNewPcFolder(const std::u16string& folder, const std::u16string& base)
{
    for (int n = 0; n <= 36; ++n) {
        const std::u16string name = n == 0 ? base : base + QString::number(n).toStdU16String();
        std::error_code ec;
        // create_directory returns false without an error when the folder is already there, so a
        // taken name leads to the next number. Other failures also run through all 37 names and
        // end in the empty result.
        if (fs::create_directory(fs::path(folder) / fs::path(name), ec) && !ec)
            return name;
    }
    return {};
}

bool RenamePcEntry(const std::u16string& from, const std::u16string& to)
{
    return compat::renameNoReplace(fs::path(from), fs::path(to));
}

bool DeletePcFile(const std::u16string& path)
{
    const fs::path file(path);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder is not taken for a folder and
    // can be removed here.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || fs::is_directory(status))
        return false;
    // permissions follows links and would change the target's mode, so links skip it. Its failure
    // is not checked: remove sets ec anew and decides the result.
    if (!fs::is_symlink(status))
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    return fs::remove(file, ec) && !ec;
}

PcFolderDelete DeletePcFolder(const std::u16string& folder, std::u16string& failedFile)
{
    const fs::path path(folder);
    std::error_code ec;
    std::vector<fs::path> files;
    // The files are collected before any is deleted, so the folder does not change while it is
    // being iterated.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::u16string name = it->path().filename().u16string();
        std::error_code kind;
        // is_directory follows links here, so a link to a folder is left alone and, like a
        // sub-folder, leads to FolderKept.
        if (name.empty() || name[0] == u'.' || it->is_directory(kind))
            continue;
        files.push_back(it->path());
    }
    for (const fs::path& file : files)
        if (!DeletePcFile(file.u16string())) {
            // Files deleted before this one stay deleted; the folder itself has not been touched.
            failedFile = file.u16string();
            return PcFolderDelete::FileFailed;
        }
    // Only an empty folder goes: what is left in it stays with it.
    return fs::remove(path, ec) && !ec ? PcFolderDelete::Deleted : PcFolderDelete::FolderKept;
}

} // namespace dossola
