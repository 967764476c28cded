// Checks of the phone image folder before the agent serves it: the folder and
// its storage tree must be the running user's own, or another local user could
// read and write through the agent. Pure file-system calls; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace agent {

// Makes a missing folder (and missing parents) with mode 0700; refuses a
// folder that is a symbolic link, is not owned by the user, or that others
// may write into. The error names the path and what to do.
bool preparePrivateFolder(const std::filesystem::path& folder, std::string& error);

// Why a folder above the image (as stat sees it) would let another user swap
// the image: not the user's or root's, or writable by group or others
// without the sticky bit. Empty when it is sound.
std::string parentProblem(const std::filesystem::path& folder, const struct stat& st, uid_t user);

// Every folder above the image, up to /, checked by parentProblem.
bool checkImageParents(const std::filesystem::path& image, std::string& error);

// The image folder, every folder above it, and the `storage` and `apps`
// folders inside it.
bool prepareImageFolder(const std::filesystem::path& image, std::string& error);

} // namespace agent
