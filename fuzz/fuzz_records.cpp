// Unpacks the data model's record classes from arbitrary bytes used as a
// package (and, for the classes with a flat image, as that image), re-packs
// what was read and checks that reading the re-packed form gives the same
// record. Each record kind is one row of the table below.
#include "compat/mfc/CMemFile.h"
#include "compat/win/Paths.h"
#include "datamodel/CAccounts.h"
#include "datamodel/CAudioAlbum.h"
#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CCalendars.h"
#include "datamodel/CEventRecurrence.h"
#include "datamodel/CGroups.h"
#include "datamodel/CPersonalInfo.h"
#include "datamodel/CSmContext.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A false condition aborts, so libFuzzer reports the input that led here. Unlike assert, the
// condition is still evaluated under NDEBUG; that matters because many callers do real work inside
// the call, such as check(ar.Close()).
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The prefixes the suite's blocks use, and none at all.
const char16_t* const kPrefixes[] = {u"", u"CPbCmdBlk::m_Accounts", u"CPbCmdBlk::m_Groups", u"CPbCmdBlk::m_PInfo",
    u"CCalCmdBlk::m_Accounts", u"CCalCmdBlk::m_Calendars", u"CCalCmdBlk::m_Cal", u"CEmsCmdBlk::m_ems",
    u"CAudioCmdBlk::m_folder", u"CAudioCmdBlk::m_file"};

Bytes bytesOf(const CPackageBlk& package)
{
    return Bytes(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
}

// Unpacks T from the package under prefix, packs it, unpacks that into a
// fresh T and hands both to same().
template<typename T, typename Same>
void packageRoundTrip(CUnpackageBlk& input, const char16_t* prefix, Same same)
{
    // The result of UnpackData is not looked at: arbitrary bytes may fill the record partly or not
    // at all, and whatever state that leaves must still survive packing.
    auto first = std::make_unique<T>();
    first->UnpackData(prefix, input);
    CPackageBlk repacked;
    first->PackData(prefix, repacked);
    // The bytes stay in a local declared before the reader, so they outlive it however it refers
    // to them.
    Bytes bytes = bytesOf(repacked);
    CUnpackageBlk again(bytes.data(), static_cast<DWORD>(bytes.size()));
    auto second = std::make_unique<T>();
    second->UnpackData(prefix, again);
    // The two records are compared with each other, never with the input, which may hold items the
    // record does not keep.
    check(same(*first, *second));
}

// Order counts: items are matched by index. The handle is compared beside ==, so the result does
// not depend on whether an item's == covers it.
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
    // An empty vector's data() may or may not be null; passing nullptr outright makes the empty
    // case the same on each run.
    const int used = first->ReadFrom(input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()));
    // A reader answers -1 for a refusal or the number of bytes used, which may be less than the
    // input since trailing bytes are allowed here.
    check(used == -1 || (used >= 0 && std::size_t(used) <= input.size()));
    if (used < 0)
        return;
    // WriteTo(nullptr) only asks for the size. If it says 40, the buffer gets exactly 40 bytes,
    // and the real write on the next line must also return 40; a writer whose two answers differ
    // is caught there.
    Bytes image(std::size_t(first->WriteTo(nullptr)));
    check(first->WriteTo(image.data()) == int(image.size()));
    auto second = std::make_unique<T>();
    // Stricter than the first read: an image the record wrote itself must be used up to its last
    // byte.
    check(second->ReadFrom(image.data(), static_cast<DWORD>(image.size())) == int(image.size()));
    check(*first == *second);
}

// Records without an equality: the same record packs to the same bytes.
template<typename T>
bool samePackage(const T& a, const T& b)
{
    // Both sides pack under the same prefix, so equal records give equal item names. A field that
    // PackData does not write can differ without being noticed here.
    CPackageBlk pa;
    CPackageBlk pb;
    a.PackData(u"P", pa);
    b.PackData(u"P", pb);
    return bytesOf(pa) == bytesOf(pb);
}

Bytes archiveOf(const CSmContent& content)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        content.Save(ar);
        // Closing explicitly lets a failed close be checked, and the scope ends the archive before
        // the bytes are taken, so nothing it still buffers can be missing from them.
        check(ar.Close());
    }
    return file.Bytes();
}

