// Over-the-air documents: XML checking and its handler events, the hand-made
// WBXML of bookmarks and Service Indications as byte tables cross-checked
// with wbxml2xml, and the libwbxml conversion of provisioning documents.
#include "gsm/OtaDocument.h"
#include "PduTestSupport.h"
#include "compat/testing/ChildProcess.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Briefpost;

namespace {

// The XML wbxml2xml makes of the bytes, or an empty text when it fails.
std::string wbxml2xml(const CBuffer& wbxml, const char* language)
{
    // Serves as an independent second reader: the bytes go to a file, the external tool turns them
    // into XML, and that file is read back. The callers only search the returned text, so a failed
    // run shows up as a missing string.
    const auto folder = scratchFolder();
    const auto in = folder / "doc.wbxml";
    const auto out = folder / "doc.xml";
    // The file names are fixed, so a result left by an earlier call has to go first; otherwise a
    // run that wrote nothing could pass with old XML.
    std::filesystem::remove(out);
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the tool starts.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wbxml.GetData()), wbxml.GetSize());
    verdigo::test::ChildProcess tool({WBXML2XML, "-l", language, "-o", out.string(), in.string()});
    const auto status = tool.wait(20000);
    // An empty status means there is no exit code to trust, so it counts as a failure just like a
    // nonzero one.
    if (!status || *status != 0) {
        return {};
    }
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    return text.str();
}

// Records the handler events of a parse.
class RecordingDoc : public COtaXmlDoc
{
public:
    // One string per event, in order of arrival: "<name" for a start, ">name" for an end and
    // "name=[text]" for data. The brackets make blanks at the edges visible.
    std::vector<std::string> events;

protected:
    void _XmlStartElementHandler(CParseState*, const char* name, const char**) override
    {
        events.push_back(std::string("<") + name);
    }
    void _XmlEndElementHandler(CParseState*, const char* name) override { events.push_back(std::string(">") + name); }
    void _XmlElementDataHandler(CParseState*, const char* element, const char* text) override
    {
        events.push_back(std::string(element) + "=[" + text + "]");
    }
};

} // namespace

