// The calendar, message and bookmark operations against a scripted agent:
// the exact request bytes, and the replies a real agent would not send
// (short, oversized, flagged large) with what each must give.
#include "ScriptedPhone.h"
#include "engine/C_AndroidME.h"
#include "sdk/CxRegSDK.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace engine;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// The number of requests the connect makes before a test's own. It must follow any change there,
// or the indices into sent() shift.
constexpr std::size_t kConnectRequests = 3;

// A phone connected to a scripted peer. The replies for the connect are put in front of the test's
// steps, so a test lists just the answers to its own calls, in the order it makes them.
struct Phone : ScriptedPhone
{
    explicit Phone(std::vector<Step> steps)
        : ScriptedPhone(withConnect("356938035643809", std::move(steps)), 192)
    { }

    // The requests after connecting: command and payload.
    std::vector<std::pair<std::uint16_t, Bytes>> sent()
    {
        const auto headers = peer.requests();
        const auto payloads = peer.payloads();
        std::vector<std::pair<std::uint16_t, Bytes>> out;
        // Headers and payloads are matched by position. The flags are not carried over; a test
        // that needs them reads the peer's headers itself.
        for (std::size_t i = kConnectRequests; i < headers.size(); ++i)
            out.emplace_back(headers[i].command, payloads[i]);
        return out;
    }
};

