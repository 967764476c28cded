// An installer session held in maps: its properties, the folders of its
// directory properties and its Property table. The package setup program,
// the command-line front end and the tests each start from it.
#pragma once

#include "setup/customactions/InstallerSession.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tidewell {

class MapSession : public InstallerSession
{
public:
    std::map<std::string, std::string, std::less<>> properties;
    std::map<std::string, std::string, std::less<>> targets;
    std::map<std::string, std::string, std::less<>> table;

    bool GetProperty(std::string_view name, std::string& value) override
    {
        const auto it = properties.find(name);
        value = it == properties.end() ? std::string() : it->second;
        return true;
    }
    bool SetProperty(std::string_view name, std::string_view value) override
    {
        properties[std::string(name)] = std::string(value);
        return true;
    }
    bool GetTargetPath(std::string_view directory, std::string& path) override
    {
        const auto it = targets.find(directory);
        if (it == targets.end())
            return false;
        path = it->second;
        return true;
    }
    std::string PropertyTableValue(std::string_view property) override
    {
        const auto it = table.find(property);
        return it == table.end() ? std::string() : it->second;
    }
};

} // namespace tidewell
