// Packing under the client's maximum size: every message and every Sync
// holds as many elements as fit and no more (the same as measuring each
// candidate whole), and the encodings made stay a few per message.
#include "syncml/SyncServerSession.h"
#include "syncml/WbxmlCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The trial messages below include Final, so a Sync is measured with the room that Final would
// take.
constexpr std::string_view kPackFinal = "<Final>\n</Final>\n";

// A session whose codec and client limit vary by case; peers and store are fixed, so that sizes
// depend on the records.
struct PackingSession : CSyncServerSession
{
    explicit PackingSession(int codec, int maxMsgSize)
    {
        m_nCodec = codec;
        m_db.m_strClientURI = "IMEI:1";
        m_db.m_strServerURI = "http://server";
        m_db.m_strServerStore = "contacts";
        m_db.m_strClientStore = "./contacts";
        m_db.m_strContentType = "text/x-vcard";
        m_nClientMaxMsgSize = maxMsgSize;
    }
};

// Makes a vCard with a note of 40 to longest random characters. About one in 40 is an ampersand
// and as many are a less-than sign; both grow when escaped, so the sizes cannot be worked out from
// the raw text alone.
std::string packingCard(std::mt19937& random, int index, int longest)
{
    std::uniform_int_distribution<int> length(40, longest);
    std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person;" + std::to_string(index) + "\r\nNOTE:";
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
        const int pick = static_cast<int>(random() % 40);
        card += pick == 0 ? '&' : pick == 1 ? '<' : pick == 2 ? ' ' : static_cast<char>('a' + pick % 26);
    }
    return card + "\r\nEND:VCARD";
}

// The first CmdID of an element given number n, as packing does.
std::string numbered(const std::string& element, std::size_t n)
{
    const std::size_t open = element.find("<CmdID>");
    // If the start tag is missing, this search begins at npos and fails as well, and the element
    // is returned unchanged.
    const std::size_t close = element.find("</CmdID>", open);
    if (open == std::string::npos || close == std::string::npos)
        return element;
    // The line break after the end tag belongs to the renumbered form and counts towards the
    // measured size.
    return element.substr(0, open) + "<CmdID>" + std::to_string(n) + "</CmdID>\n"
        + element.substr(close + std::string_view("</CmdID>").size());
}

// Inserts text before the last occurrence of tail. The tail must be present, since substr throws
// when given npos.
std::string withBefore(const std::string& text, std::string_view tail, const std::string& inserted)
{
    const std::size_t at = text.rfind(tail);
    return text.substr(0, at) + inserted + text.substr(at);
}

struct PackingCase
{
    int codec;
    int maxMsgSize;
    int maxObjSize; // -1: none announced
    int adds;
};

