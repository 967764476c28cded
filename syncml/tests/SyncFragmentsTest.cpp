// The writer's fragments and its packing, byte for byte, in text mode.
#include "syncml/SyncServerSession.h"
#include "syncml/SyncTags.h"
#include "syncml/WbxmlCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// XML that opens each text-mode message. It leaves the SyncML element open, so whatever is
// appended must end with </SyncML>. The codec tests also use it as the start of the XML they
// encode.
constexpr const char* kProlog = "<?xml version=\"1.0\"?>\n"
                                "<!DOCTYPE SyncML PUBLIC \"-//SYNCML//DTD SyncML 1.1//EN\" "
                                "\"http://www.syncml.org/docs/syncml_represent_v11_20020213.dtd\">\n"
                                "<SyncML xmlns=\"syncml:SYNCML1.1\">\n";

// A session with fixed peers, store and counters, so that the expected fragments can be written
// out as literal text. Each number below turns up in a known place in that text.
struct Session : CSyncServerSession
{
    Session()
    {
        // Text mode keeps the output readable as XML, which is what makes comparison with plain
        // strings possible.
        m_nCodec = SYNCML_CODEC_XML;
        m_nSessionID = 2;
        m_db.m_strClientURI = "IMEI:1";
        m_db.m_strServerURI = "http://server";
        m_db.m_strServerStore = "contacts";
        m_db.m_strClientStore = "./contacts";
        m_db.m_strContentType = "text/x-vcard";
        // The statuses refer back to these two: 3 comes out as MsgRef and 7 as CmdRef. The SyncHdr
        // status is the exception, with a CmdRef of 0.
        m_nClientMsgID = 3;
        m_nClientCmdID = 7;
        // The Alert and command statuses take this value as their CmdID, hence the 5 in their
        // expected text. The SyncHdr status has 1 instead, and the server's own commands have 2 or
        // 3.
        m_nCmdCounter = 5;
    }
};

// Builds the header three times from one session, changing the flags in between, so each
// expectation depends on the assignments before it.
TEST(SyncFragments, SyncHdrWithMetaAndCredential)
{
    Session s;
    EXPECT_EQ(s.BuildSyncHdr(4),
        "<SyncHdr>\n<VerDTD>1.1</VerDTD>\n<VerProto>SyncML/1.1</VerProto>\n"
        "<SessionID>2</SessionID>\n<MsgID>4</MsgID>\n"
        "<Target><LocURI>IMEI:1</LocURI></Target><Source><LocURI>http://server</LocURI>"
        "</Source>\n<Meta>\n<MaxMsgSize xmlns=\"syncml:metinf\">10000</MaxMsgSize></Meta>\n"
        "</SyncHdr>\n");
    // With this off and the credential on, the header loses its MaxMsgSize Meta and gains a Cred
    // block in the same position.
    s.m_bSendMaxMsgSize = false;
    s.m_bCredOn = true;
    // Format 1 is written as b64 and type 1 as syncml:auth-basic. The credential then goes out in
    // Base64, so user:secret becomes dXNlcjpzZWNyZXQ=.
    s.m_nCredFormat = 1;
    s.m_nCredType = 1;
    s.m_strCredential = "user:secret";
    EXPECT_EQ(s.BuildSyncHdr(1),
        "<SyncHdr>\n<VerDTD>1.1</VerDTD>\n<VerProto>SyncML/1.1</VerProto>\n"
        "<SessionID>2</SessionID>\n<MsgID>1</MsgID>\n"
        "<Target><LocURI>IMEI:1</LocURI></Target><Source><LocURI>http://server</LocURI>"
        "</Source>\n<Cred>\n<Meta>\n<Format xmlns=\"syncml:metinf\">\nb64</Format>\n"
        "<Type xmlns=\"syncml:metinf\">\nsyncml:auth-basic</Type>\n</Meta>\n<Data>\n"
        "dXNlcjpzZWNyZXQ=</Data>\n</Cred>\n</SyncHdr>\n");
    // For the values 2 and 2 the Cred block keeps its structure, but Format, Type and Data are all
    // empty although m_strCredential is still set.
    s.m_nCredFormat = 2;
    s.m_nCredType = 2;
    EXPECT_NE(s.BuildSyncHdr(1).find("<Cred>\n<Meta>\n<Format xmlns=\"syncml:metinf\">\n</Format>\n"
                                     "<Type xmlns=\"syncml:metinf\">\n</Type>\n</Meta>\n<Data>\n</Data>\n</Cred>\n"),
        std::string::npos);
}

