// The serial channel on a pseudo-terminal: raw bytes both ways, short polled
// reads, an exclusive open and the status it reports.
#include "gsm/Channel.h"
#include "FakeModem.h"
#include "gsm/Results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace Briefpost;

namespace {

// Reads until want bytes came or 2 s passed.
std::string readSome(CComPort& port, std::size_t want)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        char buffer[64];
        const int n = port.Read(buffer, sizeof buffer);
        // A negative count is a failed read, so the loop gives up and returns what has come; zero
        // only means nothing is pending and the polling goes on.
        if (n < 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

} // namespace

TEST(ComPort, StatusObjectsTakeCodesOnlyWhenSet)
{
    IErrorStatus status;
    IErrorReporter reporter;
    reporter.SetError(5); // no status yet: nothing happens
    reporter.SetErrorReportTo(&status);
    EXPECT_EQ(reporter.GetErrorReportTo(), &status);
    reporter.SetError(kErrOpen);
    EXPECT_EQ(status.GetError(), kErrOpen);
    // The call below compiles only because SetError() is const, so holders of a const status can
    // still change its code.
    const IErrorStatus& constant = status;
    constant.SetError(0);
    EXPECT_EQ(status.GetError(), 0);
}

TEST(ComPort, CarriesRawBytesBothWaysAndReadsNothingWithoutWaitingLong)
{
    FakeModem modem([](const std::string& command) { return "echo:" + command + "\r\n"; });
    IErrorStatus status;
    CComPort port;
    port.SetErrorReportTo(&status);
    ASSERT_TRUE(port.Open(modem.path().c_str(), nullptr));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(status.GetError(), 0);
    // The channel name holds at most the first 25 characters of the path, so a longer device path
    // comes back cut.
    EXPECT_STREQ(port.GetChannelName(), modem.path().substr(0, 25).c_str());
    EXPECT_EQ(port.GetType(), ChannelSerial);

    char nothing[8];
    EXPECT_EQ(port.Read(nothing, sizeof nothing), 0); // nothing pending: 0, not -1
    EXPECT_FALSE(port.IsRxDataPresent());

    // Bytes with every value pass unchanged: no line discipline in the way.
    const std::string bytes("AT\x11\x13\x0A\x7F\xFF\x1B\r", 9);
    // The length is given as 9 because 0x11 and 0x13, the XON and XOFF of software flow control,
    // must arrive like any other byte.
    EXPECT_EQ(port.Write(bytes.data(), static_cast<int>(bytes.size())), 9);
    EXPECT_TRUE(port.Flush());
    // The modem's own thread records the command, so commands()[0] may not exist before this wait
    // succeeds.
    ASSERT_TRUE(modem.waitForCommands(1, 2000));
    // The closing CR ends the command and is not recorded, which leaves eight of the nine bytes.
    EXPECT_EQ(modem.commands()[0], bytes.substr(0, 8));
    // Five bytes of "echo:", eight of the command and two of CR LF make 15.
    const std::string answer = readSome(port, 15);
    EXPECT_EQ(answer, "echo:" + bytes.substr(0, 8) + "\r\n");

    // Opening again leaves the open port as it is.
    EXPECT_TRUE(port.Open("/nonexistent", nullptr));
    // The path given the second time does not exist, so true together with the old name shows that
    // no new open was tried.
    EXPECT_STREQ(port.GetChannelName(), modem.path().substr(0, 25).c_str());

    modem.send("junk");
    // Waits at most 200 times 10 ms, about 2 s, for the bytes to cross the terminal.
    for (int i = 0; i < 200 && !port.IsRxDataPresent(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(port.IsRxDataPresent());
    EXPECT_TRUE(port.Purge());
    EXPECT_FALSE(port.IsRxDataPresent());

    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.Close()); // closing a closed port
    EXPECT_EQ(port.Read(nothing, 1), -1);
    EXPECT_EQ(port.Write("x", 1), -1);
}

TEST(ComPort, APortAnotherOpenerHoldsIsRefused)
{
    FakeModem modem([](const std::string&) { return std::string(); });
    CComPort first;
    ASSERT_TRUE(first.Open(modem.path().c_str(), nullptr));

    IErrorStatus status;
    CComPort second;
    second.SetErrorReportTo(&status);
    // The modem object keeps the slave end open too and first could still open it, so the refusal
    // comes from the claim first holds.
    EXPECT_FALSE(second.Open(modem.path().c_str(), nullptr));
    EXPECT_EQ(status.GetError(), kErrOpen);
    EXPECT_FALSE(second.IsOpen());

    // A copy of an open port starts closed, so only one object owns the device.
    CComPort copy(first);
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_TRUE(first.IsOpen());

    first.Close();
    EXPECT_TRUE(second.Open(modem.path().c_str(), nullptr));
    // A successful open also clears the kErrOpen left by the refused one.
    EXPECT_EQ(status.GetError(), 0);
}

TEST(ComPort, MissingDeviceFailsWithTheOpenCode)
{
    IErrorStatus status;
    CComPort port;
    port.SetErrorReportTo(&status);
    EXPECT_FALSE(port.Open("/dev/nonexistent-modem", nullptr));
    EXPECT_EQ(status.GetError(), kErrOpen);
    EXPECT_FALSE(port.Open(nullptr, nullptr));
    EXPECT_FALSE(port.IsOpen());
}

TEST(ComPort, AHungUpLineReadsAsAFailure)
{
    FakeModem modem([](const std::string&) { return std::string(); });
    IErrorStatus status;
    CComPort port;
    port.SetErrorReportTo(&status);
    ASSERT_TRUE(port.Open(modem.path().c_str(), nullptr));
    modem.hangUp();
    char buffer[4];
    // A dead line must give -1, since 0 is what a quiet but working line gives.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
    EXPECT_NE(status.GetError(), 0);
}
