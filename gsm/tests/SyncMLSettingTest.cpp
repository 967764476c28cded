// The SyncML settings document: read from its XML, written as hand-made
// WBXML (cross-checked with wbxml2xml) and sent as a push to port 49996.
#include "gsm/SyncMLSetting.h"
#include "PduTestSupport.h"
#include "compat/testing/ChildProcess.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Briefpost;

namespace {

// A SYNCML 1.1 reading of the bytes by libwbxml's own tool; its tokens of
// the settings are those of the SyncML language where they share numbers.
std::string toolReads(const CBuffer& wbxml)
{
    const auto folder = scratchFolder();
    const auto in = folder / "sync.wbxml";
    const auto out = folder / "sync.xml";
    // An output file from an earlier run would otherwise be read as this run's result if the tool
    // wrote nothing.
    std::filesystem::remove(out);
    // The temporary stream is closed at the end of the statement, so the tool finds the whole
    // file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wbxml.GetData()), wbxml.GetSize());
    // The language has to be named, because the public identifier in the bytes is 01, which stands
    // for unknown.
    verdigo::test::ChildProcess tool({WBXML2XML, "-l", "SYNCML11", "-o", out.string(), in.string()});
    const auto status = tool.wait(20000);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    // An empty text means the tool failed or gave no exit status; callers only test for that.
    return status && *status == 0 ? text.str() : std::string();
}

} // namespace

TEST(SyncMLSetting, ANewSettingAndAFullOneAsBytes)
{
    CSyncMLSetting setting;
    CBuffer out(0);
    ASSERT_EQ(setting.EncodeWbxml(&out), kOk);
    // A new setting writes the version "1.0", an empty address and the port "80", each as a tag,
    // 03, the text with its zero, and 01. Name, databases, logins and connection are left out
    // while unset.
    EXPECT_EQ(hexOf(out),
        "01016A005558033"
        "12E30000150030001520338300001"
        "01");

    setting.SetSyncServerAddress("http://s");
    setting.SetSyncServerPort(443);
    setting.SetName("Sv");
    CRemoteDB db;
    db.SetContentType("text/x-vcard");
    db.SetURI("./c");
    // Starts outside the valid range, so that the 0 below can only come from AddRemoteDB.
    int index = -1;
    ASSERT_EQ(setting.AddRemoteDB(db, index), kOk);
    EXPECT_EQ(index, 0);
    // Auth gives access to the setting's own entry for that level, so Set changes the setting
    // directly.
    setting.Auth(CAuth::Level1).Set("u", "pw", 1, 1);
    CConRef conRef;
    conRef.SetConnectType(1);
    conRef.SetReferenceId("ap");
    setting.SetConnectRef(conRef);
    ASSERT_EQ(setting.EncodeWbxml(&out), kOk);
    // The order is that of the writer, not of the calls above: the name was set before the
    // database but follows it here. hexText includes the final zero of each text.
    const std::string want = "01016A0055"
                             "5803"
        + hexText("1.0") + "01" + "5003" + hexText("http://s") + "01" + "5203" + hexText("443") + "01" +
        // RemoteDB: CTType, CTVer, URI; its auth has no user or password, so none
        "54"
        "4E03"
        + hexText("text/x-vcard") + "01" + "4F03" + hexText("1.0") + "01" + "5603" + hexText("./c") + "01" + "01"
        + "5103" + hexText("Sv") + "01" +
        // level 1 auth: user and the password in Base64
        "47"
        "4803310001"
        "4903310001"
        "5703"
        + hexText("u") + "01" + "4D03" + hexText("cHc=")
        + "01"
          "01"
        +
        // connection reference by identifier
        "4B"
        "4C03310001"
        "5303"
        + hexText("ap")
        + "01"
          "01"
        + "01";
    EXPECT_EQ(hexOf(out), want);
    EXPECT_FALSE(toolReads(out).empty()); // well-formed WBXML to libwbxml's reader

    std::string longAddress(200, 'a');
    setting.SetSyncServerAddress(longAddress.c_str());
    // A longer address is cut to 150 characters without an error.
    EXPECT_EQ(std::string(setting.GetSyncServerAddress()).size(), 150u);
    // Only index 0 is in use, so 7 is refused.
    EXPECT_EQ(setting.DelRemoteDB(7), kErrBadArgument);
    EXPECT_EQ(setting.EncodeXml(nullptr), kErrNotSupported);
}

