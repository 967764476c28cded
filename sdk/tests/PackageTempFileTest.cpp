/*
 * Checks package values that travel through a temp file. In mode 1 the writer puts the bytes into
 * a file and stores its path under a wrapped item name; the reader loads the file, deletes it and
 * hands out a separate block. In mode 0 the value stays in the package and the reader returns a
 * view of it. Helpers read the stored path independently and collect the outcome of a whole read,
 * while the refusal tests build path items by hand to show which files are left alone. Several
 * tests expect an empty temp folder, so leftover files would make them fail.
 */
#include "compat/testing/FileSizeLimit.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"
#include "sdk/tests/support/PackageBytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using namespace verdigo::test;

namespace {

// The step 31 is odd, so 256 neighbouring bytes all differ (7, 38, 69 and so on) and a shifted or
// shortened copy is noticed.
Bytes sampleData(std::size_t size)
{
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i * 31 + 7);
    return data;
}

// Returns whatever lies in the temp folder, not just files with the suite's prefix, so an empty
// result means that nothing at all was left.
std::vector<fs::path> tempFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(compat::tempFolder()))
        files.push_back(entry.path());
    return files;
}

Bytes fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// The path a temp-file item carries, read independently of the reader.
fs::path itemPath(const Bytes& package, std::u16string_view name)
{
    // The reader takes a writable pointer, so it works on a copy and the caller's package stays as
    // it is.
    Bytes copy(package);
    CUnpackageBlk reader(copy.data(), static_cast<DWORD>(copy.size()));
    void* data = nullptr;
    DWORD length = 0;
    const std::u16string itemName = u"@pKgbLK@teMpfILe@" + std::u16string(name) + u"@";
    if (!reader.GetData(itemName.c_str(), data, length) || length < 2)
        return {};
    std::u16string path;
    // Units are stored low byte first: 41 00 gives 0x0041, "A". The condition i + 1 < length
    // leaves out an odd last byte, and the length check above guarantees at least one unit for
    // back().
    for (DWORD i = 0; i + 1 < length; i += 2)
        path.push_back(static_cast<char16_t>(
            static_cast<unsigned char*>(data)[i] | static_cast<unsigned char*>(data)[i + 1] << 8));
    EXPECT_EQ(path.back(), u'\0');
    path.pop_back();
    return compat::utf16ToUtf8(path);
}

struct Read
{
    bool ok = false;
    Bytes value;
    // True when the value lay outside the package's bytes, which means that it came in a block of
    // its own.
    bool ownedBlock = false;
};

Read readTemp(Bytes& package, const char16_t* name)
{
    CUnpackageBlk reader(package.data(), static_cast<DWORD>(package.size()));
    // Starts with values no failed call may leave behind, so the checks below prove that a failure
    // resets both to null and 0.
    void* data = reinterpret_cast<void*>(1);
    DWORD length = 99;
    Read result;
    result.ok = reader.GetTempFileData(name, data, length);
    if (!result.ok) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
        return result;
    }
    auto* p = static_cast<unsigned char*>(data);
    // Copied before the block is freed and before the reader goes out of scope.
    result.value.assign(p, p + length);
    // A pointer into the package is a view and must not be freed; one outside its range is a
    // malloc block that goes to free.
    result.ownedBlock = p < package.data() || p >= package.data() + package.size();
    if (result.ownedBlock && reader.IsEnableTemplate())
        std::free(data);
    return result;
}

} // namespace

TEST(PackageTempFile, ValueTravelsInAFileThatTheReaderDeletes)
{
    const Bytes data = sampleData(10000);
    CPackageBlk writer(1);
    ASSERT_TRUE(writer.AddTempFile(u"pData", data.data(), static_cast<DWORD>(data.size())));
    Bytes package = packageBytes(writer);

    const fs::path file = itemPath(package, u"pData");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.parent_path(), compat::tempFolder());
    EXPECT_TRUE(file.filename().string().starts_with("TMx"));
    EXPECT_TRUE(compat::isSuiteTempFile(file));
    EXPECT_EQ(fileBytes(file), data);
    // The item is the whole package after the mode item: only the path travels.
    const std::u16string path = compat::utf8ToUtf16(file.string());
    EXPECT_EQ(package, item(kModeItemName, u32Bytes(1)) + item(u"@pKgbLK@teMpfILe@pData@", textBytes(path)));

    Bytes plainLookup(package);
    CUnpackageBlk reader(plainLookup.data(), static_cast<DWORD>(plainLookup.size()));
    void* direct = nullptr;
    DWORD directLength = 0;
    // The item is stored under the wrapped name, so a plain lookup by the bare name finds nothing.
    EXPECT_FALSE(reader.GetData(u"pData", direct, directLength));

    const Read first = readTemp(package, u"pData");
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(first.ownedBlock);
    EXPECT_EQ(first.value, data);
    EXPECT_FALSE(fs::exists(file));
    // The first read used up the file, so the same package cannot deliver the value twice.
    EXPECT_FALSE(readTemp(package, u"pData").ok);
    EXPECT_TRUE(tempFiles().empty());
}

