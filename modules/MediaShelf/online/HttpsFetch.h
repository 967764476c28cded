// HTTPS requests of the music and video modules' online content over libcurl: the peer's certificate
// and host name are always checked, only https is spoken (redirects too),
// a redirect is followed only within the host and port asked, and a body
// past its size limit is refused. A download is written beside
// its target and renamed into place, never over an existing file. Any one
// thread per call; blocking.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/online/FetchTypes.h"

#include <filesystem>
#include <string>

namespace mediashelf {

// The options the module's own requests use (the system's certificates
// unless a test trusts its own).
MEDIASHELF_EXPORT FetchOptions& ModuleFetchOptions();

MEDIASHELF_EXPORT FetchResult HttpsGet(const std::string& url, const FetchOptions& options);
MEDIASHELF_EXPORT FetchResult HttpsPost(
    const std::string& url, const std::string& body, const std::string& contentType, const FetchOptions& options);
// Saves the body as target (whose folder must exist); false, and nothing
// left behind, when the request fails, the body is too large or target
// exists.
MEDIASHELF_EXPORT FetchResult HttpsDownload(
    const std::string& url, const std::filesystem::path& target, const FetchOptions& options);

} // namespace mediashelf