TEST(SyncMLSetting, ReadFromItsXml)
{
    std::string xml = "<SyncSettings><Version>1.0</Version><HostAddr>http://sync</HostAddr><Port>8080</Port>"
                      "<Name>Home</Name>"
                      "<RemoteDB><CTType>text/x-vcard</CTType><Name>no uri</Name></RemoteDB>";
    // Eight databases with a URI for seven slots, so the list is tried past its end.
    for (int i = 0; i < 8; ++i) {
        xml += "<RemoteDB><CTType>text/x-vcalendar</CTType><URI>./cal" + std::to_string(i)
            + "</URI><Auth><Username>db</Username></Auth></RemoteDB>";
    }
    // The second Auth names no level and is therefore kept under LevelNone, beside the level 2
    // entry and not over it.
    xml += "<Auth><AuthLevel>2</AuthLevel><Username>me</Username><Cred>secret</Cred></Auth>"
           "<Auth><Username>nobody</Username></Auth>"
           "<ConRef><ConType>1</ConType><RefID>internet</RefID></ConRef></SyncSettings>";
    CSyncMLSetting setting;
    ASSERT_EQ(setting.DecodeXml(xml.c_str()), kOk);
    EXPECT_STREQ(setting.GetSyncServerAddress(), "http://sync");
    EXPECT_EQ(setting.GetSyncServerPort(), 8080);
    EXPECT_STREQ(setting.GetName(), "Home");
    // The database without URI left its slot to the next; the eighth found no slot.
    EXPECT_EQ(setting.GetRemoteDBCount(), 7);
    EXPECT_STREQ(setting.RemoteDB(0)->GetURI(), "./cal0");
    EXPECT_STREQ(setting.RemoteDB(6)->GetURI(), "./cal6");
    EXPECT_STREQ(setting.RemoteDB(0)->Auth().GetUserName(), "db");
    EXPECT_STREQ(setting.Auth(CAuth::Level2).GetUserName(), "me");
    // The password is held as plain text; Base64 is applied only when the WBXML is written.
    EXPECT_STREQ(setting.Auth(CAuth::Level2).GetPassword(), "secret");
    EXPECT_STREQ(setting.Auth(CAuth::LevelNone).GetUserName(), "nobody"); // never written out
    char reference[21];
    ASSERT_TRUE(setting.GetConnectRef().GetReferenceId(reference));
    EXPECT_STREQ(reference, "internet");

    CSmOtaSyncMLSetting item;
    item = setting;
    ASSERT_TRUE(item.EncodeAppData());
    // These nine octets are the whole push header: the third, 06, counts the six that follow it,
    // 05 to EA.
    EXPECT_EQ(hexOf(item.GetAppData()).substr(0, 18),
        "010606050202"
        "0B81EA");
    EXPECT_EQ(item.GetDestinationPort(), 49996u);
}

TEST(SyncMLSetting, TextsWithCharacterReferencesAreReadWhole)
{
    // A parser may hand over a text with references in pieces, such as "a=1", "&" and "b=2". They
    // must be joined, as keeping only the last piece would lose the start of the address.
    const char* xml = "<SyncSettings><HostAddr>http://sync/s?a=1&amp;b=2</HostAddr>"
                      "<RemoteDB><CTType>text/x-vcard</CTType><URI>./c&amp;d</URI></RemoteDB>"
                      "<Auth><AuthLevel>1</AuthLevel><Username>me</Username><Cred>p&lt;&amp;w\nx</Cred></Auth>"
                      "</SyncSettings>";
    CSyncMLSetting setting;
    ASSERT_EQ(setting.DecodeXml(xml), kOk);
    EXPECT_STREQ(setting.GetSyncServerAddress(), "http://sync/s?a=1&b=2");
    ASSERT_EQ(setting.GetRemoteDBCount(), 1);
    EXPECT_STREQ(setting.RemoteDB(0)->GetURI(), "./c&d");
    // The line break inside the password has to survive as well.
    EXPECT_STREQ(setting.Auth(CAuth::Level1).GetPassword(), "p<&w\nx");
}