// Runs each queueing method on a fresh session and compares the one fragment it leaves behind,
// including the stray spaces and line breaks. Those differ from method to method, so a change in
// whitespace fails here too.
TEST(SyncFragments, QueuedStatusesAndCommands)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*queue)(Session&);
        // Chooses the list to inspect: true for m_statuses, false for m_commands.
        bool status;
        const char* text;
    };
    const Case cases[] = {
        {"SyncHdr status", [](Session& s) { s.QueueSyncHdrStatus("http://server", "IMEI:1"); }, true,
            "<Status> \n<CmdID>1</CmdID> \n<MsgRef>3</MsgRef> \n<CmdRef>0</CmdRef> \n<Cmd>SyncHdr</Cmd> \n"
            "<Data>200</Data>\n</Status>\n"},
        {"SyncHdr status with both refs",
            [](Session& s) {
                // These two options add TargetRef and SourceRef between Cmd and Data. The case
                // before passes the same arguments without the options, and neither reference
                // appears.
                s.m_nAnchorOptions = syncml::kHdrSourceRef | syncml::kHdrTargetRef;
                s.QueueSyncHdrStatus("http://server", "IMEI:1");
            },
            true,
            "<Status> \n<CmdID>1</CmdID> \n<MsgRef>3</MsgRef> \n<CmdRef>0</CmdRef> \n<Cmd>SyncHdr</Cmd> \n"
            "<TargetRef>http://server</TargetRef>\n<SourceRef>IMEI:1</SourceRef>\n<Data>200</Data>\n</Status>\n"},
        {"Alert status without anchor",
            [](Session& s) { s.QueueAlertStatus(200, "contacts", "./contacts", false, "1", "2"); }, true,
            "<Status> \n<CmdID>5</CmdID> \n<MsgRef>3</MsgRef><CmdRef>7</CmdRef><Cmd>Alert</Cmd><TargetRef>contacts"
            "</TargetRef><SourceRef>./contacts</SourceRef><Data>200</Data><Item><Data></Data></Item></Status>"},
        {"Alert status echoing the anchors",
            [](Session& s) {
                // The anchors are echoed here with both options set and the fourth argument true.
                // In the case before, with neither, the same values 1 and 2 are dropped and the
                // Item holds an empty Data.
                s.m_nAnchorOptions = syncml::kAnchorEchoLast | syncml::kAnchorEchoNext;
                s.QueueAlertStatus(508, "contacts", "./contacts", true, "1", "2");
            },
            true,
            "<Status> \n<CmdID>5</CmdID> \n<MsgRef>3</MsgRef><CmdRef>7</CmdRef><Cmd>Alert</Cmd><TargetRef>contacts"
            "</TargetRef><SourceRef>./contacts</SourceRef><Data>508</Data><Item><Data><Anchor xmlns=\"syncml:metinf\">"
            "<Last>1</Last><Next>2</Next></Anchor></Data></Item></Status>"},
        {"Status of a command",
            [](Session& s) {
                // The SourceRef is taken from the LocURI in the command's text, with the space and
                // the CR LF around 12 trimmed off.
                s.QueueStatus("Add", 201, "<Add><Item><Source> <LocURI> 12\r\n</LocURI></Source></Item></Add>");
            },
            true,
            "<Status>\n<CmdID>\n5</CmdID>\n<MsgRef>\n3</MsgRef>\n<CmdRef>\n7</CmdRef>\n<Cmd>\nAdd</Cmd>\n"
            "<SourceRef>\n12</SourceRef>\n<Data>\n201</Data>\n</Status>\n"},
        {"server Alert",
            [](Session& s) { s.QueueServerAlert(206, "./contacts", "contacts", "text/x-vcard", "L", "N"); }, false,
            "<Alert><CmdID>2</CmdID><Data>206</Data><Item><Target><LocURI>./contacts</LocURI></Target><Source>"
            "<LocURI>contacts</LocURI></Source><Meta><Type xmlns=\"syncml:metinf\">\ntext/x-vcard</Type>\n"
            "<Anchor xmlns=\"syncml:metinf\"><Last>L</Last><Next>N</Next></Anchor></Meta></Item></Alert>"},
        {"device information Get", [](Session& s) { s.QueueDevInfGet(); }, false,
            "<Get><CmdID>2</CmdID><Meta><Type xmlns=\"syncml:metinf\">application/vnd.syncml-devinf+xml</Type>"
            "</Meta><Item><Target><LocURI>./devinf11</LocURI></Target></Item></Get>"},
        {"empty Sync", [](Session& s) { s.QueueServerSync(); }, false,
            "<Sync>\n<CmdID>3</CmdID>\n<NumberOfChanges>0</NumberOfChanges>\n<Target>\n<LocURI>./contacts</LocURI>\n"
            "</Target>\n<Source><LocURI>contacts</LocURI></Source>\n</Sync>\n"},
        {"escaped peer text", [](Session& s) { s.QueueServerAlert(206, "a<b&c", "", "", "", ""); }, false,
            "<Alert><CmdID>2</CmdID><Data>206</Data><Item><Target><LocURI>a&lt;b&amp;c</LocURI></Target><Meta>"
            "</Meta></Item></Alert>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        c.queue(s);
        const auto& list = c.status ? s.m_statuses : s.m_commands;
        // This has to stop the test on failure, since front() on an empty list is undefined.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front(), c.text);
    }
}

