// syncwarden-host: serves Syncwarden over HTTP on 127.0.0.1 with a folder of
// vCards (one .vcf file per contact) as the host's store.
//
// Each POST carries one client message and its answer the server's next one;
// the first POST of a session carries nothing and gets the server's opening
// Alert. The folder's changes are read when that first POST has come. Per session the folder's changes since the last
// one go to the client (new files as Adds, changed ones as Replaces, removed ones as Deletes), and afterwards the
// folder holds the store as the client has it (a change it refused stays as the user made it): one file per item, named
// by the hex of the client's id. ".synced/" keeps each file as it was last synchronised.
//
//   syncwarden-host --vcards DIR --db DIR --port-file FILE [--codec xml|wbxml]
//                   [--sessions N] [--store NAME] [--type TYPE]
#include "compat/net/Socket.h"
#include "compat/win/AtomicFile.h"
#include "syncml/Syncwarden.h"
#include "syncml/tools/HttpLink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kHostWaitMs = 30000;
constexpr int kHostMaxMessage = 100000;

struct HostTransport
{
    compat::net::Socket listener;
    compat::net::Socket pending;
    bool wbxml = false;
};

std::string_view hostContentType(const HostTransport& t)
{
    return t.wbxml ? synchttp::kWbxmlType : synchttp::kXmlType;
}

bool hostAccept(HostTransport& t, std::string& body, std::size_t maxBody)
{
    t.pending = compat::net::tcpAccept(t.listener, kHostWaitMs);
    std::string head;
    if (!t.pending.isOpen() || !synchttp::readMessage(t.pending, head, body, maxBody, kHostWaitMs)) {
        t.pending.close();
        return false;
    }
    return true;
}

int hostSend(void* user, const unsigned char* data, int length)
{
    auto& t = *static_cast<HostTransport*>(user);
    std::string ignored;
    if (!t.pending.isOpen() && !hostAccept(t, ignored, kHostMaxMessage))
        return 0;
    const bool sent = synchttp::writeResponse(t.pending, 200, hostContentType(t),
        std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
    t.pending.close();
    return sent ? 1 : 0;
}

int hostReceive(void* user, unsigned char* buffer, int* length)
{
    auto& t = *static_cast<HostTransport*>(user);
    t.pending.close();
    std::string body;
    if (!hostAccept(t, body, static_cast<std::size_t>(*length)))
        return 0;
    std::memcpy(buffer, body.data(), body.size());
    *length = static_cast<int>(body.size());
    return 1;
}

std::string hostHex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool hostUnhex(const std::string& hex, std::string& text)
{
    if (hex.empty() || hex.size() % 2)
        return false;
    text.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high << 4 | low);
    }
    return true;
}

