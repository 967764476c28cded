// The message agent against the fake relay: the records of read and write
// sessions, what the document and the phone hold after them, the time stamp,
// the sound, refusals, a phone that vanishes and sessions that never end.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Postwise/CPostwiseDoc.h"
#include "modules/Postwise/tests/PostwiseTestData.h"
#include "modules/Postwise/tests/support/FakeRelay.h"
#include "modules/Postwise/view/CPostwiseView.h"
#include "postwise_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

using namespace postwise;
using namespace postwise::test;
using C = CEmsCmdBlk;

namespace {

void setImei(const char16_t* imei)
{
    commonry::state().cap.update([imei](ME_CAPABILITY& cap) { commonry::copyText(cap.szDeviceId, 20, imei); });
}

std::vector<std::uint8_t> storeBytes()
{
    std::ifstream in(compat::dataFolder() / "Message" / "MessageU.mgf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AgentTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The view reads its layout from the skin.
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        g_nEngineStatus = 3;
        g_bSafekeepExecFlag = false;
        setImei(u"IMEI-1");
        CPostwiseDoc::soundPlayer() = [this] { return ++sounds; };
        relay = std::make_unique<FakeRelay>(phone);
        doc = std::make_unique<CPostwiseDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        view = std::make_unique<CPostwiseView>();
        doc->AddView(view.get());
        view->OnInitialUpdate();
        // The test ticks the agent itself.
        view->KillTimer(CPostwiseView::kAgentTimer);
        view->OnActivateView(TRUE, view.get(), nullptr);
    }

    void TearDown() override
    {
        relay->Stop();
        view.reset();
        doc.reset();
        CPostwiseDoc::soundPlayer() = [] { return 0; };
    }

    CMsgAgent& agent() { return view->agent(); }

    bool idle() { return agent().action() == CMsgAgent::EAA_NONE && !agent().inProcess(); }

    // One tick and the session it starts, to its end.
    void tick()
    {
        agent().OnTimer();
        ASSERT_TRUE(verdigo::test::pumpUntil([this] { return idle(); }));
        verdigo::test::pumpUntilIdle();
    }

    void addLocal(MessageEntry entry)
    {
        doc->m_messages.push_back(entry);
        doc->RebuildDialogues();
    }

    std::vector<std::uint32_t> flags() const
    {
        std::vector<std::uint32_t> out;
        for (const MessageEntry& e : doc->m_messages)
            out.push_back(e.GetListFlags());
        return out;
    }

    ScriptedPhone phone;
    std::unique_ptr<FakeRelay> relay;
    std::unique_ptr<CPostwiseDoc> doc;
    std::unique_ptr<CPostwiseView> view;
    int sounds = 0;
};

} // namespace

