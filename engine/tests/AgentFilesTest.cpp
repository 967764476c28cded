// The phone object's file operations against the real verdigo-agent over
// the USB path: folder trees, uploads and downloads compared by hash, large
// files with progress, cancels in both directions, hostile names from the
// phone, and the PC side of the file manager.
#include "AgentLauncher.h"
#include "TestFiles.h"
#include "UsbPhone.h"

#include "compat/commonry/Commonry.h"
#include "compat/testing/FileSizeLimit.h"
#include "compat/testing/ProcessTools.h"
#include "compat/win/TextCodec.h"
#include "engine/C_AndroidME.h"
#include "engine/FmgrCmdBlk.h"
#include "engine/PcFileOps.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/ProgressRecord.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace engine;
using enginetest::AgentLauncher;
using enginetest::root;
namespace fs = std::filesystem;

namespace {

// Connects a phone object of type Phone over the USB path (a stand-in ADB
// that does nothing).
template<typename Phone = C_AndroidME>
std::unique_ptr<Phone> connect(const AgentLauncher& agent)
{
    auto phone = enginetest::usbPhone<Phone>(agent.port(), enginetest::scriptedAdb());
    EXPECT_EQ(phone->Connect(u"USB Port", 192), 1) << "last error " << phone->GetLastError();
    return phone;
}

std::string sha256(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "missing";
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> piece(1 << 20);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        EVP_DigestUpdate(ctx, piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

void writeRandomFile(const fs::path& file, std::uint64_t size, std::uint64_t seed)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> piece(1 << 17);
    for (std::uint64_t done = 0; done < size;) {
        for (auto& v : piece)
            v = random();
        const auto n = std::min<std::uint64_t>(size - done, piece.size() * 8);
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

ME_FMOBJ folderObject(const std::u16string& path)
{
    ME_FMOBJ o;
    o.objType = kObjFolder;
    o.hHandle = path;
    return o;
}

ME_FMOBJ pcFolder(const fs::path& path)
{
    ME_FMOBJ o;
    o.objType = kObjFolder;
    o.hHandle = PcText(path);
    o.dwDirModule = kModulePcFolder;
    return o;
}

std::set<std::u16string> names(const std::vector<std::shared_ptr<ME_FMOBJ>>& list)
{
    std::set<std::u16string> out;
    for (const auto& o : list)
        out.insert(o->strHandsetName);
    return out;
}

std::set<std::string> tree(const fs::path& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.insert(fs::relative(it->path(), folder).string());
    return out;
}

// Uploads a PC file into a phone folder through the file manager's put.
int upload(C_AndroidME& phone, const fs::path& pcFile, const std::u16string& name, const std::u16string& folder)
{
    ME_FMOBJ source;
    source.objType = kObjFile;
    source.strName = name;
    source.sDataFilePath = PcText(pcFile);
    ME_FMOBJ destination = folderObject(folder);
    return phone.PutFileObject(source, destination);
}

// A progress dialog of another process, played by the monitor itself: it
// sets the cancel byte once a large payload has moved past a point.
class CancellingPhone : public C_AndroidME
{
public:
    using C_AndroidME::C_AndroidME;
    int OnSendProgress(const PacketHeader& h, std::uint64_t done, bool finished, int error) override
    {
        if (cancelSending && (h.flags & kFlagLargePayload) && done > kCancelAfter && g_pCommunicationInfo)
            g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
        return C_AndroidME::OnSendProgress(h, done, finished, error);
    }
    int OnReceiveProgress(const PacketHeader& h, std::uint64_t done, bool finished, int error) override
    {
        if (cancelReceiving && (h.flags & kFlagLargePayload) && done > kCancelAfter && g_pCommunicationInfo)
            g_pCommunicationInfo->update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
        return C_AndroidME::OnReceiveProgress(h, done, finished, error);
    }
    static constexpr std::uint64_t kCancelAfter = 4u << 20;
    bool cancelSending = false;
    bool cancelReceiving = false;
};

} // namespace

TEST(AgentFiles, FolderTreeListedCreatedRenamedAndDeleted)
{
    AgentLauncher agent;
    auto phone = connect(agent);
    ASSERT_TRUE(phone);

    // The root: folders of the memory card, each under a name of its own,
    // marked with the folder text that stands for it where the suite has one.
    ME_FMOBJ rootObject = folderObject(u"");
    ASSERT_EQ(phone->GetFileObject(rootObject), 1) << phone->GetLastError();
    std::map<std::u16string, std::u16string> shownNames;
    for (const auto& f : rootObject.folders) {
        shownNames[f->hHandle] = f->strName;
        EXPECT_EQ(f->dwDirModule, kModuleCard);
        EXPECT_EQ(f->dwPermission, 0x13u); // nothing in "/" may be deleted
    }
    EXPECT_EQ(shownNames,
        (std::map<std::u16string, std::u16string>{{u"/DCIM", u"DCIM"}, {u"/Documents", u"@$@Documents,12,@$@"},
            {u"/Download", u"Download"}, {u"/Movies", u"Movies"}, {u"/Music", u"@$@Music,80,@$@"},
            {u"/Pictures", u"@$@Pictures,78,@$@"}, {u"/Ringtones", u"@$@Ringtones,77,@$@"}}));

    // The cache: the root with its sizes, read by the first ask when the
    // link did not build it, and read afresh by the next.
    ME_FMOBJ cache;
    ASSERT_EQ(phone->GetFileCache(cache), 1) << phone->GetLastError();
    EXPECT_EQ(names(cache.folders), names(rootObject.folders));
    EXPECT_GT(cache.dwDiskSpace, cache.dwDiskFreeSpace);
    EXPECT_GT(cache.dwDiskFreeSpace, 0u);
    fs::create_directories(agent.storage() / "Later");
    ME_FMOBJ again;
    ASSERT_EQ(phone->GetFileCache(again), 1);
    EXPECT_TRUE(names(again.folders).count(u"Later"));
    fs::remove(agent.storage() / "Later");

    // A tree made through puts: folders, then a file inside.
    ME_FMOBJ trip;
    trip.objType = kObjFolder;
    trip.strName = u"Trip";
    ME_FMOBJ download = folderObject(u"/Download");
    ASSERT_EQ(phone->PutFileObject(trip, download), 1) << phone->GetLastError();
    EXPECT_EQ(trip.hHandle, u"/Download/Trip");
    EXPECT_EQ(trip.dwPermission, 0x17u);
    ME_FMOBJ day;
    day.objType = kObjFolder;
    day.strName = u"Day 1";
    ASSERT_EQ(phone->PutFileObject(day, trip), 1);
    const fs::path note = root() / "note.txt";
    std::ofstream(note) << "sunny";
    ASSERT_EQ(upload(*phone, note, u"weather.txt", u"/Download/Trip/Day 1"), 1) << phone->GetLastError();

    ME_FMOBJ listed = folderObject(u"/Download/Trip");
    listed.dwPermission = 0x1F;
    ASSERT_EQ(phone->GetFileObject(listed), 1);
    ASSERT_EQ(listed.folders.size(), 1u);
    EXPECT_EQ(listed.folders[0]->strName, u"Day 1");
    EXPECT_EQ(listed.folders[0]->hHandle, u"/Download/Trip/Day 1");
    EXPECT_EQ(listed.folders[0]->dwPermission, 0x17u);
    EXPECT_EQ(listed.folders[0]->allowedKinds, std::vector<std::u16string>{u"*"});
    EXPECT_EQ(listed.dwPermission, 0x1Bu); // a folder with children loses delete
    ME_FMOBJ dayListed = *listed.folders[0];
    ASSERT_EQ(phone->GetFileObject(dayListed), 1);
    ASSERT_EQ(dayListed.files.size(), 1u);
    EXPECT_EQ(dayListed.files[0]->nFileSize, 5);
    EXPECT_GT(dayListed.files[0]->tDate, 0);
    EXPECT_EQ(dayListed.files[0]->parent, &dayListed);

    // The phone does not rename; the PC does, within the same folder.
    EXPECT_EQ(phone->RenameFileObject(trip, download), 0);
    EXPECT_EQ(phone->GetLastError(), kErrNotSupported);
    const fs::path pcTree = root() / "pc-tree";
    fs::create_directories(pcTree / "old");
    ME_FMOBJ pcObject = folderObject(PcText(pcTree / "old"));
    pcObject.dwDirModule = kModulePcFolder;
    pcObject.strName = u"new";
    int pcError = -1;
    ASSERT_EQ(RenamePcObject(pcObject, pcError), 1);
    EXPECT_EQ(pcError, 0);
    EXPECT_TRUE(fs::is_directory(pcTree / "new"));
    EXPECT_FALSE(fs::exists(pcTree / "old"));

    // The tree delete removes a link inside the tree, never what it points at.
    const fs::path outside = root() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directory_symlink(outside, agent.storage() / "Download" / "Trip" / "link");
    ASSERT_EQ(phone->RemoveFileObject(trip, download), 1) << phone->GetLastError();
    EXPECT_FALSE(fs::exists(fs::symlink_status(agent.storage() / "Download" / "Trip")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // Gone things fail with the family's errors.
    EXPECT_EQ(phone->RemoveFileObject(trip, download), 0);
    EXPECT_EQ(phone->GetLastError(), 60);
    ME_FMOBJ gone = folderObject(u"/Download/Trip");
    EXPECT_EQ(phone->GetFileObject(gone), 0);
    EXPECT_EQ(phone->GetLastError(), 63);
    ME_FMOBJ escape = folderObject(u"/../..");
    EXPECT_EQ(phone->GetFileObject(escape), 0);
}

TEST(AgentFiles, UploadsAndDownloadsKeepEveryByte)
{
    AgentLauncher agent;
    auto phone = connect(agent);
    ASSERT_TRUE(phone);
    ScopedProgressRecord progress;
    const fs::path target = root() / "pc-target";
    fs::create_directories(target);

    struct Case
    {
        const char* name;
        std::uint64_t size;
    };
    // Empty, one byte, exactly one piece, one past it, and a large file.
    const Case cases[] = {{"empty.bin", 0}, {"one.bin", 1}, {"piece.bin", 0x8000}, {"piece-plus.bin", 0x8001},
        {"large.bin", 64ull << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = root() / c.name;
        writeRandomFile(source, c.size, c.size);
        const std::string hash = sha256(source);
        const std::u16string name(c.name, c.name + std::strlen(c.name));

        ASSERT_EQ(upload(*phone, source, name, u"/Download"), 1) << phone->GetLastError();
        EXPECT_EQ(sha256(agent.storage() / "Download" / c.name), hash);

        ME_FMOBJ file;
        file.objType = kObjFile;
        file.strName = name;
        file.hHandle = u"/Download/" + name;
        ASSERT_EQ(phone->GetFileObject(file), 1) << phone->GetLastError();
        EXPECT_EQ(file.nFileSize, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(sha256(PcPath(file.sDataFilePath)), hash);

        // Copying the downloaded file into a PC folder writes the file whole.
        int lastError = -1;
        ASSERT_EQ(PutPcObject(file, pcFolder(target), lastError), 1) << lastError;
        EXPECT_EQ(file.hHandle, PcText(fs::canonical(target) / c.name));
        EXPECT_EQ(sha256(target / c.name), hash);
    }
    EXPECT_EQ(progress->load().bLargePayload, 1);
    EXPECT_EQ(progress->load().nDoneBytes, progress->load().nTotalBytes);
    // Nothing half-written is left beside the files.
    for (const auto& entry : fs::directory_iterator(target))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // The space check refuses a file the phone cannot hold, before sending it.
    // The storage is a real disk whose free space moves with everything else
    // on the machine: the check counts when it did not move around it.
    StorageRecord storage;
    int fits = -1;
    bool steady = false;
    for (int attempt = 0; attempt < 50 && !steady; ++attempt) {
        ASSERT_EQ(phone->QueryPhoneStorage(1, storage), 1);
        ASSERT_EQ(phone->CheckPhoneSpace(1, static_cast<std::int64_t>(storage.freeBytes), &fits), 1);
        const int lastError = phone->GetLastError();
        StorageRecord after;
        ASSERT_EQ(phone->QueryPhoneStorage(1, after), 1);
        steady = after.freeBytes == storage.freeBytes;
        if (steady) {
            EXPECT_EQ(fits, 0);
            EXPECT_EQ(lastError, kErrStoreFull);
        }
    }
    ASSERT_TRUE(steady) << "the disk's free space never held still";
    EXPECT_EQ(storage.state, 1u);
    EXPECT_GT(storage.totalBytes, storage.freeBytes);
    ASSERT_EQ(phone->CheckPhoneSpace(1, 5ll << 30, &fits), 1); // above 4 GiB: no 32-bit wrap
    EXPECT_EQ(fits, storage.freeBytes > (5ull << 30) + 1048576 ? 1 : 0);
    std::uint64_t total = 0, free = 0;
    ME_FMOBJ any;
    ASSERT_EQ(phone->GetTotalSpace(any, total), 1);
    ASSERT_EQ(phone->GetFreeSpace(any, free), 1);
    EXPECT_EQ(total, storage.totalBytes);
    EXPECT_GT(free, 0u);

    // A missing PC source sends nothing.
    EXPECT_EQ(upload(*phone, root() / "missing.bin", u"missing.bin", u"/Download"), 0);
    EXPECT_EQ(phone->GetLastError(), 74);
    EXPECT_FALSE(fs::exists(agent.storage() / "Download" / "missing.bin"));
}

TEST(AgentFiles, CancelStopsLargeTransfersAndTheNextCommandReconnects)
{
    AgentLauncher agent;
    auto phone = connect<CancellingPhone>(agent);
    ASSERT_TRUE(phone);
    ScopedProgressRecord progress;
    const fs::path source = root() / "big.bin";
    writeRandomFile(source, 32ull << 20, 7);

    // Upload cancelled: the phone keeps no file, whole or partial.
    phone->cancelSending = true;
    EXPECT_EQ(upload(*phone, source, u"big.bin", u"/Download"), 0);
    EXPECT_EQ(phone->GetLastError(), kErrCancelledByUser);
    EXPECT_TRUE(phone->Channel()->NeedsReconnect());
    EXPECT_EQ(progress->load().bCancel, 0); // taken by the engine
    phone->cancelSending = false;

    // The next command rebuilds the link first, then works.
    ME_FMOBJ download = folderObject(u"/Download");
    ASSERT_EQ(phone->GetFileObject(download), 1) << phone->GetLastError();
    EXPECT_FALSE(phone->Channel()->NeedsReconnect());
    EXPECT_FALSE(names(download.files).count(u"big.bin"));
    for (const auto& entry : fs::directory_iterator(agent.storage() / "Download"))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos);

    // Download cancelled: no data file is handed out.
    ASSERT_EQ(upload(*phone, source, u"big.bin", u"/Download"), 1);
    phone->cancelReceiving = true;
    ME_FMOBJ file;
    file.objType = kObjFile;
    file.hHandle = u"/Download/big.bin";
    EXPECT_EQ(phone->GetFileObject(file), 0);
    EXPECT_EQ(phone->GetLastError(), kErrCancelledByUser);
    EXPECT_TRUE(file.sDataFilePath.empty());
    EXPECT_TRUE(phone->Channel()->NeedsReconnect());
    phone->cancelReceiving = false;

    ASSERT_EQ(phone->GetFileObject(file), 1) << phone->GetLastError();
    EXPECT_FALSE(phone->Channel()->NeedsReconnect());
    EXPECT_EQ(sha256(PcPath(file.sDataFilePath)), sha256(source));
}

// A cancel pressed while only listings and replies move is taken by no
// transfer; the run it was meant for ends, and the next run's large transfer
// must not end at once as cancelled. A cancel pressed during a run still
// stops that run's next large transfer.
TEST(AgentFiles, ACancelLeftOverFromAnEndedRunDoesNotStopTheNextRun)
{
    AgentLauncher agent;
    auto phone = connect(agent);
    ASSERT_TRUE(phone);
    ScopedProgressRecord progress;
    auto run = [&](int command, const ME_FMOBJ& source = {}, const ME_FMOBJ& destination = {}) {
        CFmgrCmdBlk record;
        record.m_nCmd = command;
        record.m_nSessionType = 1;
        record.m_nOperType = 1;
        record.m_src = source;
        record.m_dest = destination;
        ExecuteFmgrCmdBlk(phone.get(), record);
        return std::pair(record.m_nResult, record.m_nLastError);
    };
    auto fileFrom = [](const fs::path& pcFile, const std::u16string& name) {
        ME_FMOBJ source;
        source.objType = kObjFile;
        source.strName = name;
        source.sDataFilePath = PcText(pcFile);
        return source;
    };
    const fs::path small = root() / "small.bin";
    const fs::path big = root() / "big.bin";
    writeRandomFile(small, 100, 1);
    writeRandomFile(big, 4ull << 20, 2);

    // The first run: a small upload, then the user cancels while the folder
    // listing (no large payload) is on its way; the run ends.
    ASSERT_EQ(run(kFmgrBegin).first, 1);
    ASSERT_EQ(run(kFmgrSet, fileFrom(small, u"small.bin"), folderObject(u"/Download")).first, 1);
    progress->update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
    ASSERT_EQ(run(kFmgrGet, folderObject(u"/Download")).first, 1);
    run(kFmgrEnd);

    // The next run's large upload goes through whole.
    ASSERT_EQ(run(kFmgrBegin).first, 1);
    EXPECT_EQ(run(kFmgrSet, fileFrom(big, u"big.bin"), folderObject(u"/Download")), std::pair(1, 0));
    EXPECT_EQ(sha256(agent.storage() / "Download" / "big.bin"), sha256(big));
    EXPECT_FALSE(phone->Channel()->NeedsReconnect());

    // A cancel pressed between two files of this run stops its next one.
    progress->update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
    EXPECT_EQ(
        run(kFmgrSet, fileFrom(big, u"again.bin"), folderObject(u"/Download")), std::pair(0, int(kErrCancelledByUser)));
    EXPECT_FALSE(fs::exists(agent.storage() / "Download" / "again.bin"));
    run(kFmgrEnd);
}

TEST(AgentFiles, HostileNamesFromThePhoneWriteNothingOutsideTheTarget)
{
    AgentLauncher agent({.extra = {"--fault", "hostile-names:1000000"}});
    auto phone = connect(agent);
    ASSERT_TRUE(phone);
    const fs::path area = root() / "area";
    const fs::path target = area / "target";
    fs::create_directories(target / "a");
    const auto before = tree(area);

    ME_FMOBJ download = folderObject(u"/Download");
    ASSERT_EQ(phone->GetFileObject(download), 1) << phone->GetLastError();
    std::set<std::u16string> reported;
    int written = 0;
    for (const auto& child : download.files) {
        reported.insert(child->strName);
        ME_FMOBJ file = *child;
        ASSERT_EQ(phone->GetFileObject(file), 1) << phone->GetLastError();
        int lastError = -1;
        const int put = PutPcObject(file, pcFolder(target), lastError);
        SCOPED_TRACE(compat::utf16ToUtf8(child->strName));
        if (IsSafeName(child->strName)) {
            EXPECT_EQ(put, 1);
            ++written;
        } else {
            EXPECT_EQ(put, 0);
            EXPECT_EQ(lastError, kErrPcWriteFailed);
        }
    }
    EXPECT_TRUE(reported.count(u"../x"));
    EXPECT_TRUE(reported.count(u"a/b"));
    EXPECT_TRUE(reported.count(u"c\x01"
                               u"d"));
    EXPECT_EQ(written, 1); // welcome.txt
    auto after = tree(area);
    after.erase("target/welcome.txt");
    EXPECT_EQ(after, before);
}

TEST(PcFiles, NamesThatLeaveTheFolderAreRefused)
{
    const fs::path folder = root() / "names";
    fs::create_directories(folder / "sub");
    fs::create_directory_symlink(root(), folder / "link");
    struct Case
    {
        std::u16string name;
        bool safe;
    };
    const Case cases[] = {{u"photo.jpg", true}, {u"..", false}, {u".", false}, {u"../x", false}, {u"a/b", false},
        {u"a\\b", false}, {u"tab\tname", false}, {u"del\x7F", false}, {u"", false}, {u"link", false},
        {u"ünïcode ✓.txt", true}, {u"..hidden", true}, {u"next\u0085line", false}, {u"c1\u009B", false},
        {u"line\u2028sep", false}, {u"para\u2029sep", false}, {u"gpj.\u202Eexe", false}, {u"rlm\u200F", false},
        {u"isolate\u2066x\u2069", false}, {u"arabic\u061Cmark", false},
        {std::u16string(u"lone ") + char16_t(0xD800), false}, {u"\U0001F600 face.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        const fs::path child = SafeChildPath(folder, c.name);
        EXPECT_EQ(!child.empty(), c.safe);
        if (!child.empty()) {
            EXPECT_EQ(child.parent_path(), fs::canonical(folder));
        }
    }
    EXPECT_TRUE(SafeChildPath(folder / "missing", u"x").empty());
}

TEST(PcFiles, TreeDeleteKeepsWhatLinksPointAt)
{
    const fs::path outside = root() / "outside-pc";
    fs::create_directories(outside / "deep");
    std::ofstream(outside / "deep" / "keep.txt") << "keep";
    const fs::path doomed = root() / "doomed";
    fs::create_directories(doomed / "a" / "b");
    std::ofstream(doomed / "a" / "b" / "x.txt") << "x";
    std::ofstream(doomed / ".hidden") << "h";
    fs::create_directory_symlink(outside, doomed / "a" / "folder-link");
    fs::create_symlink(outside / "deep" / "keep.txt", doomed / "file-link");

    ME_FMOBJ object = pcFolder(doomed);
    int lastError = -1;
    ASSERT_EQ(RemovePcObject(object, lastError), 1);
    EXPECT_EQ(lastError, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(doomed)));
    EXPECT_EQ(tree(outside), (std::set<std::string>{"deep", "deep/keep.txt"}));

    // A missing folder fails with the folder error.
    EXPECT_EQ(RemovePcObject(object, lastError), 0);
    EXPECT_EQ(lastError, kErrPcFolderDeleteFailed);
}

TEST(PcFiles, WritesRefuseLinksAndNeverLeaveAPartialFile)
{
    const fs::path folder = root() / "writes";
    fs::create_directories(folder);
    const fs::path victim = root() / "victim.txt";
    std::ofstream(victim) << "original";
    fs::create_symlink(victim, folder / "linked.txt");

    ME_FMOBJ file;
    file.objType = kObjFile;
    file.strName = u"linked.txt";
    file.pData = std::make_shared<std::vector<std::uint8_t>>(3, 'x');
    file.nFileSize = 3;
    int lastError = -1;
    EXPECT_EQ(PutPcObject(file, pcFolder(folder), lastError), 0);
    EXPECT_EQ(lastError, kErrPcWriteFailed);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "original");

    // A target that is a folder fails and leaves no part file behind.
    fs::create_directories(folder / "taken");
    EXPECT_FALSE(WritePcFile(folder / "taken", file.pData, {}, 3, lastError));
    fs::remove(folder / "taken");
    ASSERT_EQ(fs::remove(folder / "linked.txt"), true);
    EXPECT_TRUE(tree(folder).empty());

    // A write the disk cannot take is a write failure and costs the old file
    // nothing; a source that is gone is the missing-source error.
    std::ofstream(folder / "kept.txt") << "old contents";
    ME_FMOBJ big;
    big.objType = kObjFile;
    big.strName = u"kept.txt";
    big.pData = std::make_shared<std::vector<std::uint8_t>>(4096, 'n');
    big.nFileSize = 4096;
    {
        verdigo::test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(PutPcObject(big, pcFolder(folder), lastError), 0);
    }
    EXPECT_EQ(lastError, kErrPcWriteFailed);
    {
        std::ifstream kept(folder / "kept.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old contents");
    }
    EXPECT_EQ(tree(folder), std::set<std::string>{"kept.txt"});
    EXPECT_FALSE(WritePcFile(folder / "copy.txt", nullptr, root() / "no-such-source", 0, lastError));
    EXPECT_EQ(lastError, kErrNoSourceFile);
    ASSERT_TRUE(fs::remove(folder / "kept.txt"));

    // A GET of a PC folder lists it, hidden entries left out.
    std::ofstream(folder / "seen.txt") << "1234";
    std::ofstream(folder / ".unseen") << "1";
    fs::create_directories(folder / "inner");
    ME_FMOBJ listed = pcFolder(folder);
    ASSERT_EQ(GetPcObject(listed, lastError), 1);
    ASSERT_EQ(listed.files.size(), 1u);
    EXPECT_EQ(listed.files[0]->strName, u"seen.txt");
    EXPECT_EQ(listed.files[0]->nFileSize, 4);
    EXPECT_EQ(listed.files[0]->dwDirModule, kModulePcFile);
    ASSERT_EQ(listed.folders.size(), 1u);
    EXPECT_EQ(listed.folders[0]->dwPermission, 0x1Fu);
}

// A copy into a PC folder from a pipe named like a file is refused as a
// missing source at once, where opening it would wait for a writer that never
// comes; nothing is left in the folder.
TEST(PcFiles, ACopyFromAPipeIsRefusedWithoutWaiting)
{
    const fs::path folder = root() / "from-pipe";
    fs::create_directories(folder / "into");
    const fs::path pipe = folder / "song.mp3";
    ASSERT_TRUE(verdigo::test::makeFifo(pipe));
    ME_FMOBJ file;
    file.objType = kObjFile;
    file.strName = u"song.mp3";
    file.sDataFilePath = PcText(pipe);
    int lastError = -1;
    auto put = std::async(std::launch::async, [&] { return PutPcObject(file, pcFolder(folder / "into"), lastError); });
    EXPECT_TRUE(verdigo::test::answersInTime(put, pipe, std::chrono::seconds(10))) << "the copy waited on the pipe";
    EXPECT_EQ(put.get(), 0);
    EXPECT_EQ(lastError, kErrNoSourceFile);
    EXPECT_TRUE(tree(folder / "into").empty());
}

// Notes what the shared progress record shows after each report of a large
// payload, per direction (0 receiving, 1 sending): what a progress dialog of
// another process reads.
class CountingPhone : public C_AndroidME
{
public:
    using C_AndroidME::C_AndroidME;
    int OnSendProgress(const PacketHeader& h, std::uint64_t done, bool finished, int error) override
    {
        const int go = C_AndroidME::OnSendProgress(h, done, finished, error);
        note(1, h);
        return go;
    }
    int OnReceiveProgress(const PacketHeader& h, std::uint64_t done, bool finished, int error) override
    {
        const int go = C_AndroidME::OnReceiveProgress(h, done, finished, error);
        note(0, h);
        return go;
    }
    std::vector<std::uint32_t> shown[2];
    std::uint32_t total[2] = {};

private:
    void note(int direction, const PacketHeader& h)
    {
        if (!(h.flags & kFlagLargePayload) || !g_pCommunicationInfo)
            return;
        const COMMUNICATION_INFO_DATA record = g_pCommunicationInfo->load();
        shown[direction].push_back(record.nDoneBytes);
        total[direction] = record.nTotalBytes;
    }
};

// A 1 GiB file up and down, with the progress the engine reports into the
// shared record. The file lives four times over (PC, phone, download, copy);
// VERDIGO_LARGE_TESTS=0 leaves the test out. Labelled slow.
TEST(AgentFiles, LargeOneGibibyteBothWaysWithProgress)
{
    const char* large = std::getenv("VERDIGO_LARGE_TESTS");
    if (large && std::string(large) == "0")
        GTEST_SKIP() << "VERDIGO_LARGE_TESTS=0";
    std::error_code ec;
    const auto space = fs::space(root(), ec);
    if (ec || space.available < (5ull << 30))
        GTEST_SKIP() << "needs 5 GiB free beside the test root";
    AgentLauncher agent;
    auto phone = connect<CountingPhone>(agent);
    ASSERT_TRUE(phone);
    ScopedProgressRecord progress;
    const fs::path source = root() / "gib.bin";
    writeRandomFile(source, 1ull << 30, 1);
    const std::string hash = sha256(source);

    const int uploaded = upload(*phone, source, u"gib.bin", u"/Download");
    ME_FMOBJ file;
    file.objType = kObjFile;
    file.strName = u"gib.bin";
    file.hHandle = u"/Download/gib.bin";
    const int downloaded = uploaded ? phone->GetFileObject(file) : 0;

    ASSERT_EQ(uploaded, 1) << phone->GetLastError();
    ASSERT_EQ(downloaded, 1) << phone->GetLastError();
    // Each direction: the record only moved forward, in many steps (one per
    // 32 KiB piece), and ended at the whole packet.
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction ? "upload" : "download");
        const auto& shown = phone->shown[direction];
        EXPECT_GT(phone->total[direction], 1u << 30);
        ASSERT_GT(shown.size(), 100u) << "progress came in too few steps";
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_EQ(shown.back(), phone->total[direction]);
    }
    EXPECT_EQ(file.nFileSize, 1ll << 30);
    EXPECT_EQ(sha256(agent.storage() / "Download" / "gib.bin"), hash);
    EXPECT_EQ(sha256(PcPath(file.sDataFilePath)), hash);
    const fs::path target = root() / "gib-target";
    fs::create_directories(target);
    int lastError = -1;
    ASSERT_EQ(PutPcObject(file, pcFolder(target), lastError), 1) << lastError;
    EXPECT_EQ(sha256(target / "gib.bin"), hash);
}

// A rename never replaces what holds the new name, a link that points
// nowhere included, and refuses names a person would misread.
TEST(PcFiles, RenameRefusesTakenNamesAndMisleadingOnes)
{
    const fs::path folder = root() / "renames";
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "taken.txt") << "taken";
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    struct Case
    {
        std::u16string name;
        bool renamed;
    };
    const Case cases[] = {{u"taken.txt", false}, {u"dangling", false}, {u"txt.\u202Eexe", false},
        {u"two\u2028lines", false}, {u"b.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.name));
        ME_FMOBJ object;
        object.objType = kObjFile;
        object.hHandle = PcText(folder / "a.txt");
        object.strName = c.name;
        int lastError = 0;
        EXPECT_EQ(RenamePcObject(object, lastError), c.renamed ? 1 : 0);
        EXPECT_EQ(fs::exists(folder / "a.txt"), !c.renamed);
    }
    std::ifstream taken(folder / "taken.txt");
    std::string text;
    std::getline(taken, text);
    EXPECT_EQ(text, "taken");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "dangling")));
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
}
