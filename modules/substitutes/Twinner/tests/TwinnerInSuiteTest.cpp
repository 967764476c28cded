// Twinner's page in the whole suite (agent with the sample phone, panel,
// engine and host as real processes): a folder pair added through the file
// manager's settings dialog is kept and synchronised, the phone's files
// arrive in the PC folder and the page shows the file manager's log.
#include "compat/win/Paths.h"
#include "modules/substitutes/Twinner/TwinnerControls.h"
#include "sdk/CxRegSDK.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ProbeClient;

namespace {

constexpr const char* kHostTitle = "Verdigo";
constexpr const char* kSettingsTitle = "Sync Settings";
constexpr int kSettingsOk = 1;

// The event texts of the page's log.
std::vector<std::string> logTexts(ProbeClient& probe)
{
    std::vector<std::string> out;
    for (const auto& row : probe.ask({"items", kHostTitle, std::to_string(twinner::kLogList)}).rows)
        if (row.size() >= 4 && row[0] == "item")
            out.push_back(row[3]);
    return out;
}

bool buttonEnabled(ProbeClient& probe, int id, const char* window = kHostTitle)
{
    const auto row = probe.control(window, id);
    return row && row->size() >= 5 && (*row)[4] == "1";
}

std::map<std::string, std::uintmax_t> filesIn(const fs::path& folder)
{
    std::map<std::string, std::uintmax_t> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file())
            out[entry.path().filename().string()] = entry.file_size();
    return out;
}

// Opens the Sync page and waits for one of its buttons to come on.
testing::AssertionResult openSyncPage(ProbeClient& probe, int button)
{
    const auto page = probe.askUntilOk({"item", kHostTitle, "0", "Sync"});
    if (!page.ok)
        return testing::AssertionFailure() << "no Sync page: " << page.error;
    if (!verdigo::test::waitUntil([&] { return buttonEnabled(probe, button); }, std::chrono::seconds(30)))
        return testing::AssertionFailure() << "button " << button << " stays off";
    return testing::AssertionSuccess();
}

TEST(TwinnerInSuite, AFolderPairAddedAndRunFetchesThePhonesFilesAndTheLogShows)
{
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();

    // The PC folder the pair will use: the suite's Videos folder, one of the
    // places the settings dialog's PC tree shows at its top (a name the
    // phone's tree does not show).
    const fs::path pc = compat::userFolder(compat::UserFolder::Videos);
    fs::create_directories(pc);
    ASSERT_TRUE(filesIn(pc).empty());

    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());
    ASSERT_TRUE(openSyncPage(probe, twinner::kAddButton));

    // Added as a person adds it: the file manager's settings dialog, the
    // direction, a folder on each side, OK.
    ASSERT_TRUE(probe.ask({"click", kHostTitle, std::to_string(twinner::kAddButton)}).ok);
    ASSERT_TRUE(probe.waitForWindows([&](const auto&) { return probe.windowShows(kSettingsTitle); }))
        << "the settings dialog does not show";
    ASSERT_TRUE(probe.askUntilOk({"click", kSettingsTitle, "6213"}).ok);
    const auto phoneFolder = probe.askUntilOk({"item", kSettingsTitle, "6205", "Ringtones"});
    ASSERT_TRUE(phoneFolder.ok) << phoneFolder.error;
    // The PC tree is the list inside control 6204: found by its row.
    const auto pcFolder = probe.askUntilOk({"item", kSettingsTitle, "0", pc.filename().string()});
    ASSERT_TRUE(pcFolder.ok) << pcFolder.error;
    // The probe's clicks on the rows are played after their answers: OK is
    // taken once both have landed (it stays off until a folder is chosen on
    // each side).
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return buttonEnabled(probe, kSettingsOk, kSettingsTitle); }))
        << "OK stays off";
    EXPECT_TRUE(probe.keepGrab(kSettingsTitle, "TwinnerInSuite-settings"));
    const auto ok = probe.ask({"click", kSettingsTitle, std::to_string(kSettingsOk)});
    ASSERT_TRUE(ok.ok) << ok.error;
    std::vector<std::string> pair;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            const auto rows = probe.ask({"items", kHostTitle, std::to_string(twinner::kPairList)}).rows;
            if (rows.size() != 1 || rows[0].size() < 5)
                return false;
            pair = rows[0];
            return true;
        },
        std::chrono::seconds(30)))
        << "no pair in the list";
    EXPECT_EQ(pair[3], "Ringtones\\");
    EXPECT_EQ(pair[4], "Phone to PC");
    ASSERT_TRUE(fs::exists(compat::dataFolder() / "sync" / "folders.ini")) << "the pair is kept";

    ASSERT_TRUE(probe.ask({"click", kHostTitle, std::to_string(twinner::kSyncFoldersButton)}).ok);
    std::vector<std::string> lines;
    const bool ended = verdigo::test::waitUntil(
        [&] {
            lines = logTexts(probe);
            return lines.size() >= 2;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(ended) << "the log shows: " << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Started folder synchronization.");
    const auto onPhone = filesIn(suite.phoneImage() / "storage" / "Ringtones");
    ASSERT_FALSE(onPhone.empty());
    const std::string summary
        = "Folder synchronized - Added: " + std::to_string(onPhone.size()) + ", Modified: 0, Time: ";
    EXPECT_EQ(lines[1].rfind(summary, 0), 0u) << lines[1];
    EXPECT_EQ(filesIn(pc), onPhone);
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "TwinnerInSuite-folders"));

    suite.stopSuiteWithNothingLeft();
}

