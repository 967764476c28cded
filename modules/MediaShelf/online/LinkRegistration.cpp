/*
 * Builds the text of a desktop entry for a link scheme and writes it only when the file on disk
 * differs. LinkDesktopEntry decides whether the folder can be named at all, and RegisterLinkScheme
 * touches nothing if it cannot.
 */
#include "modules/MediaShelf/online/LinkRegistration.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

namespace mediashelf {

namespace fs = std::filesystem;

fs::path LinkDesktopFile(const LinkScheme& link)
{
    // dataFolder() is <XDG data home>/Veltrax/Verdigo.
    return compat::dataFolder().parent_path().parent_path() / "applications" / fs::path(link.desktopFile);
}

std::string LinkDesktopEntry(const LinkScheme& link, const fs::path& programFolder)
{
    const std::string folder = programFolder.string();
    // These characters would end the quoted path, be expanded in it or break the line. Blanks are
    // fine inside the quotes: "/opt/my suite" gives Exec="/opt/my suite/Dashlet" %u, where %u
    // receives the link.
    if (folder.empty() || folder.find_first_of("\"\\$`%\n\r") != std::string::npos)
        return {};
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text.append(link.name).append("\nComment=").append(link.comment);
    text.append("\nExec=\"").append(folder).append("/Dashlet\" %u\nNoDisplay=true\nTerminal=false\n");
    text.append("MimeType=x-scheme-handler/").append(link.scheme).append(";\n");
    return text;
}

bool RegisterLinkScheme(const LinkScheme& link, const fs::path& programFolder)
{
    const std::string text = LinkDesktopEntry(link, programFolder);
    if (text.empty())
        return false;
    const fs::path file = LinkDesktopFile(link);
    {
        // The whole text is compared, so a moved program folder or a changed name leads to a
        // rewrite. The block closes the file before it is replaced.
        std::ifstream in(file, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text)
            return true;
    }
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return false;
    compat::AtomicFile out;
    return out.open(file) && out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        && out.commit();
}

} // namespace mediashelf