TEST_F(AgentTest, ReadSessions)
{
    struct Case
    {
        const char* name;
        std::function<void(ScriptedPhone&)> script;
        std::vector<int> commands;
        std::size_t messages;
        int sounds;
        int stamp; // seconds after BaseTime, or -1 for "unchanged (0)"
    };
    const std::vector<Case> cases = {
        {"an empty phone", [](ScriptedPhone&) {}, {C::kBegin, C::kGetFirst, C::kEnd}, 0, 0, -1},
        {"two received and one sent",
            [](ScriptedPhone& p) {
                p.sms.Add(MakeMessage(u"+447700900001", u"first", BaseTime(100)));
                p.sms.Add(MakeMessage(u"+447700900002", u"second", BaseTime(200)));
                p.sms.Add(MakeMessage(u"+447700900003", u"mine", BaseTime(300), MSG_STORE_SENT));
            },
            {C::kBegin, C::kGetFirst, C::kGetNext, C::kGetNext, C::kGetNext, C::kEnd}, 3, 1, 201},
        {"the phone vanishes in the middle",
            [](ScriptedPhone& p) {
                for (int i = 0; i < 4; ++i)
                    p.sms.Add(MakeMessage(u"555", u"m", BaseTime(i)));
                p.sms.VanishAt(C::kGetNext, 2);
            },
            // A list not read to its end leaves the stamp where it was.
            {C::kBegin, C::kGetFirst, C::kGetNext, C::kGetNext, C::kEnd}, 2, 1, -1},
        {"a phone that fails to list",
            [](ScriptedPhone& p) {
                p.sms.Add(MakeMessage(u"555", u"m", BaseTime(0)));
                p.sms.FailOn(C::kGetFirst, 0, 45);
            },
            {C::kBegin, C::kGetFirst, C::kEnd}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        phone = ScriptedPhone();
        sounds = 0;
        CMsgAgent::WriteTimeStamp(u"IMEI-1", 0);
        std::filesystem::remove_all(compat::dataFolder() / "Message");
        c.script(phone);
        SetUp();
        tick();
        const auto requests = relay->Requests();
        EXPECT_EQ(relay->Commands(), c.commands);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().sessionType, C::kReadSession);
        EXPECT_EQ(requests.front().timeStamp, 0);
        EXPECT_EQ(doc->m_messages.size(), c.messages);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(CMsgAgent::ReadTimeStamp(u"IMEI-1"), c.stamp < 0 ? 0 : int(BaseTime(c.stamp)));
        // A read that added messages saved them.
        MessageList stored;
        MessageStore::ReadStore(storeBytes(), stored, nullptr);
        EXPECT_EQ(stored.size(), c.sounds ? c.messages : 0u);
        for (const MessageEntry& e : doc->m_messages)
            EXPECT_EQ(e.GetListFlags() & kNew, std::uint32_t(kNew));
    }
}

