// Feeds outside bytes to the other player's library reader (the XML reader
// beneath it included) and imports what it reads: nothing may crash, hang or
// read past its input, and every track kept must have come from the file.
#include "modules/Tunewick/import/LibraryImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    tunewick::CiTunesXmlReader reader;
    if (!reader.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
        if (reader.ErrorText().empty() || !reader.Tracks().empty())
            std::abort();
        return 0;
    }
    tunewick::CiTunesDB db;
    std::size_t kept = 0;
    for (const auto& track : reader.Tracks())
        kept += db.AddTrack(track) ? 1 : 0;
    for (const auto& playlist : reader.Playlists()) {
        db.AddPlaylist(playlist);
        std::vector<tunewick::CMusicTrack*> listed;
        db.GetPlaylistTracks(playlist.playlistId, listed);
    }
    if (db.GetTrackCount() > kept)
        std::abort();
    return 0;
}
