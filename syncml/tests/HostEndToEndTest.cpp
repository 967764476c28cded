// End to end: syncwarden-host runs as its own process with a folder of vCards
// and serves three sessions over HTTP on 127.0.0.1; this test is the client,
// in text and in WBXML: a first (slow) synchronisation both ways, a fast one
// with changes on both sides, and a slow one the client asks for.
#include "ScriptedClient.h"

#include "compat/net/ChildProgram.h"
#include "compat/win/Paths.h"
#include "sdk/tests/support/TestRoot.h"
#include "syncml/SyncTags.h"
#include "syncml/WbxmlCodec.h"
#include "syncml/tools/HttpLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace synctest;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a missing
// card shows up as a failed comparison.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text has left the
    // stream's buffer before the next message goes to the host. Binary mode keeps CRLF as it
    // stands.
    std::ofstream(path, std::ios::binary) << text;
}

// The name under which the tests expect a card in the folder: each byte of the client's id as two
// lower-case hex digits, high half first. "c1" is 0x63 0x31 and gives "6331.vcf". The unsigned
// loop variable keeps the shift from yielding a negative index.
std::string hexName(const std::string& id)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : id) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ".vcf";
}

class HostEndToEnd : public ::testing::TestWithParam<bool>
{
protected:
    // One POST: the client's message (none for the opening), the server's answer.
    std::string post(const std::string& xml)
    {
        // Each message travels over a connection of its own; 0x7F000001 is 127.0.0.1. The checks
        // here are EXPECT with a plain return, since ASSERT macros cannot be used in a method that
        // returns a value.
        compat::net::Socket link = compat::net::tcpConnect(0x7F000001, m_port, 10000);
        EXPECT_TRUE(link.isOpen());
        if (!link.isOpen())
            return {};
        std::string body = xml;
        // The empty opening message has no XML to encode, so it goes out with an empty body in
        // both modes, though still under the codec's content type.
        if (GetParam() && !xml.empty()) {
            std::vector<std::uint8_t> bytes;
            EXPECT_TRUE(syncml::xmlToWbxml(xml, bytes));
            body.assign(bytes.begin(), bytes.end());
        }
        EXPECT_TRUE(synchttp::writeRequest(link, GetParam() ? synchttp::kWbxmlType : synchttp::kXmlType, body));
        std::string head, answer;
        EXPECT_TRUE(synchttp::readMessage(link, head, answer, 1 << 20, 30000));
        EXPECT_EQ(synchttp::statusOf(head), 200) << head;
        if (!GetParam())
            return answer;
        // Decoding here lets the tests search the same kind of XML text whichever codec is in use.
        std::string decoded;
        EXPECT_TRUE(syncml::wbxmlToXml(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size(), decoded));
        return decoded;
    }

    // In text mode a line feed follows the data, yet the tests expect the stored card without it;
    // in WBXML the data goes as it is.
    std::string data(const std::string& text) const { return GetParam() ? text : text + "\n"; }

    std::uint16_t m_port = 0;
};

