// Checks of the phone image folder before the agent serves it: the folder and
// its storage tree must be the running user's own, or another local user could
// read and write through the agent. Pure file-system calls; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace agent {

// Makes a missing folder (and missing parents) with mode 0700; refuses a
// folder that is a symbolic link, is not owned by the user, or that others
// may write into. The error names the path and what to do.
bool preparePrivateFolder(const std::filesystem::path& folder, std::string& error);

// The image folder and the `storage` and `apps` folders inside it.
bool prepareImageFolder(const std::filesystem::path& image, std::string& error);

} // namespace agent
