// The agent over an executor and a scripted phone: sending with the hook,
// reading long messages, receiving while idle, and what leaves the phone.
#include "gsm/Agent.h"
#include "FakeModem.h"
#include "PduTestSupport.h"
#include "ScriptedPhone.h"
#include "gsm/PduDecoder.h"
#include "gsm/PduEncoder.h"
#include "gsm/Provisioning.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace Briefpost;

namespace {

// These cases run the agent and executor against a fake modem whose commands a scripted phone
// answers, and check both the returned codes and what is left on the phone. A command goes from
// the agent through the executor to the modem, whose callback asks the phone. Unsolicited lines
// take the other way with modem.send and are handled when the test calls CheckEvents, mostly
// through pollUntil. CountingHook plays the application and records what it is handed. The phone's
// lists are shared with the modem callback, so once the port is open the tests touch them under
// phone.mutex.
struct Rig
{
    // The order of these members matters. The modem's callback uses phone, so phone is built
    // before it and destroyed after it, and agent comes last so that it goes away while its
    // executor still exists.
    Phone phone;
    FakeModem modem{[this](const std::string& c) { return phone.answer(c); }};
    CSmExecutor executor;
    CSmAgent agent;

    // The agent is attached only after the port has opened, so on false it has no executor. Tests
    // put their stored messages on the phone before this call, while nothing is talking to it yet.
    bool open()
    {
        if (executor.Open(ChannelSerial, modem.path().c_str(), 0) != kOk) {
            return false;
        }
        agent.Attach(executor);
        return true;
    }
    // Takes phone.mutex itself, so call it without holding that lock.
    std::size_t sentCount()
    {
        std::lock_guard lock(phone.mutex);
        return phone.sent.size();
    }
};

// Two SUBMIT parts of one long message, as hex, for storing on the phone.
std::vector<std::string> longParts(const std::string& text)
{
    // The text's length decides the number of parts. The callers use 201 plain characters, too
    // many for one message of 160 but few enough for two parts of at most 153, and they assert
    // that exactly two come back.
    CSmMessage message;
    message.SetContent(text.c_str());
    message.SetRecipient("+4912345");
    CSmPduEncoder encoder(&message);
    CxTypedPtrList<CSmPDU*> pdus;
    encoder.Convert(&pdus);
    std::vector<std::string> out;
    // Only hex copies leave this function, so the result does not depend on how long the encoder
    // or its list lives.
    for (int i = 0; i < pdus.GetCount(); ++i) {
        out.push_back(hexOf(pdus.GetItem(i)->GetPDU()));
    }
    return out;
}

// Stands in for the application: the flags script its answers, and the other fields record what
// arrived so that a test can check it afterwards.
class CountingHook : public IEventHooker
{
public:
    // A non-zero result before a part is sent cancels it and the rest. With cancelAtSegment 2,
    // part 1 goes out and part 2 is stopped; 0 matches no part as long as parts are numbered from
    // 1.
    int OnSend(EEvent event, const CSmMessage&, const CSmPDU& pdu, int) override
    {
        if (event == EventBefore && cancelAtSegment == pdu.GetCurrentSegmentId()) {
            return 1;
        }
        return 0;
    }
    // The text is copied out first, because with keep set the hook takes the message over and
    // leaves null in the caller's pointer as the sign of it. The buffer of 512 is ample for the
    // longest text used here, 201 characters.
    int OnReceive(EEvent, CSmMessage*& message, int) override
    {
        char text[512];
        message->GetContent(text, sizeof text);
        texts.push_back(text);
        if (keep) {
            kept.reset(message);
            message = nullptr;
        }
        return refuse ? 1 : 0;
    }
    // Notes the flag instead of holding on to the item, and counts calls so that a test can tell
    // one delivery from none or two.
    int OnReceiveWapOtaSetting(EEvent, const CSmAppService& item, int) override
    {
        authenticated = item.IsAuthenticated();
        ++settings;
        return 0;
    }

