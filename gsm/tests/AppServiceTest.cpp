// Application-port items, the WSP push header reader, and the provisioning
// digest: signing, sending, receiving and checking a provisioning push.
#include "gsm/AppService.h"
#include "PduTestSupport.h"
#include "gsm/PduDecoder.h"
#include "gsm/PduEncoder.h"
#include "gsm/Provisioning.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Briefpost;

// Checks the octets of application-port elements and WSP pushes against fixed hex strings, in both
// directions where there is an encoder. The provisioning cases follow a document from CalcDigest
// and EncodeAppData through PDUs and the decoder to Authorize. That order is needed: a digest
// requires a document, and encoding requires a digest. Malformed input has to be refused, and the
// readers must stay within the bytes they were given.
TEST(AppService, PortElementsBothWays)
{
    struct Case
    {
        std::uint32_t originator;
        std::uint32_t destination;
        const char* element;
    };
    // The destination is written first. 2948 is 0x0B84 and 9200 is 0x23F0, giving 05 04 0B84 23F0;
    // 200 and 100 each fit one octet, so the short form 04 02 64 C8 is used.
    const Case cases[] = {{9200, 2948, "05040B8423F0"}, {200, 100, "040264C8"}, {49154, 49999, "0504C34FC002"}};
    for (const Case& c : cases) {
        const CSmAppService item(c.originator, c.destination);
        unsigned char out[8] = {};
        unsigned char* cursor = out;
        int room = 8;
        const int size = item.Encoder(0, cursor, room);
        CBuffer written(0);
        written.Copy(out, static_cast<unsigned>(size));
        EXPECT_EQ(hexOf(written), c.element);
        EXPECT_EQ(item.CalcEncodedSize(true, 0), size);

        // read starts at the element and must end exactly behind it, since a header can carry
        // further elements after this one.
        const unsigned char* read = out;
        std::unique_ptr<CSmAppService> back(CSmAppService::_IeDecoder(read, out + size));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetOriginatorPort(), c.originator);
        EXPECT_EQ(back->GetDestinationPort(), c.destination);
        EXPECT_EQ(read, out + size);
    }
    // The wide form takes 6 octets. With room for 5 the encoder returns 0 and leaves the cursor
    // alone, so a caller can go on as if nothing had been tried.
    const CSmAppService wide(9200, 2948);
    unsigned char small[5];
    unsigned char* cursor = small;
    int room = 5;
    EXPECT_EQ(wide.Encoder(0, cursor, room), 0);
    EXPECT_EQ(cursor, small);
    // Identifier 06 is not a port element: the result is null and the position stays, so the
    // element can still be read as something else.
    const unsigned char other[] = {0x06, 0x02, 0x01, 0x02};
    const unsigned char* at = other;
    EXPECT_EQ(CSmAppService::_IeDecoder(at, other + 4), nullptr);
    EXPECT_EQ(at, other);
    // The length octet promises 4 octets and only one follows.
    const unsigned char cut[] = {0x05, 0x04, 0x0B};
    at = cut;
    EXPECT_EQ(CSmAppService::_IeDecoder(at, cut + 3), nullptr);
}

TEST(AppService, WspPushHeadersAreReadInsideTheirBytes)
{
    struct Case
    {
        const char* name;
        std::string hex;
        bool ok;
        // -1 marks a type given as text, for which the number is not compared.
        int contentType;
        int payload;
    };
    // The third octet is the length of the headers. In the first case it is 1, AE without its top
    // bit is 2E, and 4 octets of payload remain. In the third it is 2C, or 44: 1F, the length 2A,
    // and 42 octets made of the 39-character type, its zero and 81 EA.
    const Case cases[] = {
        {"service indication", "550601AE02056A00", true, 0x2E, 4},
        {"provisioning header cut short", "01062F1F2DB69181920000", false, 0, 0},
        {"settings text type",
            "01062C1F2A"
                + std::string("6170706C69636174696F6E2F782D7761702D70726F762E62726F777365722D73657474696E677300")
                + "81EA0102",
            true, -1, 2},
        {"headers past the end", "010610AE", false, 0, 0},
        {"not a push", "010801AE00", false, 0, 0},
        {"open text type", "01060361626302", false, 0, 0},
        {"value length past headers", "0106021F3F", false, 0, 0},
        {"no headers", "010600", false, 0, 0},
        {"short", "01", false, 0, 0},
    };
    for (const Case& c : cases) {
        const CBuffer bytes = bytesOf(c.hex);
        WspPush push;
        ASSERT_EQ(DecodeWspPush(bytes.GetData(), static_cast<int>(bytes.GetSize()), &push), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(push.pduType, 6) << c.name;
            if (c.contentType >= 0) {
                EXPECT_EQ(push.contentType, c.contentType) << c.name;
            }
            EXPECT_EQ(push.payloadLength, c.payload) << c.name;
            // The payload points into the input buffer, so bytes has to outlive push.
            EXPECT_LE(push.payload + push.payloadLength, bytes.GetData() + bytes.GetSize()) << c.name;
        }
    }
    CBuffer text(0);
    text = "01062C1F2A";
    // Picks the text-type case by its index, so a case inserted above it would shift this.
    const CBuffer settings = bytesOf(cases[2].hex);
    WspPush push;
    ASSERT_TRUE(DecodeWspPush(settings.GetData(), static_cast<int>(settings.GetSize()), &push));
    EXPECT_EQ(std::string(push.contentTypeText, static_cast<std::size_t>(push.contentTypeTextLength)),
        "application/x-wap-prov.browser-settings");
}