// Loads a message content from the bytes as an archive; what was loaded
// must save to an archive that loads to the same content.
void contentArchiveRoundTrip(const Bytes& input)
{
    CMemFile file(input.empty() ? nullptr : input.data(), static_cast<UINT>(input.size()));
    CSmContent first;
    {
        CArchive ar(&file, CArchive::load);
        // The result is ignored on purpose of the test's logic: a load that stops early leaves
        // some content, and that content must still save and load. Only the second load, from an
        // archive made here, has to succeed.
        first.Load(ar);
    }
    const Bytes saved = archiveOf(first);
    CMemFile again(saved.data(), static_cast<UINT>(saved.size()));
    CSmContent second;
    CArchive ar(&again, CArchive::load);
    check(second.Load(ar));
    // Saving again must give identical bytes, and the package form is compared as well, so a
    // difference that only one of the two forms carries is still found.
    check(archiveOf(second) == saved);
    check(samePackage(first, second));
}

// Tells only whether the item is present; its data and length are dropped. The suffix brings its
// own dot, so prefix CCalCmdBlk::m_Cal with .this looks up CCalCmdBlk::m_Cal.this.
bool hasItem(CUnpackageBlk& in, const char16_t* prefix, const char16_t* suffix)
{
    void* data = nullptr;
    DWORD length = 0;
    const std::u16string key = std::u16string(prefix) + suffix;
    return in.GetData(key.c_str(), data, length);
}

// Bytes as UTF-16LE units, up to the first 0 unit or the end.
std::u16string utf16Text(const unsigned char* bytes, std::size_t length)
{
    std::u16string text;
    // Requiring two bytes drops an odd last one: with length 5 the loop reads at 0 and 2 and stops
    // at 4. With length 0 the pointer is never touched, so it may be null.
    for (std::size_t at = 0; at + 1 < length; at += 2) {
        // The low byte comes first: 34 12 gives 0x1234. Joining single bytes keeps this
        // independent of the host's byte order and of the buffer's alignment.
        const auto unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (!unit)
            break;
        text += unit;
    }
    return text;
}

bool sameEvents(const CCalendarInfo& a, const CCalendarInfo& b)
{
    // The casts move each pointer to the raw base part, whose kRecordSize bytes are compared as
    // they stand. The calendar handle and the rule text are compared separately, just as they are
    // looked up as separate items in the package.
    return std::memcmp(static_cast<const CCalendarInfoRaw*>(&a), static_cast<const CCalendarInfoRaw*>(&b),
               CCalendarInfoRaw::kRecordSize)
        == 0
        && a.m_hCalendar == b.m_hCalendar && a.m_sRecurRule == b.m_sRecurRule;
}

// A record image is taken whole or not at all.
void eventImage(const Bytes& input)
{
    auto event = std::make_unique<CCalendarInfo>();
    const int taken = event->ReadFrom(input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()));
    // Here 0 means refused, unlike imageRoundTrip, where a refusal is -1. An image is taken only
    // at exactly kRecordSize bytes and must then be in the record byte for byte.
    if (taken) {
        check(input.size() == CCalendarInfoRaw::kRecordSize);
        check(std::memcmp(static_cast<const CCalendarInfoRaw*>(event.get()), input.data(), input.size()) == 0);
    } else {
        // A refusal must leave the event blank, with no part of the input copied in.
        check(event->IsEmpty() && event->GetHandle() == 0xFFFFFFFF);
    }
}

// An accepted rule encodes to a text that decodes to the same rule.
void recurrenceRule(const char16_t* text)
{
    Calendar::CEventRecurrence rule;
    if (rule.Decode(text) != Calendar::CEventRecurrence::kAccepted)
        return;
    // The encoded text may differ from the text that came in, so the input is not compared. What
    // must hold is that encoding is stable: decoding the encoded text and encoding again yields
    // the same text.
    const CxString encoded = rule.Encode();
    Calendar::CEventRecurrence again;
    check(again.Decode(encoded) == Calendar::CEventRecurrence::kAccepted);
    check(again.Encode() == encoded);
}