// What a command prints; empty when it cannot run.
std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

// The programs a case runs besides the suite, named with spaces between;
// each is looked for alone, as one found would answer for all.
testing::AssertionResult toolsPresent(const std::string& tools)
{
    std::istringstream names(tools);
    for (std::string name; names >> name;)
        if (commandOutput("command -v " + name).empty())
            return testing::AssertionFailure() << "needed: " << name << " (scripts/install-deps)";
    return testing::AssertionSuccess();
}

// The SUMMARY of every .ics file in the folder.
std::multiset<std::string> summaries(const fs::path& folder)
{
    std::multiset<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".ics")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("SUMMARY:", 0) == 0) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                out.insert(line.substr(8));
            }
    }
    return out;
}

fs::path fileWithSummary(const fs::path& folder, const std::string& summary)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("SUMMARY:" + summary + "\r\n") != std::string::npos)
            return entry.path();
    }
    return {};
}

// One of the page's synchronisation buttons and the log lines that end its run.
struct SyncButton
{
    int id;
    const char* finished;
    const char* stopped;
};
constexpr SyncButton kCalendarSync{
    twinner::kSyncCalendarButton, "Calendar synchronisation finished.", "Calendar synchronisation stopped."};
constexpr SyncButton kContactsSync{twinner::kSyncContactsButton, "The contacts synchronisation is finished.",
    "The contacts synchronisation was cancelled."};

// Clicks the button and waits for the run's last log line: success when
// the run finished.
testing::AssertionResult runSync(ProbeClient& probe, const SyncButton& button)
{
    const std::size_t before = logTexts(probe).size();
    if (!probe.ask({"click", kHostTitle, std::to_string(button.id)}).ok)
        return testing::AssertionFailure() << "the button takes no click";
    std::vector<std::string> lines;
    const bool ended = verdigo::test::waitUntil(
        [&] {
            lines = logTexts(probe);
            for (std::size_t i = before; i < lines.size(); ++i)
                if (lines[i] == button.finished || lines[i] == button.stopped)
                    return true;
            return false;
        },
        std::chrono::seconds(120));
    if (!ended || lines.back() != button.finished)
        return testing::AssertionFailure() << "the log shows: " << testing::PrintToString(lines);
    return testing::AssertionSuccess();
}

// The suite with the sample phone and a quick calendar sync into an .ics
// folder of its own, over a window that holds the sample's January; the
// settings are read again by every run.
class CalendarSyncSuite
{
public:
    CalendarSyncSuite()
        : m_root(std::getenv("VERDIGO_ROOT"))
        , m_folder(m_root / "calendar-e2e")
    {
        m_suite.startAgent(5);
        m_suite.pointEngineAtAgent();
        CxRegSDK settings = this->settings();
        settings.WriteProfileStringW(u"[CalSync]", u"Folder", m_folder.u16string().c_str());
        settings.WriteProfileInt(u"[CalSync]", u"QuickSync", 1);
        settings.WriteProfileInt(u"[CalSync]", u"BeginInterval", 7);
        settings.WriteProfileInt(u"[CalSync]", u"EndInterval", 7);
    }

