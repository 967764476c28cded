// The AT executor against a modem on a pseudo-terminal: initialisation,
// storages, listings, single reads with empty and failed slots, sending
// through the prompt, new-message indications, and modems that fail.
#include "gsm/Executor.h"
#include "FakeModem.h"
#include "ScriptedPhone.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Briefpost;

namespace {

// Kept as upper-case hex, two digits a byte: kPduA is 76 digits or 38 bytes, kPduB 64 digits or 32
// bytes. The tests derive the expected sizes from these strings.
const std::string kPduA = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
const std::string kPduB = "0791132604000000040B911346610089F60000208062917314080AC8329BFD06";

// One scripted phone with its modem and an executor not yet opened. The member order matters: the
// modem's thread calls phone.answer(), so phone is built before it and destroyed after it, and the
// executor goes first of all while its status and the line still exist. The script captures this,
// so the object must stay where it was made.
struct OpenPhone
{
    Phone phone;
    FakeModem modem{[this](const std::string& c) { return phone.answer(c); }};
    IErrorStatus status;
    CSmExecutor executor;

    OpenPhone() { executor.SetErrorReportTo(&status); }
};

// A clock that runs 50 ms each time it is read, so that time limits strike
// after a few polls instead of seconds.
CSmExecutor::Clock fastClock()
{
    // The count is shared, so a copied clock goes on from the same time instead of starting again.
    // Reads give 50, 100, 150 and so on, and a limit of 1000 ms would pass after about 20 reads.
    auto ticks = std::make_shared<std::int64_t>(0);
    return [ticks] { return *ticks += 50; };
}

} // namespace

TEST(Executor, OpenBringsTheModemIntoPduModeAndReadsItsStorages)
{
    OpenPhone p;
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    // The whole opening dialogue in order; comparing the complete list also catches an extra or
    // repeated command.
    const std::vector<std::string> expected{"ATZ", "ATE0", "AT+CPMS=?", "AT+CPMS?", "AT+CMGF=0"};
    EXPECT_EQ(p.modem.commands(), expected);
    unsigned short reading = 0;
    unsigned short writing = 0;
    EXPECT_EQ(p.executor.SmsGetStorages(&reading, &writing), kOk);
    // Both are bit masks. Writing lacks one bit that reading has, in line with StorageBoth being
    // refused as a writing storage below.
    EXPECT_EQ(reading, 0x7);
    EXPECT_EQ(writing, 0x3);
    EXPECT_EQ(p.modem.commands().size(), expected.size()); // known: no second question
    EXPECT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kWarnAlreadyOpen);

    // The storage already current sends no command.
    EXPECT_EQ(p.executor.SmsSetPreferredStorage(true, StorageSim), kOk);
    EXPECT_EQ(p.modem.commands().size(), expected.size());
    int used = -1;
    int total = -1;
    // The SIM is current at this point, so asking for the state of the phone memory has to select
    // "ME" first.
    EXPECT_EQ(p.executor.SmsGetState(StoragePhone, &used, &total), kOk);
    EXPECT_EQ(p.modem.commands().back(), "AT+CPMS=\"ME\"");
    EXPECT_EQ(total, 30);
    EXPECT_EQ(p.executor.SmsSetPreferredStorage(false, StorageBoth), kErrNotSupported); // not a writing memory
    EXPECT_EQ(p.executor.Close(), kOk);
    EXPECT_EQ(p.executor.SmsGetStorages(nullptr, nullptr), kErrNotOpen);
}

TEST(Executor, AnUnansweredResetStillOpensButAModemThatRefusesAllDoesNot)
{
    {
        OpenPhone p;
        p.phone.answerAtz = false;
        // Must be set before Open(), or the waits for the unanswered resets would run in real
        // time.
        p.executor.SetClock(fastClock());
        ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
        const auto commands = p.modem.commands();
        // The reset is tried three times; after that the opening goes on without an answer to it.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATZ"), 3);
    }
    {
        OpenPhone p;
        p.phone.errorEverything = true;
        EXPECT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kErrOpen);
        // The return value says that opening failed, while the status keeps the cause, here the
        // modem's refusal. No channel is left behind.
        EXPECT_EQ(p.status.GetError(), kErrFailed);
        EXPECT_EQ(p.executor.GetChannel(), nullptr);
    }
}

