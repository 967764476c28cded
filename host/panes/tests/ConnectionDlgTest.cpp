// The Connection dialog: the OK state as the fields change, what OK writes
// to the engine's settings, and the stored token kept when the PIN stays.
#include "host/panes/CConnectionDlg.h"

#include "compat/commonry/CommonryState.h"
#include "sdk/PinStore.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

using verdigo::test::control;
using verdigo::test::runModal;
using verdigo::test::typeText;

namespace {

// Root key given to PinStore; agent() opens the ENGINE key below it.
constexpr char16_t kRoot[] = u"Software\\Veltrax\\Verdigo";
constexpr std::uint32_t kWiFiOnly = 0x00020000;
// The WiFi bit 0x20000 plus 0x10000. With both set, the dialog accepts an empty PIN.
constexpr std::uint32_t kWiFiAndUsb = 0x00030000;

// Opens the key anew at each call, so a check after the dialog closes does not depend on an object
// made before it.
CxRegSDK agent()
{
    return CxRegSDK(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
}

// The raw token bytes as stored, for comparing before and after. A read that fills the whole
// 600-byte buffer counts as no token and gives an empty vector; a 24-byte token shrinks the vector
// to 24.
std::vector<unsigned char> storedToken()
{
    std::vector<unsigned char> raw(600);
    const DWORD n = agent().GetProfileBinary(u"Agent", u"AuthToken", nullptr, raw.data(), DWORD(raw.size()));
    raw.resize(n == raw.size() ? 0 : n);
    return raw;
}

bool okEnabled(CDialog& dialog)
{
    return control(dialog.widget(), CConnectionDlg::kOk)->isEnabled();
}

class ConnectionDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[0] = kWiFiOnly; });
        // The second word tells the current link: 0 is not linked, 0x20000 is linked over WiFi.
        // Tests that need a link set it themselves.
        commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[1] = 0; });
        // Starts at 0, so that a 1 after the dialog can only come from OK.
        g_bRestartPhone = 0;
    }
};

} // namespace