// Queues one add, one replace and one delete together. They must share a single Sync in the order
// Delete, Add, Replace, whatever the order in which the lists were filled or attached.
TEST(SyncFragments, ServerChangesInOneSync)
{
    Session s;
    CxSmlSD del;
    del.strID = "7";
    CxSmlSD add;
    add.strData = "A&B";
    CxSmlSD rep;
    rep.strID = "9";
    rep.strData = "new";
    // The lists take the addresses of the records above, and the session takes the addresses of
    // the lists, so all of them must stay alive until QueueServerSync returns.
    CxSmlSDList adds, replaces, deletes;
    adds.AddTail(&add);
    replaces.AddTail(&rep);
    deletes.AddTail(&del);
    s.m_pAdds = &adds;
    s.m_pReplaces = &replaces;
    s.m_pDeletes = &deletes;
    // Put in before queueing, this item has number 1, and the added record is then expected under
    // the number 2.
    s.m_db.AppendItem("1", "x");
    s.QueueServerSync();
    ASSERT_EQ(s.m_commands.size(), 1u);
    // Queueing writes back into the caller's record: the add had no strID and now carries the
    // store name, a slash and its number, with nState set to 1. The Source of the Add below shows
    // the same ID.
    EXPECT_STREQ(add.strID, "contacts/2");
    EXPECT_EQ(add.nState, 1);
    // NumberOfChanges is 3, one for each record. Size is also 3, because it counts A&B before
    // escaping, while Data carries the longer A&amp;B. All three commands bear CmdID 4 at this
    // stage; only the Sync's own number is changed when packing.
    EXPECT_EQ(s.m_commands.front(),
        "<Sync>\n<CmdID>3</CmdID>\n<NumberOfChanges>3</NumberOfChanges>\n<Target>\n<LocURI>./contacts</LocURI>\n"
        "</Target>\n<Source><LocURI>contacts</LocURI></Source>\n"
        "<Delete>\n<CmdID>\n4</CmdID>\n<Meta><Type xmlns=\"syncml:metinf\">text/x-vcard</Type>\n</Meta>\n"
        "<Item>\n<Target>\n<LocURI>7</LocURI>\n</Target>\n<Data></Data>\n</Item>\n</Delete>\n"
        "<Add>\n<CmdID>4</CmdID>\n<Meta>\n<Type xmlns=\"syncml:metinf\">text/x-vcard</Type>\n"
        "<Size xmlns=\"syncml:metinf\">3</Size>\n</Meta>\n<Item>\n<Source>\n<LocURI>contacts/2</LocURI>\n"
        "</Source>\n<Data>A&amp;B</Data>\n</Item>\n</Add>\n"
        "<Replace>\n<CmdID>\n4</CmdID>\n<Meta><Type xmlns=\"syncml:metinf\">text/x-vcard</Type>\n</Meta>\n"
        "<Item>\n<Target>\n<LocURI>9</LocURI>\n</Target>\n<Data>new</Data>\n</Item>\n</Replace>\n"
        "</Sync>\n");
}

