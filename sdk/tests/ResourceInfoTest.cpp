/*
 * Checks how version records become the caller's fields and text, first from a record built by
 * hand, then through the lookups by file name. The second test also checks that a failed lookup
 * returns 0 and overwrites what the outputs held before.
 */
#include "sdk/ResourceInfo.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "verdigowin_version.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(ResourceInfo, RevisionIsWrittenInHex)
{
    compat::VersionRecord record;
    // Only a revision above 9 shows the base: 10 must come out as "A" in the text while nRevision
    // stays a plain 10.
    record.fileVersion = {1, 2, 3, 10};
    record.productVersion = {4, 5, 6, 7};
    record.language = 0x0404;
    record.company = "Veltrax";
    RESOURCE_INFO info;
    basalt::fillResourceInfo(record, VERTYPE_FILE, info);
    EXPECT_EQ(info.strVersion, u"1.2.3.A");
    EXPECT_EQ(info.nRevision, 10);
    EXPECT_EQ(info.wLanguage, 0x0404);
    EXPECT_EQ(info.strCompanyName, u"Veltrax");
    basalt::fillResourceInfo(record, VERTYPE_PRODUCT, info);
    EXPECT_EQ(info.strVersion, u"4.5.6.7");
}

TEST(ResourceInfo, RunningProgramAndFilesWithoutARecord)
{
    int major = -1, minor = -1, build = -1, revision = -1;
    EXPECT_EQ(GetVersionFromResource(VERTYPE_FILE, nullptr, &major, &minor, &build, &revision), 1);
    EXPECT_EQ(major, VERDIGO_VERSION_MAJOR);
    EXPECT_EQ(minor, VERDIGO_VERSION_MINOR);
    RESOURCE_INFO info;
    EXPECT_EQ(GetResourceInfo(VERTYPE_FILE, u"", &info), 1);
    EXPECT_EQ(info.strCompanyName, u"Veltrax");

    auto text = compat::tempFolder() / "plain.txt";
    std::ofstream(text) << "not a program";
    // Starts non-empty so that the check below proves the failed call cleared it.
    CxString version(u"stale");
    EXPECT_EQ(GetVersionFromResource(VERTYPE_FILE, compat::utf8ToUtf16(text.string()).c_str(), version), 0);
    EXPECT_TRUE(version.IsEmpty());
    EXPECT_EQ(GetVersionFromResource(VERTYPE_FILE, u"/no/such/file", &major, nullptr, nullptr, nullptr), 0);
    // major still held the program's own version from the first call, so 0 here comes from the
    // failed lookup, which also accepts null for the other parts.
    EXPECT_EQ(major, 0);
}
