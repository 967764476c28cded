// The panel's rules without windows: the command line, the registrar's
// answer and its refusals, the settled-engine rule of the shutdown, the
// name order and the log-on start entry.
#include "compat/commonry/Autostart.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedMutex.h"
#include "compat/win/Paths.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/NameOrder.h"
#include "panel/PanelCommandLine.h"
#include "panel/PanelRegistrar.h"
#include "panel/ShutdownWatch.h"
#include "sdk/CxRegSDK.h"
#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace panel;
using namespace commonry;

namespace {

// The returned object is the gate: callers keep it in a local, so the named mutex stays open until
// their scope ends. A discarded return value would close it before the codec is called.
compat::NamedMutex logicGate(CodecGate gate)
{
    return compat::NamedMutex::openOrCreate(CodecGateMutexName(gate));
}

// What a client decodes from a reply: the queue name, or empty.
std::string decodeReply(const std::u16string& reply, std::u16string_view client, std::u16string_view model)
{
    // Opened before the decoder is asked for and, being a local, held until the function returns,
    // so the decode call runs with the gate in place.
    compat::NamedMutex decodeGate = logicGate(CodecGate::Decode);
    const auto decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
    if (!decode)
        return "no decoder";
    // A reply has the shape R-REG_CLIENT=hex=count. The word before the first equals sign is
    // skipped, the text between the two signs is the encoded name, and the decimal number after
    // the second is its length in bytes.
    const std::size_t first = reply.find(u'=');
    const std::size_t second = reply.find(u'=', first + 1);
    const std::u16string hex = reply.substr(first + 1, second - first - 1);
    const int count = std::stoi(std::string(reply.begin() + static_cast<std::ptrdiff_t>(second) + 1, reply.end()));
    std::array<BYTE, 260> bytes{};
    StringToHexadecimal(hex.c_str(), bytes.data(), 260);
    // Starts zeroed, so the result reads as a terminated string. On failure the function returns a
    // short word instead of a name, and the caller's comparison then shows which step failed.
    std::array<char, 260> plain{};
    const std::string key = RegistrationKey(client, model);
    if (!decode(key.c_str(), reinterpret_cast<const char*>(bytes.data()), count, plain.data()))
        return "refused";
    return plain.data();
}

} // namespace

TEST(PanelCommandLine, TakesTheWholeLineAsOneText)
{
    struct Case
    {
        std::u16string line;
        int mode;
        bool notHidden;
    };
    // The line is matched as a whole, not split into words: "/HIDE /PIMSYNC" is neither "/HIDE"
    // nor "/PIMSYNC", so it starts nothing and the panel is shown. The web forms match by their
    // beginning, whatever follows the colon, and case does not matter.
    const Case cases[] = {
        {u"/HIDE", kStartNone, false},
        {u"/hide", kStartNone, false},
        {u"/HIDE /PIMSYNC", kStartNone, true},
        {u"/PIMSYNC", kStartPimSync, true},
        {u"/PimSyncSetup", kStartPimSyncSetup, true},
        {u"/MOBILEINTERNET", kStartMobileInternet, true},
        {u"vxvd-music:http://example.org/a.mp3", kStartWeb, true},
        {u"VXVD-APP:x", kStartWeb, true},
        {u"VXVD-VIDEO:", kStartWeb, true},
        {u"/NOBTCFG", kStartNone, true},
        {u"/NOBTWIZARD", kStartNone, true},
        {u"", kStartNone, true},
        {u"anything else", kStartNone, true},
    };
    for (const Case& c : cases) {
        // Narrowing each char16_t to char is enough for the label because the lines hold only
        // ASCII.
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        const StartRequest request = ParseCommandLine(c.line);
        EXPECT_EQ(request.startMode, c.mode);
        EXPECT_EQ(request.notHidden, c.notHidden);
    }
    // The hand-over keeps the text as it came.
    EXPECT_EQ(ParseCommandLine(u"vxvd-music:Http://A").webInstallData, u"vxvd-music:Http://A");
}

TEST(PanelRegistrar, SessionKeysAreEightUpperHexDigitsAndNotRepeated)
{
    // A set drops duplicates, so eight equal keys would leave a size of 1. The check below asks
    // only for more than one distinct key, not for eight.
    std::set<std::u16string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::u16string key = MakeSessionKey();
        ASSERT_EQ(key.size(), 8u);
        for (char16_t c : key)
            EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
        seen.insert(key);
    }
    // Random, not derived from a thread id: eight draws are not all alike.
    EXPECT_GT(seen.size(), 1u);
    // The number goes into the brackets as upper-case hex: 0x1A2B becomes [1A2B].
    EXPECT_EQ(MakeQueueBaseName("VERDIGO", 0x1A2B), "VERDIGO_SYSMSGQUEUE_[1A2B]");
}

