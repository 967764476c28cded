// MMS notifications: the m-notification-ind read from its bytes, received
// through a WAP push, refused when it is another PDU, and kept in its record.
#include "gsm/MmsNotify.h"
#include "PduTestSupport.h"
#include "gsm/Agent.h"
#include "gsm/PduDecoder.h"
#include "gsm/PduEncoder.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace Briefpost;

namespace {

// m-notification-ind: type, transaction, version, From, Subject, class,
// size 4096, expiry, content location.
std::string notification(const char* type = "82")
{
    const std::string from = "80" + hexText("+4912345/TYPE=PLMN");
    char length[3];
    // Two hex digits make one byte, so half the text's length is the byte count that goes before
    // the From value.
    std::snprintf(length, sizeof length, "%02X", static_cast<int>(from.size() / 2));
    // 8E021000 is the size in two bytes, 0x1000 or 4096. The expiry 8805810301518 0 counts five
    // bytes: a relative time of 0x015180, that is 86400 seconds or one day. The blank in it is why
    // callers pass the result through stripped().
    return std::string("8C") + type + "98" + hexText("T1") + "8D90" + "89" + length + from + "96" + hexText("Hello")
        + "8A80" + "8E021000" + "880581030151 80" + "83" + hexText("http://mms/x");
}

std::string push(const std::string& pdu)
{
    // 0x22 is the length of the headers: 31 characters of content type, their closing zero and the
    // two bytes AF84 make 34. Another content type needs another length.
    return "010622" + hexText("application/vnd.wap.mms-message") + "AF84" + pdu;
}

std::string stripped(std::string hex)
{
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
}

class NotificationHook : public IEventHooker
{
public:
    int OnReceiveMmsNotification(EEvent, const CMmsNotify& got, int) override
    {
        // Copied, because the test deletes the message before it compares the URI.
        uri = got.GetUri();
        return 0;
    }
    std::string uri;
};

} // namespace

TEST(MmsNotify, ReadFromTheStandardsBytes)
{
    const CBuffer pdu = bytesOf(stripped(notification()));
    CMmsNotify notify;
    ASSERT_TRUE(notify.Decode(pdu.GetData(), static_cast<int>(pdu.GetSize())));
    EXPECT_EQ(notify.GetSender(), "+4912345/TYPE=PLMN");
    EXPECT_EQ(notify.GetSubject(), "Hello");
    EXPECT_EQ(notify.GetUri(), "http://mms/x");
    EXPECT_EQ(notify.GetTransactionId(), "T1");
    EXPECT_EQ(notify.GetMessageSize(), 4096u);

    // Only the type byte differs from the PDU accepted above, so the type alone causes the
    // refusal.
    const CBuffer retrieve = bytesOf(stripped(notification("84")));
    EXPECT_FALSE(notify.Decode(retrieve.GetData(), static_cast<int>(retrieve.GetSize())));
    // Every cut of the PDU ends in false, never past its end.
    for (unsigned n = 0; n < pdu.GetSize(); ++n) {
        // A vector of exactly n bytes lets a memory checker notice a read past the cut.
        const std::vector<unsigned char> cut(pdu.GetData(), pdu.GetData() + n);
        EXPECT_FALSE(notify.Decode(cut.data(), static_cast<int>(cut.size()))) << n;
    }
}

TEST(MmsNotify, ReceivedThroughAPushAndHandedToTheHook)
{
    CSmAppService port(9200, 2948);
    port.SetAppData(bytesOf(stripped(push(notification()))));
    CSmMessage message;
    message.SetRecipient("+4912345");
    message.GetBody().AddItem(&port, true, false);
    CSmPduEncoder encoder(&message);
    CxTypedPtrList<CSmPDU*> pdus;
    ASSERT_EQ(encoder.Convert(&pdus), kOk);
    CSmPduDecoder decoder;
    for (int i = 0; i < pdus.GetCount(); ++i) {
        decoder.AddSource(pdus.GetItem(i));
    }
    auto* received = new CSmMessage();
    ASSERT_EQ(decoder.Convert(received), kOk);
    ASSERT_EQ(received->GetBody().GetItem(ObjAnyPort, 0)->GetType(), 264);

    // The using declaration makes the hook call public, so the test can deliver a message without
    // a phone.
    struct ReceivingAgent : CSmAgent
    {
        using CSmAgent::_CallRecvHooker;
    };
    ReceivingAgent agent;
    NotificationHook hook;
    agent.SetEventHooker(&hook);
    agent._CallRecvHooker(EventAfter, received);
    delete received;
    EXPECT_EQ(hook.uri, "http://mms/x");
}

TEST(MmsNotify, TheRecordKeepsItsTextsAndCutsTheSize)
{
    CSmMmsNotify item;
    item.Set("+49", "Subject", "http://m/1", 70000);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(item.Save(f));
    // Back to the start, since the same stream was just written and is now read.
    std::rewind(f);
    std::fgetc(f); // the type byte, read by whoever picks the class
    CSmMmsNotify back;
    ASSERT_TRUE(back.Load(f));
    std::fclose(f);
    EXPECT_EQ(back.GetSender(), "+49");
    EXPECT_EQ(back.GetSubject(), "Subject");
    EXPECT_EQ(back.GetUri(), "http://m/1");
    // The record keeps 16 bits of the size: 70000 less 65536 leaves 4464.
    EXPECT_EQ(back.GetMessageSize(), 70000u & 0xFFFF);
    // Set() was given no port, so 2948, the WAP push port, is the record's own default.
    EXPECT_EQ(back.GetDestinationPort(), 2948u);
}