// A phone lists its messages conversation by conversation, so the newest
// message can come before older ones. A read that stops part way must not
// move the stamp past the messages it never reached.
TEST_F(AgentTest, AReadCutShortLeavesTheStampForTheMessagesNotYetRead)
{
    struct Case
    {
        const char* name;
        std::function<void(verdigo::test::PhoneMessages&)> cut;
        bool swallowed;
    };
    const std::vector<Case> cases = {
        {"the phone vanishes", [](verdigo::test::PhoneMessages& sms) { sms.VanishAt(C::kGetNext, 1); }, false},
        {"a read fails", [](verdigo::test::PhoneMessages& sms) { sms.FailOn(C::kGetNext, 1, 45); }, false},
        {"a reply never comes", [](verdigo::test::PhoneMessages&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        phone = ScriptedPhone();
        std::filesystem::remove_all(compat::dataFolder() / "Message");
        CMsgAgent::WriteTimeStamp(u"IMEI-1", 0);
        phone.sms.Add(MakeMessage(u"555", u"newest, first conversation", BaseTime(500)));
        phone.sms.Add(MakeMessage(u"556", u"older, second conversation", BaseTime(100)));
        phone.sms.Add(MakeMessage(u"556", u"later, second conversation", BaseTime(200)));
        c.cut(phone.sms);
        SetUp();
        if (c.swallowed) {
            relay->SwallowAt(C::kGetNext, 1);
            agent().OnTimer();
            ASSERT_TRUE(verdigo::test::pumpUntil([this] { return relay->Served() == 3; }));
            verdigo::test::pumpUntilIdle();
            // The tick after these gives the session up.
            for (int i = 0; i < CMsgAgent::kStallTicks; ++i)
                agent().OnTimer();
        } else {
            tick();
        }
        ASSERT_EQ(doc->m_messages.size(), 1u);
        EXPECT_EQ(CMsgAgent::ReadTimeStamp(u"IMEI-1"), 0);

        // The phone answers again: the next read reaches every message.
        phone.sms.VanishAt(0, 0);
        phone.sms.absent = false;
        phone.sms.FailOn(C::kGetNext, 1, 0);
        relay->ClearLog();
        tick();
        ASSERT_FALSE(relay->Requests().empty());
        EXPECT_EQ(relay->Requests().front().timeStamp, 0);
        std::multiset<std::u16string> texts;
        for (const MessageEntry& e : doc->m_messages)
            texts.insert(e.FullText());
        EXPECT_EQ(texts,
            (std::multiset<std::u16string>{
                u"newest, first conversation", u"older, second conversation", u"later, second conversation"}));
        EXPECT_EQ(CMsgAgent::ReadTimeStamp(u"IMEI-1"), int(BaseTime(500)) + 1);
    }
}

TEST_F(AgentTest, ASecondIdenticalReadAddsNothing)
{
    phone.sms.honourStamp = false;
    phone.sms.Add(MakeMessage(u"555", u"one", BaseTime(1)));
    // Two different messages of the same second are both kept.
    phone.sms.Add(MakeMessage(u"556", u"two", BaseTime(1)));
    phone.sms.Add(MakeMessage(u"555", u"three", BaseTime(2)));
    tick();
    ASSERT_EQ(doc->m_messages.size(), 3u);
    EXPECT_EQ(sounds, 1);
    const auto bytes = storeBytes();
    relay->ClearLog();
    tick();
    EXPECT_EQ(
        relay->Commands(), (std::vector<int>{C::kBegin, C::kGetFirst, C::kGetNext, C::kGetNext, C::kGetNext, C::kEnd}));
    // The last message came in the second the stamp had already reached.
    EXPECT_EQ(relay->Requests().front().timeStamp, int(BaseTime(2)));
    EXPECT_EQ(doc->m_messages.size(), 3u);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(storeBytes(), bytes);
}

// "Download All" reads the phone from the start at once; the stored stamp
// stays until that session's end saves the new one.
TEST_F(AgentTest, DownloadAllReadsFromTheStartAndTheStampIsSavedAtTheEnd)
{
    phone.sms.Add(MakeMessage(u"555", u"one", BaseTime(5)));
    tick();
    const int stamp = int(BaseTime(5)) + 1;
    ASSERT_EQ(CMsgAgent::ReadTimeStamp(u"IMEI-1"), stamp);
    phone.sms.Add(MakeMessage(u"556", u"two", BaseTime(9)));
    relay->ClearLog();
    view->SendMessage(WM_COMMAND, postwise::ids::kCmdDownloadAll, 0);
    EXPECT_EQ(CMsgAgent::ReadTimeStamp(u"IMEI-1"), stamp);
    ASSERT_TRUE(verdigo::test::pumpUntil([this] { return idle(); }));
    verdigo::test::pumpUntilIdle();
    const auto requests = relay->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().sessionType, C::kReadSession);
    EXPECT_EQ(requests.front().timeStamp, 0);
    EXPECT_EQ(doc->m_messages.size(), 2u);
    EXPECT_EQ(CMsgAgent::ReadTimeStamp(u"IMEI-1"), int(BaseTime(9)) + 1);
}

TEST_F(AgentTest, WriteSessions)
{
    struct Case
    {
        const char* name;
        std::function<void(AgentTest&)> setup;
        std::vector<int> commands;
        std::vector<std::uint32_t> flags;
        std::vector<std::u16string> sentTo;
    };
    const std::uint32_t failed = kHold | kNew | kSendPending;
    const std::vector<Case> cases = {
        {"a send to two recipients",
            [](AgentTest& t) {
                ASSERT_TRUE(t.view->ComposeAndSend({u"+447700900001", u"+447700900002"}, u"hello"));
            },
            {C::kBegin, C::kSend, C::kSend, C::kSave, C::kSave, C::kEnd}, {kRemoved, kRemoved, 0, 0},
            {u"+447700900001", u"+447700900002"}},
        {"a send the phone refuses",
            [](AgentTest& t) {
                t.phone.sms.FailOn(C::kSend, 1, 12);
                ASSERT_TRUE(t.view->ComposeAndSend({u"+447700900001"}, u"hello"));
            },
            {C::kBegin, C::kSend, C::kSave, C::kEnd}, {kRemoved, failed}, {}},
        {"a send and remove is sent, the remove never made",
            [](AgentTest& t) {
                t.addLocal(MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_OUTBOX, kSendPending | kRemovePending));
            },
            {C::kBegin, C::kSend, C::kSave, C::kEnd}, {kRemoved, 0}, {u"1"}},
        {"a save the phone refuses stays pending",
            [](AgentTest& t) {
                t.phone.sms.FailOn(C::kSave, 0, 15);
                t.addLocal(MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_INBOX, kSavePending));
                t.addLocal(MakeEntry(u"2", u"y", BaseTime(2), MSG_STORE_INBOX, kSavePending));
            },
            {C::kBegin, C::kSave, C::kSave, C::kEnd}, {kSavePending, kSavePending}, {}},
        {"a remove and a read mark",
            [](AgentTest& t) {
                MessageEntry gone = MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_INBOX, kRemovePending);
                gone.SetHandle(0x100);
                gone.SetHandsetId(u"IMEI-1");
                t.addLocal(gone);
                MessageEntry read = MakeEntry(u"2", u"y", BaseTime(2), MSG_STORE_INBOX, kReadStatePending);
                read.SetHandle(0x101);
                t.addLocal(read);
            },
            {C::kBegin, C::kRemove, C::kSetReadState, C::kEnd}, {kRemoved, 0}, {}},
        {"a remove the phone refuses stays pending",
            [](AgentTest& t) {
                t.phone.sms.FailOn(C::kRemove, 0, 46);
                MessageEntry gone = MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_INBOX, kRemovePending);
                gone.SetHandle(0x100);
                gone.SetHandsetId(u"IMEI-1");
                t.addLocal(gone);
            },
            {C::kBegin, C::kRemove, C::kEnd}, {kRemovePending}, {}},
        {"a remove for another handset waits; the tick reads instead",
            [](AgentTest& t) {
                MessageEntry gone = MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_INBOX, kRemovePending);
                gone.SetHandle(0x100);
                gone.SetHandsetId(u"IMEI-2");
                t.addLocal(gone);
            },
            {C::kBegin, C::kGetFirst, C::kEnd}, {kRemovePending}, {}},
        // Handles are the phone's own: another phone's handle would mark or
        // delete whatever message of this phone has the same one.
        {"a read mark for another handset waits",
            [](AgentTest& t) {
                MessageEntry read = MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_INBOX, kReadStatePending);
                read.SetHandle(0x100);
                read.SetHandsetId(u"IMEI-2");
                t.addLocal(read);
            },
            {C::kBegin, C::kGetFirst, C::kEnd}, {kReadStatePending}, {}},
        {"a remove of a message since marked read, for another handset, waits",
            [](AgentTest& t) {
                MessageEntry gone
                    = MakeEntry(u"1", u"x", BaseTime(1), MSG_STORE_INBOX, kRemovePending | kReadStatePending);
                gone.SetHandle(0x100);
                gone.SetHandsetId(u"IMEI-2");
                t.addLocal(gone);
            },
            {C::kBegin, C::kGetFirst, C::kEnd}, {kRemovePending | kReadStatePending}, {}},
        {"the phone vanishes after the first send",
            [](AgentTest& t) {
                t.phone.sms.VanishAt(C::kSend, 2);
                ASSERT_TRUE(t.view->ComposeAndSend({u"1", u"2"}, u"hello"));
            },
            {C::kBegin, C::kSend, C::kSend, C::kSave, C::kSave, C::kEnd},
            {kRemoved, kRemoved, kSavePending, kSavePending}, {u"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        phone = ScriptedPhone();
        std::filesystem::remove_all(compat::dataFolder() / "Message");
        SetUp();
        c.setup(*this);
        agent().RequestWrite();
        tick();
        EXPECT_EQ(relay->Commands(), c.commands);
        EXPECT_EQ(flags(), c.flags);
        std::vector<std::u16string> sentTo;
        for (const SentMessage& s : phone.sms.sent)
            sentTo.push_back(s.recipient);
        EXPECT_EQ(sentTo, c.sentTo);
        if (relay->Requests().front().sessionType != C::kWriteSession)
            continue;
        // What the write session left is what the store holds.
        MessageList stored;
        ASSERT_EQ(MessageStore::ReadStore(storeBytes(), stored, nullptr), MessageStore::Result::Ok);
        std::vector<std::uint32_t> storedFlags;
        for (const MessageEntry& e : doc->m_messages)
            if (e.GetListFlags() != kRemoved)
                storedFlags.push_back(e.GetListFlags());
        std::vector<std::uint32_t> readFlags;
        for (const MessageEntry& e : stored)
            readFlags.push_back(e.GetListFlags());
        EXPECT_EQ(readFlags, storedFlags);
    }
}

