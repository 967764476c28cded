/*
 * Answers questions from two sources: the properties entry inside a package, and the current
 * user's registry keys of installed products. Package queries go through readProperties, which
 * unpacks the entry into memory and loads it by way of a temp file on each call, so several
 * properties are cheaper to request together. The product code links the two sources and must pass
 * IsValidProductCode before it is used as a key name.
 */
#include "setup/cdinstall/PackageQueries.h"

#include "compat/win/TextCodec.h"
#include "modules/Zipkit/ZipReader.h"
#include "setup/cdinstall/IniFile.h"
#include "setup/cdinstall/shared/CRegistryKey.h"
#include "setup/cdinstall/shared/SetupHelpers.h"

#include <unistd.h>

namespace setup {

namespace {

// A properties file is a few lines; anything far larger is no such file.
constexpr std::uint32_t kMaxPropertiesSize = 1 << 20;

bool readProperties(const std::string& package, IniFile& properties)
{
    if (!IsRegularFile(package))
        return false;
    zipkit::CZipReader reader;
    const std::u16string path = compat::utf8ToUtf16(package);
    if (reader.Open(path.c_str(), 0, zipkit::kZipFileName) != zipkit::kZipOk)
        return false;
    int index = -1;
    zipkit::ZIP_ITEM_INFO info;
    std::string bytes;
    bool found = reader.FindItem(compat::utf8ToUtf16(kPackagePropertiesEntry), true, &index, &info) == zipkit::kZipOk;
    // The entry comes in pieces; a size the directory states is not trusted.
    char piece[4096];
    // Bytes are taken only with kZipMoreData; kZipOk ends the entry and any other code fails the
    // whole read. The size is tested after each append, so the buffer passes the limit by one
    // piece at most before the loop stops.
    while (found) {
        const std::uint32_t rc = reader.Extract(index, piece, sizeof piece, zipkit::kZipMemory);
        if (rc != zipkit::kZipMoreData) {
            found = rc == zipkit::kZipOk;
            break;
        }
        bytes.append(piece, reader.LastChunkSize());
        found = bytes.size() <= kMaxPropertiesSize;
    }
    reader.Close();
    if (!found)
        return false;
    // The suite's profile reader reads files: the entry goes through a temp file of ours.
    const std::string temp = MakeTempFileName("vxp");
    if (temp.empty())
        return false;
    // The file must exist until Load has read it. It is removed whether or not the write and the
    // load succeeded.
    const bool written = WriteTextFile(temp, bytes, "wb");
    const bool loaded = written && properties.Load(temp, std::string::npos);
    ::unlink(temp.c_str());
    return loaded;
}

std::string productValue(const std::string& productCode, const std::string& name)
{
    if (!IsValidProductCode(productCode) || name.empty())
        return {};
    CRegistryKey key(HKEY_CURRENT_USER, kProductsKey);
    return key.ReadText(productCode.c_str(), name.c_str(), "");
}

} // namespace

bool IsValidProductCode(const std::string& productCode)
{
    // The code may come from a package's own properties. A separator would make it a path to some
    // other key; 255 characters still pass, 256 do not.
    return !productCode.empty() && productCode.size() <= 255 && productCode != "." && productCode != ".."
        && productCode.find_first_of("\\/") == std::string::npos;
}

bool IsMsiOlderThan(int)
{
    return false;
}

bool ReadPackageProperties(const std::string& package, PropertyRequests& requests)
{
    IniFile properties;
    if (!readProperties(package, properties))
        return false;
    for (auto& [name, value] : requests) {
        // A missing or empty property leaves the caller's value standing, so a request can carry
        // its own default. GetPackageProperty relies on this and ignores the result: its ""
        // remains on failure.
        const std::string found = properties.GetString(kPropertySection, name, "");
        if (!found.empty())
            value = found;
    }
    return true;
}

bool ReadAllPackageProperties(const std::string& package, PropertyRequests& all)
{
    IniFile properties;
    all.clear();
    if (!readProperties(package, properties))
        return false;
    for (const IniFile::Line& line : properties.GetSection(kPropertySection)) {
        if (line.hasValue)
            all.emplace_back(line.name, line.value);
    }
    return true;
}

std::string GetPackageProperty(const std::string& package, const std::string& name)
{
    PropertyRequests requests{{name, ""}};
    ReadPackageProperties(package, requests);
    return requests.front().second;
}

int GetPackageState(const std::string& package)
{
    const std::string code = GetPackageProperty(package, "ProductCode");
    if (!IsValidProductCode(code))
        return kProductUnknown;
    CRegistryKey key(HKEY_CURRENT_USER, kProductsKey);
    // The key's existence alone decides; its values are not looked at.
    return key.Open(code.c_str(), false, KEY_READ) ? kProductInstalled : kProductUnknown;
}

std::string GetInstalledProductInfo(const std::string& productCode, const std::string& attribute)
{
    return productValue(productCode, attribute);
}

// Attributes and properties share one key, so equal names mean the same stored value.
std::string GetInstalledProductProperty(const std::string& productCode, const std::string& property)
{
    return productValue(productCode, property);
}

} // namespace setup
