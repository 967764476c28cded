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
    if (!parent.empty() && parent != folder && ::lstat(parent.c_str(), &st) != 0 && errno == ENOENT
        && !makeFolder(parent, error))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; set the mode outright.
        ::chmod(folder.c_str(), 0700);
        return true;
    }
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
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = folder.string() + " can be written by other users; run chmod go-w on it or choose another folder";
        return false;
    }
    return true;
}

bool prepareImageFolder(const fs::path& image, std::string& error)
{
    return preparePrivateFolder(image, error) && preparePrivateFolder(image / "storage", error)
        && preparePrivateFolder(image / "apps", error);
}

} // namespace agent
