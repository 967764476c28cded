// What the installer asks of a package and of the products already
// installed. A package is a zip archive whose "Property.ini" ([Property]
// section) stands for its Property table; installed products are recorded
// in the registry store, one key per product code. Queries never fail
// loudly: a missing package, product or property gives the neutral answer.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace setup {

inline constexpr const char* kPackagePropertiesEntry = "Property.ini";
inline constexpr const char* kPropertySection = "Property";
// One subkey per product code below it, with the product's values.
inline constexpr const char* kProductsKey = "Software\\Veltrax\\Setup\\Products";
inline constexpr const char* kProductVersionValue = "VersionString";
inline constexpr int kProductInstalled = 5;
inline constexpr int kProductUnknown = -1;

using PropertyRequests = std::vector<std::pair<std::string, std::string>>;

// There is no installer engine to update here: never older.
bool IsMsiOlderThan(int requiredVersion);
// Fills each pair's value that the package holds; false when the package
// cannot be read.
bool ReadPackageProperties(const std::string& package, PropertyRequests& requests);
// Every property of the package, in file order; false when it cannot be read.
bool ReadAllPackageProperties(const std::string& package, PropertyRequests& properties);
std::string GetPackageProperty(const std::string& package, const std::string& name);
// kProductInstalled when the package's product is recorded, else kProductUnknown.
int GetPackageState(const std::string& package);
std::string GetInstalledProductInfo(const std::string& productCode, const std::string& attribute);
std::string GetInstalledProductProperty(const std::string& productCode, const std::string& property);
// A product code names a key of its own: no separators, no dots alone.
bool IsValidProductCode(const std::string& productCode);

} // namespace setup
