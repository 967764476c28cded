// Feeds arbitrary bytes to the package reader, then writes items drawn from
// the same bytes and checks that the reader gives back exactly what was written.
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// In template mode a temporary-file item is stored under this prefix, the name and a closing @, so
// "a" becomes "@pKgbLK@teMpfILe@a@". The expected item names below depend on the exact spelling.
const std::u16string kTempPrefix = u"@pKgbLK@teMpfILe@";

// Calls abort rather than assert, so the checks also hold in builds that define NDEBUG.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A value handed out must lie inside the package, or be a block of our own.
void checkInside(const Bytes& package, void* data, DWORD length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // The length is compared first so that the subtraction cannot wrap. In a package of 10 bytes,
    // a value of 4 may start at offset 6 at the latest.
    check(p >= package.data() && length <= package.size()
        && p - package.data() <= std::ptrdiff_t(package.size() - length));
}

// Two readers share one copy of the input: one looks up few names, the other is warmed up first.
// Sharing the buffer is what lets their answers be compared as pointers.
void readArbitrary(const std::uint8_t* input, std::size_t size)
{
    Bytes package(input, input + size);
    CUnpackageBlk reader(package.empty() ? nullptr : package.data(), static_cast<DWORD>(package.size()));
    const int mode = reader.IsEnableTemplate();
    check(mode == 0 || mode == 1);

    // A name taken from where the first item's name would be, so matches are reachable.
    std::u16string guessed;
    // Units are read low byte first from offset 4, up to a zero unit or 64 units; bytes 61 00
    // there give "a".
    for (std::size_t at = 4; at + 1 < size && guessed.size() < 64; at += 2) {
        const char16_t unit = char16_t(input[at] | input[at + 1] << 8);
        if (!unit)
            break;
        guessed.push_back(unit);
    }
    const std::u16string names[] = {u"@pKgbLK@EnableTemplate@", u"a", u"pData", u"m_Contacts_0.m_strName", guessed};

    // A reader that has looked up many names answers from its index: it must
    // agree with a walk on every package, damaged ones included.
    CUnpackageBlk indexed(package.empty() ? nullptr : package.data(), static_cast<DWORD>(package.size()));
    // The answers do not matter here, only the number of lookups.
    for (int i = 0; i < 40; ++i) {
        void* data = nullptr;
        DWORD length = 0;
        indexed.GetData(u"warm-up", data, length);
    }
    for (const std::u16string& name : names) {
        void* walkData = nullptr;
        void* indexData = nullptr;
        DWORD walkLength = 0;
        DWORD indexLength = 0;
        const bool walkFound = reader.GetData(name.c_str(), walkData, walkLength);
        check(indexed.GetData(name.c_str(), indexData, indexLength) == walkFound);
        // Equal pointers, not just equal bytes, show that both ways chose the same item when a
        // name occurs twice.
        check(indexData == walkData && indexLength == walkLength);
    }

    for (const std::u16string& name : names) {
        void* data = nullptr;
        DWORD length = 0;
        if (reader.GetData(name.c_str(), data, length))
            checkInside(package, data, length);
        else
            check(!data && !length);

        // Cleared again because the lookup above may have filled them, and a failed call must
        // leave both at zero.
        data = nullptr;
        length = 0;
        if (reader.GetTempFileData(name.c_str(), data, length)) {
            // In template mode the caller owns the returned block and frees it; otherwise the
            // pointer leads into the package and must not be freed.
            if (mode)
                std::free(data);
            else
                checkInside(package, data, length);
        } else {
            check(!data && !length);
        }
    }
}

// One expected item. The stored name and the name asked for differ only for temporary files in
// template mode.
struct Written
{
    std::u16string itemName;
    Bytes value;
    bool tempFile = false;
    std::u16string name; // the name it was added under
};

