// The installer's configuration: the paths of "Install.ini", "Models.ini" and
// "Strings.ini" beside the program, the values of "Install.ini", the handset
// catalogue, the command line's choices and the current selection. One
// object for the process, loaded once at start; the selection changes on
// the GUI thread only.
#pragma once

#include "setup/cdinstall/IniFile.h"
#include "setup/cdinstall/InstallRecords.h"
#include "setup/cdinstall/shared/SetupHelpers.h"

#include <atomic>
#include <string>
#include <vector>

namespace setup {

using COLORREF = DWORD;

struct InstallRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const InstallRect&) const = default;
};

struct InstallPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const InstallPoint&) const = default;
};

class CInstallConfig
{
public:
    // arguments: the command line without the program path.
    CInstallConfig(const std::string& programFolder, const StringList& arguments, LCID locale);

    // Texts, then "Install.ini", then the catalogue. Always true.
    bool Load();

    // Command line.
    bool discChangeChild = false;
    bool showSelection = false;
    std::string handsetArgument;
    int interfaceArgument = -1;
    // Set while the task list runs; its worker clears it at the last task.
    std::atomic<bool> resume{false};
    std::string resumeCommandLine;

    // Files and session.
    std::string programFolder;
    std::string installFile;
    std::string modelsFile;
    std::string stringsFile;
    LCID locale = 0x0409;
    int screenWidth = 1024;
    int screenHeight = 768;

    // [Main]
    std::string setupProgram;
    std::string logFolder;
    bool hideVendorSelection = false;
    std::string unsupportedOS;
    std::string unsupportedOSText;
    int tipInitialDelay = -1;
    int tipPopDelay = -1;
    bool alwaysWarnExistingDriver = false;

    // [Layout]
    std::string selectionBitmapFile;
    std::string installBitmapFile;
    std::string completeBitmapFile;
    InstallPoint selectionGroupPoint{-1, -1};
    InstallPoint taskListPoint{20, 20};
    bool checkSymbol = true;
    int titleKind = 1;
    COLORREF colorStatusTitle = 0;
    COLORREF colorInstallInit = 0;
    COLORREF colorInstallDone = 0;
    COLORREF colorInstallNormal = 0;
    COLORREF colorInstallError = 0;
    COLORREF colorStatusNormal = 0;
    COLORREF colorStatusError = 0;
    double fontScaleX = 1.0;
    double fontScaleY = 1.2;
    InstallRect helpButton;
    InstallRect okButton{519, 587, 594, 608};
    InstallRect cancelButton{519, 587, 594, 608};

    // [Manual] and the sorting sections.
    std::string helpFile;
    StringList leadingKeys;
    StringList trailingKeys;

    // Catalogue and selection.
    std::vector<DISC_INFO> discs;
    std::vector<VENDOR_INFO> vendors;
    std::vector<HANDSET_INFO> handsets;
    std::string selectedVendorName;
    std::string selectedHandsetKey;
    int selectedInterfaceKind = 0;
    int selectedDriverNumber = 0;

    const IniFile& installIni() const { return m_install; }

    VENDOR_INFO* FindVendor(const std::string& name);
    HANDSET_INFO* FindHandset(const std::string& key);
    HANDSET_INFO* SelectedHandset();
    INTERFACE_INFO* SelectedInterface();
    VENDOR_INFO* SelectedVendor();
    bool SelectionComplete();
    // Selects handset and interface; null interface clears the interface.
    void Select(HANDSET_INFO* handset, INTERFACE_INFO* anInterface);
    void SelectFromArguments();
    // -1 when no disc is ever asked for or the disc is unknown.
    int DiscIndexOf(const INTERFACE_INFO& anInterface) const;
    // Whether the disc's tag exists in folder (empty: the program folder).
    bool IsDiscPresent(int discIndex, const std::string& folder) const;
    // Whether a list names a task: "All", its section name or its tag.
    static bool ListNamesTask(const StringList& list, const std::string& section, const std::string& tag);

private:
    void loadInstallValues();
    void loadDiscs();
    void loadCatalogue();
    INTERFACE_INFO readInterface(
        const IniFile& models, const std::string& section, int number, const StringList& items, bool& keep) const;
    COLORREF readColour(const char* key, const char* defaultValue) const;
    void readPoint(const char* section, const char* key, InstallPoint& point) const;
    void readRect(const char* key, const char* defaultValue, InstallRect& rect) const;
    StringList readSortingSection(const char* section) const;

    IniFile m_install;
    int m_selectedHandset = -1;
    int m_selectedInterface = -1;
};

} // namespace setup