    static CxRegSDK settings() { return {HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\AndroidME"}; }

    verdigo::test::SuiteRun& suite() { return m_suite; }
    ProbeClient& probe() { return *m_probe; }

    // Starts and connects the suite and opens the Sync page.
    testing::AssertionResult startOnSyncPage()
    {
        if (m_suite.agent().port() == 0)
            return testing::AssertionFailure() << "no agent: see " << m_suite.agent().log();
        if (!m_suite.startSuiteAndConnect(true))
            return testing::AssertionFailure() << "the suite does not connect";
        m_probe.emplace(m_suite.hostProcess());
        return openSyncPage(*m_probe, twinner::kSyncCalendarButton);
    }
    const fs::path& root() const { return m_root; }
    const fs::path& folder() const { return m_folder; }

    std::string sql(const std::string& query)
    {
        return commandOutput("sqlite3 '" + (m_suite.phoneImage() / "phone.db").string() + "' \"" + query + "\"");
    }

    // The subjects of the agent's events.
    std::multiset<std::string> onPhone()
    {
        std::multiset<std::string> out;
        std::istringstream lines(sql("SELECT subject FROM events"));
        for (std::string line; std::getline(lines, line);)
            out.insert(line);
        return out;
    }

    void renameOnPhone(const std::string& from, const std::string& to)
    {
        sql("UPDATE events SET subject='" + to + "' WHERE subject='" + from + "'");
    }

    // Edits the SUMMARY of the file holding `from` as another program would.
    bool renameOnPc(const std::string& from, const std::string& to)
    {
        const fs::path file = fileWithSummary(m_folder, from);
        if (file.empty())
            return false;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::string ics = text.str();
        const std::string line = "SUMMARY:" + from + "\r\n";
        ics.replace(ics.find(line), line.size(), "SUMMARY:" + to + "\r\n");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << ics;
        return true;
    }

private:
    verdigo::test::SuiteRun m_suite;
    fs::path m_root;
    fs::path m_folder;
    std::optional<ProbeClient> m_probe;
};

TEST(TwinnerInSuite, TheCalendarSyncKeepsAStandardIcsFolderAndThePhoneInStep)
{
    ASSERT_TRUE(toolsPresent("khal sqlite3"));
    CalendarSyncSuite run;
    const fs::path& folder = run.folder();
    const auto phoneBefore = run.onPhone();
    ASSERT_GE(phoneBefore.size(), 10u);

    ASSERT_TRUE(run.startOnSyncPage());
    ProbeClient& probe = run.probe();
    ASSERT_TRUE(runSync(probe, kCalendarSync));
    // Every event of the phone is a file, and the files are standard:
    // khal lists them.
    EXPECT_EQ(summaries(folder), phoneBefore);
    const fs::path khalConfig = run.root() / "khal.conf";
    std::ofstream(khalConfig) << "[calendars]\n[[phone]]\npath = " << folder.string()
                              << "\ntype = calendar\n[locale]\nlocal_timezone = UTC\ndefault_timezone = UTC\n"
                                 "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                 "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                 "[sqlite]\npath = "
                              << (run.root() / "khal.db").string() << "\n";
    const auto khal
        = [&] { return commandOutput("khal -c '" + khalConfig.string() + "' list 2026-01-01 2026-02-28 2>&1"); };
    const std::string listed = khal();
    for (const char* subject : {"Lunch with Ana", "Dentist", "Piano practice", "Morning run"})
        EXPECT_NE(listed.find(subject), std::string::npos) << subject << " in:\n" << listed;

    // A change and a deletion on each side.
    ASSERT_TRUE(run.renameOnPc("Dentist", "Dentist (moved)"));
    const fs::path lunch = fileWithSummary(folder, "Lunch with Ana");
    ASSERT_FALSE(lunch.empty());
    fs::remove(lunch);
    run.renameOnPhone("Piano practice", "Piano lesson");
    run.sql("DELETE FROM events WHERE subject='Morning run'");

    ASSERT_TRUE(runSync(probe, kCalendarSync));
    const auto phoneAfter = run.onPhone();
    EXPECT_EQ(phoneAfter.count("Dentist (moved)"), 1u);
    EXPECT_EQ(phoneAfter.count("Dentist"), 0u);
    EXPECT_EQ(phoneAfter.count("Lunch with Ana"), 0u);
    const auto pcAfter = summaries(folder);
    EXPECT_EQ(pcAfter.count("Piano lesson"), 1u);
    EXPECT_EQ(pcAfter.count("Piano practice"), 0u);
    // A deletion on the phone is offered for the PC but not preselected:
    // the quick sync keeps the PC's copy.
    EXPECT_EQ(pcAfter.count("Morning run"), 1u);
    const std::string relisted = khal();
    EXPECT_NE(relisted.find("Piano lesson"), std::string::npos) << relisted;
    EXPECT_EQ(relisted.find("Lunch with Ana"), std::string::npos) << relisted;
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "TwinnerInSuite-calendar"));

