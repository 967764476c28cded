/*
 * Turns the command line and "Install.ini" into the public fields that the rest of the installer
 * reads. The constructor only handles arguments and builds paths; Load does the file reading. The
 * small read helpers all take their values from m_install, so they work only once that file is
 * loaded. A missing key falls back to the default given at the read or to the field's initial
 * value.
 */
#include "setup/cdinstall/CInstallConfig.h"

#include "compat/win/Paths.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace setup {

CInstallConfig::CInstallConfig(const std::string& folder, const StringList& arguments, LCID userLocale)
    : programFolder(folder)
    , installFile(folder + "/Install.ini")
    , modelsFile(folder + "/Models.ini")
    , stringsFile(folder + "/Strings.ini")
    , locale(userLocale)
{
    // Options count only at the front: the first argument that is empty or lacks a dash ends them.
    // Only the character after the dash decides, and unknown options are skipped.
    std::size_t next = 0;
    while (next < arguments.size() && !arguments[next].empty() && arguments[next][0] == '-') {
        const std::string& option = arguments[next++];
        if (option.size() > 1 && option[1] == 'c')
            discChangeChild = true;
        else if (option.size() > 1 && option[1] == 's')
            showSelection = true;
    }
    // Padding to two entries makes both indexes valid and drops extra arguments. For example, "-s
    // K1 2" sets showSelection, handsetArgument "K1" and interfaceArgument 2. Text that is not a
    // number leaves interfaceArgument at -1.
    StringList rest(arguments.begin() + long(next), arguments.end());
    rest.resize(2);
    handsetArgument = rest[0];
    if (!rest[1].empty())
        std::sscanf(rest[1].c_str(), "%d", &interfaceArgument);
}

bool CInstallConfig::Load()
{
    LoadTexts(locale, stringsFile);
    // Must come before loadInstallValues and loadDiscs, which read from m_install.
    m_install.Load(installFile);
    loadInstallValues();
    loadDiscs();
    loadCatalogue();
    return true;
}

COLORREF CInstallConfig::readColour(const char* key, const char* defaultValue) const
{
    // The parts are red, green and blue, with red in the lowest byte: "0 0 255" becomes 0xFF0000.
    // Each part keeps only its low eight bits, so 256 counts as 0.
    StringList parts;
    SplitText(m_install.GetString("Layout", key, defaultValue).c_str(), &parts, " \t\r\n\f", false);
    parts.resize(3);
    return COLORREF(ToInt(parts[0]) & 0xFF) | COLORREF(ToInt(parts[1]) & 0xFF) << 8
        | COLORREF(ToInt(parts[2]) & 0xFF) << 16;
}

void CInstallConfig::readPoint(const char* section, const char* key, InstallPoint& point) const
{
    // With fewer than two items the point stays as it was, so the member's initial value, such as
    // 20, 20 for taskListPoint, is the real default.
    StringList items;
    SplitCommaList(m_install.GetString(section, key, "").c_str(), &items, true);
    if (items.size() >= 2)
        point = {ToInt(items[0]), ToInt(items[1])};
}

