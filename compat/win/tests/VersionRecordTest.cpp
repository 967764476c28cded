/*
 * Reads the version record built into the project's binaries and compares it with the version
 * macros, then checks that damaged files read as having no record. Each damage case takes a fresh
 * copy of one binary's bytes, changes it in memory, writes it to the temp folder and reads that
 * file back, so the built binary is left alone.
 */
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/VersionRecord.h"
#include "verdigowin_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector. The damage test then stops at its offset
// check, as 0 is not less than 0.
std::vector<std::uint8_t> readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file of the same name is emptied first, so a short case keeps nothing of a longer
// one. The stream closes on return, so the caller finds all the bytes on disk.
fs::path writeCopy(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const fs::path file = compat::tempFolder() / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

TEST(VersionRecord, EveryBuiltBinaryCarriesTheProjectVersion)
{
    const std::array<WORD, 4> expected{VERDIGO_VERSION_MAJOR, VERDIGO_VERSION_MINOR, VERDIGO_VERSION_BUILD,
                                       VERDIGO_VERSION_REVISION};
    for (const char* name : {"VerdigoWinPeer", "VerdigoWinTests", "libVerdigoWin.so"}) {
        SCOPED_TRACE(name);
        auto record = compat::readVersionRecord(compat::programFolder() / name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->fileVersion, expected);
        EXPECT_EQ(record->productVersion, expected);
        EXPECT_EQ(record->language, 0x0409);
        EXPECT_EQ(record->company, "Veltrax");
        EXPECT_EQ(record->product, "Verdigo");
    }
}

// Offset of the record in a binary: where its magic first appears.
std::size_t recordOffset(const std::vector<std::uint8_t>& bytes)
{
    // Without a match, search gives the end, so the offset equals the file size. Callers must
    // check for that before using it.
    const std::string magic = "VDGVREC1";
    auto it = std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end());
    return static_cast<std::size_t>(it - bytes.begin());
}

TEST(VersionRecord, DamagedFilesReadAsWithoutRecord)
{
    const auto original = readAll(compat::programFolder() / "VerdigoWinPeer");
    const std::size_t at = recordOffset(original);
    ASSERT_LT(at, original.size());
    struct Case
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The fixed offsets are those of the 64-bit ELF header: byte 5 is the byte order, 0x28 to 0x2F
    // the section table offset, 0x3E and 0x3F the index of the section names. Offsets from at lie
    // inside the record, where at + 7 is the last character of the magic.
    const Case cases[] = {
        {"not ELF", [](auto& b) { b[1] = 'X'; }},
        {"big-endian mark", [](auto& b) { b[5] = 2; }},
        {"cut after the header", [](auto& b) { b.resize(64); }},
        {"cut before the section table", [](auto& b) { b.resize(b.size() / 2); }},
        {"section table offset past the end", [](auto& b) { std::fill(b.begin() + 0x28, b.begin() + 0x30, 0x7F); }},
        {"section names index out of range", [](auto& b) { b[0x3E] = 0xFF, b[0x3F] = 0xFF; }},
        {"record magic damaged", [at](auto& b) { b[at + 7] = '9'; }},
        {"record size field wrong", [at](auto& b) { b[at + 8] = 91; }},
        {"control character in company", [at](auto& b) { b[at + 28] = 0x01; }},
        {"empty file", [](auto& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = original;
        c.damage(bytes);
        EXPECT_FALSE(compat::readVersionRecord(writeCopy("damaged", bytes)));
    }
    EXPECT_FALSE(compat::readVersionRecord(compat::tempFolder() / "missing"));
    // This is the control: an unchanged copy must still read, or the failures above could come
    // from the copying.
    EXPECT_TRUE(compat::readVersionRecord(writeCopy("intact", original))) << "the copy itself is sound";
}

} // namespace
