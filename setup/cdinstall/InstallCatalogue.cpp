/*
 * Builds the catalogue of vendors, handsets and interfaces from the models file and keeps track of
 * the selection in it. loadCatalogue turns each section named "vendor model" into a handset, and
 * readInterface fills in its numbered interfaces and resolves their files against the program
 * folder. The selection is held as positions in the vectors, so the Selected methods look it up
 * afresh and return null when it no longer fits. Disc and task matching work on the values stored
 * during loading.
 */
#include "setup/cdinstall/CInstallConfig.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"

#include <algorithm>

namespace setup {

namespace {

std::string displayText(const std::string& name)
{
    std::string text = ExpandText(name);
    // Runs after the expansion, so underscores in the expanded text become blanks too: "X_100" is
    // shown as "X 100".
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::string tipText(const std::string& name)
{
    return name.empty() ? std::string() : LookupText(name, -1, true);
}

StringList nonEmptyItems(const std::string& value)
{
    StringList items;
    SplitCommaList(value.c_str(), &items, true);
    // An empty setting thus gives an empty list, which names no task.
    items.erase(std::remove(items.begin(), items.end(), std::string()), items.end());
    return items;
}

} // namespace

INTERFACE_INFO CInstallConfig::readInterface(
    const IniFile& models, const std::string& section, int number, const StringList& items, bool& keep) const
{
    const std::string key = FormatText("Interface %d", number);
    auto value = [&](const char* suffix) { return models.GetString(section, key + suffix, ""); };
    const char* folder = programFolder.c_str();

    INTERFACE_INFO info;
    info.number = number;
    // Items 0 to 3 must exist; loadCatalogue passes over entries with fewer than four.
    info.kind = ToInt(items[0]);
    info.driverNumber = ToInt(items[1]);
    info.name = items[2];
    info.displayName = ExpandText(items[2]);
    info.package = items[3];
    info.description = ExpandText(value(" Description"));
    info.disc = value(" Disc");
    const int disc = info.disc.empty() ? 0 : ToInt(info.disc);
    // A number from 1 up to the count of discs is replaced by that disc's tag: "2" becomes
    // discs[1].tag. Other text stays as written and is later compared with the tags by
    // DiscIndexOf.
    if (disc >= 1 && std::size_t(disc) <= discs.size())
        info.disc = discs[std::size_t(disc - 1)].tag;
    info.url = value(" URL");
    info.ignoredTasks = nonEmptyItems(value(" Ignored Tasks"));
    info.includedTasks = nonEmptyItems(value(" Included Tasks"));
    // An empty value names no package (resolved, it would be the disc's folder).
    const std::string samples = value(" Samples MSI");
    info.samplesPackage = samples.empty() ? std::string() : GetFullPathIn(samples.c_str(), folder);
    if (!FileExists(info.samplesPackage))
        info.samplesPackage.clear();
    info.driverPostAction = value(" Driver Post-Action");
    keep = MatchOSList(value(" OS"), true);
    // The rest stays unset here, since the caller drops an interface whose keep is false.
    if (!keep)
        return info;
    info.modemProgram = GetFullPathIn(value(" Modem Setup EXE").c_str(), folder);
    info.modemArguments = value(" Modem Setup Arguments");
    const std::string modemIni = value(" Modem Setup INI");
    if (!modemIni.empty())
        info.modemLanguageFile = GetFullPathIn(modemIni.c_str(), FolderOf(info.modemProgram).c_str());
    // The three modem values stand or fall together: the modem task needs arguments, so clearing
    // them keeps it off when its program cannot run.
    if (!IsExecutableFile(info.modemProgram)) {
        info.modemProgram.clear();
        info.modemArguments.clear();
        info.modemLanguageFile.clear();
    }
    info.matchSameDriver = models.GetInt(section, key + " Match Same Driver", 0) != 0;
    info.matchOwnDriver = models.GetInt(section, key + " Match VX Driver", 0) != 0;
    info.tip = tipText(value(" Tip"));
    return info;
}

void CInstallConfig::loadCatalogue()
{
    vendors.clear();
    handsets.clear();
    const IniFile models(modelsFile);
    for (const std::string& section : models.SectionNames()) {
        // The first blank divides the name: "Acme X 100" is vendor "Acme", model "X 100".
        const auto blank = section.find(' ');
        if (blank == std::string::npos)
            continue;
        const std::string vendorPart = section.substr(0, blank);
        const std::string model = section.substr(blank + 1);
        // Looked up anew for each section, because push_back may move the vendors and leave older
        // pointers dangling.
        VENDOR_INFO* vendor = FindVendor(vendorPart);
        if (!vendor) {
            vendors.push_back({vendorPart, displayText(vendorPart), {}});
            vendor = &vendors.back();
        }
        HANDSET_INFO handset;
        // Takes the vendor's spelling from its first section: after "Acme X100", a section "ACME
        // X200" gets the key "Acme X200".
        handset.key = vendor->name + " " + model;
        handset.displayName = displayText(model);
        handset.vendorName = vendor->name;
        handset.tip = tipText(models.GetString(section, "Tip", ""));
        for (int n = 0; n <= 15; ++n) {
            const std::string main = models.GetString(section, FormatText("Interface %d", n), "");
            // The first missing number ends the list, so entries after a gap are not read; an
            // entry with too few items is merely skipped.
            if (main.empty())
                break;
            StringList items;
            if (SplitCommaList(main.c_str(), &items, true) < 4)
                continue;
            bool keep = true;
            // An interface keeps its number when others are dropped: if 1 of 0, 1 and 2 is left
            // out, number 2 stands at position 1. Arguments therefore name the number, not the
            // position.
            INTERFACE_INFO info = readInterface(models, section, n, items, keep);
            if (keep)
                handset.interfaces.push_back(std::move(info));
        }
        vendor->handsetKeys.push_back(handset.key);
        handsets.push_back(std::move(handset));
    }
}

VENDOR_INFO* CInstallConfig::FindVendor(const std::string& name)
{
    for (VENDOR_INFO& vendor : vendors) {
        if (EqualNoCase(vendor.name, name))
            return &vendor;
    }
    return nullptr;
}

HANDSET_INFO* CInstallConfig::FindHandset(const std::string& key)
{
    for (HANDSET_INFO& handset : handsets) {
        if (EqualNoCase(handset.key, key))
            return &handset;
    }
    return nullptr;
}

HANDSET_INFO* CInstallConfig::SelectedHandset()
{
    // The pointer leads into the vector and is good until handsets is changed.
    return m_selectedHandset >= 0 && std::size_t(m_selectedHandset) < handsets.size()
        ? &handsets[std::size_t(m_selectedHandset)]
        : nullptr;
}

INTERFACE_INFO* CInstallConfig::SelectedInterface()
{
    HANDSET_INFO* handset = SelectedHandset();
    if (!handset || m_selectedInterface < 0 || std::size_t(m_selectedInterface) >= handset->interfaces.size())
        return nullptr;
    return &handset->interfaces[std::size_t(m_selectedInterface)];
}

VENDOR_INFO* CInstallConfig::SelectedVendor()
{
    HANDSET_INFO* handset = SelectedHandset();
    return handset ? FindVendor(handset->vendorName) : nullptr;
}

bool CInstallConfig::SelectionComplete()
{
    return SelectedHandset() && SelectedInterface();
}

void CInstallConfig::Select(HANDSET_INFO* handset, INTERFACE_INFO* anInterface)
{
    // Both pointers must lead into handsets and into that handset's own interfaces, as the
    // positions come from subtracting addresses. A null handset clears the position but leaves
    // selectedHandsetKey as it was.
    m_selectedHandset = handset ? int(handset - handsets.data()) : -1;
    m_selectedInterface = handset && anInterface ? int(anInterface - handset->interfaces.data()) : -1;
    if (handset)
        selectedHandsetKey = handset->key;
    selectedInterfaceKind = anInterface ? anInterface->kind : 0;
    selectedDriverNumber = anInterface ? anInterface->driverNumber : 0;
}

void CInstallConfig::SelectFromArguments()
{
    // Without both arguments the present selection is left alone.
    if (handsetArgument.empty() || interfaceArgument < 0)
        return;
    HANDSET_INFO* handset = FindHandset(handsetArgument);
    // When the handset is found but no interface has the number, the handset stays selected
    // without an interface, and the stored key, kind and driver number are not updated.
    m_selectedHandset = handset ? int(handset - handsets.data()) : -1;
    m_selectedInterface = -1;
    if (!handset)
        return;
    for (INTERFACE_INFO& info : handset->interfaces) {
        if (info.number == interfaceArgument) {
            Select(handset, &info);
            // Select has stored the catalogue's spelling; the argument's own, which may differ in
            // case, takes its place.
            selectedHandsetKey = handsetArgument;
            return;
        }
    }
}

int CInstallConfig::DiscIndexOf(const INTERFACE_INFO& anInterface) const
{
    // With fewer than two discs there is nothing to change to, and -1 says so. An interface that
    // names no disc belongs to the first, index 0; an unknown tag gives -1 as well.
    if (discs.size() < 2)
        return -1;
    if (anInterface.disc.empty())
        return 0;
    for (std::size_t i = 0; i < discs.size(); ++i) {
        if (EqualNoCase(discs[i].tag, anInterface.disc))
            return int(i);
    }
    return -1;
}

bool CInstallConfig::IsDiscPresent(int discIndex, const std::string& folder) const
{
    if (discIndex < 0 || std::size_t(discIndex) >= discs.size())
        return false;
    // An empty folder means the installer's own. The disc counts as present when its tag file
    // exists there.
    const std::string base = folder.empty() ? programFolder : folder;
    return FileExists(GetFullPathIn(discs[std::size_t(discIndex)].tag.c_str(), base.c_str()));
}

bool CInstallConfig::ListNamesTask(const StringList& list, const std::string& section, const std::string& tag)
{
    for (const std::string& item : list) {
        // "All" names each task. A task without a tag is matched by its section alone, so an empty
        // item cannot match it through the tag.
        if (EqualNoCase(item, "All") || EqualNoCase(item, section) || (!tag.empty() && EqualNoCase(item, tag)))
            return true;
    }
    return false;
}

} // namespace setup
