/*
 * Answers the media commands by walking the image's storage tree and pairing the files found there
 * with ids kept in the database. MediaHandler::handle opens a MediaStore for the request and
 * passes it to a function for the command; playlistCommand takes those without a case of their
 * own. Listings create ids for the files they meet, and later commands send those ids back as
 * text, which mediaFile turns into a storage file again. Paths from the PC go through
 * resolveInside or resolvePhonePath before a file is touched. The handler itself holds no state
 * between requests.
 */
#include "agent/MediaHandler.h"

#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "agent/Wire.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>

namespace fs = std::filesystem;

namespace agent {

namespace {

// Keep this in step with the switch in handle: a command added here without a case there falls
// through to playlistCommand, whose own default sets the ringtone.
constexpr std::uint16_t kMediaCommands[]
    = {cmd::kMediaFolders, cmd::kMediaFiles, cmd::kMediaUpload, cmd::kMediaDelete, cmd::kPlaylists, cmd::kSongs,
        cmd::kCreatePlaylist, cmd::kAddToPlaylist, cmd::kRenamePlaylist, cmd::kClearPlaylist, cmd::kSetRingtone};

// Element types of file and song records.
constexpr std::uint16_t kTlvId = 16;
constexpr std::uint16_t kTlvPath = 17;
constexpr std::uint16_t kTlvCreated = 18;
constexpr std::uint16_t kTlvModified = 19;
constexpr std::uint16_t kTlvName = 20;
constexpr std::uint16_t kTlvSize = 22;
constexpr std::uint16_t kTlvTitle = 23;
constexpr std::uint16_t kTlvAlbum = 33;
constexpr std::uint16_t kTlvArtist = 35;
constexpr std::uint16_t kTlvDuration = 37;

constexpr const char* kMusicFolder = "Music";

// Last write time in seconds since 1970, or 0 when it cannot be read or lies before 1970. A file
// written 60 seconds ago has t minus the file clock's now at -60 s, so the result is the system
// time less 60.
std::uint32_t fileTime(const fs::path& file)
{
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec)
        return 0;
    // The file clock's epoch differs from the system clock's: move by "now".
    const auto sys = std::chrono::system_clock::now() + (t - fs::file_time_type::clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
}

// Sizes travel as 32 bits, so larger files are reported as 0xFFFFFFFF instead of wrapping; a 5 GiB
// file would otherwise show as 1 GiB. An unreadable size gives 0.
std::uint32_t fileSize(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint32_t>(std::min<std::uintmax_t>(size, 0xFFFFFFFFu));
}

// The link test is needed because is_regular_file follows links and would accept a link to a file
// elsewhere.
bool isPlainFile(const fs::directory_entry& e)
{
    std::error_code ec;
    return !e.is_symlink(ec) && e.is_regular_file(ec);
}

bool hidden(const fs::path& p)
{
    const auto name = p.filename().string();
    return !name.empty() && name.front() == '.';
}

// Numbers sent as texts by the PC.
std::optional<std::uint32_t> number(std::string_view text)
{
    std::uint32_t value = 0;
    // from_chars takes no leading space or sign and reports overflow, and the end check refuses
    // trailing characters: "12" gives 12, while "12a", "" and "4294967296" give none.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Pictures and videos are the kinds that can be listed by folder; other numbers give None, which
// the callers refuse.
MediaKind kindOfList(std::uint16_t kind)
{
    return kind == kKindPictures ? MediaKind::Picture : kind == kKindVideos ? MediaKind::Video : MediaKind::None;
}

// Every folder below the storage (symlinks not followed, hidden ones
// skipped) that holds a file of the kind.
std::set<fs::path> foldersHolding(const fs::path& storage, MediaKind kind)
{
    std::set<fs::path> folders;
    std::error_code ec;
    fs::recursive_directory_iterator it(storage, fs::directory_options::skip_permission_denied, ec);
    // An error while stepping ends the walk, and the folders found so far are still returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (hidden(it->path())) {
            // Recursion must be turned off before the next increment, which would otherwise
            // descend into the hidden folder. Hidden files are passed over by the same continue.
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        if (isPlainFile(*it) && mediaKindOf(it->path()) == kind)
            folders.insert(it->path().parent_path());
    }
    return folders;
}

// Replies with a count, then flags, id, name and path for each folder. The set keeps the folders
// sorted and lists each one once, however many matching files it holds.
Reply listFolders(const Request& request, PhoneImage& image)
{
    Reader r(request.payload);
    const std::uint16_t kind = r.u16();
    const MediaKind mediaKind = kindOfList(kind);
    if (!r.ok() || mediaKind == MediaKind::None)
        return withStatus(status::kMalformed);
    const fs::path& storage = image.storageFolder();
    const fs::path upload = storage / (mediaKind == MediaKind::Picture ? "Pictures" : "Movies");
    std::set<fs::path> folders = foldersHolding(storage, mediaKind);
    std::error_code ec;
    // The upload folder is offered even when it holds no media yet, provided it exists. It must be
    // added before the count is written.
    if (fs::is_directory(upload, ec))
        folders.insert(upload);
    Writer w;
    w.u32(static_cast<std::uint32_t>(folders.size()));
    for (const auto& folder : folders) {
        const std::string path = phonePathOf(storage, folder);
        // An ordinary folder gets 0x0007, the upload folder 0x8007.
        w.u16(kFolderEntry | kFolderReadable | kFolderWritable | (folder == upload ? kFolderUpload : 0));
        // listFiles takes this id apart again, so the two must agree on the form.
        w.text(std::to_string(kind) + ":" + path);
        w.text(folder.filename().string());
        w.text(path);
    }
    return withPayload(w.take());
}

// Writes one record as an element count followed by the elements. The count comes first on the
// wire but is known last, so the elements are gathered in their own writer. A file has 6 elements;
// a song has 7, or 9 with artist and album.
void fileRecord(Writer& w, MediaStore& store, const fs::path& storage, const fs::path& file, bool song)
{
    const std::string path = phonePathOf(storage, file);
    Writer e;
    std::uint16_t count = 0;
    const auto text = [&](std::uint16_t type, const std::string& value) {
        e.tlvText(type, value);
        ++count;
    };
    const auto u32 = [&](std::uint16_t type, std::uint32_t value) {
        e.tlvU32(type, value);
        ++count;
    };
    // Asking for the id also creates it when the path is new, so a listing writes to the database.
    text(kTlvId, std::to_string(store.mediaId(path)));
    text(kTlvPath, path);
    // Filled from the last write time, so it equals the modified time below.
    if (!song)
        u32(kTlvCreated, fileTime(file));
    u32(kTlvModified, fileTime(file));
    text(kTlvName, file.filename().string());
    u32(kTlvSize, fileSize(file));
    if (song) {
        text(kTlvTitle, file.stem().string());
        // Music/<artist>/<album>/<song> names its artist and album.
        const fs::path relative = file.lexically_relative(storage / kMusicFolder);
        std::vector<std::string> parts;
        for (const auto& part : relative)
            parts.push_back(part.string());
        // For Music/Ann/First/one.mp3 the parts are Ann, First and one.mp3, giving artist Ann and
        // album First. With fewer than three parts, both elements are left out.
        if (parts.size() >= 3) {
            text(kTlvArtist, parts[parts.size() - 3]);
            text(kTlvAlbum, parts[parts.size() - 2]);
        }
        // No audio data is read, so the length is sent as 0.
        u32(kTlvDuration, 0);
    }
    w.u16(count);
    w.bytes(e.data());
}

Reply listFiles(const Request& request, PhoneImage& image, MediaStore& store)
{
    Reader r(request.payload);
    const std::string id = r.text();
    // The first colon ends the kind, so the path after it may contain colons: "10:/DCIM" splits
    // into 10 and "/DCIM".
    const auto colon = id.find(':');
    if (!r.ok() || colon == std::string::npos)
        return withStatus(status::kNotFound);
    const auto kind = number(std::string_view(id).substr(0, colon));
    if (!kind || kindOfList(static_cast<std::uint16_t>(*kind)) == MediaKind::None)
        return withStatus(status::kNotFound);
    const auto folder = resolveInside(image.storageFolder(), std::string_view(id).substr(colon + 1));
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec))
        return withStatus(status::kNotFound);
    std::vector<fs::path> files;
    // Looks at this folder alone, not its subfolders, which listFolders reports as entries of
    // their own. A folder that cannot be opened gives an empty list.
    for (const auto& e : fs::directory_iterator(*folder, ec))
        if (isPlainFile(e) && !hidden(e.path())
            && mediaKindOf(e.path()) == kindOfList(static_cast<std::uint16_t>(*kind)))
            files.push_back(e.path());
    // Directory order is unspecified; sorting makes repeated listings come out alike.
    std::sort(files.begin(), files.end());
    Writer w;
    w.u32(static_cast<std::uint32_t>(files.size()));
    for (const auto& file : files)
        fileRecord(w, store, image.storageFolder(), file, false);
    return withPayload(w.take());
}

