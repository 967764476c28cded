/*
 * Builds the link's desktop entry as text and compares it with the file in place, which is
 * replaced only when the two differ.
 */
#include "modules/Tunewick/online/MusicLinkRegistration.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"

#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

namespace tunewick {

namespace fs = std::filesystem;

fs::path MusicLinkDesktopFile()
{
    // dataFolder() is <XDG data home>/Veltrax/Verdigo.
    return compat::dataFolder().parent_path().parent_path() / "applications" / "verdigo-music-link.desktop";
}

std::string MusicLinkDesktopEntry(const fs::path& programFolder)
{
    const std::string folder = programFolder.string();
    if (folder.empty() || folder.find_first_of("\"\\$`%\n\r") != std::string::npos)
        return {};
    // Quoting keeps a folder with spaces as one argument: "/opt/My Apps" gives Exec="/opt/My
    // Apps/Dashlet" %u, where %u takes the link.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Verdigo music link\n"
           "Comment=Downloads music from a provider's page into the Verdigo music library\n"
           "Exec=\""
        + folder
        + "/Dashlet\" %u\n"
          "NoDisplay=true\n"
          "Terminal=false\n"
          "MimeType=x-scheme-handler/vxvd-music;\n";
}

bool RegisterMusicLink(const fs::path& programFolder)
{
    const std::string text = MusicLinkDesktopEntry(programFolder);
    if (text.empty())
        return false;
    const fs::path file = MusicLinkDesktopFile();
    {
        std::ifstream in(file, std::ios::binary);
        // Any byte of difference leads to a rewrite, and a missing file fails the stream test and
        // falls through to it.
        if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text)
            return true;
    }
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // The error code decides, since create_directories also returns false for a folder that
    // already exists.
    if (error)
        return false;
    compat::AtomicFile out;
    // A failed open or write stops the chain before commit.
    return out.open(file) && out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        && out.commit();
}

} // namespace tunewick