TEST_F(AgentTest, SentCopiesCarryThePhonesHandleAndFolder)
{
    ASSERT_TRUE(view->ComposeAndSend({u"+447700900001", u"+447700900002"}, u"hello"));
    // Each copy has a second of its own.
    EXPECT_NE(doc->m_messages.front().GetTimeT(), doc->m_messages.back().GetTimeT());
    agent().RequestWrite();
    tick();
    ASSERT_EQ(doc->m_messages.size(), 4u);
    for (auto it = std::next(doc->m_messages.begin(), 2); it != doc->m_messages.end(); ++it) {
        EXPECT_EQ(it->GetStoreType(), MSG_STORE_SENT);
        EXPECT_NE(it->GetHandle(), 0xFFFFFFFFu);
        EXPECT_EQ(it->FullText(), u"hello");
    }
    ASSERT_EQ(phone.sms.messages.size(), 2u);
    EXPECT_EQ(phone.sms.sent.size(), 2u);
}

// Two messages of one second from different numbers are two messages: the
// second read must not take the first's place in its dialogue, where reading
// or deleting that dialogue would act on the other number's message.
TEST_F(AgentTest, MessagesOfOneSecondKeepToTheirOwnDialogues)
{
    phone.sms.Add(MakeMessage(u"555", u"one", BaseTime(1)));
    phone.sms.Add(MakeMessage(u"556", u"two", BaseTime(1)));
    tick();
    ASSERT_EQ(doc->m_messages.size(), 2u);
    MessageEntry& first = doc->m_messages.front();
    MessageEntry& second = doc->m_messages.back();
    ASSERT_EQ(doc->m_dialogues.size(), 2u);
    for (const DialogueGroup& g : doc->m_dialogues) {
        ASSERT_EQ(g.entries.size(), 1u);
        EXPECT_EQ(&g.entries.front(), g.entries.front().FirstParty() == u"555" ? &first : &second);
    }
    view->RefillList();
    DialogueListCtrl& list = view->dialogueList();
    int row = -1;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GroupAt(i)->entries.front().FirstParty() == u"556")
            row = i;
    ASSERT_GE(row, 0);
    list.control()->setCurrentItem(list.control()->topLevelItem(row));
    view->ShowDialogue(row);
    EXPECT_TRUE(second.HasRead());
    EXPECT_EQ(second.GetListFlags(), std::uint32_t(kReadStatePending));
    EXPECT_FALSE(first.HasRead());
    EXPECT_EQ(first.GetListFlags(), std::uint32_t(kNew));
    {
        verdigo::test::FakeMessageBox boxes({IDYES});
        view->OnDelete();
        ASSERT_EQ(boxes.shown.size(), 1u);
    }
    EXPECT_EQ(second.GetListFlags(), std::uint32_t(kRemovePending));
    EXPECT_EQ(first.GetListFlags(), std::uint32_t(kNew));
}

