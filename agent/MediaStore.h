// The agent's media and application records: media ids of storage files,
// playlists and their members, the ringtone choice and the installed
// applications, in tables of the phone image's database (made on first
// use). Also the helpers both families share: media kinds by extension,
// phone paths of storage files, request payloads that arrive in a file.
// Called with the image locked (the server's lock), like every family.
#pragma once

#include "agent/CommandFamily.h"
#include "agent/PhoneImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

// Media kinds of the listing commands.
enum class MediaKind { None, Picture, Video, Audio, Playlist };
MediaKind mediaKindOf(const std::filesystem::path& file);

// "/DCIM/a.jpg" for storage/DCIM/a.jpg.
std::string phonePathOf(const std::filesystem::path& storage, const std::filesystem::path& file);
// "~/x" is the phone's home, the top of its storage; other paths as
// resolveInside gives them.
std::optional<std::filesystem::path> resolvePhonePath(const std::filesystem::path& storage, std::string_view path);

// A request whose payload is an agent string followed by file bytes: the
// string, and the bytes copied to target (written in the image's temporary
// folder, then moved over it). False for a malformed payload or a write
// failure.
bool readPathThenFile(const Request& request, std::string& path);
bool copyPayloadRest(const Request& request, const PhoneImage& image, const std::filesystem::path& target);

struct Playlist
{
    std::uint32_t id = 0;
    std::string name;
};

struct AppRecord
{
    std::uint32_t number = 0;
    std::string packageName;
    std::string label;
    std::string versionName;
    std::uint32_t versionCode = 0;
    std::string sourceDir;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> icon;
};

class MediaStore
{
public:
    explicit MediaStore(PhoneImage& image);

    bool ok() const { return m_ok; }

    // The id of a storage file (made on first sight); 0 on failure.
    std::uint32_t mediaId(std::string_view phonePath);
    std::optional<std::string> mediaPath(std::uint32_t id);
    // Forgets the id and every playlist membership of it.
    void forgetMedia(std::uint32_t id);

    std::vector<Playlist> playlists();
    std::optional<std::uint32_t> addPlaylist(std::string_view name);
    bool renamePlaylist(std::uint32_t id, std::string_view name);
    // Number of members removed, or -1 when there is no such playlist.
    int clearPlaylist(std::uint32_t id);
    bool hasPlaylist(std::uint32_t id);
    // Member id, or none when the playlist or song does not exist.
    std::optional<std::uint32_t> addMember(std::uint32_t playlist, std::uint32_t media);
    std::vector<std::uint32_t> members(std::uint32_t playlist);
    bool setRingtone(std::uint32_t media);
    std::optional<std::uint32_t> ringtone();

    std::vector<AppRecord> apps();
    std::optional<AppRecord> app(std::uint32_t number);
    std::optional<AppRecord> appByPackage(std::string_view packageName);
    // Installs or replaces (same package: same number).
    std::optional<std::uint32_t> putApp(const AppRecord& app);
    bool removeApp(std::string_view packageName);

private:
    PhoneImage& m_image;
    bool m_ok = false;
};

// Package names name files of the agent: letters, digits, '_' and '.', not
// starting with '.', at most 255 bytes.
bool isValidPackageName(std::string_view name);

} // namespace agent
