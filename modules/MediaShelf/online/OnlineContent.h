// Online content of the music and video modules without the network: the
// providers' query and the reading of the service's reply (advice on which
// providers to show, never more), the deny page built in memory, and the
// check of a download link a provider's page hands over. Each module names
// its media element ("music", "video"), its link scheme and its file types.
// Host UI thread.
#pragma once

#include "mediashelf_export.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mediashelf {

struct ContentProvider
{
    std::u16string uid;
    std::u16string name;
    std::u16string url;
    bool allowed = false;
    bool answered = false;
};

// A provider's address as it is asked for and shown: one without a scheme
// gets "https://"; one with a scheme keeps it.
MEDIASHELF_EXPORT std::u16string ProviderAddress(const std::u16string& url);

// The one-line UTF-8 query for the providers with an address (their
// addresses made whole as above), the items inside the media element;
// empty when no provider has one.
MEDIASHELF_EXPORT std::string BuildProviderQuery(std::span<ContentProvider> providers, std::string_view media,
    std::string_view from, std::string_view to, std::int64_t now);

// Marks the providers the reply names as answered, and allowed unless
// blacklisted. A reply that is not the expected single document changes
// nothing and answers false.
MEDIASHELF_EXPORT bool ReadProviderReply(
    std::string_view reply, std::string_view media, std::span<ContentProvider> providers);

// The page shown for a provider that is blocked or unanswered, as HTML text
// (the text escaped), rendered from memory.
MEDIASHELF_EXPORT std::string MakeDenyPage(const std::u16string& text);

// What a module's download links are: the scheme with its colon, in any
// letter case ("vxvd-video:"), and the file extensions taken (lower case).
struct LinkKind
{
    std::u16string_view scheme;
    std::span<const std::u16string_view> extensions;
};

// A download handed over by a provider's link, once checked.
struct ProviderLink
{
    std::string url; // https only
    std::u16string fileName; // one plain name with one of the kind's extensions
};

// The download a hand-over asks for: only links of kind's scheme to an https
// address whose host is one of the allowed providers', naming a file of the
// kind. Nothing (and why) otherwise.
MEDIASHELF_EXPORT std::optional<ProviderLink> CheckProviderLink(std::u16string_view handOver, const LinkKind& kind,
    std::span<const ContentProvider> providers, std::string* why = nullptr);

// True when the hand-over is a link of that scheme (letter case ignored).
MEDIASHELF_EXPORT bool HasLinkScheme(std::u16string_view handOver, std::u16string_view scheme);

// base / uid; empty for a uid that is not one plain folder name.
MEDIASHELF_EXPORT std::filesystem::path ProviderFolder(const std::filesystem::path& base, const std::u16string& uid);

} // namespace mediashelf
