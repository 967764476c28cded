// Packs and unpacks the largest records the modules exchange: one audio
// folder of 10,000 songs (13 song members and 12 media members each), and a
// phone book of 5,000 contacts of 15 fields each in one package, at several
// sizes to show how the cost grows. Reported per record as well as in total.
#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "datamodel/CPersonalInfo.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

CxString text(const std::string& s)
{
    return CxString(s.c_str());
}

// All values derive from the index alone, so folders of the same size hold the same data in every
// run. Song 125 gets "Album 10" (125 / 12), "Artist 3" (125 / 40), the year 1995 and 185 seconds.
std::unique_ptr<CAudioFolder> makeFolder(int songs)
{
    auto folder = std::make_unique<CAudioFolder>(CAudioFolder::ST_ALL_SONGS, 3);
    folder->m_szName = u"All songs";
    folder->m_szHandsetName = u"All songs";
    for (int i = 0; i < songs; ++i) {
        const std::string n = std::to_string(i);
        auto* song = new CAudioFile(7);
        song->SetHandle(text("content://media/external/audio/media/" + n), 0);
        song->m_szName = text("Track " + n + ".mp3");
        song->m_szHandsetName = song->m_szName;
        song->m_szUid = text("uid-" + n);
        song->m_nSize = 3000000 + i;
        song->m_tCreatedTime = 1700000000 + i;
        song->m_tModifyTime = 1700000000 + i;
        song->m_sTitle = text("Track number " + n);
        // Integer division puts 12 songs in a row on one album and 40 on one artist. 40 is no
        // multiple of 12, so an album can span two artists: songs 36 to 39 of "Album 3" belong to
        // "Artist 0", 40 to 47 to "Artist 1".
        song->m_sAlbumName = text("Album " + std::to_string(i / 12));
        song->m_sArtistName = text("Artist " + std::to_string(i / 40));
        song->m_sGenre = u"Rock";
        song->m_sComposer = u"Composer";
        song->m_sProvider = u"";
        song->m_nProduceYear = 1970 + i % 50;
        song->m_tDuration = 180 + i % 120;
        song->m_sDeviceDataPath = text("/storage/emulated/0/Music/Track " + n + ".mp3");
        song->m_sSongRefId = text(n);
        // Same quotient as in the album name, so songs with one album name also share one
        // reference id.
        song->m_sAlbumRefId = text(std::to_string(i / 12));
        folder->AddEntry(song);
    }
    return folder;
}

