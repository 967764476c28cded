/*
 * Makes the image folder and its "storage" and "apps" subfolders, and refuses them when another
 * user could alter or replace them. One check looks at a folder itself: its type, owner and write
 * bits. The other walks from the image's real location up to the root. Each step returns false
 * with a message in error, and the first failure ends the work.
 */
#include "agent/ImageFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace agent {

namespace {

bool makeFolder(const fs::path& folder, std::string& error)
{
    const fs::path parent = folder.parent_path();
    struct stat st
    { };
    // Missing parents are made first, from the top down. The recursion ends at a parent that
    // exists, at an empty parent (a bare relative name) or at the root, which is its own parent.
    if (!parent.empty() && parent != folder && ::lstat(parent.c_str(), &st) != 0 && errno == ENOENT
        && !makeFolder(parent, error))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; set the mode outright.
        ::chmod(folder.c_str(), 0700);
        return true;
    }
    // Whatever already has the name is accepted here, even a file; preparePrivateFolder looks at
    // the final folder again afterwards and judges it.
    if (errno == EEXIST)
        return true;
    error = "cannot make the folder " + folder.string() + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool preparePrivateFolder(const fs::path& folder, std::string& error)
{
    struct stat st
    { };
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = "cannot look at " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        if (!makeFolder(folder, error))
            return false;
        if (::lstat(folder.c_str(), &st) != 0) {
            error = "cannot look at " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // Needs the lstat above: stat would follow the link and report the folder it points at.
    if (S_ISLNK(st.st_mode)) {
        error = folder.string() + " is a symbolic link; the agent serves only a real folder of your own";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder.string() + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = folder.string() + " belongs to another user (uid " + std::to_string(st.st_uid)
            + "); choose a folder of your own, e.g. under your home folder";
        return false;
    }
    // Only write bits matter, so mode 0755 passes and 0775 is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = folder.string() + " can be written by other users; run chmod go-w on it or choose another folder";
        return false;
    }
    return true;
}

std::string parentProblem(const fs::path& folder, const struct stat& st, uid_t user)
{
    if (st.st_uid != user && st.st_uid != 0)
        return folder.string() + ", above the image folder, belongs to another user (uid " + std::to_string(st.st_uid)
            + ") who could swap the image for another; choose a folder of your own";
    // The sticky bit excuses a shared folder, since there only an entry's owner, the folder's
    // owner or root may rename or remove it. A root-owned /tmp with mode 1777 passes; with 0777 it
    // is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return folder.string()
            + ", above the image folder, can be written by other users, who could swap the "
              "image for another; run chmod go-w on it or choose another folder";
    return {};
}

bool checkImageParents(const fs::path& image, std::string& error)
{
    std::error_code ec;
    // The image has to exist by now, or canonical fails. Resolving links first means the walk
    // checks the folders that really hold the image.
    const fs::path real = fs::canonical(image, ec);
    if (ec) {
        error = "cannot resolve " + image.string() + ": " + ec.message();
        return false;
    }
    // As sshd checks a key file's folders: every folder up to the root.
    for (fs::path folder = real.parent_path();; folder = folder.parent_path()) {
        struct stat st
        { };
        if (::stat(folder.c_str(), &st) != 0) {
            error = "cannot look at " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        if (std::string problem = parentProblem(folder, st, ::getuid()); !problem.empty()) {
            error = std::move(problem);
            return false;
        }
        // Tested after the check, so the root folder is examined too before the walk ends.
        if (folder == folder.root_path() || folder.parent_path() == folder)
            return true;
    }
}

bool prepareImageFolder(const fs::path& image, std::string& error)
{
    // The order matters: the parent check needs the image to exist, and the subfolders are made
    // only once the image and everything above it have passed.
    return preparePrivateFolder(image, error) && checkImageParents(image, error)
        && preparePrivateFolder(image / "storage", error) && preparePrivateFolder(image / "apps", error);
}

} // namespace agent