std::size_t filesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(PimScripted, BookmarkRepliesAndTheFilesTheyLeave)
{
    struct Case
    {
        const char* name;
        Step step;
        int result;
        int lastError;
        std::string file; // what the file holds on success
    };
    // Four bytes of lead word and one of data. The lead word is dropped, so the file holds just
    // "x"; a reply of four bytes or fewer carries no data and is a failure.
    const Bytes five = {0, 0, 0, 1, 'x'};
    // Reply code 7 means that there are no bookmarks and gives 51; code 1, or a reply without
    // data, gives 62.
    const Case cases[] = {
        {"no payload", reply(700, 0), 0, 62, ""},
        {"three bytes", reply(700, 0, {0, 0, 1}), 0, 62, ""},
        {"exactly the lead word: no bookmark data", reply(700, 0, {0, 0, 0, 1}), 0, 62, ""},
        {"one byte of data", reply(700, 0, five), 1, 0, "x"},
        {"no bookmarks on the phone", reply(700, 7), 0, 51, ""},
        {"refused", reply(700, 1), 0, 62, ""},
        {"flagged large: the reply came through a file",
            Step{Step::Reply, replyBytes(700, 0, {0, 0, 0, 2, 'a', '\t', 'b', '\n'}, kFlagLargePayload)}, 1, 0,
            "a\tb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Phone p({c.step});
        ASSERT_EQ(p.connected, 1);
        const std::size_t before = filesIn(p.phone->TempFolder());
        // Starts out filled, so that a failed read which clears or overwrites the caller's name is
        // noticed.
        CxString name(u"kept on failure");
        EXPECT_EQ(p.phone->ReadAllBookmarks(name), c.result);
        EXPECT_EQ(p.phone->GetLastError(), c.lastError);
        const auto sent = p.sent();
        // Exactly one request: a bad or refused reply to a bookmark read does not make the phone
        // object ask again.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (std::pair<std::uint16_t, Bytes>{700, Bytes{0, 0}}));
        if (c.result == 0) {
            EXPECT_EQ(name, CxString(u"kept on failure"));
            // A large reply's own file may stay with the packet's folder until the
            // phone object goes; no bookmark file is made.
            EXPECT_LE(filesIn(p.phone->TempFolder()), before + 1);
            continue;
        }
        EXPECT_EQ(slurp(fs::path(std::u16string(static_cast<const char16_t*>(name)))), c.file);
    }
}

// Last error 51 tells the backup the phone has no bookmarks, and the backup
// then goes on as successful: a failed read must not keep a 51 that an
// earlier request left.
TEST(PimScripted, AFailedBookmarkReadIsNotTakenForNoBookmarks)
{
    struct Earlier
    {
        const char* name;
        Step step;
        std::function<int(C_AndroidME&)> run;
    };
    // Two different ways to be left with 51: reply code 7 to a bookmark read and code 6 to a
    // contact read.
    const Earlier earlier[] = {
        {"a read that found no bookmarks", reply(700, 7),
            [](C_AndroidME& phone) {
                CxString name;
                return phone.ReadAllBookmarks(name);
            }},
        {"a contact list read to its end", reply(111, 6),
            [](C_AndroidME& phone) {
                PhoneContact contact;
                return phone.ReadFirstContact(contact);
            }},
    };
    const std::pair<const char*, Step> failures[] = {
        {"no payload", reply(700, 0)},
        {"exactly the lead word", reply(700, 0, {0, 0, 0, 1})},
        {"refused", reply(700, 1)},
    };
    for (const auto& before : earlier)
        for (const auto& [failure, step] : failures) {
            SCOPED_TRACE(std::string(before.name) + ", then " + failure);
            // A new phone for each of the 2 * 3 = 6 pairs, so the 51 comes from this pair's
            // earlier request and not from a previous round.
            Phone p({before.step, step});
            ASSERT_EQ(p.connected, 1);
            ASSERT_EQ(before.run(*p.phone), 0);
            // Makes sure the stale 51 is really there; without it the check for 62 below would
            // prove nothing.
            ASSERT_EQ(p.phone->GetLastError(), 51);
            CxString name;
            EXPECT_EQ(p.phone->ReadAllBookmarks(name), 0);
            EXPECT_EQ(p.phone->GetLastError(), 62);
        }
}

TEST(PimScripted, CalendarRequestBytes)
{
    Bytes count;
    PutBeU32(count, 5);
    Bytes handle;
    PutBeU32(handle, 0x30);
    // One reply for each of the eight calls below, in the same order. An extra request, such as a
    // read-back after the add, would take the reply meant for the next call.
    Phone p({reply(210, 0, count), reply(210, 0, {0, 0, 5}), reply(210, 0), reply(214, 6), reply(215, 6),
        reply(217, 0, {0, 1}), reply(219, 4), reply(220, 1)});
    ASSERT_EQ(p.connected, 1);
    C_AndroidME& phone = *p.phone;

    // The sevens can come from nowhere else, so they show whether a call wrote to the status. The
    // first open must replace them: a count of 5 gives 99999 - 5 = 99994 free.
    CalendarStatus status{7, 7, 7, 7};
    ASSERT_EQ(phone.OpenCalendarSession(0, status, CxString(u"1a"), 100, 200), 1);
    EXPECT_EQ(status, (CalendarStatus{99999, 99994, 5, 0}));
    status = {7, 7, 7, 7};
    ASSERT_EQ(phone.OpenCalendarSession(0, status, CxString(), 0, 0), 1);
    EXPECT_EQ(status, (CalendarStatus{7, 7, 7, 7})) << "3 bytes carry no count";
    // Mode 3 opens a writing session just as 1 does: any mode but 0 here goes out as flag 1, as
    // the bytes below show.
    ASSERT_EQ(phone.OpenCalendarSession(3, status, CxString(), 0, 0), 1);
    EXPECT_EQ(status, (CalendarStatus{7, 7, 7, 7}));

    CCalendarInfo event;
    EXPECT_EQ(phone.ReadFirstCalendarEvent(event), 0);
    EXPECT_EQ(phone.GetLastError(), 51);
    EXPECT_EQ(phone.ReadNextCalendarEvent(0x1234, event), 0);
    EXPECT_EQ(phone.GetLastError(), 51);
    // A handle takes four bytes, so two cannot name the new event and the add fails. No command
    // 216 follows: the next request sent is the delete.
    EXPECT_EQ(phone.AddCalendarEvent(event), 0);
    EXPECT_EQ(phone.GetLastError(), 35) << "a 2-byte answer to an add is not re-read";
    EXPECT_EQ(phone.DeleteCalendarEvent(0x30), 0);
    EXPECT_EQ(phone.GetLastError(), 36);
    // The agent answers the close with code 1, yet the close reports success and clears the 36
    // before it.
    EXPECT_EQ(phone.CloseCalendarSession(), 1);
    EXPECT_EQ(phone.GetLastError(), 0);

    const auto sent = p.sent();
    ASSERT_EQ(sent.size(), 8u);
    // Thirteen bytes: the flag, then three big-endian words for the calendar handle, parsed from
    // the hex text "1a", and the two limits 100 and 200. An empty handle goes out as 0, which is
    // why the next request is all zeros.
    EXPECT_EQ(sent[0].second, (Bytes{0, 0, 0, 0, 0x1A, 0, 0, 0, 100, 0, 0, 0, 200}));
    EXPECT_EQ(sent[1].second, Bytes(13, 0));
    EXPECT_EQ(sent[2].second, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[3], (std::pair<std::uint16_t, Bytes>{214, {}}));
    EXPECT_EQ(sent[4], (std::pair<std::uint16_t, Bytes>{215, {}})) << "the handle is not sent";
    EXPECT_EQ(sent[5].first, 217);
    EXPECT_EQ(sent[6], (std::pair<std::uint16_t, Bytes>{219, handle}));
    EXPECT_EQ(sent[7], (std::pair<std::uint16_t, Bytes>{220, {}}));
}

TEST(PimScripted, ATruncatedEventFailsTheRead)
{
    // The count says two elements; only the event handle (element 512) came.
    const Bytes cut = {0, 2, 0x02, 0x00, 0, 4, 0, 0, 0, 7};
    Phone p({reply(214, 0, cut)});
    ASSERT_EQ(p.connected, 1);
    CCalendarInfo event;
    EXPECT_EQ(p.phone->ReadFirstCalendarEvent(event), 0);
    EXPECT_EQ(p.phone->GetLastError(), 34);
    // The handle 7 was readable, but must not reach the caller: a failed read leaves the event
    // empty rather than half filled.
    EXPECT_TRUE(event.IsEmpty());
}

// The phone has the event once it answers the add or change with its
// handle: a read-back that fails then keeps the event as sent and reports
// success, or the calendar sync would write it a second time.
TEST(PimScripted, AWrittenEventStaysWrittenWhenItsReadBackFails)
{
    Bytes handle;
    PutBeU32(handle, 0x30);
    // Carries the right handle, 0x30, but announces a second element that does not come, so the
    // read-back fails in the decoding and not through a refusal.
    const Bytes cut = {0, 2, 0x02, 0x00, 0, 4, 0, 0, 0, 0x30};
    const std::pair<const char*, Step> readBacks[] = {
        {"refused", reply(216, 1)},
        {"cut short", reply(216, 0, cut)},
    };
    // 217 adds and 218 changes. With the two failing read-backs that makes four runs, and the
    // outcome must be the same in all of them.
    for (const std::uint16_t command : {217, 218}) {
        for (const auto& [what, readBack] : readBacks) {
            SCOPED_TRACE(std::string(command == 217 ? "add, read-back " : "change, read-back ") + what);
            Phone p({reply(command, 0, handle), readBack});
            ASSERT_EQ(p.connected, 1);
            CCalendarInfo event;
            std::u16string subject = u"Dentist";
            std::copy(subject.begin(), subject.end(), event.m_szSubject);
            event.SetHandle(0x30);
            const int written = command == 217 ? p.phone->AddCalendarEvent(event) : p.phone->ModifyCalendarEvent(event);
            EXPECT_EQ(written, 1);
            // The read-back's own failure must not show in the last error either, since the caller
            // is told that the write succeeded.
            EXPECT_EQ(p.phone->GetLastError(), 0);
            EXPECT_EQ(event.GetHandle(), 0x30u);
            EXPECT_EQ(std::u16string(event.m_szSubject), subject) << "the event as sent";
        }
    }
}

TEST(PimScripted, MessageRequestsAndOddReplies)
{
    Bytes count;
    // Two big-endian words, of which the first is the message count: 3 in use leaves 99999 - 3 =
    // 99996 free.
    PutBeU32(count, 3);
    PutBeU32(count, 0);
    // The answer to a save is eight bytes, the new handle 0x51 and the conversation 9. The copy
    // below is four bytes longer and must be refused, as the length has to match exactly.
    Bytes saved;
    PutBeU32(saved, 0x51);
    PutBeU32(saved, 0x9);
    Bytes tooLong = saved;
    PutBeU32(tooLong, 0);
    Phone p({reply(300, 0, count), reply(300, 0), reply(306, 0, Bytes(31, 0)), reply(306, 6), reply(304, 0, tooLong),
        reply(304, 0, saved), reply(305, 0), reply(307, 0), reply(303, 0), reply(399, 1)});
    ASSERT_EQ(p.connected, 1);
    C_AndroidME& phone = *p.phone;

    MessageStatus status{};
    ASSERT_EQ(phone.OpenMessageSession(0, 0x01020304, status), 1);
    EXPECT_EQ(status, (MessageStatus{0, 99999, 0, 99996, 0, 3, 0, 0}));
    status = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(phone.OpenMessageSession(3, 0x01020304, status), 1);
    EXPECT_EQ(status, (MessageStatus{1, 2, 3, 4, 5, 6, 7, 8})) << "a writing session keeps the client's status";

    CSmContext m;
    // A handle set beforehand shows that the 31-byte record, though it is a successful reply,
    // changes nothing in the message.
    m.SetHandle(0x77);
    EXPECT_EQ(phone.ReadFirstMessage(m), 0) << "a record too short to hold a message";
    EXPECT_EQ(phone.GetLastError(), 45);
    EXPECT_EQ(m.GetHandle(), 0x77u);
    EXPECT_EQ(phone.ReadNextMessage(0x77, m), 0);
    EXPECT_EQ(phone.GetLastError(), 51);

    m.SetStoreType(MSG_STORE_OUTBOX);
    // The handle -1 marks a message the phone does not have yet. A successful save replaces it
    // with the handle from the reply.
    m.SetHandle(0xFFFFFFFF);
    EXPECT_EQ(phone.SaveMessage(CGsmPhoneNo(), m), 0);
    EXPECT_EQ(phone.GetLastError(), 15) << "12 reply bytes are not a saved message";
    ASSERT_EQ(phone.SaveMessage(CGsmPhoneNo(), m), 1);
    EXPECT_EQ(m.GetHandle(), 0x51u);
    EXPECT_EQ(m.GetConversationId(), 9u);
    EXPECT_EQ(phone.DeleteMessage(0x51), 1);
    EXPECT_EQ(phone.SetMessageReadState(0x51, 1), 1);
    m.ConstructContent(nullptr, u"hello\r\nthere");
    EXPECT_EQ(phone.SendShortMessage(CGsmPhoneNo(u"+4412"), m), 1);
    // As with the calendar, the close succeeds even though the agent answers it with code 1.
    EXPECT_EQ(phone.CloseMessageSession(), 1);
    EXPECT_EQ(phone.GetLastError(), 0);

    const auto sent = p.sent();
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[0].second, (Bytes{0, 1, 2, 3, 4}));
    EXPECT_EQ(sent[1].second, Bytes{1}) << "a writing session sends the flag only";
    EXPECT_EQ(sent[2], sent[3]) << "first and next are the same packet";
    EXPECT_EQ(sent[2], (std::pair<std::uint16_t, Bytes>{306, {}}));
    // Only the first six bytes are compared: four for the handle and two for the box.
    EXPECT_EQ(Bytes(sent[4].second.begin(), sent[4].second.begin() + 6), (Bytes{0, 0, 0, 0, 0, 4}))
        << "handle -1 sent as 0, the outbox as box 4";
    EXPECT_EQ(sent[6].second, (Bytes{0, 0, 0, 0x51}));
    // The handle in four bytes, then the read state as a two-byte 1.
    EXPECT_EQ(sent[7].second, (Bytes{0, 0, 0, 0x51, 0, 1}));
    Bytes send = text("+4412");
    const Bytes body = text("hello\nthere");
    send.insert(send.end(), body.begin(), body.end());
    EXPECT_EQ(sent[8].second, send) << "carriage returns are not sent";
}