TEST(PackageTempFile, DirectModeKeepsTheValueInThePackage)
{
    const Bytes data = sampleData(300);
    CPackageBlk writer(0);
    ASSERT_TRUE(writer.AddTempFile(u"pData", data.data(), static_cast<DWORD>(data.size())));
    Bytes package = packageBytes(writer);
    // Mode 0 uses the bare item name and stores the bytes themselves, so no file is made.
    EXPECT_EQ(package, item(kModeItemName, u32Bytes(0)) + item(u"pData", data));
    EXPECT_TRUE(tempFiles().empty());

    // Read twice: a direct-mode value is a view into the package, not a file.
    for (int round = 0; round < 2; ++round) {
        const Read read = readTemp(package, u"pData");
        EXPECT_TRUE(read.ok);
        EXPECT_FALSE(read.ownedBlock);
        EXPECT_EQ(read.value, data);
    }
}

TEST(PackageTempFile, PlainValuesAreNotTempFileValues)
{
    CPackageBlk writer(1);
    ASSERT_TRUE(writer.Add(u"pData", 5));
    Bytes package = packageBytes(writer);
    // In mode 1 a plain item of the same name is not taken as a substitute for the path item.
    EXPECT_FALSE(readTemp(package, u"pData").ok);
}

TEST(PackageTempFile, OnlyTheSuitesOwnTempFilesAreReadOrDeleted)
{
    const fs::path temp = compat::tempFolder();
    const fs::path elsewhere = *compat::suiteRoot() / "elsewhere";
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "TMx1.tmp", "outside");
    writeFile(temp / "other.tmp", "no prefix");
    // The link has the right prefix and lies in the right folder, so it can be told apart just by
    // looking at the link itself or at its target.
    fs::create_symlink(elsewhere / "TMx1.tmp", temp / "TMxlink.tmp");
    fs::create_directory(temp / "TMxdir");
    writeFile(temp / "TMxempty.tmp", "");

    struct Case
    {
        const char* what;
        std::u16string path;
        fs::path untouched; // must still exist afterwards
    };
    auto u16 = [](const fs::path& p) { return compat::utf8ToUtf16(p.string()); };
    // Each path breaks a different condition. The one with ".." starts with the temp folder's own
    // path but resolves to a place outside it, so comparing the beginning of the text would not be
    // enough.
    const Case cases[] = {
        {"outside the temp folder", u16(elsewhere / "TMx1.tmp"), elsewhere / "TMx1.tmp"},
        {"escapes with ..", u16(temp / ".." / "elsewhere" / "TMx1.tmp"), elsewhere / "TMx1.tmp"},
        {"relative path", u"TMx1.tmp", {}},
        {"no suite prefix", u16(temp / "other.tmp"), temp / "other.tmp"},
        {"link to a file elsewhere", u16(temp / "TMxlink.tmp"), elsewhere / "TMx1.tmp"},
        {"a folder", u16(temp / "TMxdir"), temp / "TMxdir"},
        {"missing file", u16(temp / "TMxmissing.tmp"), {}},
        {"empty path", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk writer(1);
        ASSERT_TRUE(writer.Add(u"@pKgbLK@teMpfILe@pData@", c.path.c_str()));
        Bytes package = packageBytes(writer);
        EXPECT_FALSE(readTemp(package, u"pData").ok);
        // Cases without such a path name no existing file, so there is nothing to look for.
        if (!c.untouched.empty()) {
            EXPECT_TRUE(fs::exists(c.untouched));
        }
    }
    // A refused link is not deleted either, and its target keeps its content.
    EXPECT_TRUE(fs::is_symlink(temp / "TMxlink.tmp"));
    EXPECT_EQ(fileBytes(elsewhere / "TMx1.tmp"), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));

    // An empty temp file carries no value; it is used up all the same.
    CPackageBlk writer(1);
    ASSERT_TRUE(writer.Add(u"@pKgbLK@teMpfILe@pData@", u16(temp / "TMxempty.tmp").c_str()));
    Bytes package = packageBytes(writer);
    EXPECT_FALSE(readTemp(package, u"pData").ok);
    EXPECT_FALSE(fs::exists(temp / "TMxempty.tmp"));
}

