/*
 * Checks how CBTDetector finds a COM port from an INI file of rules that point at registry values.
 * A test writes the rule file and the values, then calls detect(), which builds a fresh detector
 * and returns its result together with the port. The rule file and the registry are the shared
 * state: rules() replaces the whole file, while a registry value stays until it is written again,
 * so the order of writes within a test matters. VERDIGO_ROOT has to be set, as SetUp builds the
 * path of the rule file from it.
 */
#include "datamodel/ui/CBTDetector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class BTDetector : public testing::Test
{
protected:
    void SetUp() override { m_rules = fs::path(std::getenv("VERDIGO_ROOT")) / "VxBT.ini"; }

    // The stream is a temporary, so the file is truncated, written and closed before the call
    // returns and a following detect() reads the complete text.
    void rules(const std::string& text) { std::ofstream(m_rules) << text; }

    static void put(const char16_t* path, const char16_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        // A failed ASSERT leaves put() but not the test that called it; it keeps the code below
        // from using a key that was not opened.
        ASSERT_EQ(
            compat::RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(compat::RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        compat::RegCloseKey(key);
    }
    static void putNumber(const char16_t* path, const char16_t* name, DWORD value)
    {
        put(path, name, REG_DWORD, &value, 4);
    }
    static void putText(const char16_t* path, const char16_t* name, const std::u16string& text)
    {
        // The size is in bytes and includes the terminating zero: a text of 7 characters is stored
        // as (7 + 1) * 2 = 16 bytes.
        put(path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    }

    // 1 and the port, or 0; the port keeps -99 when nothing was found.
    std::pair<int, int> detect(int profile, const char16_t* model = u"")
    {
        CBTDetector detector(profile);
        detector.SetRefFileName(CxString(m_rules.u16string().c_str()));
        detector.SetHandsetModel(CxString(model));
        // A value no rule here yields, so a port left untouched can be told from one that was set
        // to 0.
        int port = -99;
        const int found = detector.GetBTComPort(port);
        return {found, port};
    }

    fs::path m_rules;
};

// Sections are named after a handset model or a profile (SPP, DUNP), and numbered DEVICE sections
// below them hold the places to look.
TEST_F(BTDetector, ModelRulesComeBeforeProfileRules)
{
    rules("[SPP]\nnCount=1\n[SPP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\StackA\nRegKey=Port\n"
          "[PhoneX]\nnCount=2\n"
          "[PhoneX.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Missing\nRegKey=Port\n"
          "[PhoneX.DEVICE2]\nRegPath=HKEY_LOCAL_MACHINE\\SOFTWARE\\StackB\nRegKey=Port\n"
          "[PhoneY]\nnCount=1\n[PhoneY.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Missing\nRegKey=Port\n");
    putNumber(u"Software\\StackA", u"Port", 9);
    // HKEY_LOCAL_MACHINE is the store's branch of that name.
    putNumber(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\StackB", u"Port", 5);
    // PhoneX.DEVICE1 names a key that was not created, so the 5 comes from DEVICE2: a miss moves
    // on to the next device of the same section.
    EXPECT_EQ(detect(0, u"PhoneX"), std::make_pair(1, 5));
    // A model whose rules find nothing falls back to the profile's.
    EXPECT_EQ(detect(0, u"PhoneY"), std::make_pair(1, 9));
    EXPECT_EQ(detect(0, u"NoSuchModel"), std::make_pair(1, 9));
    EXPECT_EQ(detect(0), std::make_pair(1, 9));
    // Profile 5 counts as the serial-port profile; 1 is dial-up, with no rules here.
    EXPECT_EQ(detect(5), std::make_pair(1, 9));
    EXPECT_EQ(detect(1), std::make_pair(0, -99));
}

// Both sections read the same registry value. Profile 1 uses DUNP with RegDataType=0 and reads it
// as a number, profile 0 uses SPP with RegDataType=1 and reads it as text.
TEST_F(BTDetector, PortsAsNumbersAndTexts)
{
    rules("[DUNP]\nnCount=1\n[DUNP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Stack\nRegKey=Port\n"
          "RegDataType=0\n"
          "[SPP]\nnCount=1\n[SPP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Stack\nRegKey=Port\nRegDataType=1\n");
    struct Case
    {
        const char* name;
        DWORD type;
        std::string bytes;
        std::pair<int, int> number;
        std::pair<int, int> text;
    };
    const std::pair<int, int> none{0, -99};
    // As a number, the first two bytes count, low byte first: 0C 01 gives 12 + 256 = 268, and text
    // starting with CO gives 67 + 79 * 256 = 20291. A single byte is too short. As text, the
    // digits after COM are the port, so COM12 gives 12, whether stored in 16-bit or 8-bit
    // characters.
    const Case cases[] = {
        {"dword", REG_DWORD, std::string("\x07\x00\x00\x00", 4), {1, 7}, none},
        {"two bytes", REG_BINARY, std::string("\x0C\x01", 2), {1, 268}, none},
        {"one byte", REG_BINARY, std::string("\x07", 1), none, none},
        {"utf-16 text", REG_SZ,
            std::string("C\0O\0M\0"
                        "1\0"
                        "2\0\0\0",
                12),
            {1, 'C' | 0 << 8}, {1, 12}},
        {"8-bit text", REG_BINARY, std::string("COM3\0", 5), {1, 'C' | 'O' << 8}, {1, 3}},
        {"text without number", REG_BINARY, std::string("COMX\0", 5), {1, 'C' | 'O' << 8}, none},
        {"three characters", REG_BINARY, std::string("CO7", 3), {1, 'C' | 'O' << 8}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same value with its own type and bytes, so no case sees what
        // the one before it stored.
        put(u"Software\\Stack", u"Port", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(detect(1), c.number);
        EXPECT_EQ(detect(0), c.text);
    }
}

// A device rule with ConRegKey and ConRegValue counts when that second registry value matches, be
// it a number or a text.
TEST_F(BTDetector, ConditionValue)
{
    rules("[DUNP]\nnCount=2\n"
          "[DUNP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Dword\nRegKey=Port\nConRegKey=Enabled\n"
          "ConRegValue=1\n"
          "[DUNP.DEVICE2]\nRegPath=HKEY_CURRENT_USER\\Software\\Text\nRegKey=Port\nConRegKey=Service\n"
          "ConRegValue=Dial-up Networking\n");
    putNumber(u"Software\\Dword", u"Port", 4);
    putNumber(u"Software\\Dword", u"Enabled", 0);
    putNumber(u"Software\\Text", u"Port", 6);
    putText(u"Software\\Text", u"Service", u"Dial-up networking");
    // Neither device qualifies: Enabled is 0 instead of 1, and the service text differs in the
    // case of one letter, so texts are compared case-sensitively.
    EXPECT_EQ(detect(1), std::make_pair(0, -99));
    putText(u"Software\\Text", u"Service", u"Dial-up Networking");
    EXPECT_EQ(detect(1), std::make_pair(1, 6));
    putNumber(u"Software\\Dword", u"Enabled", 1);
    // Both conditions hold now, and DEVICE1 wins with 4 because devices are tried in the order of
    // their numbers.
    EXPECT_EQ(detect(1), std::make_pair(1, 4));

    // Only a condition with both a name and a value counts.
    rules("[DUNP]\nnCount=1\n[DUNP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Text\nRegKey=Port\n"
          "ConRegKey=Absent\n");
    // The value Absent does not exist, yet the port is found: without ConRegValue the condition is
    // ignored.
    EXPECT_EQ(detect(1), std::make_pair(1, 6));
}

// A has no Port value, B has one a level deeper and C has one directly, so the result shows the
// order in which the keys are visited.
TEST_F(BTDetector, SubKeysAreSearchedWhenTheRuleSaysSo)
{
    putNumber(u"Software\\Base\\Devices\\A", u"Other", 1);
    putNumber(u"Software\\Base\\Devices\\B\\Inner", u"Port", 8);
    putNumber(u"Software\\Base\\Devices\\C", u"Port", 3);
    const std::string rule = "[DUNP]\nnCount=1\n[DUNP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Base\n"
                             "RegKey=Port\n";
    rules(rule);
    EXPECT_EQ(detect(1), std::make_pair(0, -99));
    // Depth first: B and what lies below it come before C.
    rules(rule + "SearchSubPath=1\n");
    EXPECT_EQ(detect(1), std::make_pair(1, 8));
}

// Covers the ways a search ends without a rule giving a port, including the fallback to the ports
// listed below LocalCOM.
TEST_F(BTDetector, NotFound)
{
    putNumber(u"Software\\Toshiba\\BluetoothStack\\V1.0\\LocalCOM\\COM4", u"Owner", 1);
    // Of the two listed ports COM7 alone has this owner text, so the fallback gives 7. Both
    // entries exist in every case, so a result of {0, -99} also shows that the fallback was not
    // used.
    putText(u"Software\\Toshiba\\BluetoothStack\\V1.0\\LocalCOM\\COM7", u"Owner", u"BluetoothSettings");
    putNumber(u"Software\\Zero", u"Port", 0);
    putNumber(u"Software\\Later", u"Port", 2);
    struct Case
    {
        const char* name;
        std::string rules;
        int profile;
        std::pair<int, int> result;
    };
    // The first device holds port 0 and the second holds 2. The expected {0, 0} means that the 0
    // was stored in port, the result is still 0, and the second device was not consulted.
    const std::string zeroFirst = "nCount=2\n[SPP.DEVICE1]\nRegPath=HKEY_CURRENT_USER\\Software\\Zero\nRegKey=Port\n"
                                  "[SPP.DEVICE2]\nRegPath=HKEY_CURRENT_USER\\Software\\Later\nRegKey=Port\n";
    // A missing nCount and a negative one differ: with no count the search ends at once, with -1
    // no device is read but the fallback still runs.
    const Case cases[] = {
        {"no rule file", "", 0, {0, -99}},
        {"no count: no fallback", "[SPP]\n", 0, {0, -99}},
        {"rules that miss, then the stack's own ports",
            "[SPP]\nnCount=1\n[SPP.DEVICE1]\n"
            "RegPath=HKEY_CURRENT_USER\\Software\\Missing\nRegKey=Port\n",
            0, {1, 7}},
        {"negative count, then the stack's own ports", "[SPP]\nnCount=-1\n", 0, {1, 7}},
        {"dial-up has no such fallback",
            "[DUNP]\nnCount=1\n[DUNP.DEVICE1]\n"
            "RegPath=HKEY_CURRENT_USER\\Software\\Missing\nRegKey=Port\n",
            1, {0, -99}},
        {"another root is skipped",
            "[DUNP]\nnCount=1\n[DUNP.DEVICE1]\n"
            "RegPath=HKEY_CLASSES_ROOT\\Software\\Later\nRegKey=Port\n",
            1, {0, -99}},
        {"port 0 ends the search", "[SPP]\n" + zeroFirst, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty rules text stands for a missing file, so the file left by the previous case has
        // to go first.
        fs::remove(m_rules);
        if (!c.rules.empty())
            rules(c.rules);
        EXPECT_EQ(detect(c.profile), c.result);
    }
    // A detector that was given no rule file name finds nothing either.
    CBTDetector unnamed(0);
    int port = -99;
    EXPECT_EQ(unnamed.GetBTComPort(port), 0);
}

} // namespace