    run.suite().stopSuiteWithNothingLeft();
}

TEST(TwinnerInSuite, AnEventChangedOnBothSidesIsSettledByTheConflictOption)
{
    ASSERT_TRUE(toolsPresent("sqlite3"));
    CalendarSyncSuite run;
    const fs::path& folder = run.folder();
    const auto setConflictOption
        = [](int option) { CalendarSyncSuite::settings().WriteProfileInt(u"[PimSync]", u"ConflictOption", option); };

    ASSERT_TRUE(run.startOnSyncPage());
    const auto sync = [&] { return runSync(run.probe(), kCalendarSync); };
    ASSERT_TRUE(sync());
    const auto inStep = run.onPhone();
    ASSERT_EQ(summaries(folder), inStep);

    // Option 0 asks: the quick sync leaves the conflict alone, each side
    // keeps its own text, nothing is doubled, and the pair stays known.
    ASSERT_TRUE(run.renameOnPc("Day trip", "Day trip (PC)"));
    run.renameOnPhone("Day trip", "Day trip (phone)");
    setConflictOption(0);
    ASSERT_TRUE(sync());
    auto phone = run.onPhone();
    auto pc = summaries(folder);
    EXPECT_EQ(phone.count("Day trip (phone)"), 1u);
    EXPECT_EQ(pc.count("Day trip (PC)"), 1u);
    EXPECT_EQ(phone.size(), inStep.size());
    EXPECT_EQ(pc.size(), inStep.size());

    // Option 1: the PC's change wins and reaches the phone.
    setConflictOption(1);
    ASSERT_TRUE(sync());
    phone = run.onPhone();
    EXPECT_EQ(phone.count("Day trip (PC)"), 1u);
    EXPECT_EQ(phone.count("Day trip (phone)"), 0u);
    EXPECT_EQ(summaries(folder), phone);

    // Option 2: the phone's change wins and reaches the PC.
    ASSERT_TRUE(run.renameOnPc("Private appointment", "Private appointment (PC)"));
    run.renameOnPhone("Private appointment", "Private appointment (phone)");
    setConflictOption(2);
    ASSERT_TRUE(sync());
    pc = summaries(folder);
    EXPECT_EQ(pc.count("Private appointment (phone)"), 1u);
    EXPECT_EQ(pc.count("Private appointment (PC)"), 0u);
    phone = run.onPhone();
    EXPECT_EQ(pc, phone);
    EXPECT_EQ(phone.size(), inStep.size());

    // Settled pairs are identical now: a run with the option that would
    // undo them changes nothing.
    setConflictOption(1);
    ASSERT_TRUE(sync());
    EXPECT_EQ(run.onPhone(), phone);
    EXPECT_EQ(summaries(folder), phone);

    run.suite().stopSuiteWithNothingLeft();
}