TEST(PackageTempFile, DamagedPathItemsReadAsMissing)
{
    const fs::path file = compat::makeTempFile(compat::tempFolder(), "TMx").path;
    writeFile(file, "kept");
    // These bytes include the terminating unit, and the path names a genuine suite temp file.
    // Cutting the end off therefore leaves the damaged form as the one reason to refuse it.
    const Bytes path = textBytes(compat::utf8ToUtf16(file.string()));
    struct Case
    {
        const char* what;
        Bytes data;
    };
    // Cutting two bytes removes the terminator, and cutting one leaves half of it. The file must
    // survive each attempt.
    const Case cases[] = {
        {"no terminating unit", Bytes(path.begin(), path.end() - 2)},
        {"odd byte count without terminator", Bytes(path.begin(), path.end() - 1)},
        {"one byte", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes package = item(kModeItemName, u32Bytes(1)) + item(u"@pKgbLK@teMpfILe@pData@", c.data);
        EXPECT_FALSE(readTemp(package, u"pData").ok);
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST(PackageTempFile, NothingIsHalfDoneWhenTheFileCannotBeWritten)
{
    struct Case
    {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    // Declared before the lambdas that capture it by reference; it holds the limit from breakIt
    // until mendIt resets it.
    std::unique_ptr<verdigo::test::FileSizeLimit> limit;
    // (A temp folder that is not a folder of the user's own now stops the
    // program before any package is made: Paths.PreMadeFolderStopsTheProgramAndNamesIt.)
    const Case cases[] = {
        {"disk full part way", [&] { limit = std::make_unique<verdigo::test::FileSizeLimit>(1024); },
            [&] { limit.reset(); }},
    };
    // 64 KiB is far above the limit of 1024 bytes, so the write starts and then fails part way.
    const Bytes data = sampleData(64 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk writer(1);
        ASSERT_TRUE(writer.Add(u"before", 1));
        const Bytes before = packageBytes(writer);
        c.breakIt();
        const bool added = writer.AddTempFile(u"pData", data.data(), static_cast<DWORD>(data.size()));
        // The limit is lifted before anything is checked, so it cannot disturb the second attempt
        // below.
        c.mendIt();
        EXPECT_FALSE(added);
        // A failed call leaves the package as it was, byte for byte, and also removes the partly
        // written file.
        EXPECT_EQ(packageBytes(writer), before);
        EXPECT_TRUE(tempFiles().empty());
        // The writer is still usable.
        EXPECT_TRUE(writer.AddTempFile(u"pData", data.data(), static_cast<DWORD>(data.size())));
        Bytes package = packageBytes(writer);
        const Read read = readTemp(package, u"pData");
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(read.value, data);
    }
}

TEST(PackageTempFile, NamesMustFitTheItemNameLimit)
{
    // "@pKgbLK@teMpfILe@" + name + "@" and its 0 unit fit 260 units up to a 241-unit name.
    const unsigned char byte = 1;
    for (std::size_t length : {241u, 242u}) {
        SCOPED_TRACE(length);
        const std::u16string name(length, u'n');
        CPackageBlk writer(1);
        const DWORD before = writer.GetPackageSize();
        // Comparing with length == 241 serves both rounds: success is expected for 241 and refusal
        // for 242, which would need 261 units.
        EXPECT_EQ(writer.AddTempFile(name.c_str(), &byte, 1), length == 241);
        EXPECT_EQ(writer.GetPackageSize() > before, length == 241);
        Bytes package = packageBytes(writer);
        EXPECT_EQ(readTemp(package, name.c_str()).ok, length == 241);
        // Holds in both rounds for different reasons: the successful read deleted its file, and
        // the refused name left none behind.
        EXPECT_TRUE(tempFiles().empty());
    }
}
