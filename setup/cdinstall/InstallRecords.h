// The handset catalogue's records: discs, vendors, handsets and their
// interfaces. Plain values: copying a record copies every field and list.
#pragma once

#include <string>
#include <vector>

namespace setup {

struct DISC_INFO
{
    std::string tag; // a file whose presence shows the disc is there
    std::string prompt; // what the user is asked to insert, expanded
};

struct VENDOR_INFO
{
    std::string name;
    std::string displayName;
    std::vector<std::string> handsetKeys;
};

enum InterfaceKind { kInterfaceUsb = 1, kInterfaceIr = 2, kInterfaceBluetooth = 3 };

struct INTERFACE_INFO
{
    int number = 0;
    int kind = 0;
    int driverNumber = 0;
    std::string name;
    std::string displayName;
    std::string description;
    bool listed = true;
    std::string package;
    bool runsProgram = false;
    std::string program;
    std::string programArguments;
    std::string disc;
    std::string url;
    std::string tip;
    std::string driverPostAction;
    std::string modemProgram;
    std::string modemArguments;
    std::string modemLanguageFile;
    std::vector<std::string> ignoredTasks;
    std::vector<std::string> includedTasks;
    std::string samplesPackage;
    bool matchSameDriver = false;
    bool matchOwnDriver = false;
};

struct HANDSET_INFO
{
    std::string key; // vendor name, one blank, model
    std::string displayName;
    std::string vendorName;
    std::string tip;
    std::vector<INTERFACE_INFO> interfaces;
};

} // namespace setup