void CInstallConfig::readRect(const char* key, const char* defaultValue, InstallRect& rect) const
{
    // The file gives left, top, width and height, but the rectangle stores edges: "519, 587, 75,
    // 21" becomes right 594 and bottom 608. With fewer than four items the rectangle is left
    // alone.
    StringList items;
    SplitCommaList(m_install.GetString("Layout", key, defaultValue).c_str(), &items, true);
    if (items.size() < 4)
        return;
    // The file's sizes may be anything: an edge saturates rather than wrap.
    const auto edge = [](int origin, int extent) {
        return static_cast<int>(std::clamp<long long>(
            static_cast<long long>(origin) + extent, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const int left = ToInt(items[0]);
    const int top = ToInt(items[1]);
    rect = {left, top, edge(left, ToInt(items[2])), edge(top, ToInt(items[3]))};
}

StringList CInstallConfig::readSortingSection(const char* section) const
{
    StringList keys;
    for (const IniFile::Line& line : m_install.GetSection(section))
        keys.push_back(line.name);
    return keys;
}

void CInstallConfig::loadInstallValues()
{
    const char* folder = programFolder.c_str();
    auto fullPath = [&](const char* section, const char* key, const char* defaultValue) {
        return GetFullPathIn(m_install.GetString(section, key, defaultValue).c_str(), folder);
    };

    // Anything that is not an executable file is cleared, so a non-empty setupProgram named one at
    // load time.
    setupProgram = fullPath("Main", "SETUP.EXE Path", "");
    if (!IsExecutableFile(setupProgram))
        setupProgram.clear();
    // The log goes where the suite keeps its own logs, when that folder exists.
    logFolder = fullPath("Main", "Log Directory", (compat::dataFolder() / "Log").c_str());
    hideVendorSelection = m_install.GetInt("Main", "Hide Mfg Selection", 0) != 0;
    unsupportedOS = m_install.GetString("Main", "Unsupported OS", "");
    unsupportedOSText = m_install.GetString("Main", "Unsupported OS String", "");
    alwaysWarnExistingDriver = m_install.GetInt("Main", "Always Warn Existed Driver", 0) != 0;
    tipInitialDelay = m_install.GetInt("Main", "Tip Init Time", -1);
    tipPopDelay = m_install.GetInt("Main", "Tip Pop Time", -1);

    selectionBitmapFile = fullPath("Layout", "Setting Background Bitmap", "");
    installBitmapFile = fullPath("Layout", "Install Background Bitmap", "");
    completeBitmapFile = fullPath("Layout", "Complete Background Bitmap", "");
    readPoint("Layout", "Task Status Point", taskListPoint);
    readPoint("Layout", "Setting Group Point", selectionGroupPoint);

    const std::string check = m_install.GetString("Layout", "Status Check Symbol", "1");
    StringList items;
    // Only the first item matters, and an empty value keeps the field's initial true.
    if (!check.empty() && SplitCommaList(check.c_str(), &items, true) >= 1)
        checkSymbol = ToInt(items[0]) != 0;
    titleKind = m_install.GetInt("Layout", "Show Status Title", 1);
    colorStatusTitle = readColour("Color Status Title", "0 0 255");
    colorInstallInit = readColour("Color Install Init", "96 96 96");
    colorInstallDone = readColour("Color Install Done", "0 0 0");
    colorInstallNormal = readColour("Color Install Normal", "0 0 255");
    colorInstallError = readColour("Color Install Error", "255 0 0");
    colorStatusNormal = readColour("Color Status Normal", "0 128 0");
    colorStatusError = readColour("Color Status Error", "224 0 0");

    const std::string scale = m_install.GetString("Layout", "Font Size Times", "1.0");
    if (!scale.empty()) {
        // A missing second number reads as 0 and is derived from the first: 1.5 alone gives 1.5
        // across and 1.2 * 1.5 = 1.8 down. The horizontal scale must therefore be settled before
        // the vertical one.
        SplitCommaList(scale.c_str(), &items, true);
        items.resize(2);
        fontScaleX = std::atof(items[0].c_str());
        fontScaleY = std::atof(items[1].c_str());
        // "nan" and "inf" read as numbers but scale nothing: as no number.
        if (fontScaleX == 0 || !std::isfinite(fontScaleX))
            fontScaleX = 1.0;
        if (fontScaleY == 0 || !std::isfinite(fontScaleY))
            fontScaleY = 1.2 * fontScaleX;
    }
    readRect("Help Button", "0, 0, 0, 0", helpButton);
    readRect("Ok Button", "519, 587, 75, 21", okButton);
    readRect("Cancel Button", "519, 587, 75, 21", cancelButton);

    // The task list point is given for a 1024 by 768 screen and scaled in place, so it must
    // already have been read. At a width of 1280, x = 20 becomes 20 * 1280 / 1024 = 25;
    // multiplying first keeps the fraction until the final division. If the size is unknown, the
    // point and the default screen size stay.
    int width = 0;
    int height = 0;
    if (GetScreenSize(width, height) && width > 0 && height > 0) {
        screenWidth = width;
        screenHeight = height;
        taskListPoint.x = int(long(taskListPoint.x) * width / 1024);
        taskListPoint.y = int(long(taskListPoint.y) * height / 768);
    }

    // The name with the language in brackets is tried first, then the plain one. The plain name is
    // not checked, so a non-empty helpFile does not prove that the file exists.
    const std::string manual = fullPath("Manual", "Manual Path", "Manual");
    const std::string prefix = m_install.GetString("Manual", "Prefix", "TrekkoHelp");
    const std::string extension = m_install.GetString("Manual", "Ext Name", "chm");
    const std::string language = GetLanguageName(GetLanguageAbbreviation(locale));
    helpFile = manual + "/" + prefix + "(" + language + ")." + extension;
    if (!FileExists(helpFile))
        helpFile = manual + "/" + prefix + "." + extension;

    leadingKeys = readSortingSection("Overrided Sorting - Begin");
    trailingKeys = readSortingSection("Overrided Sorting - End");
}

void CInstallConfig::loadDiscs()
{
    // Emptied first, so that loading again does not list the discs twice.
    discs.clear();
    // Numbering must have no gaps: with "Disc 1", "Disc 2" and "Disc 4", only the first two are
    // read. Entries beyond 128 are not looked at.
    for (int n = 1; n <= 128; ++n) {
        const std::string value = m_install.GetString("Main", FormatText("Disc %d", n), "");
        if (value.empty())
            break;
        StringList items;
        SplitCommaList(value.c_str(), &items, true);
        // The second item is optional; without it the first serves for both fields.
        items.resize(2);
        discs.push_back({items[0], ExpandText(items[1].empty() ? items[0] : items[1])});
    }
}

} // namespace setup