// Call it after the timed loop with a fully packed package, since the size is read from it at
// once.
void perRecord(benchmark::State& state, const char* name, int records, const CPackageBlk& package)
{
    // The rate flag multiplies the records by the iterations and divides by the time; kInvert
    // turns that into seconds per record. 10,000 songs in 5 iterations taking 0.5 s are 100,000
    // songs a second, shown as 10 µs per song.
    state.counters[name]
        = benchmark::Counter(records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Decimal megabytes: 2,500,000 bytes show as 2.5.
    state.counters["MB"] = static_cast<double>(package.GetPackageSize()) / 1e6;
}

void BM_PackAudioFolder(benchmark::State& state)
{
    const int songs = static_cast<int>(state.range(0));
    const auto folder = makeFolder(songs);
    for (auto _ : state) {
        // A new package in each pass keeps the passes alike; its construction and destruction are
        // part of the measured time.
        CPackageBlk package(1);
        folder->PackData(u"CAudioCmdBlk::m_folder", package, false);
        // Without this the compiler could drop work whose result is not read.
        benchmark::DoNotOptimize(package.GetPackagePtr());
    }
    // The packages of the loop are gone by now, so one more is packed, off the clock, to report
    // its size.
    CPackageBlk package(1);
    folder->PackData(u"CAudioCmdBlk::m_folder", package, false);
    perRecord(state, "song", songs, package);
}

void BM_UnpackAudioFolder(benchmark::State& state)
{
    const int songs = static_cast<int>(state.range(0));
    CPackageBlk package(1);
    // The key must be the same text as in UnpackData below. The temporary folder lives until the
    // end of this statement, so only the packed bytes remain for the loop.
    makeFolder(songs)->PackData(u"CAudioCmdBlk::m_folder", package, false);
    for (auto _ : state) {
        CUnpackageBlk reader(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
        // Starts with another type and number than the packed folder had; the check below compares
        // the song count alone.
        auto folder = std::make_unique<CAudioFolder>(CAudioFolder::ST_FOLDER, 0);
        folder->UnpackData(u"CAudioCmdBlk::m_folder", reader, false);
        if (folder->GetCount(CMediaDir::kFileList) != songs)
            state.SkipWithError("songs lost");
        // Destroying the folder stays off the clock, so the time covers making the reader and the
        // folder, unpacking and the count check.
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    perRecord(state, "song", songs, package);
}

// The fields of every contact: four numbers, two e-mails, a postal address
// in six parts, a full name, a note and a company-like text.
struct Field
{
    CINFO_TYPE type;
    // Only the beginning of the stored text: makePhoneBook appends the contact's index.
    const char* value;
};

// The length of this table is also the field count that BM_UnpackPhoneBook expects, so entries can
// be added or removed here alone.
constexpr Field kFields[] = {
    {0x0B03, "+44 7700 900"},
    {0x0B02, "+44 20 7946 0"},
    {0x0B06, "+44 20 7946 1"},
    {0x0B0A, "+44 113 496 0"},
    {0x0800, "someone@example.org"},
    {0x0801, "work@example.com"},
    {0x0900, "Flat 2"},
    {0x0921, "10 Downing Street"},
    {0x0922, "London"},
    {0x0923, "Greater London"},
    {0x0924, "SW1A 2AA"},
    {0x0925, "United Kingdom"},
    {0x0700, "Contact Person"},
    {0x0A00, "Met at the conference"},
    {0x0A01, "Example Ltd"},
};

// No separator is put in between: "London" with 12 gives "London12", while "Contact " brings its
// own space and gives "Contact 12".
CxString numbered(const char* base, int n)
{
    return text(std::string(base) + std::to_string(n));
}

// Each contact packs under its own prefix, "m_PInfo[i]:"; the contact keys
// ("m_pszName", "m_Contacts_<n>...") follow it directly.
CxString contactPrefix(int i)
{
    CxString prefix;
    // Packing and unpacking both get their prefix here, which keeps the keys equal on both sides;
    // index 12 gives "m_PInfo[12]:".
    prefix.Format(u"m_PInfo[%d]:", i);
    return prefix;
}

// Writes the count first, then the contacts in index order. BM_UnpackPhoneBook does not read the
// count back; it takes the number from its benchmark argument.
void packPhoneBook(const std::vector<std::unique_ptr<CPersonalInfo>>& book, CPackageBlk& package)
{
    package.Add(u"m_PInfo.Count", static_cast<int>(book.size()));
    for (std::size_t i = 0; i < book.size(); ++i)
        book[i]->PackData(contactPrefix(static_cast<int>(i)), package);
}

std::vector<std::unique_ptr<CPersonalInfo>> makePhoneBook(int contacts)
{
    std::vector<std::unique_ptr<CPersonalInfo>> book;
    for (int i = 0; i < contacts; ++i) {
        auto contact = std::make_unique<CPersonalInfo>();
        contact->SetName(numbered("Contact ", i));
        // Handles start at 1, so the first contact does not get 0.
        contact->SetHandle(static_cast<DWORD>(i + 1));
        contact->SetGroup(i % 7);
        for (const Field& field : kFields) {
            const CxString value = numbered(field.value, i);
            // The kind of the type code decides the call, not the place in the table, so kFields
            // may be reordered.
            if (cinfo::kindOf(field.type) == cinfo::kKindPhone)
                contact->AddPhone(field.type, value, nullptr, u"0123456789+*#pw ");
            else
                contact->Add(field.type, value);
        }
        book.push_back(std::move(contact));
    }
    return book;
}

void BM_PackPhoneBook(benchmark::State& state)
{
    const int contacts = static_cast<int>(state.range(0));
    const auto book = makePhoneBook(contacts);
    for (auto _ : state) {
        CPackageBlk package(1);
        packPhoneBook(book, package);
        benchmark::DoNotOptimize(package.GetPackagePtr());
    }
    CPackageBlk package(1);
    packPhoneBook(book, package);
    perRecord(state, "contact", contacts, package);
}

void BM_UnpackPhoneBook(benchmark::State& state)
{
    const int contacts = static_cast<int>(state.range(0));
    CPackageBlk package(1);
    packPhoneBook(makePhoneBook(contacts), package);
    // The receiver reads one contact after the other into its record and
    // takes what it needs; the checksum stands for that.
    auto contact = std::make_unique<CPersonalInfo>();
    // One contact object takes all records in turn, so from the second on UnpackData meets a
    // record that was filled before.
    for (auto _ : state) {
        CUnpackageBlk reader(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
        // The sum may wrap around; it only gives the optimizer a result it must keep.
        DWORD sum = 0;
        for (int i = 0; i < contacts; ++i) {
            contact->UnpackData(contactPrefix(i), reader);
            sum += contact->GetCheckSum();
        }
        // Looks at the last contact of the pass. As the object is reused, the check also fails if
        // fields pile up from one record to the next.
        if (contact->GetContactInfoCount() != static_cast<int>(std::size(kFields)))
            state.SkipWithError("fields lost");
        benchmark::DoNotOptimize(sum);
    }
    perRecord(state, "contact", contacts, package);
}

// The sizes span a factor of ten. If the time per song stays level from 1,000 to 10,000, the cost
// grows linearly.
BENCHMARK(BM_PackAudioFolder)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackAudioFolder)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackPhoneBook)->Arg(500)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackPhoneBook)->Arg(500)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