    int cancelAtSegment = 0;
    bool keep = false;
    bool refuse = false;
    bool authenticated = false;
    int settings = 0;
    std::vector<std::string> texts;
    // Owns a message taken over in OnReceive and frees it together with the hook.
    std::unique_ptr<CSmMessage> kept;
};

// Arrivals are handled inside CheckEvents on the test's own thread, so waiting has to keep calling
// it. 600 rounds of 5 ms give up after about three seconds. The condition runs between those calls
// and takes any lock it needs itself.
bool pollUntil(CSmExecutor& executor, const std::function<bool()>& done)
{
    for (int i = 0; i < 600 && !done(); ++i) {
        executor.CheckEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more, so that a success in the very last round still counts.
    return done();
}

} // namespace

// The message lacks a recipient in both halves, so the first answer shows that the missing
// executor is reported ahead of the missing number. SaveMessage likewise changes from
// kErrNotSupported to kErrNotOpen once the executor is detached.
TEST(Agent, WithoutExecutorOrRecipientNothingIsSent)
{
    CSmAgent agent;
    CSmMessage message;
    message.SetContent("hi");
    EXPECT_EQ(agent.SendMessage("", message), kErrNotOpen);
    EXPECT_EQ(agent.GetError(), kErrNotOpen);

    Rig rig;
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.agent.SendMessage("", message), kErrNoRecipient);
    EXPECT_EQ(rig.sentCount(), 0u);
    EXPECT_EQ(rig.agent.SaveMessage(message), kErrNotSupported);
    EXPECT_EQ(rig.agent.Detach(), &rig.executor);
    EXPECT_EQ(rig.agent.SaveMessage(message), kErrNotOpen);
}

// 400 characters make three parts (153 + 153 + 94). The hook lets the first go and stops the
// second, so the phone has one part and the caller gets a warning code that GetError repeats.
TEST(Agent, AHookStopsALongMessageBetweenItsParts)
{
    Rig rig;
    ASSERT_TRUE(rig.open());
    CountingHook hook;
    hook.cancelAtSegment = 2;
    rig.agent.SetEventHooker(&hook);
    CSmMessage message;
    message.SetContent(std::string(400, 'q').c_str());
    EXPECT_EQ(rig.agent.SendMessage("+4912345", message), kWarnCancelled);
    EXPECT_EQ(rig.agent.GetError(), kWarnCancelled);
    EXPECT_EQ(rig.sentCount(), 1u);

    // The list form counts the sends that worked.
    hook.cancelAtSegment = 0;
    CSmMessage shortOne;
    shortOne.SetContent("hi");
    CxTypedPtrList<CPhoneNumber*> numbers;
    CPhoneNumber a("+4911");
    CPhoneNumber bad("1234567890123456789012");
    CPhoneNumber c("+4933");
    numbers.AddTail(&a);
    numbers.AddTail(&bad);
    numbers.AddTail(&c);
    // The middle number has 22 digits and is refused. A result of 2 shows that the loop goes on to
    // the third number after that failure.
    EXPECT_EQ(rig.agent.SendMessage(numbers, shortOne), 2);
}

// An incomplete message is no error: the first read returns kOk and an empty list. The decoder has
// to remember part 1 between the calls, since the phone no longer holds it when part 2 turns up.
TEST(Agent, ReadMessagesJoinsALongMessageOnceAllItsPartsAreThere)
{
    Rig rig;
    const std::string text = std::string(200, 'r') + "!";
    const auto parts = longParts(text);
    ASSERT_EQ(parts.size(), 2u);
    rig.phone.messages["SM"] = {{1, {1, parts[0]}}};
    ASSERT_TRUE(rig.open());
    CxTypedPtrList<CSmMessage*> messages;
    EXPECT_EQ(rig.agent.ReadMessages(messages), kOk);
    EXPECT_EQ(messages.GetCount(), 0);
    {
        // Part 1 is removed before part 2 is stored, so the second read can complete the text only
        // from what the agent kept.
        std::lock_guard lock(rig.phone.mutex);
        rig.phone.messages["SM"].clear();
        rig.phone.messages["SM"][2] = {1, parts[1]};
    }
    EXPECT_EQ(rig.agent.ReadMessages(messages), kOk);
    ASSERT_EQ(messages.GetCount(), 1);
    char out[512];
    messages.GetHead()->GetContent(out, sizeof out);
    EXPECT_EQ(std::string(out), text);
}

// Runs the same arrival twice. A hook that keeps the message and returns 0 lets the agent delete
// slot 4; one that returns 1 leaves it where it was, even though RecdRemove is set.
TEST(Agent, AReceivedMessageLeavesThePhoneOnlyAfterTheHookTookIt)
{
    const std::string single = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
    for (const bool refuse : {false, true}) {
        Rig rig;
        rig.phone.messages["SM"] = {{4, {0, single}}};
        ASSERT_TRUE(rig.open());
        CountingHook hook;
        hook.keep = !refuse;
        hook.refuse = refuse;
        rig.agent.SetEventHooker(&hook);
        ASSERT_EQ(rig.agent.EnableAutoReceive(true, RecdRemove), kOk);
        EXPECT_TRUE(rig.agent.IsAutoReceive());
        rig.modem.send("\r\n+CMTI: \"SM\",4\r\n");
        // The wait ends as soon as the hook has run, and no further CheckEvents follows. The
        // checks below therefore also require that the deletion is finished in the same call that
        // ran the hook.
        ASSERT_TRUE(pollUntil(rig.executor, [&] { return !hook.texts.empty(); }));
        EXPECT_EQ(hook.texts[0], "How are you?");
        std::lock_guard lock(rig.phone.mutex);
        if (refuse) {
            EXPECT_TRUE(rig.phone.deleted.empty());
            EXPECT_EQ(rig.phone.messages["SM"].size(), 1u);
        } else {
            ASSERT_NE(hook.kept, nullptr);
            EXPECT_EQ(rig.phone.deleted, std::vector<std::string>{"SM:4"});
        }
    }
}