TEST(Executor, APortAnotherOpenerHoldsIsRefused)
{
    OpenPhone p;
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    IErrorStatus status;
    CSmExecutor second;
    second.SetErrorReportTo(&status);
    EXPECT_EQ(second.Open(ChannelSerial, p.modem.path().c_str(), 0), kErrOpen);
    EXPECT_EQ(status.GetError(), kErrOpen);
    // The port is still held by the first executor, so a result other than kErrOpen shows that the
    // channel type is judged on its own.
    EXPECT_EQ(second.Open(static_cast<EChannel>(7), p.modem.path().c_str(), 0), kErrNotSupported);
    EXPECT_EQ(second.Open(ChannelUsbCable, nullptr, 0), kErrNoCable);
}

TEST(Executor, ListingReadsSimAndBothButNotPhoneMemoryTwice)
{
    OpenPhone p;
    // Each storage maps a slot number to a state and a PDU. The states are the numbers a modem
    // uses in PDU mode: 0 for unread, 1 for read, 3 for sent.
    p.phone.messages["SM"] = {{1, {1, kPduA}}, {4, {0, kPduB}}};
    p.phone.messages["MT"] = {{2, {3, kPduB}}};
    p.phone.messages["ME"] = {{9, {1, kPduA}}};
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    CxTypedPtrList<CSmPDU*> list;
    ASSERT_EQ(p.executor.SmsReadAll(&list), kOk);
    ASSERT_EQ(list.GetCount(), 3);
    struct Want
    {
        unsigned long handle;
        ESmStat state;
        std::size_t bytes;
    };
    // A handle carries the storage in its upper 16 bits and the slot in its lower 16: 0x00020002
    // is slot 2 of "MT", and the SIM counts as storage 0, so its slot 4 is plain 0x00000004.
    const Want wants[] = {{0x00000001, StatRead, kPduA.size() / 2}, {0x00000004, StatUnread, kPduB.size() / 2},
        {0x00020002, StatSent, kPduB.size() / 2}};
    for (int i = 0; i < 3; ++i) {
        const CSmPDU* pdu = list.GetItem(i);
        EXPECT_EQ(pdu->GetHandle(), wants[i].handle) << i;
        EXPECT_EQ(pdu->GetStat(), wants[i].state) << i;
        EXPECT_EQ(pdu->GetPDU().GetSize(), wants[i].bytes) << i;
        EXPECT_EQ(pdu->GetUserData(nullptr, nullptr), nullptr); // a listing sets no offset
    }
    // "ME" holds a message in slot 9 that must stay out of the list, and the storage must not even
    // be selected.
    for (const std::string& c : p.modem.commands()) {
        EXPECT_NE(c, "AT+CPMS=\"ME\"");
    }
}

TEST(Executor, ReadTellsEmptySlotsFromFailures)
{
    OpenPhone p;
    p.phone.messages["SM"] = {{1, {1, kPduA}}};
    // In the standard's list 321 is an invalid memory index, which the executor takes as an empty
    // slot; 500 is an unknown error and stays a failure.
    p.phone.readErrors[5] = "+CMS ERROR: 321";
    p.phone.readErrors[6] = "+CMS ERROR: 500";
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);

    CSmPDU pdu;
    ASSERT_EQ(p.executor.SmsRead(0x00000001, &pdu), kOk);
    EXPECT_EQ(pdu.GetHandle(), 0x00000001ul);
    EXPECT_EQ(pdu.GetStat(), StatRead);
    EXPECT_EQ(pdu.GetPDUSize(), static_cast<int>(kPduA.size() / 2 - 1));
    CBuffer hex(0);
    ConvertBin2HexAsc(pdu.GetPDU(), &hex);
    EXPECT_EQ(std::string(static_cast<const char*>(hex)), kPduA);

    // Slot 3 has no message and slot 5 answers with 321. Both reads succeed with the asked handle
    // and no bytes; pdu still holds message 1 from above, so the read has to clear it.
    for (unsigned long empty : {0x00000003ul, 0x00000005ul}) {
        ASSERT_EQ(p.executor.SmsRead(empty, &pdu), kOk) << empty;
        EXPECT_EQ(pdu.GetHandle(), empty);
        EXPECT_EQ(pdu.GetPDU().GetSize(), 0u);
    }
    EXPECT_EQ(p.executor.SmsRead(0x00000006, &pdu), kErrFailed);
    EXPECT_EQ(p.executor.SmsRead(kNoHandle, &pdu), kErrNotSupported);
}