// Keeps a list of what the package should hold, in the order written, and then compares the
// reader's answers with it. Both the values and the refusals of the writer are predicted here.
void roundTrip(const std::uint8_t* input, std::size_t size)
{
    FuzzedDataProvider in(input, size);
    const int mode = in.ConsumeBool() ? 1 : 0;
    CPackageBlk writer(mode);
    std::vector<Written> items;
    // The writer puts this item in by itself, as a four-byte little-endian mode, so the list
    // starts with it.
    items.push_back({u"@pKgbLK@EnableTemplate@", {std::uint8_t(mode), 0, 0, 0}, false, {}});

    int tempFiles = 0;
    while (in.remaining_bytes() > 0 && items.size() < 48) {
        std::u16string name;
        // Most of the range is short names; the long choice reaches past the limit for
        // temporary-file names.
        const std::size_t nameLength = in.ConsumeIntegralInRange<std::size_t>(0, in.ConsumeBool() ? 260 : 12);
        for (std::size_t i = 0; i < nameLength; ++i) {
            // Mostly a small alphabet, so names repeat and collide.
            const char16_t unit = in.ConsumeBool() ? char16_t(u'a' + in.ConsumeIntegralInRange<int>(0, 3))
                                                   : in.ConsumeIntegralInRange<char16_t>(1, 0xFFFF);
            name.push_back(unit);
        }
        Bytes value = in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(0, 600));
        const int kind = in.ConsumeIntegralInRange<int>(0, 3);
        // Refused attempts count towards the three as well. After that, kind 3 falls through to
        // the plain bytes branch.
        if (kind == 3 && tempFiles < 3) {
            ++tempFiles;
            const bool added = writer.AddTempFile(name.c_str(), value.data(), DWORD(value.size()));
            const std::u16string itemName = mode ? kTempPrefix + name + u"@" : name;
            // The limit of 260 includes the terminator. Prefix and closing @ take 18 units, so a
            // name of 241 units fits and one of 242 is refused.
            const bool fits = !mode || itemName.size() + 1 <= 260;
            check(added == (!value.empty() && fits));
            if (added)
                items.push_back({itemName, value, mode == 1, name});
        } else if (kind == 2) {
            // Text: stops at the first 0 unit, then one 0 unit.
            std::u16string text;
            // An odd last byte is dropped. Bytes 61 00 00 00 62 00 are expected back as 61 00 00
            // 00.
            for (std::size_t i = 0; i + 1 < value.size(); i += 2)
                text.push_back(char16_t(value[i] | value[i + 1] << 8));
            check(writer.Add(name.c_str(), text.c_str()));
            Bytes stored;
            for (char16_t u : text) {
                if (!u)
                    break;
                stored.push_back(std::uint8_t(u));
                stored.push_back(std::uint8_t(u >> 8));
            }
            stored.push_back(0);
            stored.push_back(0);
            items.push_back({name, stored, false, name});
        } else if (kind == 1) {
            const INT64 number = in.ConsumeIntegral<INT64>();
            check(writer.Add(name.c_str(), number));
            Bytes stored;
            // Low byte first, shifted as unsigned so that negative numbers give their plain bit
            // pattern; 258 is stored as 02 01 and six zeros.
            for (int i = 0; i < 8; ++i)
                stored.push_back(std::uint8_t(std::uint64_t(number) >> (8 * i)));
            items.push_back({name, stored, false, name});
        } else {
            const bool added = writer.Add(name.c_str(), value.data(), DWORD(value.size()));
            check(added == !value.empty());
            if (added)
                items.push_back({name, value, false, name});
        }
    }

    Bytes package(writer.GetPackagePtr(), writer.GetPackagePtr() + writer.GetPackageSize());
    CUnpackageBlk reader(package.data(), DWORD(package.size()));
    check(reader.IsEnableTemplate() == mode);

    for (std::size_t i = 0; i < items.size(); ++i) {
        const Written& w = items[i];
        // Only the first item of a name is ever found.
        std::size_t first = 0;
        // The search needs no bound, since item i itself matches at the latest.
        while (items[first].itemName != w.itemName)
            ++first;
        if (first != i)
            continue;
        void* data = nullptr;
        DWORD length = 0;
        if (w.tempFile) {
            check(reader.GetTempFileData(w.name.c_str(), data, length));
            check(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + length) == w.value);
            std::free(data);
            // Reading a temporary-file item uses it up, so a second request must fail.
            check(!reader.GetTempFileData(w.name.c_str(), data, length));
            continue;
        }
        const bool found = reader.GetData(w.itemName.c_str(), data, length);
        // An item with an empty name can be written but is never found.
        check(found == !w.itemName.empty());
        if (found)
            check(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + length) == w.value);
    }
}

// Paths are gathered before anything is deleted, so the folder does not change while it is being
// walked. A folder that cannot be opened gives an empty list.
std::vector<fs::path> tempFolderEntries()
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(compat::tempFolder(), ec))
        entries.push_back(entry.path());
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A root of the fuzzer's own: each input clears its temp folder.
    static char root[] = "/tmp/verdigo-fuzz-XXXXXX";
    // The call replaces the X characters in place, so the array must be writable; being static, it
    // is still there for the exit handler.
    if (!mkdtemp(root))
        std::abort();
    compat::setSuiteRoot(root);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readArbitrary(data, size);
    // Both halves read the same bytes from the start, once as a finished package and once as a
    // recipe for writing one.
    roundTrip(data, size);
    // Files of items that were shadowed by an earlier item of the same name
    // are never read.
    for (const fs::path& entry : tempFolderEntries()) {
        // Errors are dropped, so an entry that cannot be removed does not end the run.
        std::error_code ec;
        fs::remove_all(entry, ec);
    }
    return 0;
}