// Splits one record over several Adds. The receiver learns the full size from the first chunk and
// knows from a missing MoreData that it has the last one.
TEST(SyncFragments, AddChunksCarrySizeFirstAndMoreDataButLast)
{
    Session s;
    s.m_bClientMaxObjKnown = true;
    // The chunk size is the announced object size less 512, here 516 - 512 = 4. Ten characters
    // therefore make chunks of 4, 4 and 2.
    s.m_nClientMaxObjSize = 512 + 4;
    CxSmlSD add;
    add.strData = "abcdefghij";
    CxSmlSDList adds;
    adds.AddTail(&add);
    s.m_pAdds = &adds;
    s.QueueServerSync();
    // The loop below indexes three entries, so any other count must end the test here.
    ASSERT_EQ(s.m_sentChanges.size(), 3u);
    const std::string chunks[] = {"abcd", "efgh", "ij"};
    for (int i = 0; i < 3; ++i) {
        const std::string& text = s.m_sentChanges[static_cast<std::size_t>(i)].text;
        EXPECT_NE(text.find("<Data>" + chunks[i] + "</Data>\n"), std::string::npos) << text;
        // Comparing two truth values checks both directions: Size must be in chunk 0 and must be
        // absent from chunks 1 and 2. The MoreData check works the same way, with the last chunk
        // as the one without it.
        EXPECT_EQ(text.find("<Size") != std::string::npos, i == 0) << text;
        EXPECT_EQ(text.find("<MoreData></MoreData>\n") != std::string::npos, i < 2) << text;
    }
    // A MaxObjSize of 512 or less, or none: the chunk size still allows progress.
    for (int objSize : {-1, 0, 100, 512, 513}) {
        s.m_nClientMaxObjSize = objSize;
        // Only 513 gives a chunk of 1 by subtraction; 512 gives 0 and the smaller values go
        // negative. Without the lower bound of 1, splitting a record would never advance.
        EXPECT_GE(s.ChunkSize(), 1) << objSize;
    }
    // The object size is still 513 from the last pass, so this adds a tiny message size on top,
    // and the chunk must still not drop below 1.
    s.m_nClientMaxMsgSize = 1;
    EXPECT_EQ(s.ChunkSize(), 1);
}