// A part the network delivered twice lies in two slots: both leave the
// phone with the message, so no lone part is read later as a message of its
// own.
TEST(Agent, ARepeatedPartLeavesThePhoneWithItsMessage)
{
    const std::string text = std::string(200, 'p') + "!";
    const auto parts = longParts(text);
    ASSERT_EQ(parts.size(), 2u);
    Rig rig;
    // Slots 4 and 5 hold the same first part, slot 6 the second, so the message is complete only
    // with the last announcement.
    rig.phone.messages["SM"] = {{4, {0, parts[0]}}, {5, {0, parts[0]}}, {6, {0, parts[1]}}};
    ASSERT_TRUE(rig.open());
    CountingHook hook;
    hook.keep = true;
    rig.agent.SetEventHooker(&hook);
    ASSERT_EQ(rig.agent.EnableAutoReceive(true, RecdRemove), kOk);
    // One announcement at a time, each read before the next comes.
    for (const char* slot : {"4", "5", "6"}) {
        rig.modem.send(std::string("\r\n+CMTI: \"SM\",") + slot + "\r\n");
        ASSERT_TRUE(pollUntil(rig.executor, [&] {
            // One copy is taken, so that begin and end belong to the same vector.
            const auto c = rig.modem.commands();
            return std::find(c.begin(), c.end(), std::string("AT+CMGR=") + slot) != c.end();
        }));
    }
    // The lock is held only while the condition is evaluated and is free again during CheckEvents.
    ASSERT_TRUE(pollUntil(rig.executor, [&] {
        std::lock_guard lock(rig.phone.mutex);
        return !hook.texts.empty() && rig.phone.deleted.size() >= 2;
    }));
    EXPECT_EQ(hook.texts, std::vector<std::string>{text});
    std::lock_guard lock(rig.phone.mutex);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(rig.phone.deleted, (std::vector<std::string>{"SM:4", "SM:5", "SM:6"}));
    EXPECT_TRUE(rig.phone.messages["SM"].empty());
}

TEST(Agent, WithoutAHookArrivalsWaitOnThePhoneForReadMessages)
{
    const std::string single = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
    Rig rig;
    rig.phone.messages["SM"] = {{4, {0, single}}};
    ASSERT_TRUE(rig.open());
    ASSERT_EQ(rig.agent.EnableAutoReceive(true, RecdRemove), kOk);
    rig.modem.send("\r\n+CMTI: \"SM\",4\r\n");
    // Waits until the read of slot 4 is the newest command, which shows that the announcement was
    // acted on. The empty check comes first because back() needs an element.
    ASSERT_TRUE(pollUntil(rig.executor, [&] {
        const auto c = rig.modem.commands();
        return !c.empty() && c.back() == "AT+CMGR=4";
    }));
    CxTypedPtrList<CSmMessage*> messages;
    // The message was already read at its announcement and still lies in slot 4, so this call
    // could meet it twice: in the agent's memory and on the phone.
    EXPECT_EQ(rig.agent.ReadMessages(messages), kOk);
    EXPECT_EQ(messages.GetCount(), 1); // once, not twice
    std::lock_guard lock(rig.phone.mutex);
    EXPECT_TRUE(rig.phone.deleted.empty());
}

TEST(Agent, ProvisioningIsSignedAndAReceivedOneCheckedWithThePin)
{
    Rig rig;
    ASSERT_TRUE(rig.open());
    const CBuffer document = bytesOf("020B6A0045C6550187070603494E5445524E455400010101");
    ASSERT_EQ(rig.agent.SendProvisioning("+4912345", document, "1234"), kOk);
    std::vector<std::string> sent;
    {
        // Copied under the lock, so the loops below can use the list without it.
        std::lock_guard lock(rig.phone.mutex);
        sent = rig.phone.sent;
    }
    ASSERT_FALSE(sent.empty());

    // What the phone got, received by a second agent that knows the PIN.
    struct ReceivingAgent : CSmAgent
    {
        using CSmAgent::_CallRecvHooker;
    };
    // The wrong PIN does not suppress the settings: the hook is called once either way, and only
    // the authenticated flag differs.
    for (const char* pin : {"1234", "9999"}) {
        ReceivingAgent receiver;
        CountingHook hook;
        receiver.SetEventHooker(&hook);
        receiver.SetProvisioningPin(pin);
        CSmPduDecoder& decoder = receiver.GetDecoder();
        for (const std::string& hex : sent) {
            CSmPDU pdu;
            pdu.GetPDU().Copy(bytesOf(hex));
            decoder.AddSource(&pdu);
        }
        // Allocated with new because a hook may take a message over. Here keep stays false, so the
        // test frees it.
        CSmMessage* message = new CSmMessage();
        ASSERT_EQ(decoder.Convert(message), kOk);
        receiver._CallRecvHooker(EventAfter, message);
        delete message;
        EXPECT_EQ(hook.settings, 1);
        EXPECT_EQ(hook.authenticated, std::string(pin) == "1234") << pin;
    }
}