// The dialogues hold the list's own entries, not copies: every edit, by the
// agent, the view or a reload, shows in both at once.
TEST_F(AgentTest, TheDialoguesHoldTheListsOwnEntriesThroughEveryEdit)
{
    const auto heldOnce = [this] {
        std::set<const MessageEntry*> listed;
        for (const MessageEntry& e : doc->m_messages)
            listed.insert(&e);
        for (const DialogueGroup& g : doc->m_dialogues)
            for (const MessageEntry& e : g.entries)
                if (listed.count(&e) == 0)
                    return false;
        return true;
    };
    const auto selectOnlyRow = [this] {
        DialogueListCtrl& list = view->dialogueList();
        ASSERT_EQ(list.GetItemCount(), 1);
        list.control()->setCurrentItem(list.control()->topLevelItem(0));
    };
    // A read brings a new message: its dialogue holds the list's entry.
    phone.sms.Add(MakeMessage(u"+447700900001", u"first", BaseTime(100)));
    tick();
    ASSERT_EQ(doc->m_messages.size(), 1u);
    ASSERT_EQ(doc->m_dialogues.size(), 1u);
    DialogueGroup* group = &doc->m_dialogues.front();
    MessageEntry& received = doc->m_messages.front();
    EXPECT_EQ(&group->entries.front(), &received);
    EXPECT_TRUE(group->HasUnread());
    EXPECT_NE(received.GetListFlags() & kNew, 0u);

    // Shown: the new mark goes and the message is read, to be told to the phone.
    view->RefillList();
    selectOnlyRow();
    view->ShowDialogue(0);
    EXPECT_EQ(received.GetListFlags(), std::uint32_t(kReadStatePending));
    EXPECT_TRUE(received.HasRead());
    EXPECT_FALSE(group->HasUnread());
    EXPECT_FALSE(doc->HasNewMessages());
    // The phone is told; the agent clears the list's flags.
    agent().RequestWrite();
    tick();
    EXPECT_EQ(group->entries.front().GetListFlags(), 0u);

    // A reply joins the dialogue; once sent, the dialogue holds the sent copy
    // the agent appended, not the outbox entry it removed.
    ASSERT_TRUE(view->ComposeAndSend({u"+447700900001"}, u"reply"));
    ASSERT_EQ(doc->m_dialogues.size(), 1u);
    group = &doc->m_dialogues.front();
    ASSERT_EQ(group->entries.size(), 2u);
    EXPECT_EQ(&group->entries.back(), &doc->m_messages.back());
    EXPECT_EQ(group->entries.back().GetListFlags(), std::uint32_t(kSendPending));
    agent().RequestWrite();
    tick();
    ASSERT_EQ(doc->m_messages.size(), 3u);
    EXPECT_EQ(std::next(doc->m_messages.begin())->GetListFlags(), std::uint32_t(kRemoved));
    ASSERT_EQ(group->entries.size(), 2u);
    EXPECT_EQ(&group->entries.back(), &doc->m_messages.back());
    EXPECT_EQ(group->entries.back().GetStoreType(), MSG_STORE_SENT);
    EXPECT_EQ(group->GetVisibleCount(), 2);
    EXPECT_EQ(group->GetText(), u"reply");
    EXPECT_TRUE(heldOnce());

    // Deleting the dialogue marks the list's entries themselves.
    view->RefillList();
    selectOnlyRow();
    {
        verdigo::test::FakeMessageBox boxes({IDYES});
        view->OnDelete();
        ASSERT_EQ(boxes.shown.size(), 1u);
    }
    for (const MessageEntry& e : group->entries)
        EXPECT_EQ(e.GetListFlags(), std::uint32_t(kRemovePending));
    EXPECT_FALSE(group->HasVisible());

    // A reload replaces the list: the dialogues are made again from it.
    doc->ReloadAll();
    EXPECT_TRUE(heldOnce());
    std::size_t shown = 0;
    for (const DialogueGroup& g : doc->m_dialogues)
        shown += g.entries.size();
    EXPECT_EQ(shown, 0u);
    std::size_t visible = 0;
    for (const MessageEntry& e : doc->m_messages)
        visible += e.IsVisible() ? 1 : 0;
    EXPECT_EQ(visible, 0u);
}

