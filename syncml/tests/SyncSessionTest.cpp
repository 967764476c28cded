// Whole exchanges over loopback callbacks with a scripted client, in text and
// in WBXML mode.
#include "ScriptedClient.h"

#include "compat/win/Paths.h"
#include "syncml/SyncTags.h"
#include "syncml/Syncwarden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace synctest;

namespace {

// Runs one server object against scripted clients, once for each codec in the instantiation below.
// A test calls init to hook a client's callbacks to m_server, queues the client's messages, and
// then makes one call that carries the whole exchange. Afterwards it looks at what the server
// sent, at the store in memory and at the store's file. m_server and the folder last for the whole
// test, so a second exchange meets the anchors, items and counters of the first.
class SyncSession : public ::testing::TestWithParam<SYNCML_CODEC>
{
protected:
    bool wbxml() const { return GetParam() == SYNCML_CODEC_WBXML; }
    // Data as a client writes it: in text a line feed before "</Data>";
    // WBXML carries the data as it is.
    std::string data(const std::string& text) const { return wbxml() ? text : text + "\n"; }

    // Has to run again for each new ScriptedClient, because the callbacks in the configuration are
    // those of the client passed in. A null credential leaves the credential fields at their
    // defaults.
    void init(ScriptedClient& client, const char* credential = nullptr)
    {
        m_folder = *compat::suiteRoot() / "syncdb";
        // Does nothing if the folder is already there, so a second init within a test keeps the
        // store file that an earlier exchange saved.
        std::filesystem::create_directories(m_folder);
        _SYNCWARDENCFG config;
        config.strServerURI = "http://server";
        config.strClientURI = "IMEI:1";
        config.Callbacks = client.Callbacks();
        config.nMaxMsgSize = 60000;
        config.strDataBaseFolder = m_folder.c_str();
        config.Codec = GetParam();
        if (credential) {
            config.nCredFormat = 1;
            config.nCredType = 1;
            config.strCredential = credential;
        }
        ASSERT_EQ(m_server.Init(config), 1);
    }

    // The two names are the client URI from init and the store name "contacts", written in hex.
    // Changing either one in the tests means changing this path too, or the checks that no file
    // exists would pass for the wrong reason.
    std::filesystem::path dbxFile() const { return m_folder / "494d45493a31" / "636f6e7461637473.dbx"; }

    // A first synchronisation that leaves two items on the server and the
    // client's anchor "1".
    void firstSync()
    {
        // This client is gone when firstSync returns, so a test has to call init with a client of
        // its own before the next exchange.
        ScriptedClient client(wbxml());
        init(client);
        // Last "0" matches none of the anchors these tests store. The exchange is therefore slow
        // even when a store exists: old items are dropped and exactly the two below remain. That
        // is why a test can call firstSync again to get back to a known state.
        client.Add(Message({.msgId = 1}, Alert(1, 200, "0", "1"), true));
        client.Add(Message({.msgId = 2},
            SyncOf(1, Change("Add", 2, "11", data("alpha")) + Change("Add", 3, "12", data("beta"))), true));
        client.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
        ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
    }

    std::string item(int index)
    {
        CxSmlSD sd;
        if (!m_server.GetItem(index, sd))
            return "<none>";
        return std::string(sd.strID) + "=" + std::string(sd.strData);
    }