TEST(SyncPacking, MessagesAndSyncsHoldAsManyElementsAsFitAndNoMore)
{
    // An object size of 1800 splits the longer cards into chunks, while -1 leaves them whole. Both
    // codecs are covered, because the sizes come from Measure and differ between them.
    const PackingCase cases[] = {
        {SYNCML_CODEC_WBXML, 3000, -1, 40},
        {SYNCML_CODEC_WBXML, 10000, -1, 120},
        {SYNCML_CODEC_WBXML, 10000, 1800, 60},
        {SYNCML_CODEC_WBXML, 100000, -1, 300},
        {SYNCML_CODEC_XML, 10000, 1800, 60},
        {SYNCML_CODEC_XML, 100000, -1, 200},
    };
    for (const PackingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.codec) + " at " + std::to_string(c.maxMsgSize));
        PackingSession s(c.codec, c.maxMsgSize);
        s.m_bClientMaxObjKnown = c.maxObjSize > 0;
        s.m_nClientMaxObjSize = c.maxObjSize;
        // A seed fixed by the case, for example 3000 + 40, makes a failure repeatable.
        std::mt19937 random(static_cast<unsigned>(c.maxMsgSize + c.adds));
        // Sized once and never grown, because the lists keep the addresses of its elements.
        std::vector<CxSmlSD> records(static_cast<std::size_t>(c.adds + 10));
        CxSmlSDList adds, replaces, deletes;
        for (int i = 0; i < c.adds; ++i) {
            records[static_cast<std::size_t>(i)].strData = packingCard(random, i, 2600).c_str();
            adds.AddTail(&records[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < 10; ++i) {
            // The last ten records follow the adds: odd ones become replaces and even ones
            // deletes, five of each.
            CxSmlSD& record = records[static_cast<std::size_t>(c.adds + i)];
            record.strID = std::to_string(i).c_str();
            // Short enough for every message: a refused record would end a
            // Sync that the next command could have joined.
            record.strData = packingCard(random, i, 1000).c_str();
            (i % 2 ? replaces : deletes).AddTail(&record);
        }
        s.m_pAdds = &adds;
        s.m_pReplaces = &replaces;
        s.m_pDeletes = &deletes;
        s.QueueServerSync();

        // Each Sync fits its trial message, and one change command more would not.
        const long long syncLimit = c.maxMsgSize - 512 + 1;
        // One header serves all trials, so their sizes differ only by the Sync they hold.
        const std::string trialHdr = s.BuildSyncHdr(s.m_nMsgID + 1);
        const auto trial = [&](const std::string& sync) {
            return s.Envelope(trialHdr, "<SyncBody>\n" + sync + std::string(kPackFinal) + "</SyncBody>\n");
        };
        // Index of the first change not yet seen in a Sync. It runs on across all Syncs, which
        // also checks that the changes keep their order.
        std::size_t sent = 0;
        for (std::size_t i = 0; i < s.m_commands.size(); ++i) {
            const std::string& sync = s.m_commands[i];
            // The limit leaves 512 free: at 3000 it is 2489, so a trial of 2488 passes and 2489
            // does not.
            EXPECT_LT(s.Measure(trial(sync)), syncLimit) << i;
            std::size_t at = sync.find(s.m_sentChanges[sent].text);
            ASSERT_NE(at, std::string::npos) << i;
            // Steps over the changes that lie directly one after another in this Sync and stops at
            // the first that belongs to the next.
            while (sent < s.m_sentChanges.size()
                && sync.compare(at, s.m_sentChanges[sent].text.size(), s.m_sentChanges[sent].text) == 0)
                at += s.m_sentChanges[sent++].text.size();
            // A chunk with MoreData ends its Sync early whatever room is left, so fullness is
            // checked only when the last change is without it. The assertion above ensures that at
            // least one change was counted, which keeps sent - 1 valid.
            if (sent < s.m_sentChanges.size()
                && s.m_sentChanges[sent - 1].text.find("</MoreData>") == std::string::npos)
                EXPECT_GE(s.Measure(trial(withBefore(sync, "</Sync>\n", s.m_sentChanges[sent].text))), syncLimit) << i;
        }
        EXPECT_EQ(sent, s.m_sentChanges.size());
        EXPECT_GT(s.m_commands.size(), 2u);

        // Each message fits, and the next element would not have.
        s.QueueSyncHdrStatus("http://server", "IMEI:1");
        s.QueueStatus("Sync", 200, "<Sync><Target><LocURI>contacts</LocURI></Target></Sync>");
        bool final = false;
        for (int msgId = 1; !final; ++msgId) {
            ASSERT_LT(msgId, 1000);
            // The fall in the two queue lengths tells how many elements Pack took.
            const std::size_t before = s.m_statuses.size() + s.m_commands.size();
            std::string message;
            ASSERT_GT(s.Pack(msgId, true, message, final), 0);
            // The message is still XML text here, while the limit applies to the encoded form, so
            // it is measured and not just counted.
            EXPECT_LT(s.Measure(message), c.maxMsgSize) << msgId;
            const std::size_t taken = before - s.m_statuses.size() - s.m_commands.size();
            ASSERT_GT(taken, 0u);
            // All taken yet not final: Final did not fit, the client's next
            // message gets it.
            if (s.m_statuses.empty() && s.m_commands.empty())
                break;
            // A final message has no next element, and one with MoreData stops there even if there
            // is room.
            if (final || message.find("</MoreData>") != std::string::npos)
                continue;
            // Statuses go before commands, so the next candidate is a command only when no status
            // is left.
            const std::string& next = s.m_statuses.empty() ? s.m_commands.front() : s.m_statuses.front();
            // The candidate gets the number it would have had, one more than those taken, because
            // the digits count towards the size.
            EXPECT_GE(s.Measure(withBefore(message, "</SyncBody>\n", numbered(next, taken + 1))), c.maxMsgSize)
                << msgId;
        }
        EXPECT_TRUE(s.m_commands.empty());
    }
}

// Counts the calls through the user pointer and returns 1, which Send must report as success.
int packingSend(void* user, const unsigned char*, int)
{
    ++*static_cast<int*>(user);
    return 1;
}

TEST(SyncPacking, EncodingsStayAFewPerMessageHoweverManyAddsEachHolds)
{
    for (const int maxMsgSize : {10000, 100000}) {
        SCOPED_TRACE(maxMsgSize);
        PackingSession s(SYNCML_CODEC_WBXML, maxMsgSize);
        int sends = 0;
        s.m_callbacks.pUserData = &sends;
        s.m_callbacks.pfnSend = &packingSend;
        std::vector<CxSmlSD> records(300);
        CxSmlSDList adds;
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person;" + std::to_string(i) + "\r\nNOTE:";
            // The ending is 11 characters long, so every card comes to exactly 1000. The 300 cards
            // make 300,000 characters, which need more than 30 messages at 10000 and more than 3
            // at 100000.
            card.append(1000 - card.size() - 11, 'n');
            records[i].strData = (card + "\r\nEND:VCARD").c_str();
            adds.AddTail(&records[i]);
        }
        s.m_pAdds = &adds;
        // The counter is not reset, so only the difference counts. It is read before
        // QueueServerSync so that building the Syncs is included.
        const long before = syncml::wbxmlEncodings();
        s.QueueServerSync();
        bool final = false;
        int messages = 0;
        while (!final) {
            ASSERT_LT(messages, 300);
            std::string message;
            ASSERT_GT(s.Pack(++messages, true, message, final), 0);
            ASSERT_TRUE(s.Send(message));
        }
        const long encodings = syncml::wbxmlEncodings() - before;
        EXPECT_EQ(sends, messages);
        EXPECT_GT(messages, maxMsgSize == 10000 ? 30 : 3);
        // Building each Sync and packing its message confirm a guess with an
        // encoding or two each; sending reuses the packed encoding.
        EXPECT_LE(encodings, 4L * messages + 4) << messages << " messages";
    }
}

} // namespace
