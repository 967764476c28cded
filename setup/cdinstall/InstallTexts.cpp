/*
 * Picks the section for the user's language from the strings file and the string files it lists,
 * then merges sections into one table whose order is the priority: the first non-empty text of a
 * name wins. LoadTexts builds the table; LookupText searches it and falls back to the built-in
 * rows. ExpandText calls LookupText with expansion off, so the two do not recurse into each other
 * without end. The table and the chosen language are process-wide and unlocked, so a load must not
 * run beside a lookup.
 */
#include "setup/cdinstall/InstallTexts.h"

#include "setup/cdinstall/IniFile.h"

#include <cstdio>

namespace setup {

namespace {

struct ResourceRow
{
    int id;
    const char* text;
};

// Ids have gaps, such as 304, and an id without a row yields an empty text. Rows with "%s" are
// returned raw for the caller to fill; 321 names the product twice and so needs two values in
// FillText.
constexpr ResourceRow kResources[] = {
    {103, "Windows sockets initialization failed."},
    {200, "Install"},
    {301, "Failed to execute %s."},
    {302, "The device driver was already installed. Do you want to replace the existing driver?"},
    {303, "An old version device driver is found. Do you want to replace the existing driver?"},
    {305,
        "An orignial device driver is found. Tellurio cannot work properly with the original driver. Please "
        "uninstall the driver with the original uninstalling program."},
    {306,
        "Failed to install device driver. Tellurio cannot work properly without the device driver. Please contact "
        "with Veltrax customer service center."},
    {307,
        "Device driver installation has been canceled. Tellurio cannot work properly without the device driver. "
        "Please contact with Veltrax customer service center.\n"},
    // A restart here is a new login: the resume entry goes on at the next one.
    {308, "Do you want the installation to go on when you log in again?"},
    {309, "An error occured while installing the package."},
    {310, "Setup was unable to find the msi package."},
    {311, "Do you want to continue the installation?"},
    {312, "Failed to install \"%s\"."},
    {313, "\"%s\" has been canceled."},
    {314,
        "This installation requires a newer version of the Windows Installer. Do you want to update the version of "
        "the Windows Installer on your system?"},
    {315, "Unable to upgrade the Windows Installer."},
    {316, "Installation complete."},
    {317, "You must log out and log in again before the installation takes effect."},
    {318,
        "The Windows Installer has been upgraded. You must reboot the system before the new version Windows "
        "Installer takes effect."},
    {319, "Please insert the following disc to continue installation:\n\n%s"},
    {320,
        "Your handset is not in the list. Please visit Veltrax website for the latest supported handsets.\nURL: "
        "%s\n\nDo you want to visit the website now?"},
    {321,
        "%s has already been installed, but the version is older than the current installing package. Do you want "
        "to reinstall %s with the newer version?"},
    {322, "%s has already been installed, and the version is newer then the current installing package."},
    {323, "Full edition of %s has already been installed, which cannot be overwritten with the Lite edition."},
    {324, "Lite edition of %s has already been installed. Do you want to upgrade %s to Full edition?"},
    {800, "OK"},
    {801, "Canceled"},
    {802, "Failed"},
    {803, "Installing"},
    {804, "Checking"},
    {805, "Already Installed"},
    {806, "No Need to Install"},
    {811, "Veltrax Driver Installation"},
    {812, "Tellurio Application Installation"},
    {813, "Tellurio Samples Installation"},
    {815, "Miscellaneous"},
    {816, "Modem Installation"},
    {1001, "OK"},
    {1002, "Cancel"},
    {1003, "Select Phone Brand:"},
    {1004, "Select Handset:"},
    {1005, "Select Interface:"},
    {1006, "Tellurio Installation"},
    {1007, "Help"},
};

// The vector is allocated once and not freed, so a lookup made while static objects are destroyed
// at exit still finds it. LoadTexts refills it in place, so references to entries do not outlive
// the next load.
std::vector<std::pair<std::string, std::string>>& table()
{
    static auto* texts = new std::vector<std::pair<std::string, std::string>>;
    return *texts;
}

std::string& loadedLanguage()
{
    static auto* language = new std::string("Default");
    return *language;
}

// "\n", "\r" and "\t" written as two characters in a value.
std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash before another character, or at the very end, is copied unchanged. The
        // backslash has no escape of its own: of two backslashes followed by n, the first is kept
        // and the second turns into a line break with the n.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 'r' || next == 't') {
                out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\t';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string ResourceText(int resourceId)
{
    for (const ResourceRow& row : kResources) {
        if (row.id == resourceId)
            return row.text;
    }
    return {};
}

bool LoadTexts(LCID locale, const std::string& stringsFile)
{
    const std::string candidates[2]
        = {GetLocaleInfoText(locale, kLocaleLanguageId), GetLocaleInfoText(locale, kLocaleAbbreviation)};
    const IniFile strings(stringsFile);
    const std::string folder = FolderOf(stringsFile);

    // These two vectors grow together, so one index serves both. A listed name that is no regular
    // file enters neither, so foundIn counts the files kept, not the names listed.
    std::vector<std::string> files;
    std::vector<IniFile> fileTexts;
    StringList names;
    SplitCommaList(strings.GetString("Main", "String Files", "").c_str(), &names, true);
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        const std::string path = GetFullPathIn(name.c_str(), folder.c_str());
        if (IsRegularFile(path)) {
            files.push_back(path);
            fileTexts.emplace_back(path);
        }
    }

