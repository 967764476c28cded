// The request records as the sync fills them: every number zero but the
// kind, the reply message and the command's own members; and what happens to
// a record no queue takes.
#include "sync/Datemesh/CalRequests.h"
#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using datemesh::CalRequest;

// Each request goes through MakeCalRecord, and the record is compared with the members its command
// may carry. A member given to a command that does not use it must be dropped.
TEST(DatemeshRequests, RecordsCarryOnlyTheirCommandsMembers)
{
    CCalendarInfo event;
    // Handle 77 and a subject make this event differ from a default CCalendarInfo, so the checks
    // below can tell a copied event from an untouched one.
    event.m_dwState = 3;
    event.SetHandle(77);
    event.m_szSubject[0] = u'x';
    // Only compared as a pointer value, never used as a window.
    const HWND window = reinterpret_cast<HWND>(0x1234);
    struct Case
    {
        CalRequest request;
        const char16_t* calendar; // expected m_hCalendar
        DWORD handle;
        bool carriesEvent;
    };
    // The record's handle comes from the request, not from the event: add and modify pass
    // 0xFFFFFFFF with an event of handle 77, and expect 0xFFFFFFFF in m_hHandle but 77 in m_Cal.
    // The last row gives read-first a calendar text and an event, and expects neither in the
    // record.
    const Case cases[] = {
        {{datemesh::kCalBegin, 0, u"1f", 0, nullptr}, u"1f", 0, false},
        {{datemesh::kCalEnd, 0, nullptr, 0, nullptr}, u"", 0, false},
        {{datemesh::kCalReadFirst, 0, nullptr, 0, nullptr}, u"", 0, false},
        {{datemesh::kCalReadNext, 0, nullptr, 41, nullptr}, u"", 41, false},
        {{datemesh::kCalAdd, 2, nullptr, 0xFFFFFFFF, &event}, u"", 0xFFFFFFFF, true},
        {{datemesh::kCalModify, 2, nullptr, 0xFFFFFFFF, &event}, u"", 0xFFFFFFFF, true},
        {{datemesh::kCalDelete, 2, nullptr, 77, &event}, u"", 77, true},
        {{datemesh::kCalAccounts, 0, nullptr, 0, nullptr}, u"", 0, false},
        {{datemesh::kCalCalendars, 0, nullptr, 0, nullptr}, u"", 0, false},
        // A calendar text is the begin's only.
        {{datemesh::kCalReadFirst, 0, u"1f", 0, &event}, u"", 0, false},
    };
    for (const auto& c : cases) {
        // The record comes back as a raw pointer that the caller owns.
        const std::unique_ptr<relay::CCalCmdBlk> record(datemesh::MakeCalRecord(c.request, window));
        const int command = c.request.command;
        EXPECT_EQ(record->m_nCmdType, 0x55ABu) << command;
        EXPECT_EQ(record->m_hReplyWnd, window) << command;
        EXPECT_EQ(record->m_nReplyMsg, 0x8070u) << command;
        EXPECT_EQ(record->m_nCmd, command);
        EXPECT_EQ(record->m_nResult, 0) << command;
        EXPECT_EQ(record->m_nLastError, 0) << command;
        EXPECT_EQ(record->m_nSessionType, c.request.sessionType) << command;
        EXPECT_EQ(record->m_CalSt, (std::array<std::uint8_t, 16>{})) << command;
        EXPECT_EQ(record->m_hHandle, c.handle) << command;
        EXPECT_EQ(record->m_tStartTime, 0) << command;
        EXPECT_EQ(record->m_tEndTime, 0) << command;
        // A request with a null calendar must still leave a readable, empty text here.
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(record->m_hCalendar)), c.calendar) << command;
        // Without an event the handle is that of a fresh CCalendarInfo, which need not be 0.
        EXPECT_EQ(record->m_Cal.GetHandle(), c.carriesEvent ? 77u : CCalendarInfo().GetHandle()) << command;
        EXPECT_EQ(record->m_Cal.IsEmpty() == 0, c.carriesEvent) << command;
        EXPECT_EQ(record->m_Accounts.GetCount(), 0) << command;
        EXPECT_EQ(record->m_Calendars.GetCount(), 0) << command;
    }
}

// SendCalRequest finds its queue through the global g_pQueue, so the test points that at no queue,
// a full one and one with room in turn.
TEST(DatemeshRequests, WithoutARoomInTheQueueNothingIsLeftQueued)
{
    CxMsgQueue* const kept = g_pQueue;
    std::string why;
    g_pQueue = nullptr;
    EXPECT_FALSE(datemesh::SendCalRequest({datemesh::kCalAccounts}, nullptr, &why));
    EXPECT_EQ(why, "no request queue to the phone");

    CxMsgQueue full(1);
    int filler = 0;
    // The filler takes the only place; a count still at 1 after the refused send shows that no
    // record was added.
    ASSERT_GE(full.InsertMessage(&filler, 0, 0, nullptr), 0);
    g_pQueue = &full;
    EXPECT_FALSE(datemesh::SendCalRequest({datemesh::kCalAccounts}, nullptr, &why));
    EXPECT_EQ(why, "the request queue to the phone is full");
    EXPECT_EQ(full.GetMessageCount(), 1);

    CxMsgQueue room(2);
    g_pQueue = &room;
    EXPECT_TRUE(datemesh::SendCalRequest({datemesh::kCalEnd}, nullptr, &why));
    ASSERT_EQ(room.GetMessageCount(), 1);
    g_pQueue = kept;
    void* queued = room.GetMessageW(0, nullptr, 1);
    ASSERT_NE(queued, nullptr);
    // Once queued, the record belongs to whoever takes it out. The queue hands back a void
    // pointer, so the cast must name the real type for the delete to run its destructor.
    const std::unique_ptr<relay::CCalCmdBlk> record(static_cast<relay::CCalCmdBlk*>(queued));
    EXPECT_EQ(record->m_nCmd, datemesh::kCalEnd);
}

} // namespace
