/*
 * Maps package names to folders and stored paths to files on disk. PackageFolder first holds the
 * name to the grammar, then builds the path and has IsInsideFolder resolve it, so both the text
 * and the links on disk are checked. FindStoredFile works on its own, turning a stored path back
 * into the real file name.
 */
#include "modules/Wareshelf/store/PackageFolders.h"

#include "compat/win/Locale.h"

#include <system_error>

namespace fs = std::filesystem;

namespace wareshelf {

namespace {

bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool IsValidPackageName(std::u16string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    int parts = 0;
    bool partStart = true;
    for (char16_t c : name) {
        // A part must open with a letter, so "a..b" and "a.1b" fail here, while "a." fails at the
        // end because a part is still awaited. Separators never pass, so a valid name is a single
        // path component.
        if (partStart) {
            if (!isLetter(c))
                return false;
            partStart = false;
            ++parts;
        } else if (c == u'.') {
            partStart = true;
        } else if (!isLetter(c) && !isDigit(c) && c != u'_') {
            return false;
        }
    }
    return !partStart && parts >= 2;
}

bool IsAgentPackage(std::u16string_view package)
{
    return package == u"com.veltrax.tellurio.agent" || package == u"com.veltrax.VdAgent";
}

fs::path ApkFolder(const fs::path& moduleFolder)
{
    return moduleFolder / "apk";
}

bool IsInsideFolder(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    // Both paths are resolved, links and ".." included, before they are compared; the target need
    // not exist yet.
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const fs::path target = fs::weakly_canonical(path, error);
    if (error)
        return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty())
            continue;
        if (t == target.end() || *t != *b)
            return false;
    }
    // Whole components are compared, so "/a/bc" is not inside "/a/b". The folder itself does not
    // count as inside either.
    return t != target.end();
}

std::optional<fs::path> PackageFolder(const fs::path& moduleFolder, std::u16string_view package)
{
    if (!IsValidPackageName(package))
        return std::nullopt;
    fs::path folder = ApkFolder(moduleFolder) / fs::path(std::u16string(package));
    if (!IsInsideFolder(folder, moduleFolder))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> FindStoredFile(const std::u16string& storedPath)
{
    if (storedPath.empty())
        return std::nullopt;
    std::u16string text = storedPath;
    for (char16_t& c : text) {
        if (c == u'\\')
            c = u'/';
    }
    const fs::path path(text);
    std::error_code error;
    if (fs::is_regular_file(path, error))
        return path;
    // Walks down from the root, taking the exact name where it exists and otherwise the first one
    // equal without case, so "foo.apk" finds "Foo.apk". It does not go back to try another match.
    fs::path found = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        fs::path exact = found / part;
        if (fs::exists(exact, error)) {
            found = std::move(exact);
            continue;
        }
        bool matched = false;
        // A relative path starts with nothing found yet, so the current folder is searched. A
        // folder that cannot be read ends the loop and counts as no match.
        for (fs::directory_iterator it(found.empty() ? fs::path(".") : found, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path name = it->path().filename();
            if (compat::compareNoCase(name.u16string(), part.u16string()) == 0) {
                found /= name;
                matched = true;
                break;
            }
        }
        if (!matched)
            return std::nullopt;
    }
    // The last component may have matched a folder, which is not a stored file.
    if (!fs::is_regular_file(found, error))
        return std::nullopt;
    return found;
}

} // namespace wareshelf