TEST(PimScripted, BookmarkUploadIsALargePayloadAndCanBeCancelled)
{
    const fs::path file = fs::path(std::getenv("VERDIGO_ROOT")) / "upload.txt";
    std::ofstream(file, std::ios::binary) << "https://a.example/\tA\n";
    Phone p({reply(701, 0)});
    ASSERT_EQ(p.connected, 1);
    const CxString name(file.u16string().c_str());
    ASSERT_EQ(p.phone->UpdateAllBookmarks(name), 1);
    const auto headers = p.peer.requests();
    ASSERT_EQ(headers.size(), kConnectRequests + 1);
    EXPECT_EQ(headers.back().flags, kFlagLargePayload);
    Bytes expected;
    // The name goes first as an encoded string, and the file's bytes follow it as they are, up to
    // the end of the payload.
    WriteAdString(expected, static_cast<const char16_t*>(name), false);
    const std::string content = "https://a.example/\tA\n";
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_EQ(p.sent().back().second, expected) << "the name, then the file";

    commonry::SharedProgress record;
    commonry::SharedProgress* saved = g_pCommunicationInfo;
    // The global is swapped for a record on this test's stack, so it must be put back before the
    // test ends or later code would follow a dangling pointer.
    g_pCommunicationInfo = &record;
    record.update([](COMMUNICATION_INFO_DATA& r) { r.bCancel = 1; });
    // The cancel is already set when the upload starts. It ends with 65, the same code as a failed
    // upload, and the script holds no further reply for it.
    EXPECT_EQ(p.phone->UpdateAllBookmarks(name), 0);
    EXPECT_EQ(p.phone->GetLastError(), 65);
    // Taking the cancel also resets it; left at 1, it would still be standing for the next
    // operation.
    EXPECT_EQ(record.load().bCancel, 0) << "the cancel was taken";
    g_pCommunicationInfo = saved;
}
