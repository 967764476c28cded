// Online music content: the shared provider query, reply, deny page and
// download link with the music module's element, settings, scheme and file
// types. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "modules/MediaShelf/online/HttpsFetch.h"
#include "modules/MediaShelf/online/LinkRegistration.h"
#include "modules/MediaShelf/online/OnlineContent.h"
#include "modules/MediaShelf/online/ProviderQuery.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tunewick {

using mediashelf::ContentProvider;
using mediashelf::FetchOptions;
using mediashelf::FetchResult;
using mediashelf::HttpsDownload;
using mediashelf::HttpsGet;
using mediashelf::HttpsPost;
using mediashelf::kNetProviderQuery;
using mediashelf::MakeDenyPage;
using mediashelf::ModuleFetchOptions;
using mediashelf::NetReply;
using mediashelf::OnlineService;
using mediashelf::ProviderAddress;
using mediashelf::ProviderQuery;
using mediashelf::WM_NET_REPLY;
using MusicLink = mediashelf::ProviderLink;

// The music module's media element in the query and the reply.
inline constexpr std::string_view kMusicMedia = "music";
inline constexpr std::u16string_view kMusicExtensions[]
    = {u"mp3", u"m4a", u"aac", u"wav", u"wma", u"ogg", u"mid", u"midi", u"amr"};
inline constexpr mediashelf::LinkKind kMusicLinks{u"vxvd-music:", kMusicExtensions};
// The desktop entry that hands "vxvd-music" links to the panel.
inline constexpr mediashelf::LinkScheme kMusicLinkScheme{"vxvd-music", "verdigo-music-link.desktop",
    "Verdigo music link", "Downloads music from a provider's page into the Verdigo music library"};

// Sidebar kinds of the four providers: (i + 1) x 0x1000000.
inline bool IsProviderKind(std::int32_t kind)
{
    return kind >= 0x1000000 && kind <= 0x8000000;
}

inline std::string BuildProviderQuery(
    std::span<ContentProvider> providers, std::string_view from, std::string_view to, std::int64_t now)
{
    return mediashelf::BuildProviderQuery(providers, kMusicMedia, from, to, now);
}

inline bool ReadProviderReply(std::string_view reply, std::span<ContentProvider> providers)
{
    return mediashelf::ReadProviderReply(reply, kMusicMedia, providers);
}

inline OnlineService OnlineServiceSettings()
{
    return mediashelf::OnlineServiceSettings(u"Music");
}

// The download a hand-over asks for: only "VXVD-MUSIC:" links to an https
// address whose host is one of the providers', naming a music file.
inline std::optional<MusicLink> CheckMusicLink(
    std::u16string_view handOver, std::span<const ContentProvider> providers, std::string* why = nullptr)
{
    return mediashelf::CheckProviderLink(handOver, kMusicLinks, providers, why);
}

// The largest download taken from a link.
inline constexpr std::uint64_t kMaxMusicDownload = std::uint64_t{512} << 20;

// "<documents>/My Music/Verdigo/Music/<uid>"; empty for a uid that is not
// one plain folder name.
inline std::filesystem::path ProviderMusicFolder(const std::filesystem::path& documents, const std::u16string& uid)
{
    return mediashelf::ProviderFolder(documents / "My Music" / "Verdigo" / "Music", uid);
}

} // namespace tunewick