TEST(PanelRegistrar, TheRightKeyGetsTheQueueNameTheClientCanDecode)
{
    // Must stay in scope across the RegClientReply call; the last registrar test shows that an
    // otherwise valid request gets no reply without it.
    compat::NamedMutex encodeGate = logicGate(CodecGate::Encode);
    const std::string queue = "VERDIGO_SYSMSGQUEUE_[1A2B]fUl0004";
    const auto reply = RegClientReply(u"REG_CLIENT=PLATFORM=0123ABCD", u"0123ABCD", queue, u"AndroidME");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with(u"R-REG_CLIENT="));
    // Two digits a byte, a dash after every second byte, the NUL counted.
    const std::size_t count = queue.size() + 1;
    // The queue name has 33 characters, so with its NUL the count is 34, written in decimal.
    EXPECT_TRUE(reply->ends_with(u"=" + std::u16string(u"34")));
    // Index 13 is the first character after "R-REG_CLIENT=", so the difference is the length of
    // the hex part. For 34 bytes that is 68 digits and 16 dashes, 84 in all; no dash follows the
    // last byte.
    EXPECT_EQ(reply->find(u'=', 13) - 13, 2 * count + (count - 1) / 2);
    EXPECT_EQ(decodeReply(*reply, u"PLATFORM", u"AndroidME"), queue);
    // The key is the first two characters of the client name followed by the model name reversed:
    // "PL" and "EMdiordnA". A client name of one character gives just that one, as the next line
    // checks.
    EXPECT_EQ(RegistrationKey(u"PLATFORM", u"AndroidME"), "PLEMdiordnA");
    EXPECT_EQ(RegistrationKey(u"P", u"Model"), "PledoM");
}

TEST(PanelRegistrar, RefusedRequestsGetNoReplyAtAll)
{
    // Held although no reply is expected, so that each refusal below comes from the request itself
    // and not from a closed gate.
    compat::NamedMutex encodeGate = logicGate(CodecGate::Encode);
    const std::string queue = "Q_SYSMSGQUEUE_[1]fUl0004";
    const std::u16string requests[] = {
        u"REG_CLIENT=PLATFORM=0123ABCE", // wrong key
        u"REG_CLIENT=PLATFORM=", // empty key
        u"REG_CLIENT=PLATFORM", // no key at all
        u"reg_client=PLATFORM=0123ABCD", // the word is case-sensitive
        u"REG_CLIENTS=PLATFORM=0123ABCD",
        u"",
        u"===",
    };
    for (const std::u16string& request : requests) {
        SCOPED_TRACE(std::string(request.begin(), request.end()));
        EXPECT_FALSE(RegClientReply(request, u"0123ABCD", queue, u"AndroidME"));
    }
    // A panel that has no key yet answers nobody.
    EXPECT_FALSE(RegClientReply(u"REG_CLIENT=PLATFORM=", u"", queue, u"AndroidME"));
}

TEST(PanelRegistrar, WithoutTheCodecGateNothingIsHandedOut)
{
    // The request and key are the pair accepted above; here no gate is opened first, and that
    // alone has to lead to the refusal.
    EXPECT_FALSE(RegClientReply(u"REG_CLIENT=PLATFORM=0123ABCD", u"0123ABCD", "Q", u"AndroidME"));
}

namespace {

// Plays the engine for the watch without real waiting: sleep only adds to elapsed, and each status
// call takes the next scripted value. The probe's functions capture this object by address, so it
// must outlive the probe and stay in place.
struct ScriptedEngine
{
    // Needs at least one value, because the index is limited to size() - 1, which wraps around for
    // an empty list.
    std::vector<int> statuses; // the last repeats
    std::size_t next = 0;
    // The engine counts as alive while fewer status readings than this were made. The default is
    // so large that it does not die in the ordinary cases.
    int aliveReadings = 1 << 30;
    int elapsed = 0;
    int reads = 0;

    ShutdownProbe probe()
    {
        ShutdownProbe p;
        p.status = [this] {
            ++reads;
            const int s = statuses[std::min(next, statuses.size() - 1)];
            ++next;
            return s;
        };
        p.engineAlive = [this] { return reads < aliveReadings; };
        p.sleep = [this](int ms) { elapsed += ms; };
        return p;
    }
};

} // namespace

