/*
 * Copies the version record of a program file into the result callers read. One lookup resolves
 * the path, reads the record and passes it to the filler. Both version shortcuts run that same
 * lookup on a local result, so on failure they hand out its empty text and zeros.
 */
#include "sdk/ResourceInfo.h"

#include "compat/win/HostSystem.h"
#include "compat/win/TextCodec.h"
#include "sdk/DriveTable.h"

namespace basalt {

void fillResourceInfo(const compat::VersionRecord& record, VERTYPE type, RESOURCE_INFO& info)
{
    const auto& version = type == VERTYPE_FILE ? record.fileVersion : record.productVersion;
    info.nMajor = version[0];
    info.nMinor = version[1];
    info.nBuild = version[2];
    info.nRevision = version[3];
    info.strVersion.Format(u"%d.%d.%d.%X", info.nMajor, info.nMinor, info.nBuild, info.nRevision);
    info.wLanguage = record.language;
    info.strCompanyName = compat::utf8ToUtf16(record.company).c_str();
}

} // namespace basalt

int GetResourceInfo(VERTYPE type, const char16_t* path, RESOURCE_INFO* info)
{
    if (!info)
        return 0;
    *info = RESOURCE_INFO();
    // A path that resolves to nothing skips the read and ends in 0, just like a file without a
    // record.
    std::filesystem::path file = path && *path ? basalt::toSystemPath(path) : compat::executablePath();
    auto record = file.empty() ? std::nullopt : compat::readVersionRecord(file);
    if (!record)
        return 0;
    basalt::fillResourceInfo(*record, type, *info);
    return 1;
}

int GetVersionFromResource(VERTYPE type, const char16_t* path, CxString& version)
{
    RESOURCE_INFO info;
    int ok = GetResourceInfo(type, path, &info);
    version = info.strVersion;
    return ok;
}

int GetVersionFromResource(VERTYPE type, const char16_t* path, int* major, int* minor, int* build, int* revision)
{
    RESOURCE_INFO info;
    int ok = GetResourceInfo(type, path, &info);
    if (major)
        *major = info.nMajor;
    if (minor)
        *minor = info.nMinor;
    if (build)
        *build = info.nBuild;
    if (revision)
        *revision = info.nRevision;
    return ok;
}
