// The content service's details of library applications without the
// network: the detail query, the reading of its answer, which screenshot
// addresses are taken, where a screenshot goes and how it is shrunk, and the
// check of a "vxvd-app" link the pages hand over. Any thread.
#pragma once

#include "wareshelf_export.h"

#include "modules/MediaShelf/online/OnlineContent.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wareshelf {

class CAppRecord;

// Settings of the module ("OnlineStartPage", "OnlineQueryUrl",
// "OnlineProvider"): the pages' address, the address detail queries are
// posted to (https, path "/cu/") and the provider named in them.
struct ContentService
{
    std::string siteUrl;
    std::string queryUrl;
    std::u16string provider;
};
WARESHELF_EXPORT ContentService AppContentService();

// The phone's platform as the service names it, from the agent's level.
WARESHELF_EXPORT std::u16string PlatformText(std::uint32_t level);

// The one-line UTF-8 "get:detail" query for record; values escaped.
WARESHELF_EXPORT std::string BuildDetailQuery(
    const CAppRecord& record, const std::u16string& provider, const std::u16string& platform, std::int64_t now);

struct DetailAnswer
{
    std::u16string package;
    std::optional<std::u16string> description;
    std::vector<std::u16string> screenshots; // as the answer lists them
    std::optional<std::int32_t> onlineVersion;
    std::optional<std::u16string> updateAddress;
};

// A "get:detail" result; nullopt for anything else (not well formed, not
// a result, another method, no package).
WARESHELF_EXPORT std::optional<DetailAnswer> ReadDetailAnswer(std::string_view body);

// True for an https address on the host (and port) of one of the service's
// own addresses: the only screenshots fetched.
WARESHELF_EXPORT bool IsServiceAddress(std::u16string_view address, const ContentService& service);

// "preview_<n>.jpg" in folder with the lowest n not taken.
WARESHELF_EXPORT std::filesystem::path NextPreviewPath(const std::filesystem::path& folder);
// Writes a screenshot as target: a picture larger than 320 x 480 is scaled
// to fit (JPEG, quality 95), any other bytes stay as they came. Whole or
// not at all.
WARESHELF_EXPORT bool StoreScreenshot(std::string_view bytes, const std::filesystem::path& target);

// "vxvd-app:" links: https from one of the service's hosts, one plain file
// name (".apk" or none).
WARESHELF_EXPORT bool IsAppLink(std::u16string_view handOver);
WARESHELF_EXPORT std::optional<mediashelf::ProviderLink> CheckAppLink(
    std::u16string_view handOver, const ContentService& service, std::string* why = nullptr);
// The file name a download is imported under: ".apk" added unless it ends so.
WARESHELF_EXPORT std::u16string ApkFileName(const std::u16string& name);

} // namespace wareshelf