TEST(ProvisioningDigest, MatchesTheRfc2202Vectors)
{
    struct Case
    {
        std::string key;
        std::string data;
        const char* digest;
    };
    // 80 octets is longer than SHA-1's block of 64, so these keys are hashed before use; the
    // shorter keys are padded instead.
    const std::string aa80(80, '\xAA');
    std::string key25;
    for (int i = 1; i <= 25; ++i) {
        key25.push_back(static_cast<char>(i));
    }
    const Case cases[] = {
        {std::string(20, '\x0B'), "Hi There", "B617318655057264E28BC0B6FB378C8EF146BE00"},
        {"Jefe", "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
        {std::string(20, '\xAA'), std::string(50, '\xDD'), "125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
        {key25, std::string(50, '\xCD'), "4C9007F4026250C6BC8414F9BF50C86C2D7235DA"},
        {std::string(20, '\x0C'), "Test With Truncation", "4C1A03424B55E07FE7F27BE1D58BB9324A9A5A04"},
        {aa80, "Test Using Larger Than Block-Size Key - Hash Key First", "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
        {aa80, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
            "E8E99D0F45237D786D6BBAA7965C7808BBFF1A91"},
    };
    for (const Case& c : cases) {
        CBuffer out(0);
        // Lengths are passed along with the pointers, so neither key nor data depends on a closing
        // zero.
        ASSERT_TRUE(HmacSha1(reinterpret_cast<const unsigned char*>(c.key.data()), static_cast<int>(c.key.size()),
            reinterpret_cast<const unsigned char*>(c.data.data()), static_cast<int>(c.data.size()), &out));
        EXPECT_EQ(hexOf(out), c.digest);
    }
}

namespace {

// A small PROV 1.0 document in WBXML (one characteristic with a name), as
// xml2wbxml -v 1.2 -n writes it.
const char* const kDocument = "020B6A0045C6550187070603494E5445524E455400010101";

CSmMessage provisioningMessage(CSmOmaWapProvisioning& item)
{
    CSmMessage message;
    message.SetRecipient("+4912345");
    message.GetBody().AddItem(&item, true, true);
    return message;
}

// Encodes, then decodes what the phone would receive.
int roundTrip(const CSmMessage& message, CSmMessage* received)
{
    CSmPduEncoder encoder(&message);
    CxTypedPtrList<CSmPDU*> pdus;
    const int encoded = encoder.Convert(&pdus);
    // An encoder error is returned as it is, so the caller's assertion shows the code of the step
    // that failed.
    if (encoded != kOk) {
        return encoded;
    }
    // pdus lives until Convert is done, so the sources stay valid throughout.
    CSmPduDecoder decoder;
    for (int i = 0; i < pdus.GetCount(); ++i) {
        decoder.AddSource(pdus.GetItem(i));
    }
    return decoder.Convert(received);
}

} // namespace

TEST(ProvisioningDigest, SignedPushTravelsAndAuthorizesWithItsPinOnly)
{
    CSmOmaWapProvisioning item;
    const CBuffer document = bytesOf(kDocument);
    item.SetEncodedDocument(document);
    ASSERT_TRUE(item.CalcDigest("1234", nullptr));
    EXPECT_EQ(hexOf(item.GetDigest()), "CC29A30EE6DF39A0DDD86EB23FCE15C2BD5B5AE0");
    ASSERT_TRUE(item.EncodeAppData());
    const std::string payload = hexOf(item.GetAppData());
    // The lengths add up: 2D is 45 octets, namely B6, 91 81, 92, then 40 digits and a zero (1 + 2
    // + 1 + 41). 2F is 47, those 45 plus 1F and the length octet itself.
    EXPECT_EQ(payload.substr(0, 18), "01062F1F2DB6918192");
    // The MAC as 40 upper-case hexadecimal digits and a zero octet.
    const std::string digits = "CC29A30EE6DF39A0DDD86EB23FCE15C2BD5B5AE0";
    std::string asText;
    for (char c : digits) {
        char b[3];
        // Each digit travels as a character, so "C" appears as 43 and the 40 digits fill 80 places
        // of the hex string. The document therefore starts at 18 + 80 + 2 = 100.
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
        asText += b;
    }
    EXPECT_EQ(payload.substr(18, 80), asText);
    EXPECT_EQ(payload.substr(98, 2), "00");
    EXPECT_EQ(payload.substr(100), hexOf(document));

    CSmMessage received;
    ASSERT_EQ(roundTrip(provisioningMessage(item), &received), kOk);
    // The cast gives null if the decoder built some other kind of item, so this also checks that
    // the push was recognised. received owns the item.
    auto* got = dynamic_cast<CSmOmaWapProvisioning*>(received.GetBody().GetItem(ObjAnyPort, 0));
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->HasMac());
    EXPECT_EQ(got->GetSecMethod(), SecUserpin);
    EXPECT_TRUE(got->GetEncodedDocument() == document);
    EXPECT_TRUE(got->Authorize("1234"));
    EXPECT_FALSE(got->Authorize("1235"));
    EXPECT_FALSE(got->Authorize(""));

    // The document part signs the same bytes when no WBXML was given.
    CWapProvisioning parsed;
    ASSERT_EQ(parsed.DecodeWbxml(document), kOk);
    CSmOmaWapProvisioning fromDocument;
    fromDocument = parsed;
    ASSERT_TRUE(fromDocument.CalcDigest("1234", nullptr));
    EXPECT_EQ(hexOf(fromDocument.GetDigest()), "CC29A30EE6DF39A0DDD86EB23FCE15C2BD5B5AE0");
    EXPECT_NE(std::string(static_cast<const char*>(got->GetSettingDocument())).find("INTERNET"), std::string::npos);

    // An empty PIN is a key of length 0.
    CSmOmaWapProvisioning empty;
    empty.SetEncodedDocument(document);
    EXPECT_TRUE(empty.CalcDigest("", nullptr));
}

TEST(ProvisioningDigest, PushesWithoutAMacOrWithAnUnknownMethod)
{
    // Nothing signed: nothing sent.
    CSmOmaWapProvisioning unsigned_;
    unsigned_.SetEncodedDocument(bytesOf(kDocument));
    // Failure leaves the application data empty, so no half-built push can be picked up from the
    // item.
    EXPECT_FALSE(unsigned_.EncodeAppData());
    EXPECT_EQ(unsigned_.GetAppData().GetSize(), 0u);
    CSmOmaWapProvisioning noDocument;
    EXPECT_FALSE(noDocument.CalcDigest("1234", nullptr));

    struct Case
    {
        const char* name;
        std::string payload;
        bool decodes;
        bool mac;
    };
    const std::string mac40(80, '3'); // 40 digits "3"
    // In the third payload 78 hex digits make 39 characters "3", and 5A adds a "Z" as the
    // fortieth. In the last, the length octet FF announces a further octet, and none follows.
    const Case cases[] = {
        {"no SEC and no MAC", "010603B60000" + std::string(kDocument), true, false},
        {"SEC of method 7",
            "01062F1F2DB69187"
            "92" + mac40
                + "00" + kDocument,
            false, false},
        {"MAC digits that are not hexadecimal", "01062F1F2DB6918192" + std::string(78, '3') + "5A00" + kDocument, false,
            false},
        {"headers to the end", "0106FF", false, false},
    };
    for (const Case& c : cases) {
        CSmAppService port(9200, 2948);
        port.SetAppData(bytesOf(c.payload));
        CSmOmaWapProvisioning item(port);
        EXPECT_EQ(item.DecodeAppData(), c.decodes) << c.name;
        EXPECT_EQ(item.HasMac(), c.mac) << c.name;
        // Decoding and authorizing are separate: the first push decodes, but without a MAC no PIN
        // can authorize it.
        EXPECT_FALSE(item.Authorize("1234")) << c.name;
    }
}

TEST(AppService, StoredRecordKeepsPositionAndPortsOnly)
{
    CSmAppService item(9200, 2948);
    item.SetPosition(3);
    item.SetAppData(bytesOf("0102"));
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(item.Save(f));
    std::rewind(f);
    // Reading this octet also moves the file on, and Load starts right behind it. Whoever loads a
    // record reads the type first and then calls Load on the matching class.
    EXPECT_EQ(std::fgetc(f), 0x01); // the low octet of type 257
    CSmAppService back;
    ASSERT_TRUE(back.Load(f));
    EXPECT_EQ(back.GetPosition(), 3);
    EXPECT_EQ(back.GetOriginatorPort(), 9200u);
    EXPECT_EQ(back.GetDestinationPort(), 2948u);
    // Two octets were set before saving and none come back.
    EXPECT_EQ(back.GetAppData().GetSize(), 0u);
    std::rewind(f);
    CSmOmaWapProvisioning provisioning;
    EXPECT_FALSE(provisioning.Save(f));
    EXPECT_FALSE(provisioning.Load(f));
    std::fclose(f);
}