// A send asked for while a session still runs (one whose reply is late,
// after a link report reset the agent) cannot begin at the next tick; it is
// not forgotten there but carried out once that session is over.
TEST_F(AgentTest, AWriteThatCannotBeginYetIsCarriedOutLater)
{
    phone.sms.Add(MakeMessage(u"555", u"m", BaseTime(1)));
    phone.sms.Add(MakeMessage(u"555", u"n", BaseTime(2)));
    relay->SwallowAt(C::kGetNext, 1);
    agent().OnTimer();
    ASSERT_TRUE(verdigo::test::pumpUntil([this] { return relay->Served() == 3; }));
    ASSERT_TRUE(verdigo::test::pumpUntilIdle());
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    ASSERT_TRUE(agent().inProcess());
    ASSERT_TRUE(view->ComposeAndSend({u"+447700900001"}, u"hello"));
    agent().OnTimer();
    EXPECT_TRUE(agent().writeRequested()) << "the send was forgotten";
    // The late session is given up in time; the send follows.
    for (int i = 0; i < CMsgAgent::kStallTicks; ++i)
        agent().OnTimer();
    ASSERT_TRUE(verdigo::test::pumpUntil([this] { return idle(); }));
    EXPECT_EQ(phone.sms.sent.size(), 1u);
    EXPECT_FALSE(agent().writeRequested());
}