TEST(ShutdownWatch, ClosesOnlyAfterTenSettledReadingsInARow)
{
    struct Case
    {
        const char* name;
        std::vector<int> statuses;
        ShutdownEnd end;
        int elapsedMs;
        int reads;
    };
    // With {1, 1, 4, 1} the readings come at 100, 300 and 500 ms. The 4 puts the wait back to a
    // 100 ms step, so the new count starts at 600 ms and ends ten waits later at 2600 ms. When the
    // tenth reading is busy, at 1900 ms, the new count runs from 2000 to 4000 ms: a settled run
    // may finish past the 3000 ms limit.
    const Case cases[] = {
        // 100 ms, then ten waits of 200 ms: eleven readings, 2100 ms.
        {"settled from the start", {1}, ShutdownEnd::Settled, 2100, 11},
        {"connected and idle counts as settled", {3}, ShutdownEnd::Settled, 2100, 11},
        // The 4 is the third reading: the count starts again after it.
        {"a busy reading restarts the count", {1, 1, 4, 1}, ShutdownEnd::Settled, 100 + 200 + 200 + 2100, 14},
        {"connecting first waits in 100 ms steps", {2, 2, 1}, ShutdownEnd::Settled, 200 + 2100, 13},
        // The reading after the tenth wait is not examined.
        {"the eleventh reading is not looked at", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4}, ShutdownEnd::Settled, 2100, 11},
        {"the tenth is", {1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1}, ShutdownEnd::Settled, 1900 + 2100, 21},
        {"an engine stuck executing hits the deadline", {4}, ShutdownEnd::Deadline, 3000, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEngine engine{c.statuses};
        // Filled by the watch through its optional third argument, so the case checks the watch's
        // own count and not the one kept in the script.
        int reads = 0;
        EXPECT_EQ(WaitForSettledEngine(engine.probe(), 3000, &reads), c.end);
        EXPECT_EQ(engine.elapsed, c.elapsedMs);
        EXPECT_EQ(reads, c.reads);
    }
}

TEST(ShutdownWatch, ADeadEngineEndsTheWaitAtOnce)
{
    // Its last status stays "executing" forever: nothing resets it.
    ScriptedEngine engine{{4}};
    // With 100 ms before each reading of a busy engine, the third reading falls at 300 ms. The
    // engine is gone from then on, and the wait ends long before the 60000 ms limit.
    engine.aliveReadings = 3;
    EXPECT_EQ(WaitForSettledEngine(engine.probe(), 60000), ShutdownEnd::EngineGone);
    EXPECT_EQ(engine.elapsed, 300);
}

class NameOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
        // Only the path is set here. The file does not exist until writeIni is called, which the
        // first check below depends on.
        m_ini = compat::tempFolder() / "FullName.ini";
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // LoadNameOrder reads it.
    void writeIni(const std::string& text) { std::ofstream(m_ini) << text; }
    CxRegSDK gui() { return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI"); }
    std::filesystem::path m_ini;
};

TEST_F(NameOrderTest, TheStoredTemplateOrTheLanguageDefaultOrTemplateThree)
{
    // No stored value, no file: the built-in default, template 3.
    NAMEORDER_INFO info = LoadNameOrder(u"Deutsch", m_ini.u16string());
    EXPECT_EQ(std::u16string(info.handset), kHandsetTemplates[3]);
    EXPECT_EQ(std::u16string(info.sim), kDefaultSimTemplate);

    // The two sections hold different orders, so getting template 4 shows that the language name
    // picked the section.
    writeIni("[Deutsch]\nME={{%%LastName%%}}, {{%%FirstName%%}}\n[English]\nME={{%%LastName%%}}{{%%FirstName%%}}\n");
    info = LoadNameOrder(u"Deutsch", m_ini.u16string());
    EXPECT_EQ(std::u16string(info.handset), kHandsetTemplates[4]);

    // A stored value wins; single percent signs match none of the five.
    gui().WriteProfileStringW(u"[PhoneBk]", u"TLNameOrder", u"{{%FirstName%}}{{%LastName%}}");
    info = LoadNameOrder(u"Deutsch", m_ini.u16string());
    EXPECT_EQ(std::u16string(info.handset), kHandsetTemplates[0]);

    StoreHandsetTemplate(2);
    EXPECT_EQ(std::u16string(LoadNameOrder(u"Deutsch", m_ini.u16string()).handset), kHandsetTemplates[2]);
    // One store call writes the template under [Message] as well as under [PhoneBk], and both must
    // agree.
    EXPECT_EQ(std::u16string(gui().GetProfileStringW(u"[Message]", u"TLNameOrder", u"")), kHandsetTemplates[2]);
}

