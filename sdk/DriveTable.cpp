/*
 * Builds the table of drive letters from the system's mounts and uses it to turn suite path texts
 * into filesystem paths. buildDriveTable works on the list it is given, while currentDrives feeds
 * it the live one. toSystemPath then handles a drive text, a network share text or a plain text,
 * in that order.
 */
#include "sdk/DriveTable.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cctype>

namespace basalt {

namespace {

char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The casts matter because tolower is undefined for negative values, which plain char can hold
    // for bytes outside ASCII.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string slashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

} // namespace

std::vector<Drive> buildDriveTable(const std::vector<compat::MountEntry>& mounts)
{
    std::vector<Drive> drives;
    Drive root;
    root.letter = u'C';
    root.mountPoint = "/";
    // Every root entry overwrites the one before, so the last one counts. The root is kept even
    // when it is classified as Pseudo, and C: exists even when no entry names "/".
    for (const auto& m : mounts)
        if (m.mountPoint == "/") {
            root.source = m.source;
            root.kind = compat::classifyMount(m) == compat::MountKind::Pseudo ? compat::MountKind::Fixed
                                                                              : compat::classifyMount(m);
        }
    drives.push_back(root);
    char16_t next = u'D';
    for (const auto& m : mounts) {
        compat::MountKind kind = compat::classifyMount(m);
        // After Z has been used next stands past it, so the remaining mounts get no letter.
        if (kind == compat::MountKind::Pseudo || m.mountPoint == "/" || next > u'Z')
            continue;
        // A mount point listed twice keeps its first letter: "/", "/home", "/home", "/mnt" give C,
        // D and E.
        bool seen
            = std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.mountPoint == m.mountPoint; });
        if (seen)
            continue;
        drives.push_back({next++, m.mountPoint, m.source, kind});
    }
    return drives;
}

std::vector<Drive> currentDrives()
{
    return buildDriveTable(compat::readMounts());
}

std::optional<Drive> findDrive(const std::vector<Drive>& drives, std::u16string_view name)
{
    // Accepts "c:", "C:\x" and "C:/x", but not "C" or "C:x".
    if (name.size() < 2 || name[1] != u':' || (name.size() > 2 && name[2] != u'\\' && name[2] != u'/'))
        return std::nullopt;
    for (const auto& d : drives)
        if (d.letter == upper(name[0]))
            return d;
    return std::nullopt;
}

std::filesystem::path toSystemPath(std::u16string_view text, const std::vector<Drive>& drives)
{
    std::string path = slashes(compat::utf16ToUtf8(text));
    if (path.size() >= 2 && path[1] == ':') {
        // Only the two leading characters are passed on, so "D:x" is accepted here and taken from
        // the drive's mount point.
        auto drive = findDrive(drives, text.substr(0, 2));
        if (!drive)
            return {};
        std::string rest = path.substr(2);
        // Joining a path with an absolute one would discard the mount point, so leading slashes go
        // first. With D: on /mnt/data, "D:\logs\a" becomes /mnt/data/logs/a.
        while (!rest.empty() && rest[0] == '/')
            rest.erase(0, 1);
        return rest.empty() ? std::filesystem::path(drive->mountPoint)
                            : std::filesystem::path(drive->mountPoint) / rest;
    }
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        for (const auto& d : drives) {
            if (d.kind != compat::MountKind::Remote)
                continue;
            std::string source = slashes(d.source);
            // The source must end at the end of the text or before a slash; otherwise
            // "//host/share2" would match a mount of "//host/share".
            if (path.size() >= source.size() && sameIgnoringCase(path.substr(0, source.size()), source)
                && (path.size() == source.size() || path[source.size()] == '/')) {
                std::string rest = path.substr(source.size());
                while (!rest.empty() && rest[0] == '/')
                    rest.erase(0, 1);
                return rest.empty() ? std::filesystem::path(d.mountPoint) : std::filesystem::path(d.mountPoint) / rest;
            }
        }
        return {};
    }
    return path;
}

std::filesystem::path toSystemPath(std::u16string_view text)
{
    return toSystemPath(text, currentDrives());
}

} // namespace basalt