    // Its statistics add up over exchanges, so a test that counts in a loop has to clear them
    // between cases.
    CSyncwarden m_server;
    std::filesystem::path m_folder;
};

TEST_P(SyncSession, OpeningMessageThenSlowSyncOnFirstContact)
{
    ScriptedClient client(wbxml());
    init(client);
    client.Add(Message({.msgId = 1}, Alert(1, 200, "0", "1"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, Change("Add", 2, "11", data("a &amp; b"))), true));
    client.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
    ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
    // The server speaks first and then answers each message: one opening and three replies.
    ASSERT_EQ(client.sent.size(), 4u);

    const std::string& opening = client.sent[0];
    // The session number rises with each exchange of a server object: 2 for its first, 3 for its
    // second.
    EXPECT_NE(opening.find("<SessionID>2</SessionID>"), std::string::npos) << opening;
    EXPECT_NE(opening.find("<MsgID>1</MsgID>"), std::string::npos);
    const std::string alert = Element(opening, "Alert");
    // 206 is the SyncML alert by which a server asks the client to start a two-way
    // synchronisation.
    EXPECT_NE(alert.find("206"), std::string::npos) << alert;
    EXPECT_NE(Element(opening, "Get").find("./devinf11"), std::string::npos) << opening;
    EXPECT_NE(opening.find("<Final>"), std::string::npos);

    // No anchor stored yet: 508 and a slow synchronisation.
    const std::string& reply1 = client.sent[1];
    // Element counts from 0. Status 0 answers the header, so the Status for the client's first
    // command is number 1; the other tests rely on the same order.
    EXPECT_NE(Element(reply1, "Status", 0).find("SyncHdr"), std::string::npos) << reply1;
    const std::string alertStatus = Element(reply1, "Status", 1);
    EXPECT_NE(alertStatus.find("508"), std::string::npos) << alertStatus;
    EXPECT_NE(Element(reply1, "Alert").find("201"), std::string::npos) << reply1;
    EXPECT_NE(reply1.find("<Final>"), std::string::npos);

    // The client's Add: status 201, the item stored with entities decoded.
    const std::string& reply2 = client.sent[2];
    EXPECT_NE(reply2.find("201"), std::string::npos) << reply2;
    // The host gave no changes, so the server's own Sync is announced as empty.
    EXPECT_NE(Element(reply2, "NumberOfChanges").find(">0<"), std::string::npos) << reply2;
    EXPECT_NE(client.sent[3].find("<Final>"), std::string::npos);

    ASSERT_EQ(m_server.GetCount(), 1);
    // In text mode the data arrived with a line feed at its end, and the store must not keep it.
    // The expected value is thus the same for both codecs.
    EXPECT_EQ(item(0), "11=a & b");
    EXPECT_TRUE(std::filesystem::exists(dbxFile()));
}

TEST_P(SyncSession, AnchorsThatMatchKeepTheStoreAndThoseThatDoNotMakeItSlow)
{
    firstSync();
    ASSERT_EQ(m_server.GetCount(), 2);
    struct Case
    {
        const char* name;
        const char* last;
        int status;
        int alert;
        // One item is left in both cases, but by different ways. With matching anchors, items 11
        // and 12 are kept, 11 is replaced and 12 deleted. Without a match the store is emptied,
        // the Replace of 11 puts the item in anew, and the Delete of 12 finds nothing to remove.
        int itemsAfter;
    };
    // A matching Last keeps the two items and applies a Replace and a Delete;
    // one that does not empties the store first (slow sync).
    const Case cases[] = {
        {"matching", "1", 200, 200, 1},
        {"not matching", "17", 508, 201, 1},
    };
    int next = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case removed item 12 and moved the anchor on to "2". The second needs two
        // items and anchor "1" again, so that "17" is a mismatch against a known store.
        if (std::string(c.name) == "not matching") {
            firstSync();
            next = 2;
        }
        ScriptedClient client(wbxml());
        init(client);
        client.Add(Message({.msgId = 1}, Alert(1, 200, c.last, std::to_string(next)), true));
        client.Add(Message(
            {.msgId = 2}, SyncOf(1, Change("Replace", 2, "11", data("ALPHA")) + Change("Delete", 3, "12", "")), true));
        client.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
        ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
        // Guards the indexing below: an exchange that broke off early fails here instead of
        // reading past the end of the vector.
        ASSERT_GE(client.sent.size(), 2u);
        EXPECT_NE(Element(client.sent[1], "Status", 1).find(std::to_string(c.status)), std::string::npos)
            << client.sent[1];
        EXPECT_NE(Element(client.sent[1], "Alert").find(std::to_string(c.alert)), std::string::npos) << client.sent[1];
        EXPECT_EQ(m_server.GetCount(), c.itemsAfter);
        EXPECT_EQ(item(0), "11=ALPHA");
    }
}

// The pieces "BEGIN:", "VCA" and "RD" share the key 5 and must become one record. Their package
// spans three messages, and only the last of these is marked final.
TEST_P(SyncSession, ChunkedAddsFromTheClientJoinIntoOneItem)
{
    ScriptedClient client(wbxml());
    init(client);
    // Size goes with the first chunk only and tells the length of the whole item. The joined text
    // has 11 characters, or 12 with the line feed that data() adds in text mode; the server has to
    // accept both against the stated 12.
    const std::string first = "<Add><CmdID>2</CmdID><Meta><Type xmlns=\"syncml:metinf\">text/x-vcard</Type>"
                              "<Size xmlns=\"syncml:metinf\">12</Size></Meta><Item><Source><LocURI>5</LocURI></Source>"
                              "<Data>BEGIN:</Data><MoreData></MoreData></Item></Add>";
    // MoreData marks a chunk that others follow. The last chunk is an ordinary Add without it, and
    // that is what completes the item.
    const std::string middle = "<Add><CmdID>3</CmdID><Item><Source><LocURI>5</LocURI></Source>"
                               "<Data>VCA</Data><MoreData></MoreData></Item></Add>";
    client.Add(Message({.msgId = 1}, Alert(1, 201, "", "1"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, first), false));
    client.Add(Message({.msgId = 3}, SyncOf(1, middle), false));
    client.Add(Message({.msgId = 4}, SyncOf(1, Change("Add", 4, "5", data("RD"))), true));
    client.Add(Message({.msgId = 5}, StatusOf(1, "Sync", nullptr, "", "200"), true));
    ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
    ASSERT_EQ(client.sent.size(), 6u);
    // 213 tells the client that a chunk was taken and buffered; 201 comes only once the item is
    // complete.
    EXPECT_NE(client.sent[2].find("213"), std::string::npos) << client.sent[2];
    EXPECT_NE(client.sent[3].find("213"), std::string::npos) << client.sent[3];
    EXPECT_NE(client.sent[4].find("201"), std::string::npos) << client.sent[4];
    ASSERT_EQ(m_server.GetCount(), 1);
    EXPECT_EQ(item(0), "5=BEGIN:VCARD");
}