bool hostRead(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool hostWrite(const fs::path& path, const std::string& text)
{
    return compat::replaceFileContents(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The folder's changes since the last session, as the three lists.
struct HostChanges
{
    std::vector<std::unique_ptr<CxSmlSD>> records;
    std::map<const CxSmlSD*, fs::path> addedFiles;
    CxSmlSDList adds, replaces, deletes;

    CxSmlSD* make(const std::string& id, const std::string& data)
    {
        records.push_back(std::make_unique<CxSmlSD>());
        records.back()->strID = id.c_str();
        records.back()->strData = data.c_str();
        return records.back().get();
    }
};

void hostCollect(const fs::path& folder, HostChanges& changes)
{
    const fs::path synced = folder / ".synced";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() == ".vcf")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string data, before, id;
        if (!hostRead(file, data))
            continue;
        if (hostUnhex(file.stem().string(), id) && hostRead(synced / file.filename(), before)) {
            if (data != before)
                changes.replaces.AddTail(changes.make(id, data));
            continue;
        }
        CxSmlSD* add = changes.make("", data);
        changes.adds.AddTail(add);
        changes.addedFiles[add] = file;
    }
    for (const auto& entry : fs::directory_iterator(synced, error)) {
        std::string id;
        if (entry.path().extension() == ".vcf" && !fs::exists(folder / entry.path().filename())
            && hostUnhex(entry.path().stem().string(), id))
            changes.deletes.AddTail(changes.make(id, ""));
    }
}

// The folder becomes the store as the client has it, except for the files
// whose change the client did not take: those stay as the user left them,
// to go out again next time.
bool hostMirror(const fs::path& folder, CSyncwarden& server, const HostChanges& changes)
{
    const fs::path synced = folder / ".synced";
    std::error_code error;
    fs::create_directories(synced, error);
    std::map<std::string, std::string> items;
    for (int i = 0; i < server.GetCount(); ++i) {
        CxSmlSD item;
        if (server.GetItem(i, item))
            items[hostHex(static_cast<const char*>(item.strID)) + ".vcf"] = static_cast<const char*>(item.strData);
    }
    std::set<std::string> refused;
    for (POSITION pos = changes.replaces.GetHeadPosition(); pos;) {
        const auto* record = static_cast<const CxSmlSD*>(changes.replaces.GetNext(pos));
        if (record->nState != 2 || std::strstr(record->strStatus, "<VXStatus>OK</VXStatus>") == nullptr)
            refused.insert(hostHex(static_cast<const char*>(record->strID)) + ".vcf");
    }
    bool ok = true;
    for (const auto& [name, data] : items)
        if (!refused.count(name))
            ok = hostWrite(folder / name, data) && hostWrite(synced / name, data) && ok;
    for (const auto& [record, file] : changes.addedFiles)
        if (record->nState == 3 && !items.count(file.filename().string()))
            fs::remove(file, error);
    for (const auto& entry : fs::directory_iterator(synced, error))
        if (!items.count(entry.path().filename().string())) {
            // A changed file the client no longer holds goes out as new.
            if (!refused.count(entry.path().filename().string()))
                fs::remove(folder / entry.path().filename(), error);
            fs::remove(entry.path(), error);
        }
    return ok;
}

const char* hostArgument(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const char* vcards = hostArgument(argc, argv, "--vcards", nullptr);
    const char* db = hostArgument(argc, argv, "--db", nullptr);
    const char* portFile = hostArgument(argc, argv, "--port-file", nullptr);
    if (!vcards || !db || !portFile) {
        std::fprintf(stderr,
            "usage: syncwarden-host --vcards DIR --db DIR --port-file FILE [--codec xml|wbxml] "
            "[--sessions N] [--store NAME] [--type TYPE]\n");
        return 2;
    }
    const std::string store = hostArgument(argc, argv, "--store", "contacts");
    const std::string type = hostArgument(argc, argv, "--type", "text/x-vcard");
    const int sessions = std::max(1, std::atoi(hostArgument(argc, argv, "--sessions", "1")));

    HostTransport transport;
    transport.wbxml = std::strcmp(hostArgument(argc, argv, "--codec", "xml"), "wbxml") == 0;
    transport.listener = compat::net::tcpListen(0x7F000001, 0, 4);
    if (!transport.listener.isOpen()) {
        std::fprintf(stderr, "syncwarden-host: cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (!hostWrite(portFile, std::to_string(compat::net::localPort(transport.listener)))) {
        std::fprintf(stderr, "syncwarden-host: cannot write %s\n", portFile);
        return 1;
    }

    CSyncwarden server;
    _SYNCWARDENCFG config;
    config.strServerURI = "http://127.0.0.1/sync";
    config.strClientURI = hostArgument(argc, argv, "--client", "IMEI:1");
    config.Callbacks.pUserData = &transport;
    config.Callbacks.pfnSend = &hostSend;
    config.Callbacks.pfnReceive = &hostReceive;
    config.nMaxMsgSize = kHostMaxMessage;
    config.strDataBaseFolder = db;
    config.Codec = transport.wbxml ? SYNCML_CODEC_WBXML : SYNCML_CODEC_XML;
    server.Init(config);

    int failures = 0;
    for (int session = 1; session <= sessions; ++session) {
        // The folder is read once the client has asked for the session.
        std::string ignored;
        if (!hostAccept(transport, ignored, kHostMaxMessage)) {
            ++failures;
            continue;
        }
        HostChanges changes;
        hostCollect(vcards, changes);
        const int result
            = server.UpdateToClient(store.c_str(), type.c_str(), &changes.adds, &changes.replaces, &changes.deletes);
        const bool mirrored = result && hostMirror(vcards, server, changes);
        const _SmlCounters counters = server.GetStatistics();
        std::printf("session %d: %s, %d items; adds %d/%d, replaces %d/%d, deletes %d/%d\n", session,
            result && mirrored ? "done" : "failed", server.GetCount(), counters.nAddOk, counters.nAddFail,
            counters.nReplaceOk, counters.nReplaceFail, counters.nDeleteOk, counters.nDeleteFail);
        std::fflush(stdout);
        server.ClearStatistics();
        if (!result || !mirrored)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