// Stores the file bytes that follow the path text, then replies with the new file's id and time.
Reply upload(const Request& request, PhoneImage& image, MediaStore& store)
{
    std::string path;
    if (!readPathThenFile(request, path))
        return withStatus(status::kMalformed);
    const auto target = resolvePhonePath(image.storageFolder(), path);
    std::error_code ec;
    // An existing folder or symbolic link is refused as a target; an existing plain file is not.
    if (!target || fs::is_directory(*target, ec) || fs::is_symlink(*target, ec))
        return withStatus(status::kNotFound);
    fs::create_directories(target->parent_path(), ec);
    if (!copyPayloadRest(request, image, *target))
        return withStatus(status::kStorageError);
    Writer w;
    // The id is requested after the file is in place, so a failed copy leaves no media row behind.
    w.text(std::to_string(store.mediaId(phonePathOf(image.storageFolder(), *target))));
    w.u32(fileTime(*target));
    return withPayload(w.take());
}

// The storage file of a media id, when it is still a plain file there.
std::optional<fs::path> mediaFile(MediaStore& store, PhoneImage& image, std::string_view idText)
{
    // Each step runs only if the one before gave a value, so bad text, an unknown id and a path
    // that does not resolve all end as none.
    const auto id = number(idText);
    const auto path = id ? store.mediaPath(*id) : std::nullopt;
    const auto file = path ? resolveInside(image.storageFolder(), *path) : std::nullopt;
    std::error_code ec;
    if (!file || fs::is_symlink(*file, ec) || !fs::is_regular_file(*file, ec))
        return std::nullopt;
    return file;
}