// The server buffers "HEAD" and waits for more, but another command comes first. The buffered part
// must then be dropped: neither stored by itself nor put in front of "solo".
TEST_P(SyncSession, AChunkedItemLeftUnfinishedDoesNotSpillIntoTheNextItem)
{
    const std::string first = "<Add><CmdID>2</CmdID><Meta><Type xmlns=\"syncml:metinf\">text/x-vcard</Type>"
                              "<Size xmlns=\"syncml:metinf\">12</Size></Meta><Item><Source><LocURI>5</LocURI></Source>"
                              "<Data>HEAD</Data><MoreData></MoreData></Item></Add>";
    struct Case
    {
        const char* name;
        // Commands that come between the first chunk and the next complete Add, in the same
        // message as that Add.
        std::string interruption;
    };
    const Case cases[] = {
        {"an Add without a key", "<Add><CmdID>3</CmdID><Item><Data>TAIL</Data></Item></Add>"},
        {"a Delete", Change("Delete", 3, "12", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient client(wbxml());
        init(client);
        // Alert 201 asks for a slow synchronisation, which empties the store, so the second case
        // does not inherit the item of the first.
        client.Add(Message({.msgId = 1}, Alert(1, 201, "", "1"), true));
        client.Add(Message({.msgId = 2}, SyncOf(1, first), false));
        client.Add(Message({.msgId = 3}, SyncOf(1, c.interruption + Change("Add", 4, "6", data("solo"))), true));
        client.Add(Message({.msgId = 4}, StatusOf(1, "Sync", nullptr, "", "200"), true));
        ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
        // One item shows that neither the unfinished item 5 nor the Add without a key was stored.
        ASSERT_EQ(m_server.GetCount(), 1);
        EXPECT_EQ(item(0), "6=solo");
    }
}

TEST_P(SyncSession, ASlowSynchronisationTheClientAsksForKeepsItsNextAnchor)
{
    // The store holds the client's anchor "1" of an earlier synchronisation.
    firstSync();
    // The client asks for the slow synchronisation itself, with no Last anchor. The server has to
    // record Next "5" all the same, in place of the "1" it holds.
    ScriptedClient slow(wbxml());
    init(slow);
    slow.Add(Message({.msgId = 1}, Alert(1, 201, "", "5"), true));
    slow.Add(Message({.msgId = 2}, SyncOf(1, Change("Add", 2, "11", data("alpha"))), true));
    slow.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
    ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
    // The two items of the first synchronisation were dropped and only the one sent again is
    // there.
    ASSERT_EQ(m_server.GetCount(), 1);

    // The next two-way synchronisation from that anchor keeps the store.
    ScriptedClient client(wbxml());
    init(client);
    client.Add(Message({.msgId = 1}, Alert(1, 200, "5", "6"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, Change("Add", 2, "12", data("beta"))), true));
    client.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
    ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
    ASSERT_GE(client.sent.size(), 2u);
    // The whole element is compared, since the digits alone could also turn up in another part of
    // the Status. A 508 here would mean that anchor "5" was not kept.
    EXPECT_NE(Element(client.sent[1], "Status", 1).find("<Data>200</Data>"), std::string::npos) << client.sent[1];
    EXPECT_NE(Element(client.sent[1], "Alert").find("<Data>200</Data>"), std::string::npos) << client.sent[1];
    // Item 11 survived and 12 was added to it. Had the store been emptied, only 12 would be left.
    ASSERT_EQ(m_server.GetCount(), 2);
    EXPECT_EQ(item(0), "11=alpha");
    EXPECT_EQ(item(1), "12=beta");
}

// Follows host changes through the full round: the server sends them, the client answers with
// Status and Map, and the results are written back into the caller's own records, into the
// counters and into the store.
TEST_P(SyncSession, HostChangesGoOutAndTheClientsAnswersComeBack)
{
    firstSync();
    ScriptedClient client(wbxml());
    init(client);
    // The lists take the addresses of these records and the server writes strID, nState and
    // strStatus into them, so they have to outlive the call to UpdateToClient.
    CxSmlSD add1, add2, rep, del, repMissing;
    add1.strData = "new one";
    add2.strData = "new two";
    // A replace or a delete names the client's item by its key. The adds have no key yet, so the
    // server gives them one from the store name and a number: contacts/3 and contacts/4 after the
    // two items already held.
    rep.strID = "11";
    rep.strData = "changed";
    del.strID = "12";
    CxSmlSDList adds, replaces, deletes;
    adds.AddTail(&add1);
    adds.AddTail(&add2);
    replaces.AddTail(&rep);
    deletes.AddTail(&del);
    client.Add(Message({.msgId = 1}, Alert(1, 200, "1", "2"), true));
    // The client has no changes of its own. Its empty Sync ends its package, and the server's
    // answer to it, sent[2], carries the host's changes.
    client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
    // Statuses with and without Data: the second Add's counts as 500.
    client.Add(Message({.msgId = 3},
        StatusOf(1, "Add", "SourceRef", "contacts/3", "201") + StatusOf(2, "Add", "SourceRef", "contacts/4", nullptr)
            + StatusOf(3, "Replace", "TargetRef", "11", "200") + StatusOf(4, "Delete", "TargetRef", "12", "211")
            + MapOf(5, {{"c3", "contacts/3"}}),
        true));
    ASSERT_EQ(m_server.UpdateToClient("contacts", "text/x-vcard", &adds, &replaces, &deletes), 1);

    const std::string sync = Element(client.sent[2], "Sync");
    // Two adds, one replace and one delete.
    EXPECT_NE(sync.find("<NumberOfChanges>4</NumberOfChanges>"), std::string::npos) << sync;
    // Commands go out as deletes, then adds, then replaces, whatever the order of the arguments.
    EXPECT_LT(sync.find("<Delete>"), sync.find("<Add>"));
    EXPECT_LT(sync.find("<Add>"), sync.find("<Replace>"));

    // The Map ties contacts/3 to the client's key c3, which replaces the server's key in the
    // record. The state 3 marks this mapped add; the other add gets no Map, so it keeps its server
    // key and state 2.
    EXPECT_STREQ(add1.strID, "c3");
    EXPECT_EQ(add1.nState, 3);
    EXPECT_STREQ(add1.strStatus, "<VXStatus>OK</VXStatus><VXErrorCode>201</VXErrorCode>");
    EXPECT_STREQ(add2.strID, "contacts/4");
    EXPECT_EQ(add2.nState, 2);
    EXPECT_STREQ(add2.strStatus, "<VXStatus>FAIL</VXStatus><VXErrorCode>500</VXErrorCode>");
    EXPECT_EQ(rep.nState, 2);
    // 211 says that the client did not delete the item. For a delete this still counts as success:
    // nDeleteOk goes up and the item leaves the store.
    EXPECT_STREQ(del.strStatus, "<VXStatus>OK</VXStatus><VXErrorCode>211</VXErrorCode>");
    const _SmlCounters counters = m_server.GetStatistics();
    EXPECT_EQ(counters.nAddOk, 1);
    EXPECT_EQ(counters.nAddFail, 1);
    EXPECT_EQ(counters.nReplaceOk, 1);
    EXPECT_EQ(counters.nDeleteOk, 1);
    // Two items held, less the deleted 12, plus the mapped c3. The add that failed is not stored.
    ASSERT_EQ(m_server.GetCount(), 2);
    EXPECT_EQ(item(0), "11=changed");
    // Records taken over from the host keep their status and state.
    CxSmlSD replaced;
    ASSERT_EQ(m_server.GetItem(0, replaced), 1);
    EXPECT_STREQ(replaced.strStatus, "<VXStatus>OK</VXStatus><VXErrorCode>200</VXErrorCode>");
    EXPECT_EQ(replaced.nState, 2);
    EXPECT_EQ(item(1), "c3=new one");
    m_server.ClearStatistics();
    EXPECT_EQ(m_server.GetStatistics().nAddOk, 0);
}

// The client allows messages of 2500 bytes and objects of 1000. An add of 3000 characters
// therefore has to be split, and the server may send the next chunk only after the client has
// answered the last one.
TEST_P(SyncSession, BigHostAddsTravelInChunksUnderTheClientsMaximumSize)
{
    ScriptedClient client(wbxml());
    init(client);
    CxSmlSD big;
    big.strData = std::string(3000, 'v').c_str();
    CxSmlSDList adds;
    adds.AddTail(&big);
    client.Add(Message({.msgId = 1, .maxMsgSize = 2500}, Alert(1, 201, "", "1", 1000), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
    // Each cut-short reply is answered by a next message, the last one final.
    client.respond = [](const std::string& last, int n) {
        // This function answers once the two queued messages are used up. n counts from 0, so the
        // message numbers go on at 3. A server message that is not final held a chunk and gets
        // 213; the final one completes the item and gets 201.
        const bool final = last.find("<Final>") != std::string::npos;
        return Message({.msgId = 3 + n}, StatusOf(1, "Add", "SourceRef", "contacts/1", final ? "201" : "213"), final);
    };
    ASSERT_EQ(m_server.UpdateToClient("contacts", "text/x-vcard", &adds, nullptr, nullptr), 1);
    std::string joined;
    int chunks = 0;
    // sent[0] is the opening and sent[1] the answer to the Alert, so chunks can appear from
    // sent[2] on.
    for (std::size_t i = 2; i < client.sent.size(); ++i) {
        // The limit applies to the bytes that travel. sent can be searched as XML in both modes,
        // so its length would not tell the size of a WBXML message.
        EXPECT_LT(client.sentBytes[i].size(), 2500u);
        // One chunk per message at most.
        EXPECT_EQ(Element(client.sent[i], "Add", 1), "");
        const std::string add = Element(client.sent[i], "Add");
        // The reply to the client's last Status carries no Add.
        if (add.empty())
            continue;
        ++chunks;
        joined += syncml::itemData(syncml::contentOf(add, "Data"));
        // With joined including the present chunk, MoreData has to be there until 3000 characters
        // are reached, Size in the first chunk only, and Final just in the message that completes
        // the item.
        EXPECT_EQ(add.find("<MoreData>") != std::string::npos, joined.size() < 3000) << add;
        EXPECT_EQ(add.find("<Size") != std::string::npos, chunks == 1) << add;
        EXPECT_EQ(client.sent[i].find("<Final>") != std::string::npos, joined.size() == 3000);
    }
    // Chunks of the client's MaxObjSize less 512 bytes.
    EXPECT_EQ(chunks, 7);
    EXPECT_EQ(big.nState, 2);
    EXPECT_EQ(joined, std::string(3000, 'v'));
}

// Each case must end with result 0 and no file. The first five cases spoil the header, the last
// two an Add in the body.
TEST_P(SyncSession, BadSyncHdrEndsTheExchangeAndSavesNothing)
{
    struct Case
    {
        const char* name;
        std::string message;
    };
    const std::string body = Alert(1, 200, "0", "1");
    // Wraps a header in an otherwise complete message, so that the header is the only thing wrong
    // with it.
    auto withHdr = [&](const std::string& hdr) {
        return "<SyncML><SyncHdr>" + hdr + "</SyncHdr><SyncBody>" + body + "<Final></Final></SyncBody></SyncML>";
    };
    const std::string uris = "<Target><LocURI>a</LocURI></Target><Source><LocURI>b</LocURI></Source>";
    const Case cases[] = {
        {"no SyncHdr", "<SyncML><SyncBody>" + body + "</SyncBody></SyncML>"},
        {"no SessionID", withHdr("<MsgID>1</MsgID>" + uris)},
        {"SessionID 0", withHdr("<SessionID>0</SessionID><MsgID>1</MsgID>" + uris)},
        {"MsgID not a number", withHdr("<SessionID>1</SessionID><MsgID>x</MsgID>" + uris)},
        {"MaxMsgSize 0",
            withHdr("<SessionID>1</SessionID><MsgID>1</MsgID>" + uris + "<Meta><MaxMsgSize>0</MaxMsgSize></Meta>")},
        {"Add without Item", Message({}, SyncOf(1, "<Add><CmdID>2</CmdID><Meta><Type>t</Type></Meta></Add>"), true)},
        {"MoreData without Size",
            Message(
                {}, SyncOf(1, "<Add><CmdID>2</CmdID><Item><Data>x</Data><MoreData></MoreData></Item></Add>"), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient client(wbxml());
        init(client);
        client.Add(c.message);
        // Well-formed messages stay queued behind the bad one, so that the exchange does not fail
        // just because the script ran out.
        client.Add(Message({.msgId = 2}, "", true));
        client.Add(Message({.msgId = 3}, "", true));
        EXPECT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 0);
        EXPECT_FALSE(std::filesystem::exists(dbxFile()));
    }
}

// The credential given to init serves both ways: the server sends it to the client and expects the
// same one in the client's header.
TEST_P(SyncSession, CredentialsAreCheckedWhenConfigured)
{
    struct Case
    {
        const char* name;
        std::string cred;
        int result;
    };
    const std::string b64 = "<Meta><Format xmlns=\"syncml:metinf\">b64</Format><Type xmlns=\"syncml:metinf\">"
                            "syncml:auth-basic</Type></Meta><Data>";
    const Case cases[] = {
        {"no Cred", "", 0},
        {"wrong password", b64 + "dXNlcjp3cm9uZw==</Data>", 0},
        {"not Base64", b64 + "!!!</Data>", 0},
        {"right", b64 + "dXNlcjpzZWNyZXQ=</Data>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before init, which creates the folder again. Without it, a file from an earlier
        // run of the loop could upset the check that nothing was saved.
        std::filesystem::remove_all(*compat::suiteRoot() / "syncdb");
        ScriptedClient client(wbxml());
        init(client, "user:secret");
        client.Add(Message({.msgId = 1, .cred = c.cred}, Alert(1, 200, "0", "1"), true));
        client.Add(Message({.msgId = 2}, SyncOf(1, Change("Add", 2, "2", "y")), true));
        client.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
        EXPECT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), c.result);
        ASSERT_GE(client.sent.size(), 2u);
        // The server's own credential goes with every message of this form.
        EXPECT_NE(client.sent[0].find("dXNlcjpzZWNyZXQ="), std::string::npos);
        if (c.result == 0) {
            // The opening and one reply with 401, then nothing: the queued Sync is not asked for
            // and its item never reaches the store.
            EXPECT_EQ(client.sent.size(), 2u);
            EXPECT_NE(Element(client.sent[1], "Status").find("401"), std::string::npos) << client.sent[1];
            EXPECT_EQ(m_server.GetCount(), 0);
            EXPECT_FALSE(std::filesystem::exists(dbxFile()));
        } else {
            EXPECT_EQ(m_server.GetCount(), 1);
        }
    }
}

// The exchange itself runs to its end, and only the saving after it fails. The caller has to learn
// of this from the result 0.
TEST_P(SyncSession, AStoreThatCannotBeSavedFailsTheSynchronisation)
{
    ScriptedClient client(wbxml());
    init(client);
    // The null URIs leave those of init in force; only the database folder changes, to one that
    // does not exist.
    ASSERT_EQ(
        m_server.Init(nullptr, nullptr, client.Callbacks(), 60000, (m_folder / "missing").c_str(), GetParam()), 1);
    client.Add(Message({.msgId = 1}, Alert(1, 200, "0", "1"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, Change("Add", 2, "1", data("x"))), true));
    client.Add(Message({.msgId = 3}, "", true));
    EXPECT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 0);
    // An opening and three replies show that the failure came after the exchange and did not cut
    // it short.
    EXPECT_EQ(client.sent.size(), 4u);
    // The server makes the client's folder below the database folder, but not the database folder
    // itself.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

// The same client serves three exchanges and receives counts on across them, so each check shows
// how far that exchange got.
TEST_P(SyncSession, TransportFailuresEndTheExchange)
{
    ScriptedClient client(wbxml());
    init(client);
    // The script is empty: the first receive fails.
    EXPECT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 0);
    EXPECT_EQ(client.receives, 1);
    // An empty message ends the exchange.
    client.Add("");
    EXPECT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 0);
    EXPECT_EQ(client.receives, 2);
    // The opening cannot be sent, so the server gives up before it tries to receive and the count
    // stays at 2.
    client.refuseSends = true;
    EXPECT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 0);
    EXPECT_EQ(client.receives, 2);
}

TEST_P(SyncSession, ThreeArgumentFormNamesTheClientStoreAndSendsTheCredentialOnce)
{
    ScriptedClient client(wbxml());
    init(client, "user:secret");
    _SYNCWARDENCFG alt;
    alt.Callbacks = client.Callbacks();
    alt.nMaxMsgSize = 60000;
    alt.strDataBaseFolder = m_folder.c_str();
    alt.Codec = GetParam();
    alt.strAltServerURI = "http://alt";
    ASSERT_EQ(m_server.Init(alt), 1);
    // Unlike in the credential test, the Meta has no Type; the server has to accept it with the
    // Format alone.
    const std::string cred = "<Meta><Format xmlns=\"syncml:metinf\">b64</Format></Meta><Data>dXNlcjpzZWNyZXQ=</Data>";
    client.Add(Message({.msgId = 1, .cred = cred}, Alert(1, 200, "0", "1"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
    client.Add(Message({.msgId = 3}, "", true));
    ASSERT_EQ(m_server.SyncFromClient("contacts", "./contacts", "text/x-vcard"), 1);
    ASSERT_EQ(client.sent.size(), 4u);
    const std::string& opening = client.sent[0];
    EXPECT_NE(Element(opening, "Alert").find("./contacts"), std::string::npos) << opening;
    // The two-argument form asks for the device information in its opening; this form does not.
    EXPECT_EQ(Element(opening, "Get"), "");
    EXPECT_NE(opening.find("<Cred>"), std::string::npos);
    EXPECT_NE(opening.find("http://server"), std::string::npos);
    for (std::size_t i = 1; i < client.sent.size(); ++i) {
        // From the second message on, the credential is left out and the header names the
        // alternative server URI in place of the first one.
        EXPECT_EQ(client.sent[i].find("<Cred>"), std::string::npos) << client.sent[i];
        EXPECT_NE(Element(client.sent[i], "SyncHdr").find("http://alt"), std::string::npos) << client.sent[i];
    }
    // Anchor options 0x50: the Alert's Status echoes Next only, and the
    // server's Alert answers with the client's own anchors.
    const std::string alertStatus = Element(client.sent[1], "Status", 1);
    EXPECT_NE(alertStatus.find("<Next>1</Next>"), std::string::npos) << alertStatus;
    EXPECT_EQ(alertStatus.find("<Last>"), std::string::npos) << alertStatus;
    const std::string answer = Element(client.sent[1], "Alert");
    EXPECT_NE(answer.find("<Last>0</Last>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<Next>1</Next>"), std::string::npos) << answer;
    // The next exchange sends the credential in its opening message again.
    client.Add(Message({.msgId = 1, .cred = cred}, Alert(1, 200, "1", "2"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
    client.Add(Message({.msgId = 3}, "", true));
    // The client's list of sent messages goes on from the first exchange, which left four, so
    // sent[4] is the opening of this one.
    ASSERT_EQ(m_server.SyncFromClient("contacts", "./contacts", "text/x-vcard"), 1);
    EXPECT_NE(client.sent[4].find("<Cred>"), std::string::npos);
    EXPECT_NE(client.sent[4].find("<SessionID>3</SessionID>"), std::string::npos);
}

TEST_P(SyncSession, RefreshRebuildsTheStoreAndSavesEvenWhenPackageThreeFails)
{
    firstSync();
    ScriptedClient client(wbxml());
    init(client);
    // The client answers the refresh request (208) with its Alert and its items in one message.
    // Nothing is queued after it, so the server's next receive fails, and the refresh still has to
    // return 1 and save.
    client.Add(Message({.msgId = 1}, Alert(1, 208, "", "5") + SyncOf(2, Change("Add", 3, "21", data("gamma"))), true));
    CxString store = "contacts";
    CxString type = "text/x-vcard";
    EXPECT_EQ(m_server.RefreshServerDataBase(store, type), 1);
    ASSERT_GE(client.sent.size(), 1u);
    EXPECT_NE(Element(client.sent[0], "Alert").find("208"), std::string::npos) << client.sent[0];
    EXPECT_NE(Element(client.sent[0], "Get").find("./devinf11"), std::string::npos);
    // The file is not read: the store holds only what this exchange brought.
    ASSERT_EQ(m_server.GetCount(), 1);
    EXPECT_EQ(item(0), "21=gamma");
    EXPECT_EQ(item(1), "<none>");
    EXPECT_TRUE(std::filesystem::exists(dbxFile()));
}

// One change that cannot go out must not hold up the others: the huge replace is given up with 413
// while the small one travels as usual.
TEST_P(SyncSession, AChangeTooBigForAnyMessageIsAnsweredAsFailed)
{
    firstSync();
    ScriptedClient client(wbxml());
    init(client);
    CxSmlSD huge;
    huge.strID = "11";
    huge.strData = std::string(5000, 'h').c_str();
    CxSmlSD small;
    small.strID = "12";
    small.strData = "fits";
    CxSmlSDList replaces;
    replaces.AddTail(&huge);
    replaces.AddTail(&small);
    // 5000 characters of data cannot fit in 1800 bytes, whatever else the message holds.
    client.Add(Message({.msgId = 1, .maxMsgSize = 1800}, Alert(1, 200, "1", "2"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
    // The client answers for item 12 alone, as it never sees the other. The 413 on the huge record
    // is the server's own.
    client.Add(Message({.msgId = 3}, StatusOf(1, "Replace", "TargetRef", "12", "200"), true));
    ASSERT_EQ(m_server.UpdateToClient("contacts", "text/x-vcard", nullptr, &replaces, nullptr), 1);
    EXPECT_STREQ(huge.strStatus, "<VXStatus>FAIL</VXStatus><VXErrorCode>413</VXErrorCode>");
    EXPECT_EQ(huge.nState, 2);
    EXPECT_STREQ(small.strStatus, "<VXStatus>OK</VXStatus><VXErrorCode>200</VXErrorCode>");
    EXPECT_EQ(m_server.GetStatistics().nReplaceFail, 1);
    EXPECT_EQ(m_server.GetStatistics().nReplaceOk, 1);
    // Not even a part of the huge data may go out, so a short run of it is enough to look for.
    for (const std::string& sent : client.sent)
        EXPECT_EQ(sent.find("hhhh"), std::string::npos);
}

// The code of the server's answering Alert in a message, or empty.
std::string answeringAlertCode(const std::string& message)
{
    // Trimmed so that callers can compare the whole code with ==, which a search for the digits in
    // the Alert would not give them.
    return std::string(syncml::trimId(syncml::itemData(syncml::contentOf(Element(message, "Alert"), "Data"))));
}

// The anchors match in this test, so damage to the file is the only reason for a slow
// synchronisation. Going on from the part that can still be read would lose item 12 without
// notice.
TEST_P(SyncSession, AStoreFileDamagedPartWayMakesTheSynchronisationSlow)
{
    struct Case
    {
        const char* name;
        bool update; // UpdateToClient without changes, else SyncFromClient
    };
    const Case cases[] = {{"sync", false}, {"update", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also repairs the state between cases, since each case damages the file and moves the
        // anchor on.
        firstSync();
        // The second item's record cut short, as a failing disk leaves it.
        std::string bytes;
        {
            // The inner block closes the file before it is opened again for writing.
            std::ifstream in(dbxFile(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Keeps the subtraction below from wrapping round, as size() is unsigned.
        ASSERT_GT(bytes.size(), 12u);
        bytes.resize(bytes.size() - 12);
        // The temporary stream is flushed and closed at the end of this statement, so the server
        // finds the shortened file complete on disk.
        std::ofstream(dbxFile(), std::ios::binary | std::ios::trunc) << bytes;

        // The client holds both items; it sends them all when asked for a
        // slow synchronisation, else only its changes (none).
        ScriptedClient client(wbxml());
        init(client);
        client.Add(Message({.msgId = 1}, Alert(1, 200, "1", "2"), true));
        client.respond = [&](const std::string& last, int n) {
            // The call with n 0 answers the server's reply to the Alert and has to decide what to
            // send; the later ones only report success.
            if (n > 0)
                return Message({.msgId = 2 + n}, StatusOf(1, "Sync", nullptr, "", "200"), true);
            const bool slow = answeringAlertCode(last) == "201";
            return Message({.msgId = 2},
                SyncOf(1, slow ? Change("Add", 2, "11", data("alpha")) + Change("Add", 3, "12", data("beta")) : ""),
                true);
        };
        if (c.update)
            ASSERT_EQ(m_server.UpdateToClient("contacts", "text/x-vcard", nullptr, nullptr, nullptr), 1);
        else
            ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
        ASSERT_GE(client.sent.size(), 2u);
        EXPECT_NE(Element(client.sent[1], "Status", 1).find("508"), std::string::npos) << client.sent[1];
        EXPECT_EQ(answeringAlertCode(client.sent[1]), "201") << client.sent[1];
        // Both items are back because the client sent them again. A server that kept the matching
        // anchor would get an empty Sync and be left without item 12.
        ASSERT_EQ(m_server.GetCount(), 2);
        EXPECT_EQ(item(0), "11=alpha");
        EXPECT_EQ(item(1), "12=beta");
    }
}

TEST_P(SyncSession, ARefreshCutShortLeavesTheNextSynchronisationSlow)
{
    struct Case
    {
        const char* name;
        // Used as the final mark of the client's second message. With false it promises further
        // messages, and none is queued, so the next receive fails.
        bool packageThreeArrives;
        const char* nextStatus;
    };
    const Case cases[] = {{"whole", true, "200"}, {"cut short", false, "508"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient client(wbxml());
        init(client);
        client.Add(
            Message({.msgId = 1}, Alert(1, 208, "", "5") + SyncOf(2, Change("Add", 3, "21", data("gamma"))), true));
        // Package 3: one message that ends it, or one of more that never come.
        client.Add(Message({.msgId = 2}, SyncOf(1, Change("Add", 2, "22", data("delta"))), c.packageThreeArrives));
        CxString store = "contacts";
        CxString type = "text/x-vcard";
        // The refresh returns 1 in both cases. The difference shows only in the next
        // synchronisation, which is why each case runs one.
        ASSERT_EQ(m_server.RefreshServerDataBase(store, type), 1);

        // The client's next synchronisation names the refresh's anchor.
        ScriptedClient next(wbxml());
        init(next);
        // Last "5" is the anchor the refresh was given. It may count as known only if the package
        // arrived whole; otherwise 508 makes the client send all its items again.
        next.Add(Message({.msgId = 1}, Alert(1, 200, "5", "6"), true));
        next.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
        next.Add(Message({.msgId = 3}, StatusOf(1, "Sync", nullptr, "", "200"), true));
        ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
        ASSERT_GE(next.sent.size(), 2u);
        EXPECT_NE(Element(next.sent[1], "Status", 1).find(c.nextStatus), std::string::npos) << next.sent[1];
    }
}

TEST_P(SyncSession, HostChangesTheStoreCannotKeepAreAnsweredAsFailed)
{
    // A record of the file holds key and data in 40960 bytes, less 18 for
    // the two field headers and NULs; "contacts/3" is the add's server id.
    const std::size_t room = 40960 - 18;
    const std::string longClientId = "client-id-0123456789";
    struct Case
    {
        const char* name;
        std::size_t addBytes;
        std::size_t replaceBytes;
        bool addSent;
    };
    // In the first case the key contacts/3 adds 10 bytes to data that already fills the room, and
    // the key 11 adds 2, so neither change is sent. In the second the add fits exactly with its
    // 10-byte server key and goes out, but the client maps it to a key of 20 bytes, which is 10
    // too many.
    const Case cases[] = {
        {"too big for the store", room, room, false},
        {"client id too long to keep", room - 10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firstSync();
        ScriptedClient client(wbxml());
        init(client);
        CxSmlSD add;
        add.strData = std::string(c.addBytes, 'a').c_str();
        CxSmlSD replace;
        replace.strID = "11";
        replace.strData = std::string(c.replaceBytes, 'r').c_str();
        CxSmlSDList adds, replaces;
        adds.AddTail(&add);
        // A size of 0 means that the case has no replace.
        if (c.replaceBytes)
            replaces.AddTail(&replace);
        // Limits well above the sizes used here, so that only the store's own limit can refuse a
        // change.
        client.Add(Message({.msgId = 1, .maxMsgSize = 200000}, Alert(1, 200, "1", "2", 100000), true));
        client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
        // The client takes what the server's Sync holds and maps the add.
        client.respond = [&](const std::string& last, int n) {
            // Status and Map are given only for commands that the server did send, so one function
            // serves both cases.
            const std::string sync = Element(last, "Sync");
            std::string body = StatusOf(1, "Sync", nullptr, "", "200");
            if (!Element(sync, "Add").empty())
                body += StatusOf(2, "Add", "SourceRef", "contacts/3", "201") + MapOf(3, {{longClientId, "contacts/3"}});
            if (!Element(sync, "Replace").empty())
                body += StatusOf(4, "Replace", "TargetRef", "11", "200");
            return Message({.msgId = 3 + n}, body, true);
        };
        ASSERT_EQ(m_server.UpdateToClient("contacts", "text/x-vcard", &adds, &replaces, nullptr), 1);

        bool addSent = false;
        for (const std::string& sent : client.sent) {
            addSent = addSent || sent.find("aaaaaaaa") != std::string::npos;
            EXPECT_EQ(sent.find("rrrrrrrr"), std::string::npos);
        }
        EXPECT_EQ(addSent, c.addSent);
        // The record keeps the server's key even when the client has mapped the add, because the
        // longer key could not be stored.
        EXPECT_STREQ(add.strID, "contacts/3");
        EXPECT_EQ(add.nState, 2);
        EXPECT_NE(std::string(add.strStatus).find("<VXStatus>FAIL</VXStatus><VXErrorCode>413</VXErrorCode>"),
            std::string::npos)
            << static_cast<const char*>(add.strStatus);
        if (c.replaceBytes)
            EXPECT_STREQ(replace.strStatus, "<VXStatus>FAIL</VXStatus><VXErrorCode>413</VXErrorCode>");
        const _SmlCounters counters = m_server.GetStatistics();
        EXPECT_EQ(counters.nAddOk, 0);
        EXPECT_EQ(counters.nAddFail, 1);
        EXPECT_EQ(counters.nReplaceOk, 0);
        EXPECT_EQ(counters.nReplaceFail, c.replaceBytes ? 1 : 0);
        // m_server goes on into the next case, whose counts have to start from 0.
        m_server.ClearStatistics();
        // The store is as before: the client's two items, the first unchanged.
        ASSERT_EQ(m_server.GetCount(), 2);
        EXPECT_EQ(item(0), "11=alpha");
    }
}

// A null URI means "leave as it is", not "clear": the opening still has to name both addresses
// given by init.
TEST_P(SyncSession, InitWithNullURIsKeepsTheEarlierOnes)
{
    ScriptedClient client(wbxml());
    init(client);
    ASSERT_EQ(m_server.Init(nullptr, nullptr, client.Callbacks(), 60000, m_folder.c_str(), GetParam()), 1);
    client.Add(Message({.msgId = 1}, Alert(1, 200, "0", "1"), true));
    client.Add(Message({.msgId = 2}, SyncOf(1, ""), true));
    client.Add(Message({.msgId = 3}, "", true));
    ASSERT_EQ(m_server.SyncFromClient("contacts", "text/x-vcard"), 1);
    const std::string hdr = Element(client.sent[0], "SyncHdr");
    EXPECT_NE(hdr.find("<LocURI>IMEI:1</LocURI>"), std::string::npos) << hdr;
    EXPECT_NE(hdr.find("<LocURI>http://server</LocURI>"), std::string::npos) << hdr;
    EXPECT_NE(hdr.find("<MsgID>1</MsgID>"), std::string::npos) << hdr;
}

// Each test of the fixture runs once per codec, and the function gives the end of its name, Text
// or Wbxml, so that a failure tells which one it was.
INSTANTIATE_TEST_SUITE_P(Codecs, SyncSession, ::testing::Values(SYNCML_CODEC_XML, SYNCML_CODEC_WBXML),
    [](const auto& info) { return info.param == SYNCML_CODEC_WBXML ? "Wbxml" : "Text"; });

TEST(Syncwarden, ExportsAndConversions)
{
    EXPECT_EQ(fnSyncwarden(), 42);
    EXPECT_EQ(nSyncwarden, 0);
    CSyncwarden server;
    CxSmlSD untouched;
    untouched.strID = "keep";
    EXPECT_EQ(server.GetCount(), 0);
    // A failed GetItem returns 0 and leaves the caller's record as it was, which the key "keep"
    // shows.
    EXPECT_EQ(server.GetItem(0, untouched), 0);
    EXPECT_STREQ(untouched.strID, "keep");

    CxString xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
                   "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n<SyncML><SyncHdr><VerDTD>1.1"
                   "</VerDTD></SyncHdr><SyncBody><Final/></SyncBody></SyncML>";
    unsigned char* bytes = nullptr;
    int length = 0;
    // The conversion hands out a buffer of its own through bytes. The caller owns it and gives it
    // back with SyncwardenFreeWapxml once it is no longer read.
    ASSERT_EQ(server.Xml2Wapxml(xml, bytes, length), 1);
    ASSERT_NE(bytes, nullptr);
    CxString back;
    EXPECT_EQ(server.Wapxml2Xml(bytes, length, back), 1);
    // Empty elements come back as a pair of tags, even though the source wrote the short form.
    EXPECT_NE(std::string(back).find("<Final></Final>"), std::string::npos) << static_cast<const char*>(back);
    SyncwardenFreeWapxml(bytes);
    CxString junk = "not xml <";
    // Text that is not XML, and below it bytes that are not WBXML, must give 0 instead of a
    // partial result.
    EXPECT_EQ(server.Xml2Wapxml(junk, bytes, length), 0);
    const unsigned char garbage[] = {0x03, 0x01};
    EXPECT_EQ(server.Wapxml2Xml(garbage, 2, back), 0);
}

} // namespace