TEST_P(HostEndToEnd, ThreeSessionsBothWaysThenSlow)
{
    const fs::path root = *compat::suiteRoot();
    const fs::path vcards = root / "vcards";
    const fs::path db = root / "db";
    const fs::path portFile = root / "port";
    fs::create_directories(vcards);
    fs::create_directories(db);
    const std::string hostCard = "BEGIN:VCARD\r\nFN:Host Person\r\nEND:VCARD\r\n";
    const std::string clientCard = "BEGIN:VCARD\r\nFN:Client Person\r\nEND:VCARD";
    writeText(vcards / "host-person.vcf", hostCard);

    const fs::path host = verdigo::test::programFolder() / "syncwarden-host";
    // The host runs on another thread while this one plays the client. The lambda refers to the
    // paths above, which is sound because run is declared after them: its destructor, which waits
    // for the thread, comes first even when an ASSERT leaves the test early.
    auto run = std::async(std::launch::async, [&] {
        // The session count must match the sessions played below, because the test ends by waiting
        // for the host to exit. The codec must match GetParam(), which post() also follows.
        return compat::net::runProgram(host,
            {"--vcards", vcards.string(), "--db", db.string(), "--port-file", portFile.string(), "--codec",
                GetParam() ? "wbxml" : "xml", "--sessions", "3"},
            120000);
    });
    // The port is not known beforehand: the host reports it in this file. The wait lasts up to
    // 1000 times 20 ms, or 20 seconds.
    for (int i = 0; i < 1000 && !fs::exists(portFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(portFile));
    m_port = static_cast<std::uint16_t>(std::stoi(readText(portFile)));
    const Hdr hdr{.target = "http://127.0.0.1/sync"};
    // Message numbers start again at 1 in each session; the rest of the header stays the same.
    auto at = [&](int msgId) {
        Hdr h = hdr;
        h.msgId = msgId;
        return h;
    };

    // 1: first contact. The host's card goes out as an Add, the client's comes in.
    std::string reply = post("");
    // The server answers the empty opening with an Alert of its own, code 206, before the client
    // has named a store.
    EXPECT_NE(Element(reply, "Alert").find("206"), std::string::npos) << reply;
    // The client asks for a two-way synchronisation with last anchor "0", but the database folder
    // is new and holds no anchor to match. The second Status, the one for the Alert, therefore
    // carries 508 and the session turns slow.
    reply = post(Message(at(1), Alert(1, 200, "0", "1"), true));
    EXPECT_NE(Element(reply, "Status", 1).find("508"), std::string::npos) << reply;
    reply = post(Message(at(2), SyncOf(1, Change("Add", 2, "c1", data(clientCard))), true));
    const std::string add = Element(Element(reply, "Sync"), "Add");
    ASSERT_FALSE(add.empty()) << reply;
    // The id the server gave its card; the client needs it twice, in the Status and in the Map
    // that follow.
    const std::string serverId = syncml::readId(syncml::contentOf(syncml::contentOf(add, "Source"), "LocURI"));
    // hostCard ends in CRLF. In text mode the final line feed is expected to be gone, with the CR
    // left in place.
    EXPECT_EQ(syncml::itemData(syncml::contentOf(add, "Data")),
        GetParam() ? hostCard : hostCard.substr(0, hostCard.size() - 1));
    // The client accepts the Add and maps the server's id to its own "c2". From then on the card
    // is known by the client's id, which is why its file is looked for under hexName("c2") below.
    reply = post(Message(at(3), StatusOf(1, "Add", "SourceRef", serverId, "201") + MapOf(2, {{"c2", serverId}}), true));
    EXPECT_NE(reply.find("<Final>"), std::string::npos) << reply;

    // 2: fast. The host changed the client's card; the client deletes the host's.
    for (int i = 0; i < 500 && fs::exists(vcards / "host-person.vcf"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(vcards / hexName("c1")));
    ASSERT_TRUE(fs::exists(vcards / hexName("c2")));
    EXPECT_FALSE(fs::exists(vcards / "host-person.vcf"));
    EXPECT_EQ(readText(vcards / hexName("c1")), clientCard);
    // The ampersand makes the card's text differ from its XML form, so this also covers escaping
    // in both directions.
    const std::string changedCard = "BEGIN:VCARD\r\nFN:Client Person & Co\r\nEND:VCARD";
    writeText(vcards / hexName("c1"), changedCard);
    reply = post("");
    // Last anchor "1" is the Next anchor of session 1, so this time the Alert is answered with 200
    // and only changes are exchanged.
    reply = post(Message(at(1), Alert(1, 200, "1", "2"), true));
    EXPECT_NE(Element(reply, "Status", 1).find("200"), std::string::npos) << reply;
    reply = post(Message(at(2), SyncOf(1, Change("Delete", 2, "c2", "")), true));
    const std::string replace = Element(Element(reply, "Sync"), "Replace");
    ASSERT_FALSE(replace.empty()) << reply;
    EXPECT_EQ(syncml::itemData(syncml::contentOf(replace, "Data")), changedCard) << replace;
    // A Replace concerns a card the client already has, so the Status names it by the client's id
    // in TargetRef; the Add above was named by the server's id in SourceRef.
    reply = post(Message(at(3), StatusOf(1, "Replace", "TargetRef", "c1", "200"), true));

    // 3: slow, asked for by the client: the store is what the client sends.
    for (int i = 0; i < 500 && fs::exists(vcards / hexName("c2")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(vcards / hexName("c2")));
    reply = post("");
    // Code 201 asks for the slow synchronisation outright. With an empty last anchor, Alert()
    // leaves the Last element out.
    reply = post(Message(at(1), Alert(1, 201, "", "3"), true));
    EXPECT_NE(Element(reply, "Alert").find("201"), std::string::npos) << reply;
    // Change() pastes data into the XML unchanged, so the card with the ampersand has to be
    // escaped here. "c1" is already in the folder and "c9" is new; both go as Add.
    reply = post(Message(at(2),
        SyncOf(1, Change("Add", 2, "c1", data(syncml::escapeXml(changedCard))) + Change("Add", 3, "c9", data("N:9"))),
        true));
    reply = post(Message(at(3), "", true));

    // Waits for the host to exit, so the files are read once it can no longer change them.
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(readText(vcards / hexName("c1")), changedCard);
    EXPECT_EQ(readText(vcards / hexName("c9")), "N:9");
}

// A refusal by the client must not cost the user the edit: the host still ends normally and the
// file keeps the edited text.
TEST_P(HostEndToEnd, AChangeTheClientRefusesStaysInTheFolder)
{
    const fs::path root = *compat::suiteRoot();
    const fs::path vcards = root / "vcards";
    const fs::path portFile = root / "port";
    fs::create_directories(vcards);
    fs::create_directories(root / "db");
    const std::string clientCard = "BEGIN:VCARD\r\nFN:Client Person\r\nEND:VCARD";
    const std::string editedCard = "BEGIN:VCARD\r\nFN:Edited On The PC\r\nEND:VCARD";

    const fs::path host = verdigo::test::programFolder() / "syncwarden-host";
    auto run = std::async(std::launch::async, [&] {
        return compat::net::runProgram(host,
            {"--vcards", vcards.string(), "--db", (root / "db").string(), "--port-file", portFile.string(), "--codec",
                GetParam() ? "wbxml" : "xml", "--sessions", "2"},
            120000);
    });
    for (int i = 0; i < 1000 && !fs::exists(portFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(portFile));
    m_port = static_cast<std::uint16_t>(std::stoi(readText(portFile)));
    auto at = [](int msgId) { return Hdr{.msgId = msgId, .target = "http://127.0.0.1/sync"}; };

    // 1: the client's card comes in.
    post("");
    post(Message(at(1), Alert(1, 200, "0", "1"), true));
    post(Message(at(2), SyncOf(1, Change("Add", 2, "c1", data(clientCard))), true));
    // With no change from the server to acknowledge, an empty final message closes the session.
    post(Message(at(3), "", true));
    const fs::path file = vcards / hexName("c1");
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(readText(file), clientCard);

    // 2: the user's edit goes out as a Replace, which the client refuses.
    writeText(file, editedCard);
    post("");
    post(Message(at(1), Alert(1, 200, "1", "2"), true));
    // The client has nothing to report but still sends an empty Sync; the server's Sync with the
    // Replace comes in the reply.
    const std::string reply = post(Message(at(2), SyncOf(1, ""), true));
    ASSERT_FALSE(Element(Element(reply, "Sync"), "Replace").empty()) << reply;
    // Status 500 instead of 200 is the refusal.
    post(Message(at(3), StatusOf(1, "Replace", "TargetRef", "c1", "500"), true));

    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(readText(file), editedCard);
}

// Runs each test twice; the flag picks the client's encoding and the host's --codec together.
INSTANTIATE_TEST_SUITE_P(Codecs, HostEndToEnd, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Wbxml" : "Text"; });

} // namespace
