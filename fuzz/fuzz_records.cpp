// Unpacks the data model's record classes from arbitrary bytes used as a
// package (and, for the classes with a flat image, as that image), re-packs
// what was read and checks that reading the re-packed form gives the same
// record. Each record kind is one row of the table below.
#include "datamodel/CAccounts.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The prefixes the suite's blocks use, and none at all.
const char16_t* const kPrefixes[]
    = {u"", u"CPbCmdBlk::m_Accounts", u"CPbCmdBlk::m_Groups", u"CPbCmdBlk::m_PInfo", u"CCalCmdBlk::m_Accounts"};

Bytes bytesOf(const CPackageBlk& package)
{
    return Bytes(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
}

// Unpacks T from the package under prefix, packs it, unpacks that into a
// fresh T and hands both to same().
template<typename T, typename Same>
void packageRoundTrip(CUnpackageBlk& input, const char16_t* prefix, Same same)
{
    auto first = std::make_unique<T>();
    first->UnpackData(prefix, input);
    CPackageBlk repacked;
    first->PackData(prefix, repacked);
    Bytes bytes = bytesOf(repacked);
    CUnpackageBlk again(bytes.data(), static_cast<DWORD>(bytes.size()));
    auto second = std::make_unique<T>();
    second->UnpackData(prefix, again);
    check(same(*first, *second));
}

template<typename List>
bool sameLists(const List& a, const List& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        if (!(*a.GetItem(i) == *b.GetItem(i)) || a.GetItem(i)->GetHandle() != b.GetItem(i)->GetHandle())
            return false;
    }
    return true;
}

// Reads T's flat image from the bytes; what was read must write back to an
// image that reads to the same record.
template<typename T>
void imageRoundTrip(const Bytes& input)
{
    auto first = std::make_unique<T>();
    const int used = first->ReadFrom(input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()));
    check(used == -1 || (used >= 0 && std::size_t(used) <= input.size()));
    if (used < 0)
        return;
    Bytes image(std::size_t(first->WriteTo(nullptr)));
    check(first->WriteTo(image.data()) == int(image.size()));
    auto second = std::make_unique<T>();
    check(second->ReadFrom(image.data(), static_cast<DWORD>(image.size())) == int(image.size()));
    check(*first == *second);
}

struct RecordKind
{
    const char* name;
    void (*fromPackage)(CUnpackageBlk& input, const char16_t* prefix);
    void (*fromImage)(const Bytes& input);
};

const RecordKind kKinds[] = {
    {"Pim::CAccount",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<Pim::CAccount>(in, prefix, [](const Pim::CAccount& a, const Pim::CAccount& b) {
                return a == b && a.GetHandle() == b.GetHandle();
            });
        },
        nullptr},
    {"Pim::CGroup",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<Pim::CGroup>(in, prefix,
                [](const Pim::CGroup& a, const Pim::CGroup& b) { return a == b && a.GetHandle() == b.GetHandle(); });
        },
        nullptr},
    {"Pim::CAccounts",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<Pim::CAccounts>(in, prefix, sameLists<Pim::CAccounts>);
        },
        nullptr},
    {"Pim::CGroups",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<Pim::CGroups>(in, prefix, sameLists<Pim::CGroups>);
        },
        nullptr},
    {"CContactInfo",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<CContactInfo>(in, prefix, [](const CContactInfo& a, const CContactInfo& b) {
                return a == b && a.GetDataId() == b.GetDataId() && a.GetFlags() == b.GetFlags();
            });
        },
        imageRoundTrip<CContactInfo>},
    {"CPersonalInfo",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<CPersonalInfo>(in, prefix, [](const CPersonalInfo& a, const CPersonalInfo& b) {
                return a == b && a.GetHandle() == b.GetHandle() && a.GetFlag() == b.GetFlag();
            });
        },
        imageRoundTrip<CPersonalInfo>},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Shared blocks of the records live in a namespace of the fuzzer's own.
    static char root[] = "/tmp/verdigo-fuzz-XXXXXX";
    if (!mkdtemp(root))
        std::abort();
    setenv("VERDIGO_ROOT", root, 1);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes input(data, data + size);
    CUnpackageBlk package(input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()));
    for (const RecordKind& kind : kKinds) {
        for (const char16_t* prefix : kPrefixes)
            kind.fromPackage(package, prefix);
        if (kind.fromImage)
            kind.fromImage(input);
    }
    return 0;
}