Reply remove(const Request& request, PhoneImage& image, MediaStore& store)
{
    Reader r(request.payload);
    const std::string id = r.text();
    const auto file = r.ok() ? mediaFile(store, image, id) : std::nullopt;
    if (!file)
        return withStatus(status::kNotFound);
    std::error_code ec;
    // Also false when the file vanished after mediaFile looked, which is then reported as a
    // storage error.
    if (!fs::remove(*file, ec))
        return withStatus(status::kStorageError);
    // Done after the file is gone, so a failed delete keeps the id and its playlist entries. The
    // number is known to parse because mediaFile has already parsed the same text.
    store.forgetMedia(*number(id));
    return {};
}

std::vector<fs::path> allSongs(const fs::path& storage)
{
    std::vector<fs::path> songs;
    std::error_code ec;
    // Without a Music folder, ec is set here, the loop does not run and the list is empty.
    fs::recursive_directory_iterator it(storage / kMusicFolder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (isPlainFile(*it) && !hidden(it->path()) && mediaKindOf(it->path()) == MediaKind::Audio)
            songs.push_back(it->path());
    std::sort(songs.begin(), songs.end());
    return songs;
}

Reply listSongs(const Request& request, PhoneImage& image, MediaStore& store)
{
    std::vector<fs::path> songs;
    // An empty payload asks for the whole library; otherwise the payload is a playlist id as text.
    if (request.payload.empty()) {
        songs = allSongs(image.storageFolder());
    } else {
        Reader r(request.payload);
        const auto playlist = number(r.text());
        if (!r.ok() || !playlist || !store.hasPlaylist(*playlist))
            return withStatus(status::kNotFound);
        // Members keep their playlist order and may repeat. One whose file is gone is left out of
        // the reply, but its row stays.
        for (const auto member : store.members(*playlist))
            if (const auto file = mediaFile(store, image, std::to_string(member)))
                songs.push_back(*file);
    }
    Writer w;
    w.u32(static_cast<std::uint32_t>(songs.size()));
    for (const auto& song : songs)
        fileRecord(w, store, image.storageFolder(), song, true);
    return withPayload(w.take());
}

Reply listPlaylists(MediaStore& store)
{
    const auto lists = store.playlists();
    Writer w;
    w.u32(static_cast<std::uint32_t>(lists.size()));
    for (const auto& list : lists) {
        // The number of elements that follow: id and name.
        w.u16(2);
        w.tlvText(kTlvId, std::to_string(list.id));
        w.tlvText(kTlvName, list.name);
    }
    return withPayload(w.take());
}

Reply playlistCommand(const Request& request, PhoneImage& image, MediaStore& store)
{
    Reader r(request.payload);
    // The first text is a name when creating a playlist, a song id when setting the ringtone and a
    // playlist id otherwise.
    const std::string first = r.text();
    Writer w;
    switch (request.command) {
    case cmd::kCreatePlaylist: {
        const auto id = r.ok() && !first.empty() ? store.addPlaylist(first) : std::nullopt;
        if (!id)
            return withStatus(r.ok() && !first.empty() ? status::kStorageError : status::kMalformed);
        w.text(std::to_string(*id));
        return withPayload(w.take());
    }
    case cmd::kAddToPlaylist: {
        const std::string song = r.text();
        const auto list = number(first);
        const auto file = r.ok() ? mediaFile(store, image, song) : std::nullopt;
        // The dereference relies on file being set, which means song has already parsed as a
        // number.
        const auto member = list && file ? store.addMember(*list, *number(song)) : std::nullopt;
        if (!member)
            return withStatus(status::kNotFound);
        w.text(std::to_string(*member));
        return withPayload(w.take());
    }
    case cmd::kRenamePlaylist: {
        const std::string name = r.text();
        const auto list = number(first);
        if (!r.ok() || name.empty())
            return withStatus(status::kMalformed);
        return withStatus(list && store.renamePlaylist(*list, name) ? status::kOk : status::kNotFound);
    }
    case cmd::kClearPlaylist: {
        const auto list = number(first);
        // Clearing an empty playlist gives 0 and succeeds; -1 means there is no such playlist.
        const int removed = list ? store.clearPlaylist(*list) : -1;
        if (removed < 0)
            return withStatus(status::kNotFound);
        w.u32(static_cast<std::uint32_t>(removed));
        return withPayload(w.take());
    }
    default: {
        // Reached by kSetRingtone. The song must still exist in storage and have an audio
        // extension.
        const auto file = r.ok() ? mediaFile(store, image, first) : std::nullopt;
        if (!file || mediaKindOf(*file) != MediaKind::Audio)
            return withStatus(status::kNotFound);
        return withStatus(store.setRingtone(*number(first)) ? status::kOk : status::kStorageError);
    }
    }
}

} // namespace

std::span<const std::uint16_t> MediaHandler::commands() const
{
    return kMediaCommands;
}

Reply MediaHandler::handle(const Request& request, PhoneImage& image)
{
    // Built anew for each request, which also makes missing tables; the store must not be used
    // when ok is false.
    MediaStore store(image);
    if (!store.ok())
        return withStatus(status::kStorageError);
    switch (request.command) {
    case cmd::kMediaFolders:
        return listFolders(request, image);
    case cmd::kMediaFiles:
        return listFiles(request, image, store);
    case cmd::kMediaUpload:
        image.forgetStorageUsed();
        return upload(request, image, store);
    case cmd::kMediaDelete:
        image.forgetStorageUsed();
        return remove(request, image, store);
    case cmd::kPlaylists:
        return listPlaylists(store);
    case cmd::kSongs:
        return listSongs(request, image, store);
    default:
        return playlistCommand(request, image, store);
    }
}

} // namespace agent