// An event made on the PC with what the phone cannot hold (categories, a
// priority, confidential, an attendee) and renamed on the phone: the new
// name reaches the PC, the rest of the PC's event stays, and the next run
// writes nothing on either side.
TEST(TwinnerInSuite, ARenameOnThePhoneKeepsWhatOnlyThePcEventHolds)
{
    ASSERT_TRUE(toolsPresent("sqlite3"));
    CalendarSyncSuite run;
    const fs::path file = run.folder() / "team.ics";
    fs::create_directories(run.folder());
    std::ofstream(file) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:team\r\n"
                           "DTSTAMP:20260101T000000Z\r\nDTSTART:20260113T090000Z\r\nDTEND:20260113T100000Z\r\n"
                           "SUMMARY:Team sync\r\nCATEGORIES:Work,Private\r\nPRIORITY:1\r\nCLASS:CONFIDENTIAL\r\n"
                           "ATTENDEE;CN=Ana:mailto:ana@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(run.startOnSyncPage());
    const auto sync = [&] { return runSync(run.probe(), kCalendarSync); };
    ASSERT_TRUE(sync());
    ASSERT_EQ(run.onPhone().count("Team sync"), 1u);

    run.renameOnPhone("Team sync", "Team sync (moved)");
    ASSERT_TRUE(sync());
    const auto text = [&] {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const std::string ics = text();
    for (const char* line : {"SUMMARY:Team sync (moved)\r\n", "PRIORITY:1\r\n", "CLASS:CONFIDENTIAL\r\n",
             "ATTENDEE;CN=Ana:mailto:ana@example.org\r\n"})
        EXPECT_NE(ics.find(line), std::string::npos) << line << " in:\n" << ics;
    // The categories in one property or several.
    std::set<std::string> categories;
    std::istringstream lines(ics);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("CATEGORIES:", 0) == 0) {
            std::istringstream values(line.substr(11, line.find_last_not_of('\r') - 10));
            for (std::string value; std::getline(values, value, ',');)
                categories.insert(value);
        }
    EXPECT_EQ(categories, (std::set<std::string>{"Work", "Private"})) << ics;

    const std::string phone = run.sql("SELECT * FROM events ORDER BY id");
    ASSERT_TRUE(sync());
    EXPECT_EQ(text(), ics);
    EXPECT_EQ(run.sql("SELECT * FROM events ORDER BY id"), phone);

    run.suite().stopSuiteWithNothingLeft();
}

// The FN of every .vcf file in the folder.
std::multiset<std::string> formattedNames(const fs::path& folder)
{
    std::multiset<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".vcf")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("FN:", 0) == 0) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                out.insert(line.substr(3));
            }
    }
    return out;
}

fs::path cardNamed(const fs::path& folder, const std::string& name)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".vcf")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("FN:" + name + "\r\n") != std::string::npos)
            return entry.path();
    }
    return {};
}

