/*
 * Reads the kernel's mount table into entries, sorts each entry into a kind by filesystem type and
 * mount point, and measures the space on a folder's filesystem. readMounts feeds the table text to
 * parseMounts, which needs no system access and can be given any text. classifyMount works on one
 * entry, and its tests run in a fixed order because one mount can match several. No state is
 * shared between calls.
 */
#include "compat/win/Mounts.h"

#include <array>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

namespace compat {

namespace {

constexpr std::array<std::string_view, 13> kRemoteTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs",
    "sshfs", "9p", "afs", "ceph", "glusterfs", "davfs", "fuse.rclone"};
constexpr std::array<std::string_view, 3> kCdTypes = {"iso9660", "udf", "cd9660"};
constexpr std::array<std::string_view, 2> kRamTypes = {"tmpfs", "ramfs"};
constexpr std::array<std::string_view, 24> kPseudoTypes = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
    "securityfs", "pstore", "efivarfs", "bpf", "debugfs", "tracefs", "mqueue", "hugetlbfs", "configfs", "fusectl",
    "autofs", "binfmt_misc", "rpc_pipefs", "nsfs", "overlay", "squashfs", "fuse.gvfsd-fuse", "fuse.portal"};
constexpr std::array<std::string_view, 5> kSystemFolders = {"/proc", "/sys", "/dev", "/run", "/snap"};

template<std::size_t N>
bool among(const std::array<std::string_view, N>& set, std::string_view value)
{
    for (auto item : set)
        if (item == value)
            return true;
    return false;
}

bool under(std::string_view path, std::string_view folder)
{
    // Matches whole path components: "/media/usb" is under "/media", but "/mediastore" is not. The
    // folder must be given without a trailing slash.
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::string unescape(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 so that the value fits in a byte: \377 is 3*64 + 7*8 + 7 =
        // 255. For \040 the sum is 0 + 4*8 + 0 = 32, a space. A backslash without three fitting
        // digits is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::vector<MountEntry> parseMounts(std::string_view text)
{
    std::vector<MountEntry> result;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint, type;
        if (!(fields >> source >> mountPoint >> type))
            continue;
        // Decoding comes after the split at blanks; done earlier, a mount point with a space in it
        // would break into two fields.
        MountEntry entry{unescape(source), unescape(mountPoint), unescape(type)};
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<MountEntry> readMounts()
{
    std::ifstream in("/proc/self/mounts");
    // An unreadable table and one without usable lines look the same to the caller.
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return parseMounts(text.str());
}

MountKind classifyMount(const MountEntry& entry)
{
    if (among(kPseudoTypes, entry.type))
        return MountKind::Pseudo;
    // Remote types are tested before the system folders, so an NFS mount below /run is still
    // Remote.
    if (among(kRemoteTypes, entry.type))
        return MountKind::Remote;
    // By location, tmpfs on /dev/shm is Pseudo, while tmpfs on /tmp goes on to become RamDisk.
    // /run/media is exempt because removable media are mounted there.
    for (auto folder : kSystemFolders)
        if (under(entry.mountPoint, folder) && !under(entry.mountPoint, "/run/media"))
            return MountKind::Pseudo;
    // Comes before the removable folders, so a disc mounted under /media is CdRom.
    if (among(kCdTypes, entry.type))
        return MountKind::CdRom;
    if (among(kRamTypes, entry.type))
        return MountKind::RamDisk;
    if (under(entry.mountPoint, "/media") || under(entry.mountPoint, "/run/media"))
        return MountKind::Removable;
    return MountKind::Fixed;
}

std::optional<DiskSpace> diskSpace(const std::filesystem::path& folder)
{
    struct statvfs st
    { };
    if (statvfs(folder.c_str(), &st) != 0)
        return std::nullopt;
    DiskSpace space;
    // Block counts are in units of f_frsize. They are widened first because the product can pass
    // 32 bits: 2,000,000 blocks of 4096 bytes make 8,192,000,000.
    space.total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    // f_bavail leaves out blocks reserved for root, so total minus free can exceed what files
    // really use.
    space.free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    space.readOnly = (st.f_flag & ST_RDONLY) != 0;
    return space;
}

} // namespace compat