TEST(Executor, SendGoesThroughThePromptAsUpperCaseHexWithCtrlZ)
{
    OpenPhone p;
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    CSmPDU pdu;
    const unsigned char bytes[] = {0x00, 0x01, 0x00, 0x0B, 0x91, 0xab};
    pdu.GetPDU().Copy(bytes, sizeof bytes);
    // The size leaves out the first byte, the zero length of the service centre address, so six
    // bytes count as 5. AT+CMGS must carry the same number.
    pdu.SetPDUSize(5, 0, 0);
    ASSERT_EQ(p.executor.SmsSend(pdu), kOk);
    const auto commands = p.modem.commands();
    ASSERT_GE(commands.size(), 2u);
    // Sending takes two entries: the command ended by CR, then the hex typed at the prompt. The
    // fake modem records the second only when Ctrl-Z arrives and drops that byte, so its presence
    // here proves the ending was sent.
    EXPECT_EQ(commands[commands.size() - 2], "AT+CMGS=5");
    EXPECT_EQ(commands.back(), "0001000B91AB");
    EXPECT_EQ(p.executor.SmsSend(CSmPDU()), kErrNoAnswer);
    EXPECT_EQ(p.executor.SmsSave(pdu, nullptr), kErrNotSupported);
}

namespace {

// What the callback saw, passed to it as its user data. It must outlive the time receiving is
// switched on; take is set beforehand and decides whether the callback accepts the message.
struct Received
{
    std::atomic<int> calls{0};
    std::atomic<int> idleTicks{0};
    unsigned long handle = 0;
    std::vector<unsigned long> handles;
    bool take = true;
};

// A null pdu is an idle tick and not a message. To take a message the callback deletes it and sets
// the pointer to null; the executor sees that through the reference and then deletes the message
// on the phone. A pointer left as it was means the message was not taken.
void onNewMessage(CSmExecutor&, void*& pdu, void* userData)
{
    auto* received = static_cast<Received*>(userData);
    if (!pdu) {
        ++received->idleTicks;
        return;
    }
    received->handle = static_cast<CSmPDU*>(pdu)->GetHandle();
    received->handles.push_back(received->handle);
    ++received->calls;
    if (received->take) {
        delete static_cast<CSmPDU*>(pdu);
        pdu = nullptr;
    }
}

// Polls as the owner does until the callback ran (bounded).
bool pollUntilCalled(CSmExecutor& executor, Received& received, int calls = 1)
{
    // One CheckEvents() may find no complete line yet, so it is repeated, with pauses adding up to
    // about 2 s.
    for (int i = 0; i < 400 && received.calls < calls; ++i) {
        executor.CheckEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return received.calls >= calls;
}

// The real clock, moved on at will so that an idle tick falls due at once.
struct SteppedClock
{
    // Shared with the clocks handed out, so step() still moves a clock after SetClock() has stored
    // it.
    std::shared_ptr<std::atomic<std::int64_t>> offset = std::make_shared<std::atomic<std::int64_t>>(0);

    CSmExecutor::Clock clock() const
    {
        return [offset = offset] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count()
                + offset->load();
        };
    }
    void step() const { *offset += 2000; }
};

} // namespace

TEST(Executor, ANewMessageIndicationWhileIdleIsReadHandedOverAndThenDeleted)
{
    OpenPhone p;
    p.phone.messages["SM"] = {{3, {0, kPduB}}};
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    Received received;
    ASSERT_EQ(p.executor.SmsEnableAutoReceiving(true, onNewMessage, &received), kOk);
    EXPECT_TRUE(p.executor.IsAutoReceiving());
    EXPECT_EQ(p.modem.commands().back(), "AT+CNMI=2,1");
    // A second call only changes the flag.
    const std::size_t before = p.modem.commands().size();
    EXPECT_EQ(p.executor.SmsEnableAutoReceiving(true, onNewMessage, &received), kOk);
    EXPECT_EQ(p.modem.commands().size(), before);

    p.modem.send("\r\n+CSQ: 20,99\r\n"); // another unsolicited line: dropped
    p.modem.send("\r\n+CMTI: \"SM\",3\r\n");
    ASSERT_TRUE(pollUntilCalled(p.executor, received));
    EXPECT_EQ(received.handle, 0x00000003ul);
    // The read comes before the delete: the message leaves the phone only once the callback has
    // taken it.
    const auto commands = p.modem.commands();
    EXPECT_EQ(commands[commands.size() - 2], "AT+CMGR=3");
    EXPECT_EQ(commands.back(), "AT+CMGD=3");
    EXPECT_TRUE(p.phone.messages["SM"].empty());
}