// Media trees: the same class, members and entries, in the same lists.
bool sameMedia(const CMediaFile& a, const CMediaFile& b)
{
    // The typeid test has to come first: it proves that b has the same dynamic type as a, and the
    // static_casts of b further down rely on that once the dynamic_cast of a has succeeded.
    if (typeid(a) != typeid(b) || a.m_dwContentType != b.m_dwContentType || a.m_szID != b.m_szID
        || a.m_szName != b.m_szName || a.m_sDescription != b.m_sDescription || a.m_nSize != b.m_nSize
        || a.m_dwPermission != b.m_dwPermission || a.m_szUid != b.m_szUid || a.m_dwHandsetAttr != b.m_dwHandsetAttr
        || a.m_szHandsetName != b.m_szHandsetName || a.m_pExtData != b.m_pExtData
        || a.m_tCreatedTime != b.m_tCreatedTime || a.m_tModifyTime != b.m_tModifyTime)
        return false;
    if (const auto* songA = dynamic_cast<const CAudioFile*>(&a)) {
        const auto& songB = static_cast<const CAudioFile&>(b);
        return songA->m_sTitle == songB.m_sTitle && songA->m_sAlbumName == songB.m_sAlbumName
            && songA->m_sArtistName == songB.m_sArtistName && songA->m_sGenre == songB.m_sGenre
            && songA->m_sComposer == songB.m_sComposer && songA->m_sProvider == songB.m_sProvider
            && songA->m_nProduceYear == songB.m_nProduceYear && songA->m_tDuration == songB.m_tDuration
            && songA->m_sSavedDataPath == songB.m_sSavedDataPath
            && songA->m_sSavedAlbumArtPath == songB.m_sSavedAlbumArtPath
            && songA->m_sDeviceDataPath == songB.m_sDeviceDataPath && songA->m_sSongRefId == songB.m_sSongRefId
            && songA->m_sAlbumRefId == songB.m_sAlbumRefId;
    }
    // A match does not return: the album goes on to the directory check below, so that its lists
    // are compared too.
    if (const auto* albumA = dynamic_cast<const CAudioAlbum*>(&a)) {
        if (albumA->m_sHostAlbumArtFilePath != static_cast<const CAudioAlbum&>(b).m_sHostAlbumArtFilePath)
            return false;
    }
    const auto* dirA = dynamic_cast<const CMediaDir*>(&a);
    if (!dirA)
        return true;
    const auto& dirB = static_cast<const CMediaDir&>(b);
    // Equal counts are established per list before the loop, so each index is valid on both sides.
    for (OBJECT_TYPE list : {CMediaDir::kSubDirList, CMediaDir::kFileList}) {
        if (dirA->GetCount(list) != dirB.GetCount(list))
            return false;
        for (int i = 0; i < dirA->GetCount(list); ++i) {
            // Each child in the second tree must name that very directory as its parent. This
            // catches a child that still points into the tree it was copied from. Children are
            // then compared recursively, so the depth follows the tree's.
            if (dirB.GetItem(list, i)->GetParent() != &dirB
                || !sameMedia(*dirA->GetItem(list, i), *dirB.GetItem(list, i)))
                return false;
        }
    }
    return true;
}

// Media records pack with a flag and compare as trees; otherwise the same
// round trip as packageRoundTrip.
template<typename T>
void mediaRoundTrip(CUnpackageBlk& input, const char16_t* prefix, std::unique_ptr<T> first, std::unique_ptr<T> second)
{
    // The caller supplies both objects because some of these classes need constructor arguments.
    // Both must be built alike, or a member that unpacking leaves alone would differ from the
    // start. This first unpack may be cut short, so its result is not checked.
    first->UnpackData(prefix, input, false);
    CPackageBlk repacked;
    first->PackData(prefix, repacked, false);
    Bytes bytes = bytesOf(repacked);
    CUnpackageBlk again(bytes.data(), static_cast<DWORD>(bytes.size()));
    // A tree the writer packed is never cut short.
    check(second->UnpackData(prefix, again, false));
    check(sameMedia(*first, *second));
    // The clone is owned and deleted here. Through sameMedia it must have the original's exact
    // class, and its children must point to the clone and not to the original.
    std::unique_ptr<CMediaFile> copy(first->Clone());
    check(copy && sameMedia(*first, *copy));
}

// fromPackage must be set in each row, as it is called without a test; fromImage may be null for a
// kind with no flat form. Both are plain function pointers, so a lambda in the table cannot
// capture anything.
struct RecordKind
{
    const char* name;
    void (*fromPackage)(CUnpackageBlk& input, const char16_t* prefix);
    void (*fromImage)(const Bytes& input);
};

