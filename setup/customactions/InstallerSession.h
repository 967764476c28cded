// What the custom actions need of the installer that runs them: its
// properties, the target path of a directory property and the package's
// Property table (its properties file). The package setup program and the
// command-line front end each provide one; tests use a fake. One thread.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

class InstallerSession
{
public:
    virtual ~InstallerSession() = default;
    // False when the property cannot be read; an unset property reads as empty.
    virtual bool GetProperty(std::string_view name, std::string& value) = 0;
    virtual bool SetProperty(std::string_view name, std::string_view value) = 0;
    // The folder a directory property (such as "TLDIR") stands for; false when unknown.
    virtual bool GetTargetPath(std::string_view directory, std::string& path) = 0;
    // The Property table's value of a property; empty when the table has no such row.
    virtual std::string PropertyTableValue(std::string_view property) = 0;
};

} // namespace tidewell