    std::vector<std::string> tried(std::begin(candidates), std::end(candidates));
    // A line here maps a section name to a list of codes. The first line holding either candidate
    // replaces both: with "X=aa,bb" and the candidate "BB", only section X is tried afterwards.
    // Without a match, the two locale texts are tried as section names themselves.
    for (const IniFile::Line& line : strings.GetSection("Language")) {
        StringList codes;
        SplitCommaList(line.value.c_str(), &codes, true);
        bool matched = false;
        for (const std::string& code : codes) {
            if (!code.empty() && (EqualNoCase(code, candidates[0]) || EqualNoCase(code, candidates[1])))
                matched = true;
        }
        if (matched) {
            tried = {line.name};
            break;
        }
    }

    std::string language = "Default";
    int foundIn = -1; // -1: Strings.ini; else the string file's index
    if (locale != 0) {
        bool found = false;
        // Candidates outrank files: the first one is sought in the strings file and then in each
        // string file before the second is tried at all.
        for (const std::string& candidate : tried) {
            if (candidate.empty())
                continue;
            if (strings.HasSection(candidate)) {
                language = candidate;
                found = true;
            } else {
                for (std::size_t i = 0; i < fileTexts.size() && !found; ++i) {
                    if (fileTexts[i].HasSection(candidate)) {
                        language = candidate;
                        foundIn = int(i);
                        found = true;
                    }
                }
            }
            if (found)
                break;
        }
    }
    const std::string where = foundIn < 0 ? stringsFile : files[std::size_t(foundIn)];
    std::fprintf(stderr, "Load Language: %s (%s)\n", language.c_str(), GetFileNamePart(where).c_str());
    loadedLanguage() = language;

    // This order becomes the table's order, hence the priority. If the strings file has the
    // language, it runs strings[language], strings[Default], then [language] and [Default] of each
    // string file, so a name in strings[Default] wins over a later file's language section. The
    // pointers refer into fileTexts, which must not grow from here on.
    std::vector<std::pair<std::string, const IniFile*>> order;
    if (language != "Default")
        order.emplace_back(language, foundIn < 0 ? &strings : &fileTexts[std::size_t(foundIn)]);
    order.emplace_back("Default", &strings);
    const std::string stringsPath = GetFullPathIn(stringsFile.c_str(), nullptr);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A strings file that lists itself is in the order already. Both sides are full paths,
        // which makes them comparable.
        if (EqualNoCase(files[i], stringsPath))
            continue;
        if (language != "Default")
            order.emplace_back(language, &fileTexts[i]);
        order.emplace_back("Default", &fileTexts[i]);
    }

    auto& texts = table();
    texts.clear();
    for (const auto& [section, file] : order) {
        // A line without a value is stored as an empty text, which LookupText passes over, so a
        // later section can still supply that name.
        for (const IniFile::Line& line : file->GetSection(section))
            texts.emplace_back(line.name, line.hasValue ? unescape(line.value) : std::string());
    }
    return true;
}

std::string LoadedLanguage()
{
    return loadedLanguage();
}

const std::vector<std::pair<std::string, std::string>>& TextTable()
{
    return table();
}

std::string LookupText(const std::string& name, int resourceId, bool expand)
{
    std::string text;
    bool found = false;
    for (const auto& [entryName, entryText] : table()) {
        if (entryName == name && !entryText.empty()) {
            text = entryText;
            found = true;
            break;
        }
    }
    if (!found && resourceId != -1)
        text = ResourceText(resourceId);
    return expand ? ExpandText(text) : text;
}

std::string ExpandText(std::string text)
{
    // Each round searches from the front again, so references inside an inserted text are expanded
    // too. An unknown name just loses its braces: "{Foo}" becomes "Foo". A "}" before the first
    // "{" ends the work, so "a} {b}" stays as it is.
    for (int replaced = 0; replaced < kMaxExpansions; ++replaced) {
        const auto open = text.find('{');
        const auto close = text.find('}');
        if (open == std::string::npos || close == std::string::npos || close < open)
            break;
        const std::string name = text.substr(open + 1, close - open - 1);
        std::string found = LookupText(name, -1, false);
        if (found.empty())
            found = name;
        text.replace(open, close - open + 1, found);
    }
    return text;
}

std::string FillText(const std::string& text, const StringList& values)
{
    std::string filled;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" at the very end is copied. Inserted values are not scanned again, so a "%s" inside
        // a value survives. "50%% of %s" with the value "A" gives "50% of A".
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                filled += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 's' && next < values.size()) {
                filled += values[next++];
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

} // namespace setup
