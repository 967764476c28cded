// Online music content without the network: the providers' query and the
// reading of the service's reply (advice on which providers to show, never
// more), the deny page built in memory, and the check of a "vxvd-music"
// download link. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunewick {

struct ContentProvider
{
    std::u16string uid;
    std::u16string name;
    std::u16string url;
    bool allowed = false;
    bool answered = false;
};

// Sidebar kinds of the four providers: (i + 1) x 0x1000000.
TUNEWICK_EXPORT bool IsProviderKind(std::int32_t kind);

// A provider's address as it is asked for and shown: one without a scheme
// gets "https://"; one with a scheme keeps it.
TUNEWICK_EXPORT std::u16string ProviderAddress(const std::u16string& url);

// The one-line UTF-8 query for the providers with an address (their
// addresses made whole as above); empty when no provider has one.
TUNEWICK_EXPORT std::string BuildProviderQuery(
    std::span<ContentProvider> providers, std::string_view from, std::string_view to, std::int64_t now);

// Marks the providers the reply names as answered, and allowed unless
// blacklisted. A reply that is not the expected single document changes
// nothing and answers false.
TUNEWICK_EXPORT bool ReadProviderReply(std::string_view reply, std::span<ContentProvider> providers);

// The page shown for a provider that is blocked or unanswered, as HTML text
// (the text escaped), rendered from memory.
TUNEWICK_EXPORT std::string MakeDenyPage(const std::u16string& text);

// A download handed over by a "vxvd-music" link, once checked.
struct MusicLink
{
    std::string url; // https only
    std::u16string fileName; // one plain name with a music extension
};

// The download a hand-over asks for: only "VXVD-MUSIC:" links to an https
// address whose host is one of the providers', naming a music file. Nothing
// (and why) otherwise.
TUNEWICK_EXPORT std::optional<MusicLink> CheckMusicLink(
    std::u16string_view handOver, std::span<const ContentProvider> providers, std::string* why = nullptr);

// The largest download taken from a link.
inline constexpr std::uint64_t kMaxMusicDownload = std::uint64_t{512} << 20;

// "<documents>/My Music/Verdigo/Music/<uid>"; empty for a uid that is not
// one plain folder name.
TUNEWICK_EXPORT std::filesystem::path ProviderMusicFolder(
    const std::filesystem::path& documents, const std::u16string& uid);

} // namespace tunewick