TEST_F(AgentTest, NoSessionWithoutAccess)
{
    struct Case
    {
        const char* name;
        std::function<void(AgentTest&)> setup;
        bool starts;
    };
    const std::vector<Case> cases = {
        {"engine without phone", [](AgentTest&) { g_nEngineStatus = 1; }, false},
        {"no engine", [](AgentTest&) { g_nEngineStatus = 0; }, false},
        {"view inactive", [](AgentTest& t) { t.view->OnActivateView(FALSE, nullptr, t.view.get()); }, false},
        {"backup running", [](AgentTest&) { g_bSafekeepExecFlag = true; }, false},
        {"engine busy", [](AgentTest&) { g_nEngineStatus = 4; }, true},
        {"engine idle", [](AgentTest&) { g_nEngineStatus = 2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setup(*this);
        tick();
        EXPECT_EQ(!relay->Commands().empty(), c.starts);
    }
    g_bSafekeepExecFlag = false;
}

TEST_F(AgentTest, StuckSessionsAreGivenUp)
{
    phone.sms.Add(MakeMessage(u"555", u"m", BaseTime(1)));
    phone.sms.Add(MakeMessage(u"555", u"n", BaseTime(2)));
    // A reply that never comes: the session waits, then is dropped.
    relay->SwallowAt(C::kGetNext, 1);
    agent().OnTimer();
    ASSERT_TRUE(verdigo::test::pumpUntil([this] { return relay->Served() == 3; }));
    verdigo::test::pumpUntilIdle();
    EXPECT_TRUE(agent().inProcess());
    for (int i = 0; i < CMsgAgent::kStallTicks; ++i)
        agent().OnTimer();
    // A session begun too early counts once the relay's thread takes its request.
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(*relay));
    EXPECT_EQ(relay->Served(), 3u);
    // The tick after the time-out starts a new session.
    tick();
    EXPECT_EQ(relay->Commands().back(), C::kEnd);
    EXPECT_EQ(relay->Requests()[3].command, C::kBegin);
    EXPECT_EQ(doc->m_messages.size(), 2u);

    // A next step that cannot be queued ends the session at once.
    relay->ClearLog();
    phone.sms.Add(MakeMessage(u"555", u"o", BaseTime(3)));
    agent().OnTimer();
    CxMsgQueue* queue = g_pQueue;
    g_pQueue = nullptr;
    ASSERT_TRUE(verdigo::test::pumpUntil([this] { return idle(); }));
    g_pQueue = queue;
    tick();
    EXPECT_EQ(
        relay->Commands(), (std::vector<int>{C::kBegin, C::kBegin, C::kGetFirst, C::kGetNext, C::kGetNext, C::kEnd}));
    EXPECT_EQ(doc->m_messages.size(), 3u);
}

// The user leaves the messages page while a session runs and comes back,
// which reads the store again, while it still runs or once it has ended:
// every message read stays, and a message sent is sent once.
TEST_F(AgentTest, LeavingThePageDuringASessionLosesAndRepeatsNothing)
{
    struct Case
    {
        const char* name;
        bool write;
        bool backBeforeTheEnd;
    };
    for (const Case& c : std::vector<Case>{
             {"read, back while it runs", false, true},
             {"read, back after it ended", false, false},
             {"write, back while it runs", true, true},
             {"write, back after it ended", true, false},
         }) {
        SCOPED_TRACE(c.name);
        TearDown();
        phone = ScriptedPhone();
        std::filesystem::remove_all(compat::dataFolder() / "Message");
        CMsgAgent::WriteTimeStamp(u"IMEI-1", 0);
        SetUp();
        // A message of another number, which the user looks at meanwhile.
        addLocal(MakeEntry(u"555 0200", u"other", BaseTime(100)));
        ASSERT_TRUE(doc->SaveStore());
        view->RefillList();
        if (c.write) {
            ASSERT_TRUE(view->ComposeAndSend({u"+447700900001"}, u"hello"));
            DialogueListCtrl& list = view->dialogueList();
            for (int row = 0; row < list.GetItemCount(); ++row)
                if (list.GroupAt(row)->GetText() == u"other")
                    list.control()->setCurrentItem(list.control()->topLevelItem(row));
            ASSERT_EQ(view->shownDialogue()->GetText(), u"other");
            agent().RequestWrite();
            relay->HoldAt(C::kSend, 1);
        } else {
            for (int i = 0; i < 3; ++i)
                phone.sms.Add(MakeMessage(u"555", u"m" + std::u16string(1, char16_t(u'0' + i)), BaseTime(i)));
            relay->HoldAt(C::kGetNext, 1);
        }
        agent().OnTimer();
        ASSERT_TRUE(verdigo::test::pumpUntil([this] { return relay->Holding(); }));
        view->OnActivateView(FALSE, nullptr, view.get());
        const auto comeBack = [this] {
            view->OnActivateView(TRUE, view.get(), nullptr);
            view->SendMessage(modmsg::WM_UPDATE_OP, 0, 0);
        };
        if (c.backBeforeTheEnd)
            comeBack();
        relay->Release();
        ASSERT_TRUE(verdigo::test::pumpUntilSettled(*relay));
        if (!c.backBeforeTheEnd)
            comeBack();
        // The sessions that follow find nothing left to do.
        tick();
        agent().RequestWrite();
        tick();

        EXPECT_EQ(phone.sms.sent.size(), c.write ? 1u : 0u);
        MessageList stored;
        ASSERT_EQ(MessageStore::ReadStore(storeBytes(), stored, nullptr), MessageStore::Result::Ok);
        std::multiset<std::u16string> texts;
        for (const MessageEntry& e : stored) {
            EXPECT_EQ(e.GetListFlags() & kActionBits, 0u) << QString::fromStdU16String(e.FullText()).toStdString();
            texts.insert(e.FullText());
        }
        const std::multiset<std::u16string> expected = c.write
            ? std::multiset<std::u16string>{u"other", u"hello"}
            : std::multiset<std::u16string>{u"other", u"m0", u"m1", u"m2"};
        EXPECT_EQ(texts, expected);
        std::multiset<std::u16string> held;
        for (const MessageEntry& e : doc->m_messages)
            if (e.IsVisible())
                held.insert(e.FullText());
        EXPECT_EQ(held, texts);
    }
}
