#include "compat/commonry/Autostart.h"

#include "compat/commonry/CommonryState.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace commonry {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The desktop entry's quoting: a double quote, backslash, dollar sign or
// back quote inside a quoted argument takes a backslash, and the key file
// reads every backslash of a value as an escape first, so each is written
// twice (a backslash itself becomes four). A percent sign is doubled, or the
// launcher reads it as a field code (%f, %u ...).
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\')
            out += "\\\\\\";
        else if (c == '"' || c == '$' || c == '`')
            out += "\\\\";
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// A line break would end the Exec line and start lines of its own.
bool fitsOneLine(const fs::path& folder)
{
    const std::string text = folder.string();
    return text.find_first_of("\n\r") == std::string::npos;
}

std::string execLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    }
    return {};
}

} // namespace

std::string QuoteExecArgument(const std::string& text)
{
    return quoted(text);
}

fs::path AutostartFile()
{
    // configFolder() is <XDG config>/Veltrax/Verdigo.
    return compat::configFolder().parent_path().parent_path() / "autostart"
        / ("VX " + compat::utf16ToUtf8(g_szProductNameHW.str()) + ".desktop");
}

std::string AutostartCommand(const fs::path& programFolder)
{
    return quoted((programFolder / "Dashlet").string()) + " /HIDE";
}

std::string AutostartCommandLine()
{
    std::error_code error;
    return fs::is_regular_file(AutostartFile(), error) ? execLine(AutostartFile()) : std::string();
}

bool IsAutostartSet(const fs::path& programFolder)
{
    if (!fitsOneLine(programFolder))
        return false;
    std::error_code error;
    if (!fs::is_regular_file(AutostartFile(), error))
        return false;
    return lower(execLine(AutostartFile())) == lower(AutostartCommand(programFolder));
}

bool SetAutostart(bool on, const fs::path& programFolder)
{
    const fs::path file = AutostartFile();
    std::error_code error;
    if (!on) {
        fs::remove(file, error);
        return !error;
    }
    if (!fitsOneLine(programFolder))
        return false;
    fs::create_directories(file.parent_path(), error);
    if (error)
        return false;
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Verdigo\n"
                             "Comment=Starts the Verdigo panel in the notification area\n"
                             "Exec="
        + AutostartCommand(programFolder)
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
    compat::AtomicFile out;
    if (!out.open(file))
        return false;
    if (!out.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        return false;
    return out.commit();
}

} // namespace commonry