// Queues two commands first and a status last, then packs them into one message. The text must
// show the status in front and the CmdIDs running from 1.
TEST(SyncFragments, PackingRenumbersPutsStatusesFirstAndEndsWithFinal)
{
    Session s;
    s.m_bSendMaxMsgSize = false;
    s.QueueServerAlert(206, "", "contacts", "text/x-vcard", "", "");
    s.QueueDevInfGet();
    s.QueueSyncHdrStatus("http://server", "IMEI:1");
    std::string message;
    bool final = false;
    // Pack returns the size of the message, which in text mode equals the length of the string. It
    // reports through the last argument whether the message ends with Final.
    const int size = s.Pack(1, true, message, final);
    EXPECT_TRUE(final);
    EXPECT_EQ(size, static_cast<int>(message.size()));
    // Alert and Get were both queued with CmdID 2, and packing makes them 2 and 3 after the
    // status. Renumbering also puts a line break after each </CmdID>, which the queued fragments
    // of the test above do not have. The expected header is built after Pack, so building it again
    // must give the same text.
    EXPECT_EQ(message,
        std::string(kProlog) + s.BuildSyncHdr(1)
            + "<SyncBody>\n"
              "<Status> \n<CmdID>1</CmdID>\n \n<MsgRef>3</MsgRef> \n<CmdRef>0</CmdRef> \n"
              "<Cmd>SyncHdr</Cmd> \n<Data>200</Data>\n</Status>\n"
              "<Alert><CmdID>2</CmdID>\n<Data>206</Data><Item><Source><LocURI>contacts</LocURI>"
              "</Source><Meta><Type xmlns=\"syncml:metinf\">\ntext/x-vcard</Type>\n</Meta></Item>"
              "</Alert>"
              "<Get><CmdID>3</CmdID>\n<Meta><Type xmlns=\"syncml:metinf\">"
              "application/vnd.syncml-devinf+xml</Type></Meta><Item><Target><LocURI>./devinf11"
              "</LocURI></Target></Item></Get>"
              "<Final>\n</Final>\n</SyncBody>\n</SyncML>\n");
    // What Pack has put into a message leaves its queue; otherwise it would be sent again in the
    // next one.
    EXPECT_TRUE(s.m_statuses.empty());
    EXPECT_TRUE(s.m_commands.empty());
}

// Spreads 40 statuses over several messages, then shows what happens when the limit is smaller
// than an empty message.
TEST(SyncFragments, PackingUnderTheClientsMaximumSize)
{
    Session s;
    for (int i = 0; i < 40; ++i)
        s.QueueStatus(
            "Add", 201, "<Add><Item><Source><LocURI>" + std::to_string(i) + "</LocURI></Source></Item></Add>");
    s.m_nClientMaxMsgSize = 2000;
    int messages = 0;
    // Each pass must take at least one status, or the loop would go round forever. The check for a
    // size above 0 and the cap on messages both end the test in that case.
    while (!s.m_statuses.empty()) {
        std::string message;
        bool final = false;
        ASSERT_GT(s.Pack(++messages, true, message, final), 0);
        EXPECT_LT(static_cast<int>(message.size()), 2000);
        // Only statuses are queued here, so the message that empties m_statuses is the one that
        // must carry Final.
        EXPECT_EQ(final, s.m_statuses.empty());
        ASSERT_LT(messages, 40);
    }
    EXPECT_GT(messages, 1);
    // Nothing fits at all: no empty message goes out.
    s.QueueStatus("Add", 201, "<Add/>");
    // The prolog alone is longer than 100 characters, so there is no room for even one status.
    s.m_nClientMaxMsgSize = 100;
    std::string message;
    bool final = false;
    EXPECT_EQ(s.Pack(1, true, message, final), 0);
    EXPECT_TRUE(message.empty());
    // The status must still be queued after the refusal, so that a later call can send it.
    EXPECT_EQ(s.m_statuses.size(), 1u);
}

