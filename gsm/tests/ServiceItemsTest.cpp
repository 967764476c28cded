// The service items the agent sends: their WSP push headers and payloads,
// the agent's senders, and received settings as the application sees them.
#include "gsm/ServiceItems.h"
#include "FakeModem.h"
#include "PduTestSupport.h"
#include "ScriptedPhone.h"
#include "gsm/Agent.h"
#include "gsm/PduDecoder.h"
#include "gsm/PduEncoder.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Briefpost;

namespace {

// Tests the service items at three depths: the bytes an item encodes to by itself, an item carried
// through encoder and decoder by roundTrip, and the agent's send calls against a scripted phone.
// This settings text serves all three: it is parsed into a document, the document is assigned to
// an item or handed to the agent, and only then is anything encoded.
const char* const kSettingsXml = "<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"ADDRESS\">"
                                 "<PARM NAME=\"BEARER\" VALUE=\"GSM/CSD\"/><PARM NAME=\"PROXY\" VALUE=\"10.1.1.1\"/>"
                                 "</CHARACTERISTIC></CHARACTERISTIC-LIST>";

// A message with the item, encoded and decoded as the phone would get it.
std::unique_ptr<CSmMessage> roundTrip(CSmAppService& item, int* result, int* parts)
{
    CSmMessage message;
    message.SetRecipient("+4912345");
    message.GetBody().AddItem(&item, true, false);
    CSmPduEncoder encoder(&message);
    CxTypedPtrList<CSmPDU*> pdus;
    encoder.Convert(&pdus);
    *parts = pdus.GetCount();
    CSmPduDecoder decoder;
    // Every part goes to the same decoder before Convert, since an item too long for one message
    // is spread over several PDUs.
    for (int i = 0; i < pdus.GetCount(); ++i) {
        decoder.AddSource(pdus.GetItem(i));
    }
    auto received = std::make_unique<CSmMessage>();
    *result = decoder.Convert(received.get());
    return received;
}

} // namespace

TEST(ServiceItems, PayloadsBeginWithTheirPushHeaders)
{
    CSmOtaWapPushSi si;
    si.SetAsUTF8Content(true);
    si.SetUri("http://www.example.com/a");
    si.SetDescription("Hi");
    ASSERT_TRUE(si.EncodeAppData());
    EXPECT_EQ(hexOf(si.GetAppData()), "550601AE02056A0045C60D036578616D706C65008503610001034869000101");

    CSmOtaBookmark bookmark;
    bookmark.SetUri("http://a");
    bookmark.SetDescription("A");
    ASSERT_TRUE(bookmark.EncodeAppData());
    const std::string payload = hexOf(bookmark.GetAppData());
    // The third octet, 2D, is the header length: 45 octets after the first 3 make 48, so the
    // document begins at hex digit 96, and digits 90 to 95 are the last three header octets.
    EXPECT_EQ(payload.substr(0, 10), "FF062D1F2B");
    EXPECT_EQ(payload.substr(90, 6), "0081EA");
    EXPECT_EQ(payload.substr(96, 8), "01016A00");

    CSmOtaWapSetting settings;
    CWapSetting document;
    ASSERT_EQ(document.DecodeXml(kSettingsXml), kOk);
    settings = document;
    ASSERT_TRUE(settings.EncodeAppData());
    EXPECT_EQ(hexOf(settings.GetAppData()).substr(0, 10), "01062C1F2A");

    CSmOtaWapSetting empty;
    EXPECT_FALSE(empty.EncodeAppData()); // no document, nothing to send
}

TEST(ServiceItems, ReceivedKindsComeBackAsTheirItems)
{
    CSmOtaWapPushSi si;
    si.SetUri("http://x/");
    int result = 0;
    int parts = 0;
    auto received = roundTrip(si, &result, &parts);
    EXPECT_EQ(result, kOk);
    const CSmMedia* item = received->GetBody().GetItem(ObjAnyPort, 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetType(), 258);

    CSmOtaWapSetting settings;
    CWapSetting document;
    ASSERT_EQ(document.DecodeXml(kSettingsXml), kOk);
    settings = document;
    // The first message is destroyed by this assignment, so item must not be read from here on.
    received = roundTrip(settings, &result, &parts);
    EXPECT_EQ(result, kOk);
    const auto* back = dynamic_cast<const CSmOtaWapSetting*>(received->GetBody().GetItem(ObjAnyPort, 0));
    ASSERT_NE(back, nullptr);
    // Looks for one value only, so the test does not depend on how the document is laid out after
    // decoding.
    EXPECT_NE(std::string(static_cast<const char*>(back->GetSettingDocument())).find("10.1.1.1"), std::string::npos);
    EXPECT_FALSE(back->IsAuthenticated());
}

TEST(ServiceItems, AgentSendersAndTheirRefusals)
{
    // The modem's callback refers to phone, so phone is declared first and destroyed last.
    Phone phone;
    FakeModem modem([&phone](const std::string& c) { return phone.answer(c); });
    CSmExecutor executor;
    ASSERT_EQ(executor.Open(ChannelSerial, modem.path().c_str(), 0), kOk);
    CSmAgent agent;
    agent.Attach(executor);

    ASSERT_EQ(agent.SendWapPushMessage("+4912345", "http://www.example.com/a", "Hi"), kOk);
    ASSERT_EQ(agent.SendWapOTABookmark("+4912345", u"http://a", u"A"), kOk);
    {
        std::lock_guard lock(phone.mutex);
        ASSERT_EQ(phone.sent.size(), 2u);
        // Element 05 with 4 octets holds the destination port before the source port: 0B84 is 2948
        // and 23F0 is 9200.
        EXPECT_NE(phone.sent[0].find("05040B8423F0"), std::string::npos); // ports 9200 -> 2948
        EXPECT_NE(phone.sent[1].find("0504C34FC002"), std::string::npos); // ports 49154 -> 49999
    }

    // Sets a known value, so that the check after the refused call can tell that it was left
    // alone.
    agent.SetError(0);
    // A high surrogate with no low one after it is not valid UTF-16, so the address is refused.
    const char16_t lone[] = {u'h', 0xD800, 0};
    EXPECT_EQ(agent.SendWapPushMessage("+4912345", lone, u"x"), kErrBadArgument);
    EXPECT_EQ(agent.GetError(), 0); // the last result is not changed

    COtaXmlDoc plain;
    ASSERT_EQ(plain.DecodeXml(kSettingsXml), kOk);
    // The same XML is refused in a plain COtaXmlDoc and sent from a CWapSetting: the class of the
    // document decides, not its text.
    EXPECT_EQ(agent.SendWapOTASetting("+4912345", plain, nullptr), kErrNotSupported);
    CWapSetting settings;
    ASSERT_EQ(settings.DecodeXml(kSettingsXml), kOk);
    EXPECT_EQ(agent.SendWapOTASetting("+4912345", settings, nullptr), kOk);
    EXPECT_EQ(agent.SendWapPushDRMMessage("+4912345", "<o-ex:rights"), kErrBadXml);
    agent.Detach();
}