TEST_F(ConnectionDlgTest, OkFollowsThePinAndTheAddressAsTyped)
{
    const struct
    {
        const char* name;
        std::uint32_t cap;
        QString pin;
        QString address;
        bool ok;
    } cases[] = {
        {"WiFi only, empty PIN, blank address", kWiFiOnly, {}, {}, false},
        {"WiFi only, empty PIN, full address", kWiFiOnly, {}, QStringLiteral("192.168.1.20"), false},
        {"WiFi only, PIN, blank address", kWiFiOnly, QStringLiteral("1234"), {}, true},
        {"WiFi only, PIN, three fields", kWiFiOnly, QStringLiteral("1234"), QStringLiteral("192.168.1."), false},
        {"WiFi only, PIN, full address", kWiFiOnly, QStringLiteral("1234"), QStringLiteral("192.168.1.20"), true},
        {"WiFi only, PIN, 0.0.0.0", kWiFiOnly, QStringLiteral("1234"), QStringLiteral("0.0.0.0"), false},
        {"WiFi only, PIN, broadcast", kWiFiOnly, QStringLiteral("1234"), QStringLiteral("255.255.255.255"), false},
        {"WiFi and USB, empty PIN, blank address", kWiFiAndUsb, {}, {}, true},
        {"WiFi and USB, empty PIN, one field", kWiFiAndUsb, {}, QStringLiteral("10..."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is constructed, so that the dialog meets this row's capability
        // from the beginning.
        commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[0] = c.cap; });
        CConnectionDlg dialog;
        // Starts as the opposite of the expected value, so a row whose callback never ran fails.
        bool ok = !c.ok;
        runModal(dialog, [&](CDialog& d) {
            if (!c.pin.isEmpty())
                typeText(control(d.widget(), CConnectionDlg::kPinEdit), c.pin);
            control<QLineEdit>(d.widget(), CConnectionDlg::kAddress)->setText(c.address);
            ok = okEnabled(d);
            // Leaving by Cancel keeps a row's PIN and address out of the settings that the next
            // row's dialog loads.
            d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(ok, c.ok);
    }
}

TEST_F(ConnectionDlgTest, OkWritesTheLinkSettingsAndTheEncipheredPin)
{
    // Linked over WiFi.
    commonry::state().engineConnCap.update([](CONN_CAP_INFO& link) { link.dwWords[1] = 0x20000; });
    CConnectionDlg dialog;
    const auto result = runModal(dialog, [](CDialog& d) {
        // Twenty digits is the longest PIN the field takes, so this also covers the largest token.
        typeText(control(d.widget(), CConnectionDlg::kPinEdit), QStringLiteral("12345678901234567890"));
        control<QLineEdit>(d.widget(), CConnectionDlg::kAddress)->setText(QStringLiteral("192.168.1.20"));
        ASSERT_TRUE(okEnabled(d));
        verdigo::test::click(control(d.widget(), CConnectionDlg::kOk));
    });
    EXPECT_EQ(result, IDOK);
    auto reg = agent();
    // The settings return a signed int; the cast lets it be compared with the unsigned pattern.
    EXPECT_EQ(static_cast<std::uint32_t>(reg.GetProfileIntW(u"Agent", u"ConType", 0)), 0xFFFF0000u);
    EXPECT_EQ(reg.GetProfileIntW(u"Agent", u"UseManAddr", 0), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(reg.GetProfileIntW(u"Agent", u"LastAddr", 0)), 0xC0A80114u);
    const auto token = storedToken();
    EXPECT_EQ(token.size(), 24u); // 20 digits and the zero, padded
    // Finding a run of the typed digits would mean that the PIN was stored in the clear.
    EXPECT_EQ(std::string(token.begin(), token.end()).find("1234"), std::string::npos);
    EXPECT_EQ(basalt::PinStore(kRoot).Read(), "12345678901234567890"); // what the engine reads
    // The link was up over WiFi and the PIN and address are new, so the phone connection has to
    // restart.
    EXPECT_EQ(static_cast<int>(g_bRestartPhone), 1);
}

TEST_F(ConnectionDlgTest, UnchangedPinKeepsTheStoredTokenAndTheLink)
{
    ASSERT_TRUE(basalt::PinStore(kRoot).Write("4711"));
    // Taken before the dialog opens; the later comparison is byte for byte, so even the same PIN
    // enciphered to other bytes would be noticed.
    const auto before = storedToken();
    agent().WriteProfileInt(u"Agent", u"LastAddr", static_cast<int>(0x0A000002));
    commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[1] = 0x20000; });

    CConnectionDlg dialog;
    QString shownPin;
    QString shownAddress;
    const auto result = runModal(dialog, [&](CDialog& d) {
        shownPin = control<QLineEdit>(d.widget(), CConnectionDlg::kPinEdit)->text();
        shownAddress = control<QLineEdit>(d.widget(), CConnectionDlg::kAddress)->text();
        // Only the address is changed. The PIN field stays as loaded, which is the case under
        // test.
        control<QLineEdit>(d.widget(), CConnectionDlg::kAddress)->setText(QString());
        verdigo::test::click(control(d.widget(), CConnectionDlg::kOk));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shownPin, QStringLiteral("4711"));
    // The stored address shows as it reads, with no blanks inside a field.
    EXPECT_EQ(shownAddress, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(storedToken(), before); // not rewritten
    // Blanking the address does not restart the link, even though one is up over WiFi.
    EXPECT_EQ(static_cast<int>(g_bRestartPhone), 0);
    // The default of 5 tells a stored 0 from a value that is absent.
    EXPECT_EQ(agent().GetProfileIntW(u"Agent", u"LastAddr", 5), 0); // blank
    EXPECT_EQ(agent().GetProfileIntW(u"Agent", u"UseManAddr", 0), 1);
}

TEST_F(ConnectionDlgTest, ANewAddressRestartsAWiFiLinkSoTheEngineLinksThere)
{
    // A restart takes both a WiFi link and an address that is not blank and differs from the
    // stored 10.0.0.2. In the second row the field is set again to the same address, so the
    // comparison has to be by value and not by whether the field was touched.
    const struct
    {
        const char* name;
        std::uint32_t link; // second word of the link record
        QString address;
        std::uint32_t stored;
        int restart;
    } cases[] = {
        {"linked over WiFi, another address", 0x20000, QStringLiteral("10.0.0.9"), 0x0A000009u, 1},
        {"linked over WiFi, the same address typed again", 0x20000, QStringLiteral("10.0.0.2"), 0x0A000002u, 0},
        {"linked over WiFi, address blanked", 0x20000, QString(), 0u, 0},
        {"not linked: the next attempt reads it", 0, QStringLiteral("10.0.0.9"), 0x0A000009u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The OK of the row before has overwritten the address and may have set the restart flag,
        // so the PIN, address, link and flag are all put back before the next dialog is
        // constructed.
        ASSERT_TRUE(basalt::PinStore(kRoot).Write("4711"));
        agent().WriteProfileInt(u"Agent", u"LastAddr", static_cast<int>(0x0A000002));
        commonry::state().engineConnCap.update([&](CONN_CAP_INFO& link) { link.dwWords[1] = c.link; });
        g_bRestartPhone = 0;
        CConnectionDlg dialog;
        const auto result = runModal(dialog, [&](CDialog& d) {
            control<QLineEdit>(d.widget(), CConnectionDlg::kAddress)->setText(c.address);
            verdigo::test::click(control(d.widget(), CConnectionDlg::kOk));
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(static_cast<std::uint32_t>(agent().GetProfileIntW(u"Agent", u"LastAddr", 5)), c.stored);
        EXPECT_EQ(static_cast<int>(g_bRestartPhone), c.restart);
    }
}

TEST_F(ConnectionDlgTest, AnAddressLeftAsShownKeepsTheOneTheEngineStoredMeanwhile)
{
    // With 0 stored, the dialog opens without an address, and the field is then left alone.
    agent().WriteProfileInt(u"Agent", u"LastAddr", 0);
    CConnectionDlg dialog;
    const auto result = runModal(dialog, [](CDialog& d) {
        // The engine links to a phone it found and stores its address while
        // the dialog is open; the user only types a PIN.
        agent().WriteProfileInt(u"Agent", u"LastAddr", static_cast<int>(0xC0A80107));
        typeText(control(d.widget(), CConnectionDlg::kPinEdit), QStringLiteral("2468"));
        verdigo::test::click(control(d.widget(), CConnectionDlg::kOk));
    });
    EXPECT_EQ(result, IDOK);
    // 0xC0A80107 is 192.168.1.7. Had OK written back the untouched blank field, this would read 0,
    // so an address is written only when it differs from the one shown at opening.
    EXPECT_EQ(static_cast<std::uint32_t>(agent().GetProfileIntW(u"Agent", u"LastAddr", 0)), 0xC0A80107u);
    EXPECT_EQ(basalt::PinStore(kRoot).Read(), "2468");
    EXPECT_EQ(agent().GetProfileIntW(u"Agent", u"UseManAddr", 0), 1);
}

TEST_F(ConnectionDlgTest, CancelWritesNothingAndDamagedValuesStartEmpty)
{
    const unsigned char garbage[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Sixteen bytes that are not a token the dialog can read; the PIN field must then start empty.
    agent().WriteProfileBinary(u"Agent", u"AuthToken", garbage, sizeof garbage);
    agent().WriteProfileInt(u"Agent", u"LastAddr", -1); // 255.255.255.255: not shown
    CConnectionDlg dialog;
    // Both start as "x", so the checks for empty fields fail if the callback never ran.
    QString shownPin = QStringLiteral("x");
    QString shownAddress = QStringLiteral("x");
    const auto result = runModal(dialog, [&](CDialog& d) {
        shownPin = control<QLineEdit>(d.widget(), CConnectionDlg::kPinEdit)->text();
        shownAddress = control<QLineEdit>(d.widget(), CConnectionDlg::kAddress)->text();
        // A new PIN is typed first, so that Cancel has something to discard; the stored bytes must
        // still be the damaged ones afterwards.
        typeText(control(d.widget(), CConnectionDlg::kPinEdit), QStringLiteral("999999"));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(shownPin.isEmpty());
    // The field may show its dots and blanks even without an address, so these are taken out
    // before the test for empty.
    EXPECT_TRUE(shownAddress.remove(QLatin1Char('.')).trimmed().isEmpty());
    EXPECT_EQ(storedToken(), std::vector<unsigned char>(garbage, garbage + sizeof garbage));
    // Getting the default 7 back shows that the value is absent. Other tests here store 1 in it,
    // so this one needs settings that do not carry over.
    EXPECT_EQ(agent().GetProfileIntW(u"Agent", u"UseManAddr", 7), 7);
}

TEST_F(ConnectionDlgTest, PinTakesAtMostTwentyDigitsAndTheDialogLooksRight)
{
    CConnectionDlg dialog;
    runModal(dialog, [](CDialog& d) {
        auto* pin = control<QLineEdit>(d.widget(), CConnectionDlg::kPinEdit);
        // Twenty-five digits typed as key input; the last five must be refused.
        typeText(pin, QStringLiteral("1234567890123456789012345"));
        EXPECT_EQ(pin->text().size(), 20);
        EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
        auto* address = control<QLineEdit>(d.widget(), CConnectionDlg::kAddress);
        // Typed key by key with its dots, unlike the setText of the other tests, so this checks
        // that the field moves on between its parts and shows no blanks.
        typeText(address, QStringLiteral("192.168.1.20"));
        EXPECT_EQ(address->displayText(), QStringLiteral("192.168.1.20"));
        verdigo::test::grab(d.widget(), "connection");
        d.EndDialog(IDCANCEL);
    });
}