TEST(TwinnerInSuite, TheContactsSyncKeepsAStandardVcardFolderAndThePhoneInStep)
{
    ASSERT_TRUE(toolsPresent("khard sqlite3"));
    verdigo::test::SuiteRun suite;
    suite.startAgent(5);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    suite.pointEngineAtAgent();

    // A quick sync into a folder of its own (target 1), with the defaults
    // for additions and deletions.
    const fs::path root(std::getenv("VERDIGO_ROOT"));
    const fs::path folder = root / "contacts-e2e";
    constexpr char16_t kSettingsKey[] = u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\AndroidME";
    {
        CxRegSDK settings(HKEY_CURRENT_USER, kSettingsKey);
        settings.WriteProfileStringW(u"[PbSync]", u"Folder", folder.u16string().c_str());
        settings.WriteProfileInt(u"[PbSync]", u"SyncTarget", 1);
        settings.WriteProfileInt(u"[PbSync]", u"QuickSync", 1);
    }
    const fs::path db = suite.phoneImage() / "phone.db";
    const auto sql
        = [&](const std::string& query) { return commandOutput("sqlite3 '" + db.string() + "' \"" + query + "\""); };
    // Name 0x0700, mobile number 0x0B03.
    const auto onPhone = [&] {
        std::multiset<std::string> out;
        std::istringstream lines(sql("SELECT CAST(data AS TEXT) FROM contact_data WHERE type = 1792"));
        for (std::string line; std::getline(lines, line);)
            out.insert(line);
        return out;
    };
    const auto mobileOf = [&](const std::string& name) {
        std::string number = sql("SELECT CAST(data AS TEXT) FROM contact_data WHERE type = 2819 AND contact_id = "
                                 "(SELECT contact_id FROM contact_data WHERE type = 1792 AND CAST(data AS TEXT) = '"
            + name + "')");
        while (!number.empty() && number.back() == '\n')
            number.pop_back();
        return number;
    };
    const auto phoneBefore = onPhone();
    ASSERT_EQ(phoneBefore.size(), 5u);

    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    ProbeClient probe(suite.hostProcess());
    ASSERT_TRUE(openSyncPage(probe, twinner::kSyncContactsButton));
    ASSERT_TRUE(runSync(probe, kContactsSync));
    // Every phone contact is a card, and the cards are standard: khard
    // lists them all without a complaint.
    EXPECT_EQ(formattedNames(folder), phoneBefore);
    const fs::path khardConfig = root / "khard.conf";
    std::ofstream(khardConfig) << "[addressbooks]\n[[phone]]\npath = " << folder.string() << "\n";
    const auto khard = [&] { return commandOutput("khard -c '" + khardConfig.string() + "' list 2>&1"); };
    const std::string listed = khard();
    for (const auto& name : phoneBefore)
        EXPECT_NE(listed.find(name), std::string::npos) << name << " in:\n" << listed;
    EXPECT_EQ(listed.find("rror"), std::string::npos) << listed;

    // A change on each side.
    std::vector<std::string> names(phoneBefore.begin(), phoneBefore.end());
    const std::string pcChanged = names[0];
    const std::string phoneChanged = names[1];
    const fs::path card = cardNamed(folder, pcChanged);
    ASSERT_FALSE(card.empty());
    const std::string oldMobile = mobileOf(pcChanged);
    ASSERT_FALSE(oldMobile.empty());
    {
        std::ifstream in(card);
        std::stringstream text;
        text << in.rdbuf();
        std::string vcf = text.str();
        const std::size_t at = vcf.find(oldMobile + "\r\n");
        ASSERT_NE(at, std::string::npos) << vcf;
        vcf.replace(at, oldMobile.size(), "+1 555 000 1234");
        std::ofstream(card, std::ios::binary | std::ios::trunc) << vcf;
    }
    sql("UPDATE contact_data SET data = CAST('" + phoneChanged
        + " Jr' AS BLOB) WHERE type = 1792 AND "
          "CAST(data AS TEXT) = '"
        + phoneChanged + "'");

    ASSERT_TRUE(runSync(probe, kContactsSync));
    EXPECT_EQ(mobileOf(pcChanged), "+1 555 000 1234");
    auto pcNames = formattedNames(folder);
    EXPECT_EQ(pcNames.count(phoneChanged + " Jr"), 1u);
    EXPECT_EQ(pcNames.count(phoneChanged), 0u);
    EXPECT_EQ(pcNames, onPhone());

    // A deletion on each side. Deletions are not preselected by default: a
    // quick sync keeps the other side's copy.
    const std::string pcDeleted = names[2];
    const std::string phoneDeleted = names[3];
    ASSERT_TRUE(fs::remove(cardNamed(folder, pcDeleted)));
    sql("PRAGMA foreign_keys = ON; DELETE FROM contacts WHERE id = (SELECT contact_id FROM contact_data WHERE "
        "type = 1792 AND CAST(data AS TEXT) = '"
        + phoneDeleted + "')");
    ASSERT_EQ(onPhone().count(phoneDeleted), 0u);
    ASSERT_TRUE(runSync(probe, kContactsSync));
    EXPECT_EQ(onPhone().count(pcDeleted), 1u);
    EXPECT_EQ(formattedNames(folder).count(phoneDeleted), 1u);

    // With deletions chosen, the next run carries both across.
    CxRegSDK(HKEY_CURRENT_USER, kSettingsKey).WriteProfileInt(u"[PbSync]", u"DoDelete", 1);
    ASSERT_TRUE(runSync(probe, kContactsSync));
    const auto phoneAfter = onPhone();
    EXPECT_EQ(phoneAfter.count(pcDeleted), 0u);
    EXPECT_EQ(phoneAfter.count(phoneDeleted), 0u);
    EXPECT_EQ(phoneAfter.size(), 3u);
    EXPECT_EQ(formattedNames(folder), phoneAfter);
    const std::string relisted = khard();
    EXPECT_NE(relisted.find(phoneChanged + " Jr"), std::string::npos) << relisted;
    EXPECT_EQ(relisted.find(pcDeleted), std::string::npos) << relisted;
    EXPECT_EQ(relisted.find("rror"), std::string::npos) << relisted;
    EXPECT_TRUE(probe.keepGrab(kHostTitle, "TwinnerInSuite-contacts"));

    suite.stopSuiteWithNothingLeft();
}

} // namespace