TEST(Executor, AMessageNobodyTookStaysOnThePhone)
{
    OpenPhone p;
    p.phone.messages["SM"] = {{3, {0, kPduB}}};
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    Received received;
    received.take = false;
    ASSERT_EQ(p.executor.SmsEnableAutoReceiving(true, onNewMessage, &received), kOk);
    p.modem.send("\r\n+CMTI: \"SM\",3\r\n");
    ASSERT_TRUE(pollUntilCalled(p.executor, received));
    EXPECT_EQ(p.phone.messages["SM"].size(), 1u);
    // The read is the last command, so no AT+CMGD followed it.
    EXPECT_EQ(p.modem.commands().back(), "AT+CMGR=3");
}

TEST(Executor, AnIndicationOfAnUnknownStorageCallsNoCallback)
{
    OpenPhone p;
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    Received received;
    ASSERT_EQ(p.executor.SmsEnableAutoReceiving(true, onNewMessage, &received), kOk);
    p.modem.send("\r\n+CMTI: \"XX\",3\r\n");
    // No callback will tell when the line has been handled, so the loop watches for the error code
    // instead.
    for (int i = 0; i < 400 && p.status.GetError() != kErrBadStorage; ++i) {
        p.executor.CheckEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(p.status.GetError(), kErrBadStorage);
    EXPECT_EQ(received.calls, 0);
}

TEST(Executor, AModemThatStopsAnsweringEndsInAResultNotAHang)
{
    OpenPhone p;
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    // Set only after the opening, so that just the waits on the dead line are shortened.
    p.executor.SetClock(fastClock());
    {
        std::lock_guard lock(p.phone.mutex);
        p.phone.errorEverything = false;
    }
    p.modem.hangUp();
    CxTypedPtrList<CSmPDU*> list;
    // The exact code is left open; what counts is that the call returns, reports no success and
    // adds nothing to the list.
    EXPECT_NE(p.executor.SmsReadAll(&list), kOk);
    EXPECT_EQ(list.GetCount(), 0);
    CSmPDU pdu;
    EXPECT_NE(p.executor.SmsRead(0x00000001, &pdu), kOk);
}

TEST(Executor, IndicationsThatArriveTogetherAreAllHandled)
{
    // Both waiting before the poll, or the second one inside the answer to
    // the read of the first.
    for (const bool insideTheAnswer : {false, true}) {
        Phone phone;
        phone.messages["SM"] = {{3, {0, kPduA}}, {4, {0, kPduB}}};
        FakeModem modem{[&](const std::string& c) {
            const std::string answer = phone.answer(c);
            // The second indication stands in front of the answer to AT+CMGR=3, so it arrives
            // while the executor waits for that answer and has to be kept for later.
            return insideTheAnswer && c == "AT+CMGR=3" ? modemLine("+CMTI: \"SM\",4") + answer : answer;
        }};
        IErrorStatus status;
        CSmExecutor executor;
        executor.SetErrorReportTo(&status);
        ASSERT_EQ(executor.Open(ChannelSerial, modem.path().c_str(), 0), kOk);
        Received received;
        ASSERT_EQ(executor.SmsEnableAutoReceiving(true, onNewMessage, &received), kOk);
        modem.send(insideTheAnswer ? "\r\n+CMTI: \"SM\",3\r\n" : "\r\n+CMTI: \"SM\",3\r\n\r\n+CMTI: \"SM\",4\r\n");
        EXPECT_TRUE(pollUntilCalled(executor, received, 2)) << insideTheAnswer;
        // Exactly two calls in the order of the indications; a lost, repeated or swapped one fails
        // here.
        EXPECT_EQ(received.handles, (std::vector<unsigned long>{3, 4})) << insideTheAnswer;
        // The modem's thread is still running, so the phone is read under its mutex. Declared
        // last, the lock is released before the modem is destroyed and joins that thread.
        std::lock_guard lock(phone.mutex);
        EXPECT_TRUE(phone.messages["SM"].empty()) << insideTheAnswer;
    }
}

TEST(Executor, AfterReceivingIsSwitchedOffNoCallbackRunsEvenWhenThePhoneRefusedTheCommand)
{
    OpenPhone p;
    ASSERT_EQ(p.executor.Open(ChannelSerial, p.modem.path().c_str(), 0), kOk);
    const SteppedClock clock;
    p.executor.SetClock(clock.clock());
    Received first;
    ASSERT_EQ(p.executor.SmsEnableAutoReceiving(true, onNewMessage, &first), kOk);
    {
        std::lock_guard lock(p.phone.mutex);
        p.phone.errorEverything = true;
    }
    // The phone's refusal is reported, yet receiving counts as off on this side, so the caller's
    // user data is not used again.
    EXPECT_EQ(p.executor.SmsDisableAutoReceiving(), kErrFailed);
    EXPECT_FALSE(p.executor.IsAutoReceiving());
    // Moves the clock on by 2000 ms, enough to make an idle tick due; without it a count of zero
    // would prove nothing.
    clock.step();
    p.executor.CheckEvents();
    EXPECT_EQ(first.idleTicks, 0);

    // Switched on again, the new caller is the one called.
    {
        std::lock_guard lock(p.phone.mutex);
        p.phone.errorEverything = false;
    }
    // A separate object shows whose user data is called: a pointer kept from the first call would
    // raise first.idleTicks.
    Received second;
    ASSERT_EQ(p.executor.SmsEnableAutoReceiving(true, onNewMessage, &second), kOk);
    // Having been off, receiving sends the command again, unlike a second call while it is on.
    EXPECT_EQ(p.modem.commands().back(), "AT+CNMI=2,1");
    clock.step();
    p.executor.CheckEvents();
    EXPECT_EQ(second.idleTicks, 1);
    EXPECT_EQ(first.idleTicks, 0);
}

TEST(Executor, AnAnswerSplitInsideItsFinalOkStillEndsTheSend)
{
    // A serial port hands an answer over in the pieces its hardware made.
    Phone phone;
    // The script has to send through the modem it belongs to, which does not exist yet. The
    // pointer is set before Open(), so it is valid by the time a command comes.
    FakeModem* line = nullptr;
    FakeModem modem{[&](const std::string& c) {
        // A line that does not begin with AT is the PDU typed at the prompt.
        if (!c.empty() && c.rfind("AT", 0) != 0) {
            {
                std::lock_guard lock(phone.mutex);
                phone.sent.push_back(c);
            }
            line->send("\r\n+CMGS: 7\r\n\r\nO");
            // The pause lets the executor read the part ending in "O" on its own before "K"
            // follows.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return std::string("K\r\n");
        }
        return phone.answer(c);
    }};
    line = &modem;
    IErrorStatus status;
    CSmExecutor executor;
    executor.SetErrorReportTo(&status);
    ASSERT_EQ(executor.Open(ChannelSerial, modem.path().c_str(), 0), kOk);
    executor.SetClock(fastClock());
    CSmPDU pdu;
    const unsigned char bytes[] = {0x00, 0x01, 0x00, 0x0B, 0x91, 0xab};
    pdu.GetPDU().Copy(bytes, sizeof bytes);
    pdu.SetPDUSize(5, 0, 0);
    EXPECT_EQ(executor.SmsSend(pdu), kOk);
    std::lock_guard lock(phone.mutex);
    EXPECT_EQ(phone.sent.size(), 1u); // sent once, not again and again
}

TEST(Executor, ADeviceThatKeepsTalkingWithoutAnsweringEndsTheOpening)
{
    // Such as a GPS receiver on the port: short lines, never an OK.
    FakeModem modem{[](const std::string&) { return std::string(); }};
    std::atomic<bool> stop{false};
    std::atomic<bool> talkedOut{false};
    // Talks for at least 4000 times 2 ms, about 8 s, unless stopped. talkedOut becomes true only
    // if it got to the end without being told to stop.
    std::thread talker([&] {
        for (int i = 0; i < 4000 && !stop; ++i) {
            modem.send("$GPGSV,1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        talkedOut = !stop;
    });
    IErrorStatus status;
    CSmExecutor executor;
    executor.SetErrorReportTo(&status);
    executor.SetClock(fastClock());
    const int opened = executor.Open(ChannelSerial, modem.path().c_str(), 0);
    // Taken before stop is set, because it must tell whether Open() returned while the device was
    // still talking.
    const bool endedOnItsOwn = !talkedOut;
    stop = true;
    // The checks wait until after the join: leaving the test with the thread unjoined would end
    // the whole program.
    talker.join();
    EXPECT_EQ(opened, kErrOpen);
    EXPECT_EQ(executor.GetChannel(), nullptr);
    EXPECT_TRUE(endedOnItsOwn); // not only once the device fell silent
}