// A new kind needs only a row here. Its comparison should cover whatever == leaves out, such as
// handles or flags, or a loss of those in packing goes unseen.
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
    {"CSmContent",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<CSmContent>(in, prefix, samePackage<CSmContent>);
        },
        contentArchiveRoundTrip},
    {"CSmContext",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            // The checksum is compared beside the packed bytes, so it must come out the same even
            // if packing does not carry it.
            packageRoundTrip<CSmContext>(in, prefix, [](const CSmContext& a, const CSmContext& b) {
                return samePackage(a, b) && a.GetCheckSum() == b.GetCheckSum();
            });
        },
        nullptr},
    {"Calendar::CCalendar",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<Calendar::CCalendar>(
                in, prefix, [](const Calendar::CCalendar& a, const Calendar::CCalendar& b) {
                    return a == b && a.GetHandle() == b.GetHandle();
                });
        },
        nullptr},
    {"Calendar::CCalendars",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            packageRoundTrip<Calendar::CCalendars>(in, prefix, sameLists<Calendar::CCalendars>);
        },
        nullptr},
    {"CCalendarInfo",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            // An event is 52 KB: skip the round trip when none of its items is there.
            if (hasItem(in, prefix, u".this") || hasItem(in, prefix, u".m_hCalendar")
                || hasItem(in, prefix, u".m_sRecurRule"))
                packageRoundTrip<CCalendarInfo>(in, prefix, sameEvents);
        },
        eventImage},
    {"Calendar::CEventRecurrence",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            // The rule text is taken straight from the package item, under the same name the event
            // row looks for, so one input item exercises both. The temporary string lives until
            // the call ends, which keeps its c_str() valid.
            void* data = nullptr;
            DWORD length = 0;
            const std::u16string key = std::u16string(prefix) + u".m_sRecurRule";
            if (in.GetData(key.c_str(), data, length))
                recurrenceRule(utf16Text(static_cast<const unsigned char*>(data), length).c_str());
        },
        [](const Bytes& input) { recurrenceRule(utf16Text(input.data(), input.size()).c_str()); }},
    {"CMediaFile",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            mediaRoundTrip(in, prefix, std::make_unique<CMediaFile>(1, 0), std::make_unique<CMediaFile>(1, 0));
        },
        nullptr},
    {"CMediaDir",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            mediaRoundTrip(in, prefix, std::make_unique<CMediaDir>(), std::make_unique<CMediaDir>());
        },
        nullptr},
    {"CAudioFile",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            mediaRoundTrip(in, prefix, std::make_unique<CAudioFile>(), std::make_unique<CAudioFile>());
        },
        nullptr},
    {"CAudioFolder",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            mediaRoundTrip(in, prefix, std::make_unique<CAudioFolder>(CAudioFolder::ST_FOLDER, 0),
                std::make_unique<CAudioFolder>(CAudioFolder::ST_FOLDER, 0));
        },
        nullptr},
    {"CAudioAlbum",
        [](CUnpackageBlk& in, const char16_t* prefix) {
            mediaRoundTrip(in, prefix, std::make_unique<CAudioAlbum>(), std::make_unique<CAudioAlbum>());
        },
        nullptr},
};

} // namespace

// libFuzzer calls this once before the first input, so the root is set before any record is
// created.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Shared blocks of the records live in a namespace of the fuzzer's own.
    static char root[] = "/tmp/verdigo-fuzz-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the path must be a writable array
    // and not a literal.
    if (!mkdtemp(root))
        std::abort();
    compat::setSuiteRoot(root);
    // The lambda captures nothing and can reach root only because it is static, which also keeps
    // it alive at exit. The error_code form of remove_all reports failure without throwing; an
    // exception leaving an exit handler would end the process. A run ended by abort skips this
    // handler and leaves the folder behind.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy, because the fuzzer's own buffer must not be changed.
    Bytes input(data, data + size);
    CUnpackageBlk package(input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()));
    // Each kind is tried under each prefix, including those of other kinds, against one shared
    // package: 17 kinds and 10 prefixes make 170 calls per input. Reading must therefore leave the
    // package usable for the next call.
    for (const RecordKind& kind : kKinds) {
        for (const char16_t* prefix : kPrefixes)
            kind.fromPackage(package, prefix);
        // The image form has no prefix, so it runs once per kind, on the same raw bytes that
        // served as the package.
        if (kind.fromImage)
            kind.fromImage(input);
    }
    return 0;
}