TEST(OtaDocument, XmlIsCheckedAndReachesTheHandlers)
{
    RecordingDoc doc;
    ASSERT_EQ(doc.DecodeXml("<a>\n  <b> x </b>\n</a>"), kOk);
    // The line break and indentation between the tags give no data event, while the blanks around
    // x are kept because that text is not blank throughout.
    EXPECT_EQ(doc.events, (std::vector<std::string>{"<a", "<b", "b=[ x ]", ">b", ">a"}));
    // A freshly decoded document is unmodified, and in that state EncodeXml accepts a null target.
    // Once SetModified(true) is called below, the same call fails.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.EncodeXml(nullptr), kOk);

    EXPECT_EQ(doc.DecodeXml("<a><b></a>"), kErrBadXml);
    EXPECT_TRUE(doc.GetSettingDocument().IsEmpty()); // the former text is gone
    ASSERT_EQ(doc.DecodeXml("<a/>"), kOk);
    doc.SetModified(true);
    EXPECT_EQ(doc.EncodeXml(nullptr), kErrBadXml);
    EXPECT_EQ(doc.Convert2UTF8(), kErrNotSupported);

    std::unique_ptr<COtaXmlDoc> empty(COtaXmlDoc::New(nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetSettingDocument().IsEmpty());
    CBuffer out(0);
    EXPECT_EQ(empty->EncodeWbxml(&out), kErrBadXml);
    EXPECT_EQ(empty->DecodeWbxml(out), kErrNoAnswer);
}

TEST(OtaDocument, TextWithReferencesOrLineBreaksReachesTheHandlerWhole)
{
    RecordingDoc doc;
    ASSERT_EQ(doc.DecodeXml("<a>p&amp;q<b>x &lt; y\nz</b> &#65;</a>"), kOk);
    // An XML parser may deliver text in pieces around references and line breaks, so the pieces
    // must be joined before the handler sees them. A child element still divides its parent's
    // text: a reports "p&q" before b and " A" after it.
    EXPECT_EQ(doc.events, (std::vector<std::string>{"<a", "a=[p&q]", "<b", "b=[x < y\nz]", ">b", "a=[ A]", ">a"}));
}

TEST(OtaDocument, BookmarkBytesAndTheirXml)
{
    CBrowserBookmark bookmark;
    bookmark.SetAsUTF8Content(true);
    EXPECT_EQ(bookmark.SetUri("http://a"), kOk);
    EXPECT_EQ(bookmark.SetDescription("A"), kOk);
    CBuffer out(0);
    ASSERT_EQ(bookmark.EncodeWbxml(&out), kOk);
    // Reads as version 01, document type 01, charset 6A (UTF-8) and an empty string table. In a
    // tag octet 0x40 announces content and 0x80 attributes, so C6 is tag 06 with both. 03 starts
    // an inline string that ends in 00, and 01 closes an attribute list or an element.
    EXPECT_EQ(hexOf(out),
        "01016A0045C67F0187171103687474703A2F2F6100018715110341000101"
        "01");
    const std::string xml = wbxml2xml(out, "OTA");
    EXPECT_NE(xml.find("http://a"), std::string::npos) << xml;
    EXPECT_NE(xml.find("BOOKMARK"), std::string::npos) << xml;

    EXPECT_EQ(bookmark.SetUri(std::string(300, 'u').c_str()), kErrTruncated);
    EXPECT_EQ(bookmark.GetUri().GetLength(), 255);
    EXPECT_EQ(bookmark.SetDescription(std::string(60, '\xC3').append(60, '\xA9').c_str()), kErrTruncated);
    EXPECT_EQ(bookmark.DecodeWbxml(out), kErrNotSupported);
}

TEST(OtaDocument, ServiceIndicationBytesAndTheirXml)
{
    struct Case
    {
        const char* url;
        const char* text;
        const char* wbxml;
    };
    const Case cases[] = {
        {"http://www.example.com/a", "Hi", "02056A0045C60D036578616D706C65008503610001034869000101"},
        {"https://x.org/y", "",
            "02056A0045C60E0378008803790001"
            "0101"},
        {"see http://x", "", "02056A0045C60B03736565206874 74703A2F2F7800010101"},
    };
    for (const Case& c : cases) {
        CWapPushSi si;
        si.SetAsUTF8Content(true);
        si.SetUri(c.url);
        si.SetDescription(c.text);
        CBuffer out(0);
        ASSERT_EQ(si.EncodeWbxml(&out), kOk);
        std::string want = c.wbxml;
        // Lets the table hold blanks for legibility, as the third entry does; hexOf writes none.
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(hexOf(out), want) << c.url;
        const std::string xml = wbxml2xml(out, "SI10");
        // The tool expands the prefix and ending tokens again, so the address must come back
        // exactly as it was set.
        EXPECT_NE(xml.find(std::string("href=\"") + c.url + "\""), std::string::npos) << xml;
    }
}

TEST(OtaDocument, ProvisioningDocumentsGoThroughLibwbxmlBothWays)
{
    const char* xml = "<?xml version=\"1.0\"?>\n"
                      "<!DOCTYPE wap-provisioningdoc PUBLIC \"-//WAPFORUM//DTD PROV 1.0//EN\" "
                      "\"http://www.wapforum.org/DTD/prov.dtd\">\n"
                      "<wap-provisioningdoc><characteristic type=\"NAPDEF\">"
                      "<parm name=\"NAME\" value=\"INTERNET\"/></characteristic></wap-provisioningdoc>";
    CWapProvisioning doc;
    ASSERT_EQ(doc.DecodeXml(xml), kOk);
    CBuffer wbxml(0);
    ASSERT_EQ(doc.EncodeWbxml(&wbxml), kOk);
    ASSERT_GE(wbxml.GetSize(), 4u);
    EXPECT_EQ(wbxml[0], 0x02); // WBXML 1.2
    EXPECT_EQ(wbxml[1], 0x0B); // PROV 1.0
    const std::string back = wbxml2xml(wbxml, "PROV10");
    EXPECT_NE(back.find("INTERNET"), std::string::npos) << back;

    // A second object is used so that nothing kept from encoding can stand in for a decoded
    // result.
    CWapProvisioning received;
    ASSERT_EQ(received.DecodeWbxml(wbxml), kOk);
    EXPECT_NE(std::string(static_cast<const char*>(received.GetSettingDocument())).find("NAPDEF"), std::string::npos);

    CBuffer junk(0);
    junk = "\x02\x0B\x6A\x00\x45\xFF\xFF";
    EXPECT_EQ(received.DecodeWbxml(junk), kErrWbxml);
}

TEST(OtaDocument, InlineStrings)
{
    CBuffer out(0);
    // The return value is the number of octets appended. 0xFF11 writes just 11, 0x05 becomes 45
    // because content follows, 0xFFFF writes no token, and a null text turns 0x45 into a bare 05
    // with its end mark.
    EXPECT_EQ(wbxmlAppendInlineString(out, 0xFF11, "ab", true), 6);
    EXPECT_EQ(wbxmlAppendInlineString(out, 0x05, "c", false), 5);
    EXPECT_EQ(wbxmlAppendInlineString(out, 0xFFFF, "d", false), 4);
    EXPECT_EQ(wbxmlAppendInlineString(out, 0x45, nullptr, false), 2);
    EXPECT_EQ(wbxmlAppendInlineString(out, 0xFF11, 42), 6);
    EXPECT_EQ(hexOf(out),
        "110361620001"
        "4503630001"
        "03640001"
        "0501"
        "110334320001");
}