// Covers the text helpers in turn: finding an element, reading its data, a round trip through
// WBXML, and expanding empty elements.
TEST(SyncTags, SearchDataAndEntities)
{
    syncml::TagElement e;
    // The short form <Final/> has no end tag and is not found. Text that may contain it has to go
    // through expandEmptyElements first.
    EXPECT_FALSE(syncml::findElement("<Final/>", "Final", e));
    ASSERT_TRUE(syncml::findElement("<a><Type xmlns=\"x\">t</Type></a>", "Type", e));
    EXPECT_EQ(e.content, "t");
    // The search ends at the first matching end tag and does not count nesting, so the inner start
    // tag becomes part of the content.
    ASSERT_TRUE(syncml::findElement("<Item><Item>in</Item>out</Item>", "Item", e));
    EXPECT_EQ(e.content, "<Item>in");

    struct Case
    {
        const char* content;
        const char* data;
    };
    // Plain text loses one trailing line break and no more, so two leave one. Entities are
    // decoded, with &#65; and &#x42; giving A and B, while unknown ones and a lone ampersand stay
    // as written. CDATA is taken literally, including its last line break; adjoining sections are
    // joined and an unclosed one runs to the end.
    const Case cases[] = {
        {"abc\n", "abc"},
        {"abc", "abc"},
        {"a\nb", "a\nb"},
        {"abc\n\n", "abc\n"},
        {"a &amp; &lt;b&gt; &#65;&#x42; &bogus; &", "a & <b> AB &bogus; &"},
        {"<![CDATA[x &amp; <y>\n]]>", "x &amp; <y>\n"},
        {"<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},
        {"<![CDATA[open", "open"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syncml::itemData(c.content), c.data) << c.content;

    std::string xml;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(syncml::xmlToWbxml(std::string(kProlog)
            + "<SyncHdr><VerDTD>1.1</VerDTD></SyncHdr><SyncBody><Add><Item><Data>"
              "a &amp; b\r\n</Data><MoreData/></Item></Add><Final/></SyncBody></SyncML>",
        bytes));
    ASSERT_TRUE(syncml::wbxmlToXml(bytes.data(), bytes.size(), xml));
    // MoreData and Final went in as short forms and must come back as start and end tags, the form
    // that findElement can match.
    EXPECT_NE(xml.find("<Final></Final>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<MoreData></MoreData>"), std::string::npos) << xml;
    // The CR LF at the end has to survive the round trip, although itemData takes one trailing
    // line break off plain text.
    EXPECT_EQ(syncml::itemData(syncml::contentOf(xml, "Data")), "a & b\r\n") << xml;
    // The attribute is kept and the space before the slash dropped. What looks like an empty
    // element inside CDATA is data and must not be touched.
    EXPECT_EQ(
        syncml::expandEmptyElements("<a x=\"1\"/><![CDATA[<b/>]]><c />"), "<a x=\"1\"></a><![CDATA[<b/>]]><c></c>");
}

// Appends value in WBXML's multi-byte form: seven bits a byte, highest group first, with the top
// bit set on all but the last. For example, 0x1201 becomes 0xA4 0x01.
void appendMultiByte(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Five groups of seven bits make 35, enough for any 32-bit value.
    std::uint8_t digits[5];
    int n = 0;
    // The groups come out lowest first. The body runs at least once, so that 0 still yields one
    // byte.
    do {
        digits[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    // Inside the loop n is already the index of the group being written. Index 0 is the last byte
    // and gets no continuation bit.
    while (n--)
        out.push_back(static_cast<std::uint8_t>(digits[n] | (n ? 0x80 : 0)));
}

// A SyncML 1.1 message whose string table holds one string, and whose one
// Data element holds refs references to it, then opaque bytes.
std::vector<std::uint8_t> dataByReference(const std::string& string, int refs, const std::string& opaque = {})
{
    std::vector<std::uint8_t> bytes{0x03};
    appendMultiByte(bytes, 0x1201); // SyncML 1.1
    appendMultiByte(bytes, 0x6A); // UTF-8
    // The table length includes the terminating zero that is pushed after the string.
    appendMultiByte(bytes, static_cast<std::uint32_t>(string.size() + 1));
    bytes.insert(bytes.end(), string.begin(), string.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), {0x6D, 0x6B, 0x4F}); // SyncML, SyncBody, Data
    for (int i = 0; i < refs; ++i)
        bytes.insert(bytes.end(), {0x83, 0x00}); // STR_T 0
    if (!opaque.empty()) {
        bytes.push_back(0xC3);
        // Opaque data is delimited by its length alone, so it may contain zeros and bytes that
        // equal tokens.
        appendMultiByte(bytes, static_cast<std::uint32_t>(opaque.size()));
        bytes.insert(bytes.end(), opaque.begin(), opaque.end());
    }
    // Three END tokens, closing Data, SyncBody and SyncML.
    bytes.insert(bytes.end(), {0x01, 0x01, 0x01});
    return bytes;
}

TEST(WbxmlCodec, StringTableReferencesAreBoundedByTheMessage)
{
    // The explicit length 2 is needed because the pair ends in a zero byte, at which a plain C
    // string would stop. The result is 4000 bytes, each pair equal to a reference to offset 0.
    std::string lookalikes;
    for (int i = 0; i < 2000; ++i)
        lookalikes += std::string("\x83\x00", 2);
    struct Case
    {
        const char* name;
        std::string string;
        int refs;
        std::string opaque;
        bool decodes;
    };
    // What counts is the decoded size, not the number of references: 3000 references to 64
    // characters make 192,000 and pass. In the third case a byte scan would count some 2000
    // references to 8000 characters, but only one is real, so the tokens have to be followed
    // properly.
    const Case cases[] = {
        {"a few short strings", "./contacts", 100, {}, true},
        {"many references to a string of 64", std::string(64, 's'), 3000, {}, true},
        {"opaque bytes that look like references", std::string(8000, 'o'), 1, lookalikes, true},
        // 12 kB that would decode to 16 MB.
        {"many references to a long string", std::string(8000, 'l'), 2000, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = dataByReference(c.string, c.refs, c.opaque);
        std::string xml;
        ASSERT_EQ(syncml::wbxmlToXml(bytes.data(), bytes.size(), xml), c.decodes);
        if (c.decodes) {
            // Only the front of the data is compared, since opaque bytes may follow the referenced
            // strings.
            const std::string data = syncml::itemData(syncml::contentOf(xml, "Data"));
            std::string expected;
            for (int i = 0; i < c.refs; ++i)
                expected += c.string;
            EXPECT_EQ(data.substr(0, expected.size()), expected);
        }
    }
}

// The WBXML of a client message whose Results carry the given type and whose
// Data holds the given bytes in place of its text; a vCard travels beside it.
std::vector<std::uint8_t> resultsHolding(const std::string& type, const std::vector<std::uint8_t>& data)
{
    // Encodes a complete message with the placeholder PLACE as text and then swaps the encoded
    // placeholder for the given bytes. This way the data can hold token sequences that the encoder
    // itself would not produce from text.
    const std::string xml = std::string(kProlog)
        + "<SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto><SessionID>1</SessionID><MsgID>1</MsgID>"
          "</SyncHdr><SyncBody><Results><CmdID>1</CmdID><Meta><Type xmlns=\"syncml:metinf\">"
        + type
        + "</Type></Meta><Item><Data>PLACE</Data></Item></Results><Add><CmdID>2</CmdID><Meta><Type "
          "xmlns=\"syncml:metinf\">text/x-vcard</Type></Meta><Item><Source><LocURI>7</LocURI></Source><Data>"
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\nEND:VCARD\r\n</Data></Item></Add><Final/></SyncBody></SyncML>";
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(syncml::xmlToWbxml(xml, bytes));
    // An inline string is the token 0x03, the text and a zero byte. The length 7 takes in the
    // literal's own terminator as that zero.
    const std::string place("\x03PLACE", 7);
    const auto at = std::search(bytes.begin(), bytes.end(), place.begin(), place.end());
    EXPECT_NE(at, bytes.end());
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded above
    // and the bytes go back unchanged.
    if (at == bytes.end())
        return bytes;
    // The position is kept as a number because erasing and inserting invalidate the iterator.
    const auto offset = at - bytes.begin();
    // Only the string is removed. The Data token and its END stay, so the inserted bytes land as
    // the content of Data.
    bytes.erase(at, at + static_cast<std::ptrdiff_t>(place.size()));
    bytes.insert(bytes.begin() + offset, data.begin(), data.end());
    return bytes;
}

// Wraps bytes as WBXML opaque data: the token, the length in multi-byte form, then the bytes as
// they are.
std::vector<std::uint8_t> opaque(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes{0xC3};
    appendMultiByte(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// n elements nested in each other: the token (with content) n times, each
// closed unless open is set.
std::vector<std::uint8_t> nested(std::vector<std::uint8_t> head, std::uint8_t token, int n, bool open = false)
{
    // head goes first, so an embedded document can bring its own header; an empty head gives bare
    // elements to place inside an existing message.
    head.insert(head.end(), static_cast<std::size_t>(n), token);
    if (!open)
        head.insert(head.end(), static_cast<std::size_t>(n), 0x01);
    return head;
}

} // namespace

// Each case is a whole message that must either decode with its contents intact or be refused by a
// false result from wbxmlToXml.
TEST(WbxmlCodec, MessagesLibwbxmlCannotTakeSafelyAreRefused)
{
    const std::string devinfType = "application/vnd.syncml-devinf+wbxml";
    // A device information document: DevInf 1.1, UTF-8, no string table.
    const std::vector<std::uint8_t> devinfHead{0x03, 0x9F, 0x54, 0x6A, 0x00};
    std::vector<std::uint8_t> devinf = devinfHead;
    devinf.insert(devinf.end(), {0x4A, 0x65, 0x03, '1', '.', '1', 0x00, 0x01, 0x01}); // DevInf, VerDTD 1.1
    // 0x80000000 is the smallest value that needs a 32nd bit, so it sits just past the allowed
    // range.
    std::vector<std::uint8_t> hugeCharacter{0x02};
    appendMultiByte(hugeCharacter, 0x80000000u);
    // The five bytes spell 0x7FFFFFFFE, which takes 35 bits. Kept in 32 bits it would lose the top
    // three, so the range must be checked while the digits are read and not only on the result.
    std::vector<std::uint8_t> hugeCharacterWrapped{0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E};
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool decodes;
        const char* holds;
    };
    // Nesting of 100 is accepted and 60000 refused, whether or not the elements are closed. The
    // embedded document shows that depth has to be checked inside opaque device information as
    // well.
    const Case cases[] = {
        {"device information embedded as WBXML", resultsHolding(devinfType, opaque(devinf)), true, "<DevInf"},
        {"Syncs nested a hundred deep", resultsHolding("text/plain", nested({}, 0x6A, 100)), true, "<Sync>"},
        {"Syncs nested 60000 deep", resultsHolding("text/plain", nested({}, 0x6A, 60000)), false, nullptr},
        {"Syncs opened 60000 deep and never closed", resultsHolding("text/plain", nested({}, 0x6A, 60000, true)), false,
            nullptr},
        {"an embedded document nested 60000 deep",
            resultsHolding(devinfType, opaque(nested(devinfHead, 0x4A, 60000, true))), false, nullptr},
        {"a character beyond 31 bits", resultsHolding("text/plain", hugeCharacter), false, nullptr},
        {"a character that wraps beyond 31 bits", resultsHolding("text/plain", hugeCharacterWrapped), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml;
        ASSERT_EQ(syncml::wbxmlToXml(c.bytes.data(), c.bytes.size(), xml), c.decodes);
        // Refused cases have no text to look for. For the others the vCard behind the inserted
        // bytes must also be there, which shows that decoding went on correctly after them.
        if (c.holds) {
            EXPECT_NE(xml.find(c.holds), std::string::npos) << xml;
            EXPECT_NE(xml.find("BEGIN:VCARD"), std::string::npos) << xml;
        }
    }
}