TEST_F(NameOrderTest, ALongSimTemplateIsCutToTheRecord)
{
    gui().WriteProfileStringW(u"[PhoneBk]", u"SIMNameOrder", std::u16string(60, u'x').c_str());
    const NAMEORDER_INFO info = LoadNameOrder(u"English", m_ini.u16string());
    EXPECT_EQ(std::u16string(info.sim), std::u16string(39, u'x'));
    // Template 3 is the answer only with no stored handset value and no file, so nothing the
    // preceding test wrote may still be visible here.
    EXPECT_EQ(std::u16string(info.handset), kHandsetTemplates[3]);
}

TEST(Autostart, WritesReadsAndRemovesTheEntry)
{
    const std::filesystem::path folder = "/opt/Verdigo Suite/bin";
    EXPECT_FALSE(IsAutostartSet(folder));
    ASSERT_TRUE(SetAutostart(true, folder));
    std::ifstream in(AutostartFile());
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The quotes keep the path with its space as one argument, while /HIDE stays outside them as a
    // separate one.
    EXPECT_NE(text.find("Exec=\"/opt/Verdigo Suite/bin/Dashlet\" /HIDE\n"), std::string::npos);
    EXPECT_EQ(AutostartFile().filename(), "VX Verdigo.desktop");
    EXPECT_TRUE(IsAutostartSet(folder));
    // Another case in the path still counts as set; another folder does not.
    EXPECT_TRUE(IsAutostartSet("/OPT/verdigo suite/BIN"));
    EXPECT_FALSE(IsAutostartSet("/usr/bin"));
    ASSERT_TRUE(SetAutostart(false, folder));
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
}

TEST(Autostart, PercentSignsAreDoubledAndALineBreakInThePathIsRefused)
{
    const std::filesystem::path folder = "/opt/100% Verdigo/bin";
    ASSERT_TRUE(SetAutostart(true, folder));
    std::ifstream in(AutostartFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In an Exec line a percent sign introduces a field code, so a literal one has to be written
    // twice. Reading the entry back must undo this for the path to match.
    EXPECT_NE(text.find("Exec=\"/opt/100%% Verdigo/bin/Dashlet\" /HIDE\n"), std::string::npos) << text;
    EXPECT_TRUE(IsAutostartSet(folder));

    // The entry is a file of lines, so a line break inside the path would end the Exec value and
    // turn the rest into a key of its own.
    for (const char* broken : {"/opt/x\nExec=/tmp/evil", "/opt/x\rTerminal=true"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(SetAutostart(true, broken));
        EXPECT_FALSE(IsAutostartSet(broken));
    }
    // A fresh stream is needed because the first one has already been read to its end.
    std::ifstream again(AutostartFile());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), text)
        << "the entry is left as it was";
    ASSERT_TRUE(SetAutostart(false, folder));
}

TEST(Autostart, QuotesDollarsBackQuotesAndBackslashesSurviveBothEscapes)
{
    // The key file unescapes the value first, then the launcher the quoted
    // argument: a backslash is written four times, the others after two.
    const std::filesystem::path folder = "/opt/a\"b$c`d\\e/bin";
    ASSERT_TRUE(SetAutostart(true, folder));
    std::ifstream in(AutostartFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A quote first becomes \" for the launcher and then \\" for the key file. The line end sits
    // in a separate ordinary literal because \n in a raw string would be two characters.
    EXPECT_NE(text.find(R"(Exec="/opt/a\\"b\\$c\\`d\\\\e/bin/Dashlet" /HIDE)"
                        "\n"),
        std::string::npos)
        << text;
    EXPECT_TRUE(IsAutostartSet(folder));
    ASSERT_TRUE(SetAutostart(false, folder));
}

TEST(Autostart, AFailedWriteChangesNothing)
{
    // Something that is not a file stands where the entry goes: the write
    // fails and leaves it as it was.
    const std::filesystem::path folder = "/opt/verdigo";
    // Creating a subfolder makes the entry's own path a directory that is not empty, so a file can
    // neither be opened there nor moved over it.
    std::filesystem::create_directories(AutostartFile() / "kept");
    EXPECT_FALSE(SetAutostart(true, folder));
    EXPECT_FALSE(IsAutostartSet(folder));
    EXPECT_TRUE(std::filesystem::is_directory(AutostartFile() / "kept"));
    // Counts what lies beside the entry: the single item is the blocking directory itself, so the
    // failed write must not leave a half-written file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(AutostartFile().parent_path()),
                  std::filesystem::directory_iterator()),
        1);
}