// Arguments are checked before support: no recipient or an empty address gives kErrBadArgument,
// while a usable request gives kErrNotSupported. The bcc list alone is enough of a recipient. No
// executor is attached, yet kErrNotOpen is never the answer.
TEST(Agent, MultimediaRequestsAreRefusedClearly)
{
    CSmAgent agent;
    CxStringList none;
    EXPECT_EQ(agent.SendMmsMessage(none, "s", "t", nullptr, &none, false), kErrBadArgument);
    CxStringList bcc;
    bcc.AddTail("+4912345");
    EXPECT_EQ(agent.SendMmsMessage(none, "s", "t", nullptr, &bcc, false), kErrNotSupported);
    int message = 0;
    EXPECT_EQ(agent.RetrieveMmsMessage("", &message), kErrBadArgument);
    EXPECT_EQ(agent.RetrieveMmsMessage("http://mms/1", &message), kErrNotSupported);
}

TEST(Agent, WithoutAHookALongMessageWhoseWaitRanOutStaysOnThePhone)
{
    const std::string text = std::string(200, 'w') + "!";
    const auto parts = longParts(text);
    ASSERT_EQ(parts.size(), 2u);
    Rig rig;
    rig.phone.messages["SM"] = {{1, {1, parts[0]}}};
    ASSERT_TRUE(rig.open());
    // Both clock values are shared pointers because rig is destroyed after these locals. The
    // clocks it holds keep the values alive, where a captured reference would dangle.
    auto decoderTime = std::make_shared<std::int64_t>(0);
    rig.agent.GetDecoder().SetClock([decoderTime] { return *decoderTime; });
    auto executorStep = std::make_shared<std::int64_t>(0);
    // This clock runs on in real time plus an offset, so the executor's waits still pass normally
    // and the test can jump ahead. The decoder's clock stands at 0 until it is moved.
    rig.executor.SetClock([executorStep] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()
            + *executorStep;
    });
    ASSERT_EQ(rig.agent.EnableAutoReceive(true, RecdRemove), kOk);
    CxTypedPtrList<CSmMessage*> messages;
    ASSERT_EQ(rig.agent.ReadMessages(messages), kOk);
    EXPECT_EQ(messages.GetCount(), 0); // waiting for its second part

    // The wait runs out, and an idle tick falls due with nobody to hand the part to.
    *decoderTime += 100000;
    *executorStep += 2000;
    // With both clocks advanced, one call is enough and nothing has to sleep.
    rig.executor.CheckEvents();
    std::lock_guard lock(rig.phone.mutex);
    EXPECT_TRUE(rig.phone.deleted.empty());
    EXPECT_EQ(rig.phone.messages["SM"].size(), 1u);
    int singles = 0;
    int boxes = 0;
    rig.agent.GetDecoder().GetMsgWaitingCount(&singles, &boxes);
    EXPECT_EQ(boxes, 1); // still there for the next ReadMessages
}

TEST(Agent, AnAgentThatIsGoneIsNotCalledWhenThePhoneRefusedToStopAnnouncing)
{
    Phone phone;
    FakeModem modem{[&](const std::string& c) { return phone.answer(c); }};
    CSmExecutor executor;
    ASSERT_EQ(executor.Open(ChannelSerial, modem.path().c_str(), 0), kOk);
    {
        CSmAgent agent;
        agent.Attach(executor);
        ASSERT_EQ(agent.EnableAutoReceive(true, RecdRemove), kOk);
        // Declared after agent, so the lock is released before the agent's destructor runs and the
        // phone can answer the command sent from there.
        std::lock_guard lock(phone.mutex);
        phone.errorEverything = true;
    } // detaches; the phone answers AT+CNMI=2,0 with ERROR
    // The executor must stop receiving even though the phone answered ERROR. If it still held the
    // agent, the tick below would call a destroyed object.
    EXPECT_FALSE(executor.IsAutoReceiving());
    executor.CheckEvents(); // an idle tick is due: there is nobody to call
}
