// The suite toured as a person meets it: the programs scripts/run starts
// (verdigo-agent with its sample phone, the panel Dashlet, which starts the
// engine Veyor and the host Keystone) on an X server with a window manager
// and a tray. After the window has idled, every sidebar page of both sides is
// opened by real clicks through the server and lists what the phone's image
// or the PC's store holds; each module does one real thing; the main window's
// close button and the tray's Exit end the suite, and nothing of it is left
// in the shared-memory folder, the home folder or /tmp. One run of the suite
// for the whole tour: each step says which page it was on when it fails.
#include "agent/PhoneImage.h"
#include "agent/PimSql.h"
#include "compat/testing/ChildProcess.h"
#include "compat/testing/TaskState.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/TestRoot.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/ProbeClient.h"
#include "sdk/tests/support/gui/XDisplay.h"
#include "sdk/tests/support/suite/SuiteRun.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using verdigo::test::ChildOptions;
using verdigo::test::ChildProcess;
using verdigo::test::ProbeClient;
using verdigo::test::ScreenRect;

namespace {

constexpr const char* kMain = "Verdigo";
// Both sidebar trees carry this id: the PC side first, the handset side last.
constexpr const char* kSidebar = "200";
constexpr int kCloseButton = 906;
constexpr int kSampleContacts = 50;
// Bounds that keep the whole tour within its CTest time-out when every
// step fails: a page's rows, and a transfer.
constexpr auto kPageDeadline = std::chrono::seconds(40);
constexpr auto kTransferDeadline = std::chrono::seconds(45);

using Rows = std::vector<ProbeClient::Row>;

// Whether a child of parent named name (the kernel's 15-character command
// name) is still running; read from /proc, as a person would look with ps.
bool childRunning(int parent, std::string_view name)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const int task = std::atoi(entry.path().filename().c_str());
        const std::optional<verdigo::test::TaskStat> stat = task > 0 ? verdigo::test::taskStat(task) : std::nullopt;
        if (stat && stat->parent == parent && stat->state != 'Z' && stat->name == name)
            return true;
    }
    return false;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Entries of folder that were not there before, left out what other test
// programs and fuzz targets running beside this one make and clear
// themselves: their roots in /tmp, their agents' images in /dev/shm and the
// named objects of their roots.
std::vector<std::string> newEntries(
    const fs::path& folder, const std::set<std::string>& before, const std::string& ownShmPrefix)
{
    const std::string uid = std::to_string(::getuid());
    std::vector<std::string> added;
    for (const std::string& name : namesIn(folder)) {
        if (before.count(name))
            continue;
        const bool otherRoot = name.starts_with("verdigo-test-") || name.starts_with("verdigo-fuzz-")
            || name.starts_with("verdigo-agent-")
            || (name.starts_with("vdg." + uid + ".") && !name.starts_with(ownShmPrefix));
        // The shared state this test maps itself.
        const bool ours = name == ownShmPrefix + "mem.VX_COMMONRY_SHARED_STATE";
        if (!otherRoot && !ours)
            added.push_back(name);
    }
    return added;
}

// /tmp is every program's: of what came there meanwhile, the names that
// tell of the suite or of what it stands on (Qt, the sound and video
// libraries, the X server) are the suite's to answer for; the others are
// only named in the output.
std::vector<std::string> suiteLike(const std::vector<std::string>& names)
{
    static const char* const kWords[] = {"verdigo", "keystone", "dashlet", "veyor", "devicard", "rolodeck", "postwise",
        "dossola", "tunewick", "pictora", "reelhouse", "framelens", "kantora", "twinner", "cloudlet", "qt", "runtime-",
        "pulse", "jack", "alsa", "gst", "ffmpeg", "dbus", "xdg", "xkb", "fontconfig", "mesa"};
    std::vector<std::string> like;
    for (const std::string& name : names) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Other runs of the suite's scripts keep roots of their own here.
        if (lower.starts_with("verdigo-run-") || lower.starts_with("verdigo-idle-"))
            continue;
        // The X server's lock and socket folders.
        if (lower.starts_with(".x")) {
            like.push_back(name);
            continue;
        }
        // A word counts where a name part begins: random names, such as the
        // compiler's temporaries of a build running beside, hold any letters.
        // So does a folder's random tail from mkdtemp ("-XXXXXX"), which is
        // not searched: "plexum-clips-qTSQOW" is another test's clips.
        std::string_view searched = lower;
        if (const auto dash = searched.rfind('-'); dash != std::string_view::npos && searched.size() - dash == 7
            && std::all_of(searched.begin() + dash + 1, searched.end(),
                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            searched = searched.substr(0, dash + 1);
        const auto startsAPart = [searched](std::string_view word) {
            for (auto at = searched.find(word); at != std::string_view::npos; at = searched.find(word, at + 1))
                if (at == 0 || !std::isalnum(static_cast<unsigned char>(searched[at - 1])))
                    return true;
            return false;
        };
        for (const char* word : kWords)
            if (startsAPart(word)) {
                like.push_back(name);
                break;
            }
    }
    return like;
}

std::vector<std::string> filesUnder(const fs::path& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error)
            break;
        files.push_back(fs::relative(it->path(), folder).string());
    }
    return files;
}

// The last lines of a program's log (the suite writes them in UTF-16).
std::string logTail(const fs::path& file, std::size_t lines)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!text.empty() && text.front() == u'\xFEFF')
        text.erase(0, 1);
    std::string utf8 = compat::utf16ToUtf8(text);
    std::size_t at = utf8.size();
    for (std::size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
        at = utf8.rfind('\n', at - 1);
    return at == std::string::npos ? utf8 : utf8.substr(at + 1);
}

std::string plainTail(const fs::path& file, std::size_t lines)
{
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string out;
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        out += all[i] + "\n";
    return out;
}

// One sidebar page: its side (0 PC, 1 handset) and its row's path
// ("Videos/[Downloads from Handset]").
struct Page
{
    int side;
    std::string path;
    std::string name() const
    {
        std::string name = side == 0 ? "pc-" : "handset-";
        for (char c : path)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        return name;
    }
};

// The sidebar's rows as paths. The module rows (topLevel; every plain row
// when empty) head them; a bracketed row ("[Recently Added]") belongs to
// the module row above it, and a plain row that came later (a folder made
// by a download) to the bracketed row above it, or else to the module row.
std::vector<std::string> rowPaths(const Rows& rows, const std::set<std::string>& topLevel = {})
{
    std::vector<std::string> paths;
    std::string top;
    std::string bracketed;
    for (const auto& row : rows) {
        if (row.size() < 3 || row[0] != "item")
            continue;
        const std::string& text = row[2];
        if (top.empty() || (topLevel.empty() ? !text.starts_with("[") : topLevel.count(text) > 0)) {
            top = text;
            bracketed.clear();
            paths.push_back(text);
        } else if (text.starts_with("[")) {
            bracketed = text;
            paths.push_back(top + "/" + text);
        } else {
            paths.push_back(top + "/" + (bracketed.empty() ? "" : bracketed + "/") + text);
        }
    }
    return paths;
}

// The module rows among a side's paths.
std::set<std::string> moduleRows(const std::vector<std::string>& paths)
{
    std::set<std::string> rows;
    for (const auto& path : paths)
        if (path.find('/') == std::string::npos)
            rows.insert(path);
    return rows;
}

// Failures so far in the running test.
int failuresNow()
{
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failed += result->GetTestPartResult(i).failed();
    return failed;
}

// What the sample phone's storage holds of one kind of media.
struct PhoneMedia
{
    std::vector<fs::path> files; // relative to the storage folder
    std::set<std::string> folders; // the folders holding them, by name
};

PhoneMedia phoneMedia(const fs::path& storage, const std::set<std::string>& extensions, const std::string& under = {})
{
    PhoneMedia media;
    std::error_code error;
    const fs::path top = under.empty() ? storage : storage / under;
    for (auto it = fs::recursive_directory_iterator(top, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error)
            break;
        std::string extension = it->path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (it->is_regular_file() && extensions.count(extension)) {
            media.files.push_back(fs::relative(it->path(), storage));
            for (fs::path folder = it->path().parent_path(); folder != storage && folder.has_filename();
                 folder = folder.parent_path())
                media.folders.insert(folder.filename().string());
        }
    }
    std::sort(media.files.begin(), media.files.end());
    return media;
}

std::string wholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies of a file under folder with the same bytes, leaving out the
// phone's own storage and the thumbnail caches (folders named *.DB).
std::vector<fs::path> copiesOf(const fs::path& original, const fs::path& folder, const fs::path& phone)
{
    std::vector<fs::path> copies;
    const std::string bytes = wholeFile(original);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        if (it->is_directory() && (path.extension() == ".DB" || path == phone)) {
            it.disable_recursion_pending();
            continue;
        }
        if (path.filename() == original.filename() && it->is_regular_file() && wholeFile(path) == bytes)
            copies.push_back(path);
    }
    return copies;
}

class Tour
{
public:
    Tour(verdigo::test::SuiteRun& suite, verdigo::test::XDisplay& x)
        : m_x(x)
        , m_host(suite.hostProcess())
    { }

    ProbeClient& host() { return m_host; }
    // The module rows of each side, as the sidebar first shows them.
    void learnModules(std::set<std::string> pc, std::set<std::string> handset)
    {
        m_modules[0] = std::move(pc);
        m_modules[1] = std::move(handset);
    }

    // Marks where the tour is; failures name it.
    void step(const std::string& name)
    {
        m_step = name;
        m_steps.push_back({name, failuresNow()});
        const auto seconds
            = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start).count();
        std::cout << "-- " << seconds << " s: " << name << std::endl;
    }
    const std::string& current() const { return m_step; }
    // Each step, and whether it failed.
    std::string summary() const
    {
        std::string out;
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            const int after = i + 1 < m_steps.size() ? m_steps[i + 1].second : failuresNow();
            out += std::string(after > m_steps[i].second ? "  FAILED " : "  passed ") + m_steps[i].first + "\n";
        }
        return out;
    }

    std::optional<ScreenRect> mainWindow()
    {
        for (const auto& row : m_host.ask({"windows"}).rows)
            if (row.size() >= 4 && row[0] == "window" && row[1] == kMain)
                return verdigo::test::parseScreenRect(row[3]);
        return std::nullopt;
    }

    std::optional<ScreenRect> control(int id)
    {
        const auto row = m_host.control(kMain, id);
        if (!row || row->size() < 5)
            return std::nullopt;
        return verdigo::test::parseScreenRect((*row)[3]);
    }

    bool enabled(int id)
    {
        const auto row = m_host.control(kMain, id);
        return row && row->back() == "1";
    }

    Rows sidebar(int side)
    {
        return side == 0 ? m_host.ask({"items", kMain, kSidebar}).rows
                         : m_host.ask({"items", kMain, kSidebar, "last"}).rows;
    }

    // Whether the page's row is the selected one of its side.
    bool selected(const Page& page)
    {
        const Rows rows = sidebar(page.side);
        const auto paths = rowPaths(rows, m_modules[page.side]);
        std::size_t at = 0;
        for (const auto& row : rows) {
            if (row.size() < 3 || row[0] != "item")
                continue;
            if (paths[at++] == page.path)
                return row[1] == "1";
        }
        return false;
    }

    // Opens the page by a real click on its sidebar row; false when the row
    // cannot be placed on screen or does not take the selection.
    bool open(const Page& page)
    {
        std::vector<std::string> where{"where", kMain, kSidebar, page.path};
        if (page.side == 1)
            where.push_back("last");
        // A click that lands while the sidebar lays itself out again (a
        // download adds rows) is made again at the row's new place, as a
        // person would.
        for (int attempt = 1;; ++attempt) {
            const auto placed = m_host.askUntilOk(where, std::chrono::seconds(30));
            if (!placed.ok || placed.rows.empty() || placed.rows[0].empty()) {
                ADD_FAILURE() << m_step << ": the sidebar row \"" << page.path
                              << "\" cannot be placed: " << placed.error << "; rows "
                              << testing::PrintToString(rowPaths(sidebar(page.side), m_modules[page.side]));
                return false;
            }
            const ScreenRect row = verdigo::test::parseScreenRect(placed.rows[0][0]);
            if (!m_x.click(row)) {
                ADD_FAILURE() << m_step << ": xdotool could not click";
                return false;
            }
            if (verdigo::test::waitUntil([&] { return selected(page); }, std::chrono::seconds(attempt < 3 ? 10 : 30)))
                return true;
            if (attempt == 3) {
                ADD_FAILURE() << m_step << ": three clicks on \"" << page.path << "\", the last at " << row.centreX()
                              << "," << row.centreY() << ", did not select it";
                return false;
            }
        }
    }

    // Every list and tree of the main window but the sidebar, with its rows.
    std::map<int, Rows> lists()
    {
        std::map<int, Rows> out;
        bool inMain = false;
        std::vector<int> ids;
        for (const auto& row : m_host.ask({"windows"}).rows) {
            if (!row.empty() && row[0] == "window")
                inMain = row.size() > 1 && row[1] == kMain;
            else if (inMain && row.size() >= 6 && row[0] == "control" && row[1] != kSidebar
                && (row[2].find("Tree") != std::string::npos || row[2].find("List") != std::string::npos
                    || row[2].find("Table") != std::string::npos))
                ids.push_back(std::atoi(row[1].c_str()));
        }
        for (int id : ids) {
            const auto answer = m_host.ask({"items", kMain, std::to_string(id)});
            if (answer.ok)
                out[id] = answer.rows;
        }
        return out;
    }

    Rows items(int list) { return m_host.ask({"items", kMain, std::to_string(list)}).rows; }

    // Every cell text of a list.
    std::set<std::string> cells(int list)
    {
        std::set<std::string> out;
        for (const auto& row : items(list))
            for (std::size_t i = 2; i < row.size(); ++i)
                out.insert(row[i]);
        return out;
    }

    bool listShows(int list, const std::string& text) { return cells(list).count(text) > 0; }

    // The controls of the main window, as text for the artifacts.
    std::string controlsText()
    {
        std::string out;
        for (const auto& row : m_host.ask({"windows"}).rows) {
            for (const auto& field : row)
                out += field + "\t";
            out += "\n";
        }
        return out;
    }

    void keep(const std::string& name)
    {
        EXPECT_TRUE(m_host.keepGrab(kMain, "SuiteTour-" + name)) << m_step << ": no grab " << name;
        std::error_code error;
        fs::create_directories(verdigo::test::artifactFolder(), error);
        std::ofstream(verdigo::test::artifactFolder() / ("SuiteTour-" + name + ".txt")) << controlsText();
    }

    // Clicks a row of a list through the probe and waits until it is the
    // selected one.
    bool select(int list, const std::string& text)
    {
        if (!m_host.askUntilOk({"item", kMain, std::to_string(list), text}, std::chrono::seconds(30)).ok)
            return false;
        return verdigo::test::waitUntil([&] {
            for (const auto& row : items(list))
                if (row.size() > 2 && row[1] == "1" && std::find(row.begin() + 2, row.end(), text) != row.end())
                    return true;
            return false;
        });
    }

    // Clicks a button once it is enabled (it follows the selection at the
    // host's idle pass).
    bool press(int id)
    {
        return verdigo::test::waitUntil([&] { return enabled(id); }, std::chrono::seconds(30))
            && m_host.ask({"click", kMain, std::to_string(id)}).ok;
    }

    std::size_t boxCount() { return m_host.boxTexts().size(); }
    std::string boxesSince(std::size_t count)
    {
        const auto texts = m_host.boxTexts();
        std::string out;
        for (std::size_t i = count; i < texts.size(); ++i)
            out += " \"" + texts[i] + "\"";
        return out;
    }

private:
    verdigo::test::XDisplay& m_x;
    ProbeClient m_host;
    std::string m_step;
    std::vector<std::pair<std::string, int>> m_steps;
    std::set<std::string> m_modules[2];
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

std::string listsText(const std::map<int, Rows>& lists)
{
    std::string out;
    for (const auto& [id, rows] : lists) {
        out += "  list " + std::to_string(id) + ":";
        for (const auto& row : rows)
            out += " [" + (row.size() > 2 ? row[2] : std::string()) + "]";
        out += "\n";
    }
    return out;
}

// The names a list may show for a phone file: its file name or its stem.
bool named(const std::set<std::string>& shown, const fs::path& file)
{
    return shown.count(file.filename().string()) || shown.count(file.stem().string());
}

} // namespace

TEST(SuiteTour, EveryPageOfBothSidesByRealClicksOneActionPerModuleThenTrayExitLeavesNothing)
{
    const fs::path root = std::getenv("VERDIGO_ROOT");
    const std::string shmPrefix = compat::objectShmPrefix();
    const auto shmBefore = namesIn("/dev/shm");
    const auto tmpBefore = namesIn("/tmp");

    std::optional<verdigo::test::XDisplay> display;
    display.emplace(root / "display");
    verdigo::test::XDisplay& x = *display;
    ASSERT_EQ(x.failure(), "");
    // The suite's programs get a home of their own, as a person's session
    // has it (its XDG folders in their default places under it), and the
    // display. It stands outside what the suite keeps under its root (the
    // root's own "home" among it), as a person's home does.
    const fs::path home = root / "person" / "home";
    fs::create_directories(home);
    const fs::path runtime = root / "xdg-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (const auto& [name, value] : x.qtEnvironment())
        ::setenv(name.c_str(), value.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::unsetenv(name);
    // Qt's X side keeps a D-Bus connection whose library leaks a buffer at
    // exit, and the sound and video libraries behind Qt Multimedia (and its
    // GL context) keep blocks for the life of the process: not the suite's,
    // and the leak check would turn each exit into an abort.
    const fs::path suppressions = root / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libpulse.so\n"
                                   "leak:libgst\nleak:libQt6Multimedia.so\n"
                                   "leak:QOpenGLContextPrivate::setCurrentContext\n"
                                   // glib's own formatting, whose frame the fast unwinder loses
                                   "leak:__vasprintf_internal\n"
                                   "leak:swrast_dri.so\n";
    ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
    // Mesa's software GL driver keeps two blocks it never frees and is
    // unloaded before the leak check, which then cannot name it: loaded
    // from the start, it stays and is named.
    const fs::path softwareGl = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
    if (fs::exists(softwareGl))
        ::setenv("LD_PRELOAD", softwareGl.c_str(), 1);

    verdigo::test::SuiteRun suite;
    suite.startAgent(kSampleContacts);
    ASSERT_NE(suite.agent().port(), 0) << "see " << suite.agent().log();
    // As scripts/run sets the suite up: through its helper.
    const fs::path helper = verdigo::test::programFolder() / "verdigo-run-helper";
    for (const std::vector<std::string>& command :
        {std::vector<std::string>{helper.string(), "point-engine", std::to_string(suite.agent().port())},
            std::vector<std::string>{helper.string(), "wifi-ready"},
            std::vector<std::string>{helper.string(), "quiet-reminders"}}) {
        ChildProcess run(command, ChildOptions{.errorLog = root / "run-helper.err"});
        ASSERT_EQ(run.wait(60000), std::optional<int>(0))
            << command[1] << ": " << plainTail(root / "run-helper.err", 20);
    }
    ASSERT_TRUE(suite.startSuiteAndConnect(true));
    Tour tour(suite, x);
    const fs::path logs = compat::dataFolder() / "Log";
    const auto dumpLogs = [&] {
        std::string out;
        for (const char* program : {"Dashlet", "Keystone", "Veyor"})
            out += std::string("---- ") + program + ".log\n" + logTail(logs / (std::string(program) + ".log"), 60);
        out += "---- agent\n" + plainTail(suite.agent().log(), 30);
        return out;
    };

    const fs::path storage = suite.phoneImage() / "storage";
    const std::set<std::string> audio{".mp3", ".wav"};
    const auto songs = phoneMedia(storage, audio, "Music");
    const auto ringtones = phoneMedia(storage, audio, "Ringtones");
    const auto pictures = phoneMedia(storage, {".jpg", ".jpeg", ".png", ".gif", ".bmp"});
    const auto videos = phoneMedia(storage, {".mp4", ".3gp", ".avi", ".mkv", ".wmv"});
    ASSERT_FALSE(songs.files.empty() || pictures.files.empty() || videos.files.empty())
        << "the sample phone lacks media";
    // Where a download may land: the suite's root or the home it was given.
    const auto downloaded = [&](const fs::path& phoneFile) {
        auto copies = copiesOf(storage / phoneFile, root, suite.phoneImage());
        for (const auto& copy : copiesOf(storage / phoneFile, home, suite.phoneImage()))
            if (std::find(copies.begin(), copies.end(), copy) == copies.end())
                copies.push_back(copy);
        return copies;
    };

    tour.step("the main window idles");
    std::optional<ScreenRect> window;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] { return (window = tour.mainWindow()) && window->w > 0; }, std::chrono::seconds(60)))
        << "the main window does not show";
    x.idleOver(*window);
    // The handset side fills once the host has told the modules of the phone.
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return !tour.sidebar(1).empty(); }, std::chrono::seconds(60)))
        << "the handset side stays empty\n"
        << dumpLogs();
    const auto pcPaths = rowPaths(tour.sidebar(0));
    const auto handsetPaths = rowPaths(tour.sidebar(1));
    tour.learnModules(moduleRows(pcPaths), moduleRows(handsetPaths));
    std::cout << "PC side: " << testing::PrintToString(pcPaths)
              << "\nhandset side: " << testing::PrintToString(handsetPaths) << std::endl;
    tour.keep("start");
    for (const char* page : {"Contacts", "Messages", "Photos", "Videos", "Music", "Files"})
        EXPECT_TRUE(std::count(pcPaths.begin(), pcPaths.end(), page)) << "the PC side has no " << page;
    for (const char* page : {"Photos", "Videos", "Music"})
        EXPECT_TRUE(std::count(handsetPaths.begin(), handsetPaths.end(), page)) << "the handset side has no " << page;

    // Every row of both sides, each shown and kept as a picture.
    for (int side : {0, 1}) {
        for (const std::string& path : side == 0 ? pcPaths : handsetPaths) {
            const Page page{side, path};
            tour.step("page " + page.name());
            if (!tour.open(page))
                continue;
            // What the page lists once it has settled.
            std::map<int, Rows> lists = tour.lists();
            verdigo::test::waitUntil(
                [&] {
                    const auto now = tour.lists();
                    const bool same = now == lists;
                    lists = now;
                    return same;
                },
                std::chrono::seconds(5), std::chrono::milliseconds(700));
            x.idleOver(*window);
            tour.keep(page.name());
            std::cout << listsText(lists) << std::flush;
        }
    }

    // The phone's side of each media module lists what the image holds.
    constexpr int kHandsetMusicList = 8223; // the handset list; 8221 and 8222 are the library's
    constexpr int kHandsetPhotoList = 1217;
    constexpr int kHandsetVideoList = 9217;
    // The names a page lists, its folders opened one by one (a double click
    // on a folder's row shows what it holds; the sidebar row shows the top
    // again). The songs' page lists every song at once: its album and artist
    // cells only share their names with the phone's folders.
    const auto listedWithFolders = [&](const Page& page, int list, const PhoneMedia& media) {
        std::set<std::string> shown;
        if (!tour.open(page))
            return shown;
        verdigo::test::waitUntil(
            [&] { return !tour.items(list).empty(); }, std::chrono::seconds(10), std::chrono::milliseconds(500));
        const auto top = tour.cells(list);
        shown.insert(top.begin(), top.end());
        for (const std::string& folder : top) {
            if (list == kHandsetMusicList || !media.folders.count(folder))
                continue;
            if (!tour.host().ask({"item", kMain, std::to_string(list), folder, "double"}).ok)
                continue;
            verdigo::test::waitUntil([&] { return !tour.listShows(list, folder) && !tour.items(list).empty(); },
                std::chrono::seconds(30), std::chrono::milliseconds(300));
            const auto inside = tour.cells(list);
            shown.insert(inside.begin(), inside.end());
            tour.keep(page.name() + "-" + folder);
            tour.open(page);
        }
        return shown;
    };
    struct HandsetKind
    {
        const char* row;
        int list;
        const PhoneMedia* media;
        const char* what;
    };
    for (const HandsetKind& kind : {HandsetKind{"Music", kHandsetMusicList, &songs, "songs"},
             HandsetKind{"Photos", kHandsetPhotoList, &pictures, "pictures"},
             HandsetKind{"Videos", kHandsetVideoList, &videos, "videos"}}) {
        tour.step(std::string("the handset's ") + kind.what + " against the phone");
        const Page page{1, kind.row};
        std::set<std::string> shown;
        std::vector<std::string> missing;
        verdigo::test::waitUntil(
            [&] {
                shown = listedWithFolders(page, kind.list, *kind.media);
                missing.clear();
                for (const auto& file : kind.media->files)
                    if (!named(shown, file))
                        missing.push_back(file.string());
                return missing.empty();
            },
            kPageDeadline, std::chrono::seconds(3));
        EXPECT_TRUE(missing.empty()) << tour.current() << ": the phone holds " << kind.media->files.size() << " "
                                     << kind.what << "; not listed: " << testing::PrintToString(missing)
                                     << "; the page shows " << testing::PrintToString(shown);
        if (kind.media == &songs) {
            std::size_t listed = 0;
            for (const auto& file : ringtones.files)
                listed += named(shown, file);
            std::cout << "ringtones listed on the page: " << listed << " of " << ringtones.files.size() << std::endl;
        }
    }

    // Contacts: the phone book downloaded, one contact edited and synced back.
    constexpr int kContactList = 4201;
    constexpr int kContactSync = 4207;
    constexpr std::size_t kNameCell = 3;
    constexpr const char* kEditor = "Edit Contact Entry";
    constexpr const char* kNewNumber = "+1 555 0100 48";
    const auto syncContacts = [&] {
        const std::size_t boxes = tour.boxCount();
        // The view takes Sync once the host has told it of the connection:
        // a click before that does nothing, so it is made again.
        const bool started = verdigo::test::waitUntil(
            [&] {
                return tour.host().ask({"click", kMain, std::to_string(kContactSync)}).ok
                    && verdigo::test::waitUntil(
                        [&] { return tour.host().windowShows("Downloading Contacts...") || tour.boxCount() > boxes; },
                        std::chrono::seconds(5));
            },
            std::chrono::seconds(60), std::chrono::seconds(1));
        EXPECT_TRUE(started) << tour.current() << ": Sync never started";
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return tour.boxCount() > boxes; }, std::chrono::seconds(90)))
            << tour.current() << ": Sync did not end";
        const std::string said = tour.boxesSince(boxes);
        EXPECT_NE(said.find("Contacts is downloaded successfully."), std::string::npos)
            << tour.current() << ": Sync said" << said;
    };
    tour.step("contacts: download");
    if (tour.open({0, "Contacts"})) {
        syncContacts();
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return tour.items(kContactList).size() == std::size_t(kSampleContacts); }, std::chrono::seconds(30)))
            << tour.current() << ": the phone holds " << kSampleContacts << " contacts; the list shows "
            << tour.items(kContactList).size();
        tour.keep("contacts-downloaded");
    }
    tour.step("contacts: one edited and synced");
    {
        const auto rows = tour.items(kContactList);
        std::string edited;
        std::string oldNumber;
        if (!rows.empty() && rows[0].size() > kNameCell && tour.select(kContactList, rows[0][kNameCell])) {
            edited = rows[0][kNameCell];
            ASSERT_TRUE(tour.host().ask({"command", kMain, "36005"}).ok);
            // The editor's first row that holds a phone number.
            verdigo::test::waitUntil(
                [&] {
                    for (const auto& row : tour.host().ask({"items", kEditor, "4219"}).rows)
                        for (std::size_t i = 2; i < row.size(); ++i)
                            if (!row[i].empty() && row[i].find_first_not_of("+0123456789 -()") == std::string::npos
                                && row[i].find_first_of("0123456789") != std::string::npos)
                                return !(oldNumber = row[i]).empty();
                    return false;
                },
                std::chrono::seconds(30));
        }
        EXPECT_FALSE(oldNumber.empty()) << tour.current() << ": no contact's editor with a phone number opened";
        if (!oldNumber.empty()) {
            EXPECT_TRUE(tour.host().askUntilOk({"item", kEditor, "4219", oldNumber}).ok);
            EXPECT_TRUE(tour.host().askUntilOk({"click", kEditor, "4220"}).ok) << "Modify stays disabled";
            EXPECT_TRUE(tour.host().askUntilOk({"type", "Phone", "4224", kNewNumber}).ok);
            EXPECT_TRUE(tour.host().askUntilOk({"click", "Phone", "1"}).ok);
            EXPECT_TRUE(verdigo::test::waitUntil([&] { return !tour.host().windowShows("Phone"); }));
            EXPECT_TRUE(tour.host().askUntilOk({"click", kEditor, "1"}).ok);
            EXPECT_TRUE(verdigo::test::waitUntil([&] { return !tour.host().windowShows(kEditor); }));
            syncContacts();
            // The phone keeps the new number in its contact data.
            const auto phoneHas = [&](const std::string& number) {
                std::string error;
                auto phone = agent::PhoneImage::open(suite.phoneImage(), error);
                if (!phone)
                    return false;
                std::string utf16;
                for (char c : number)
                    utf16 += std::string{c, '\0'};
                agent::Sql q(phone->database(), "SELECT data FROM contact_data");
                while (q.step() == SQLITE_ROW) {
                    const auto data = q.blob(0);
                    const std::string bytes(data.begin(), data.end());
                    if (bytes.find(utf16) != std::string::npos || bytes.find(number) != std::string::npos)
                        return true;
                }
                return false;
            };
            EXPECT_TRUE(verdigo::test::waitUntil([&] { return phoneHas(kNewNumber); }, kTransferDeadline))
                << tour.current() << ": the phone does not hold " << edited << "'s new number";
            tour.keep("contacts-edited");
        }
    }

    // Messages: the phone's conversations listed, one message sent.
    constexpr int kConversations = 11202;
    constexpr const char* kAddDialog = "Add Recipient";
    constexpr const char* kText = "The tour says hello";
    constexpr const char* kRecipient = "+447700900148";
    tour.step("messages: the phone's conversations");
    if (tour.open({0, "Messages"})) {
        std::set<std::string> parties;
        {
            std::string error;
            if (auto phone = agent::PhoneImage::open(suite.phoneImage(), error)) {
                agent::Sql q(phone->database(), "SELECT parties FROM messages");
                while (q.step() == SQLITE_ROW) {
                    const std::string all = q.text(0);
                    parties.insert(all.substr(0, all.find(',')));
                }
            }
        }
        EXPECT_FALSE(parties.empty()) << "the sample phone has no messages";
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return tour.items(kConversations).size() == parties.size(); }, kPageDeadline))
            << tour.current() << ": the phone's messages have " << parties.size() << " first parties; the list shows "
            << tour.items(kConversations).size() << " rows";
        tour.keep("messages-listed");
        tour.step("messages: one sent");
        EXPECT_TRUE(tour.host().askUntilOk({"click", kMain, "11207"}).ok);
        EXPECT_TRUE(tour.host().askUntilOk({"type", kAddDialog, "11245", kRecipient}).ok) << "no recipient dialog";
        EXPECT_TRUE(tour.host().askUntilOk({"click", kAddDialog, "11230"}).ok);
        EXPECT_TRUE(tour.host().askUntilOk({"click", kAddDialog, "1"}).ok);
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return !tour.host().windowShows(kAddDialog); }));
        EXPECT_TRUE(tour.host().askUntilOk({"type", kMain, "11233", kText}).ok);
        EXPECT_TRUE(tour.host().askUntilOk({"click", kMain, "11209"}).ok);
        const auto sent = [&] {
            std::string error;
            auto phone = agent::PhoneImage::open(suite.phoneImage(), error);
            if (!phone)
                return false;
            agent::Sql q(phone->database(), "SELECT parties FROM messages WHERE box = 2 AND body = ?1");
            q.bind(1, kText);
            while (q.step() == SQLITE_ROW)
                if (q.text(0).find(kRecipient) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(verdigo::test::waitUntil(sent, kTransferDeadline))
            << tour.current() << ": the phone's sent box does not hold the message";
        tour.keep("messages-sent");
    }

    // Files: the phone's folders listed; a file downloaded to the PC's home
    // and uploaded to another phone folder.
    constexpr int kPcTree = 7026;
    constexpr int kPcList = 6027;
    constexpr int kHandsetTree = 6024;
    constexpr int kHandsetList = 6025;
    constexpr int kDownload = 6032;
    constexpr int kUpload = 6031;
    const fs::path welcome = fs::path("Download") / "welcome.txt";
    tour.step("files: the phone's folders");
    if (tour.open({0, "Files"})) {
        std::set<std::string> folders{"Handset"};
        for (const auto& entry : fs::directory_iterator(storage))
            if (entry.is_directory())
                folders.insert(entry.path().filename().string());
        std::set<std::string> shown;
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return (shown = tour.cells(kHandsetTree)) == folders; },
            kPageDeadline, std::chrono::milliseconds(500)))
            << tour.current() << ": the phone's folders are " << testing::PrintToString(folders) << "; the tree shows "
            << testing::PrintToString(shown);
        tour.step("files: a file downloaded");
        // The file lists draw their texts themselves (the probe reads none):
        // rows are told by their place, in the order the folder's files sort
        // in (by name; the folders are the trees').
        const auto clickRow = [&](int list, std::size_t index) {
            const auto rect = tour.control(list);
            if (!rect)
                return false;
            constexpr int kHeader = 20;
            constexpr int kRowHeight = 24;
            const int y = rect->y + kHeader + kRowHeight * static_cast<int>(index) + kRowHeight / 2;
            if (!x.click(rect->x + 60, y))
                return false;
            return verdigo::test::waitUntil(
                [&] {
                    const auto rows = tour.items(list);
                    return index < rows.size() && rows[index].size() > 1 && rows[index][1] == "1";
                },
                std::chrono::seconds(10));
        };
        const auto sortedEntries = [](const fs::path& folder) {
            std::vector<std::pair<bool, std::string>> entries;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                std::string name = entry.path().filename().string();
                if (name.starts_with(".") || entry.is_directory())
                    continue;
                std::string key = name;
                for (char& c : key)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                entries.push_back({!entry.is_directory(), key + "\n" + name});
            }
            std::sort(entries.begin(), entries.end());
            std::vector<std::string> names;
            for (const auto& entry : entries)
                names.push_back(entry.second.substr(entry.second.find('\n') + 1));
            return names;
        };
        const std::size_t boxes = tour.boxCount();
        EXPECT_TRUE(tour.select(kPcTree, "Home")) << "no Home in the PC tree";
        EXPECT_TRUE(tour.select(kHandsetTree, "Download"));
        const auto phoneDownloads = sortedEntries(storage / "Download");
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return tour.items(kHandsetList).size() == phoneDownloads.size(); }, kPageDeadline))
            << tour.current() << ": the phone's Download folder holds " << testing::PrintToString(phoneDownloads)
            << "; the list shows " << tour.items(kHandsetList).size() << " rows";
        const auto welcomeAt = std::find(phoneDownloads.begin(), phoneDownloads.end(), "welcome.txt");
        std::vector<fs::path> copies;
        if (welcomeAt != phoneDownloads.end() && clickRow(kHandsetList, std::size_t(welcomeAt - phoneDownloads.begin()))
            && tour.press(kDownload)) {
            EXPECT_TRUE(
                verdigo::test::waitUntil([&] { return !(copies = downloaded(welcome)).empty(); }, kTransferDeadline))
                << tour.current() << ": welcome.txt did not reach the PC; boxes:" << tour.boxesSince(boxes);
        } else {
            ADD_FAILURE() << tour.current() << ": welcome.txt could not be chosen for Download";
        }
        // The PC list shows what the folder the file went to holds.
        const fs::path pcFolder = copies.empty() ? home : copies.front().parent_path();
        std::vector<std::string> pcEntries;
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return tour.items(kPcList).size() == (pcEntries = sortedEntries(pcFolder)).size(); },
            std::chrono::seconds(30)))
            << tour.current() << ": the PC's folder " << pcFolder << " holds " << testing::PrintToString(pcEntries)
            << "; its list shows " << tour.items(kPcList).size() << " rows";
        tour.keep("files-downloaded");
        tour.step("files: a file uploaded");
        const fs::path uploaded = storage / "Documents" / "welcome.txt";
        const auto pcWelcome = std::find(pcEntries.begin(), pcEntries.end(), "welcome.txt");
        if (pcWelcome != pcEntries.end() && tour.items(kPcList).size() == pcEntries.size()
            && tour.select(kHandsetTree, "Documents") && clickRow(kPcList, std::size_t(pcWelcome - pcEntries.begin()))
            && tour.press(kUpload)) {
            EXPECT_TRUE(verdigo::test::waitUntil(
                [&] { return fs::exists(uploaded) && wholeFile(uploaded) == wholeFile(storage / welcome); },
                kTransferDeadline))
                << tour.current() << ": the file did not reach the phone's Documents; boxes:" << tour.boxesSince(boxes);
        } else {
            ADD_FAILURE() << tour.current() << ": the PC's welcome.txt could not be chosen for Upload";
        }
        const std::string said = tour.boxesSince(boxes);
        EXPECT_EQ(said.find("The new settings take effect when the handset restarts."), std::string::npos)
            << tour.current() << ": a plain file's transfer said" << said;
        tour.keep("files-uploaded");
    }

    // Music: a song downloaded, then played (there is no sound card: the
    // output is a null one).
    constexpr int kMusicDownload = 8257;
    constexpr int kPlay = 35001;
    tour.step("music: a song downloaded");
    const fs::path song = songs.files.front();
    if (tour.open({1, "Music"})) {
        std::string row;
        verdigo::test::waitUntil(
            [&] {
                for (const auto& cell : tour.cells(kHandsetMusicList))
                    if (cell == song.stem().string() || cell == song.filename().string())
                        row = cell;
                return !row.empty();
            },
            std::chrono::seconds(30));
        std::vector<fs::path> copies;
        if (!row.empty() && tour.select(kHandsetMusicList, row) && tour.press(kMusicDownload)) {
            EXPECT_TRUE(
                verdigo::test::waitUntil([&] { return !(copies = downloaded(song)).empty(); }, kTransferDeadline))
                << tour.current() << ": " << song << " did not reach the PC";
        } else {
            ADD_FAILURE() << tour.current() << ": " << song << " cannot be chosen for download; the list shows "
                          << testing::PrintToString(tour.cells(kHandsetMusicList));
        }
        tour.keep("music-downloaded");
        tour.step("music: the song played");
        const auto timeText = [&] {
            for (const auto& r : tour.host().ask({"windows"}).rows)
                if (r.size() >= 6 && r[0] == "control" && r[1].starts_with("350")
                    && r[4].find(':') != std::string::npos)
                    return r[4];
            return std::string();
        };
        // The player's buttons act on the mouse's release, as a person
        // presses them: clicked for real once enabled.
        std::optional<ScreenRect> play;
        const bool playable = !row.empty() && tour.select(kHandsetMusicList, row)
            && verdigo::test::waitUntil(
                [&] { return tour.enabled(kPlay) && (play = tour.control(kPlay)); }, std::chrono::seconds(30));
        if (playable && x.click(*play)) {
            // The sample songs last a second or two, too short to watch the
            // time move: a song that played is among the recently listened.
            constexpr int kLibraryTracks = 8222;
            const Page listened{0, "Music/[Recently Listened]"};
            bool heard = false;
            verdigo::test::waitUntil(
                [&] {
                    if (!tour.open(listened))
                        return false;
                    heard = tour.cells(kLibraryTracks).count(song.stem().string()) > 0;
                    return heard;
                },
                std::chrono::seconds(30), std::chrono::seconds(2));
            EXPECT_TRUE(heard) << tour.current() << ": " << song << " is not among the recently listened, which list "
                               << testing::PrintToString(tour.cells(kLibraryTracks)) << "; the time shows \""
                               << timeText() << "\"; boxes:" << tour.boxesSince(0);
        } else {
            ADD_FAILURE() << tour.current() << ": Play could not be pressed";
        }
        tour.keep("music-played");
    }

    // Pictures: one downloaded and listed among the PC's downloads.
    constexpr int kPhotoDownload = 1241;
    tour.step("photos: a picture downloaded");
    const fs::path picture = pictures.files.front();
    if (tour.open({1, "Photos"})) {
        const std::string folder = picture.parent_path().filename().string();
        verdigo::test::waitUntil([&] { return tour.listShows(kHandsetPhotoList, folder); }, std::chrono::seconds(30));
        tour.host().ask({"item", kMain, std::to_string(kHandsetPhotoList), folder, "double"});
        std::vector<fs::path> copies;
        const bool shown = verdigo::test::waitUntil(
            [&] { return named(tour.cells(kHandsetPhotoList), picture); }, std::chrono::seconds(30));
        const auto cells = tour.cells(kHandsetPhotoList);
        const std::string row
            = cells.count(picture.filename().string()) ? picture.filename().string() : picture.stem().string();
        if (shown && tour.select(kHandsetPhotoList, row) && tour.press(kPhotoDownload)) {
            EXPECT_TRUE(
                verdigo::test::waitUntil([&] { return !(copies = downloaded(picture)).empty(); }, kTransferDeadline))
                << tour.current() << ": " << picture << " did not reach the PC";
        } else {
            ADD_FAILURE() << tour.current() << ": " << picture << " cannot be chosen for download; the list shows "
                          << testing::PrintToString(cells);
        }
        tour.keep("photos-downloaded");
    }

    // Videos: the clip downloaded, then previewed: a frame that is not black
    // and a time that moves.
    tour.step("videos: the clip downloaded");
    const fs::path clip = videos.files.front();
    if (tour.open({1, "Videos"})) {
        const std::string folder = clip.parent_path().filename().string();
        EXPECT_TRUE(verdigo::test::waitUntil([&] { return tour.listShows(kHandsetVideoList, folder); }, kPageDeadline));
        tour.host().ask({"item", kMain, std::to_string(kHandsetVideoList), folder, "double"});
        std::vector<fs::path> copies;
        if (verdigo::test::waitUntil(
                [&] { return tour.listShows(kHandsetVideoList, clip.filename().string()); }, kPageDeadline)
            && tour.select(kHandsetVideoList, clip.filename().string()) && tour.press(9241)) {
            EXPECT_TRUE(
                verdigo::test::waitUntil([&] { return !(copies = downloaded(clip)).empty(); }, kTransferDeadline))
                << tour.current() << ": " << clip << " did not reach the PC";
        } else {
            ADD_FAILURE() << tour.current() << ": " << clip << " cannot be chosen for download";
        }
        tour.keep("videos-downloaded");
    }
    tour.step("videos: the downloads page lists the clip");
    // The page shows its videos as pictures (a grid) or as rows (a list)
    // beside the preview: the shown one is read.
    const auto listHolding = [&](const std::string& text) {
        for (const auto& [id, rows] : tour.lists())
            for (const auto& row : rows)
                if (std::find(row.begin() + std::min<std::size_t>(2, row.size()), row.end(), text) != row.end())
                    return id;
        return 0;
    };
    const auto videoCells = [&] {
        std::set<std::string> cells;
        for (const auto& [id, rows] : tour.lists())
            for (const auto& row : rows)
                for (std::size_t i = 2; i < row.size(); ++i)
                    cells.insert(row[i]);
        return cells;
    };
    constexpr int kPreviewPlay = 36001;
    constexpr int kPreviewSeek = 36007;
    constexpr int kPreviewVideo = 0xFFFF;
    Page downloads{0, "Videos/[Downloads from Handset]"};
    if (tour.open(downloads)) {
        // The clip, or the folder it came from on the phone, whose own row
        // below the page's lists it.
        const std::string folder = clip.parent_path().filename().string();
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] {
                const auto cells = videoCells();
                return named(cells, clip) || cells.count(folder);
            },
            kPageDeadline))
            << tour.current() << ": the page lists " << testing::PrintToString(videoCells());
        if (!named(videoCells(), clip) && videoCells().count(folder)) {
            // The folder's own row in the sidebar, or a double click on its
            // picture.
            downloads.path += "/" + folder;
            if (tour.open(downloads)
                && !verdigo::test::waitUntil([&] { return named(videoCells(), clip); }, std::chrono::seconds(20))) {
                std::cout << "the folder's sidebar row shows " << testing::PrintToString(videoCells())
                          << "; its picture is opened" << std::endl;
                tour.host().ask({"item", kMain, std::to_string(listHolding(folder)), folder, "double"});
            }
            EXPECT_TRUE(verdigo::test::waitUntil([&] { return named(videoCells(), clip); }, std::chrono::seconds(20)))
                << tour.current() << ": the folder " << folder << " lists " << testing::PrintToString(videoCells());
        }
        tour.keep("videos-downloads");
        tour.step("videos: the clip previewed");
        const std::string row
            = videoCells().count(clip.filename().string()) ? clip.filename().string() : clip.stem().string();
        // The clip chosen, then the preview's Play pressed for real.
        EXPECT_TRUE(tour.select(listHolding(row), row)) << tour.current() << ": the clip cannot be chosen";
        std::optional<ScreenRect> play;
        EXPECT_TRUE(verdigo::test::waitUntil(
            [&] { return (play = tour.control(kPreviewPlay)).has_value(); }, std::chrono::seconds(30)))
            << tour.current() << ": no preview with a Play button opens";
        const auto grabbed = [&] {
            const auto answer = tour.host().ask({"grab", kMain, "tour-preview"});
            return answer.ok && !answer.rows.empty() ? QImage(QString::fromStdString(answer.rows[0][0])) : QImage();
        };
        // The pixels of a control's area in a grab of the main window.
        // The pixels of a control's area in a grab of the main window; left
        // widens it to the left (the elapsed time stands left of the seek
        // bar).
        const auto area = [&](const QImage& shot, int id, int left = 0) {
            const auto rect = tour.control(id);
            if (!rect || shot.isNull())
                return QImage();
            return shot.copy(rect->x - left - window->x, rect->y - window->y, rect->w + left, rect->h);
        };
        constexpr int kTimeWidth = 40;
        if (play) {
            // While the clip plays (it is short: it is looked at as it plays)
            // the elapsed time and the seek bar's knob move, their pixels
            // changing, and a frame shows that is not black. On a loaded
            // machine the clip can end before a grab finds its picture: Play
            // is clicked again, as a person would.
            bool moved = false;
            bool lit = false;
            QImage frame;
            for (int attempt = 0; attempt < 3 && !(moved && lit); ++attempt) {
                const auto clicked = std::chrono::steady_clock::now();
                const auto since = [&] {
                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - clicked)
                        .count();
                };
                ASSERT_TRUE(x.click(*play));
                EXPECT_TRUE(verdigo::test::waitUntil(
                    [&] { return tour.control(kPreviewVideo).has_value(); }, std::chrono::seconds(30)))
                    << tour.current() << ": Play shows no video";
                const auto videoShown = since();
                const QImage first = area(grabbed(), kPreviewSeek, kTimeWidth);
                const auto firstGrab = since();
                int grabs = 0;
                int withVideo = 0;
                verdigo::test::waitUntil(
                    [&] {
                        const QImage shot = grabbed();
                        ++grabs;
                        const QImage info = area(shot, kPreviewSeek, kTimeWidth);
                        moved = moved || (!first.isNull() && !info.isNull() && info != first);
                        const QImage video = area(shot, kPreviewVideo);
                        if (!video.isNull()) {
                            frame = video;
                            ++withVideo;
                        }
                        for (int yy = 0; yy < video.height() && !lit; yy += 2)
                            for (int xx = 0; xx < video.width() && !lit; xx += 2)
                                lit = qGray(video.pixel(xx, yy)) > 24;
                        // The picture went with the clip's end: play it again.
                        return (moved && lit) || (moved && !tour.control(kPreviewVideo).has_value());
                    },
                    std::chrono::seconds(20), std::chrono::milliseconds(200));
                // What a failing attempt saw, for a loaded machine's log.
                std::cout << "preview, attempt " << attempt + 1 << ": video after " << videoShown
                          << " ms, first grab done after " << firstGrab << " ms, " << grabs << " grabs (" << withVideo
                          << " with the video), moved " << moved << ", lit " << lit << ", " << since() << " ms in all"
                          << std::endl;
            }
            EXPECT_TRUE(moved) << tour.current() << ": the preview's time does not move";
            EXPECT_TRUE(lit) << tour.current() << ": the preview's frame is black (" << frame.width() << "x"
                             << frame.height() << ")";
        }
        tour.keep("videos-preview");
    }

    // The Sync page's photo button: the phone's camera pictures fetched by
    // the album, what happened written into the page's log.
    constexpr int kSyncLog = 15131;
    constexpr int kSyncPhotos = 15136;
    tour.step("sync: the photos synchronised");
    if (tour.open({0, "Sync"})) {
        std::vector<fs::path> camera;
        for (const auto& file : pictures.files)
            if (file.parent_path() == fs::path("DCIM") / "Camera")
                camera.push_back(file);
        const auto logLines = [&] {
            std::vector<std::string> out;
            for (const auto& row : tour.items(kSyncLog))
                if (row.size() >= 4 && row[0] == "item")
                    out.push_back(row[3]);
            return out;
        };
        const std::size_t before = logLines().size();
        std::optional<ScreenRect> button;
        const bool clickable = verdigo::test::waitUntil(
            [&] { return tour.enabled(kSyncPhotos) && (button = tour.control(kSyncPhotos)); },
            std::chrono::seconds(30));
        std::vector<std::string> lines;
        const auto ended = [&] {
            lines = logLines();
            for (std::size_t i = before; i < lines.size(); ++i)
                if (lines[i].starts_with("Photo(s) synchronized") || lines[i].starts_with("User aborted"))
                    return true;
            return false;
        };
        if (clickable && x.click(*button)) {
            EXPECT_TRUE(verdigo::test::waitUntil(ended, kTransferDeadline * 2))
                << tour.current() << ": the log shows " << testing::PrintToString(lines);
            const std::vector<std::string> added(
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end());
            EXPECT_TRUE(std::count(added.begin(), added.end(), "Started photo synchronization."))
                << tour.current() << ": the log shows " << testing::PrintToString(added);
            EXPECT_TRUE(std::none_of(
                added.begin(), added.end(), [](const std::string& line) { return line.starts_with("User aborted"); }))
                << tour.current() << ": the log shows " << testing::PrintToString(added);
            EXPECT_FALSE(camera.empty()) << tour.current() << ": the sample phone has no camera pictures";
            for (const auto& file : camera)
                EXPECT_FALSE(downloaded(file).empty()) << tour.current() << ": " << file << " did not reach the PC";
        } else {
            ADD_FAILURE() << tour.current() << ": the photo button cannot be clicked";
        }
        tour.keep("sync-photos");
    }

    tour.step("the main window's close button");
    const auto close = tour.control(kCloseButton);
    ASSERT_TRUE(close) << "no close button";
    ASSERT_TRUE(x.click(*close));
    EXPECT_TRUE(verdigo::test::waitUntil([&] { return !tour.mainWindow(); }, std::chrono::seconds(60)))
        << tour.current() << ": the main window stays";
    // The panel answers Exit with "close the main window first" while the
    // host is still saving its stores, which a loaded machine makes last.
    EXPECT_TRUE(verdigo::test::waitUntil(
        [&] { return !childRunning(suite.panel().pid(), "Keystone"); }, std::chrono::seconds(60)))
        << tour.current() << ": the host does not end";

    tour.step("the tray's Exit");
    ProbeClient panel(suite.panel().pid());
    std::optional<ScreenRect> tray;
    ASSERT_TRUE(verdigo::test::waitUntil(
        [&] {
            for (const auto& row : panel.ask({"windows"}).rows)
                if (row.size() >= 4 && row[0] == "window" && row[2].find("Tray") != std::string::npos)
                    tray = verdigo::test::parseScreenRect(row[3]);
            return tray.has_value();
        },
        std::chrono::seconds(30)))
        << "no tray icon shows; the panel's windows:\n"
        << testing::PrintToString(panel.ask({"windows"}).rows);
    ASSERT_TRUE(x.click(*tray, 3));
    const auto menu = [&]() -> std::optional<ScreenRect> {
        for (const auto& row : panel.ask({"windows"}).rows)
            if (row.size() > 3 && row[0] == "window" && row[2].find("Menu") != std::string::npos)
                return verdigo::test::parseScreenRect(row[3]);
        return std::nullopt;
    };
    std::optional<ScreenRect> shown;
    ASSERT_TRUE(verdigo::test::waitUntil([&] { return (shown = menu()).has_value(); }, std::chrono::seconds(30)))
        << "the tray's menu does not open";
    x.idleOver(*shown);
    // Exit is the menu's last row, at its foot.
    ASSERT_TRUE(x.click(shown->centreX(), shown->y + shown->h - 12));
    EXPECT_TRUE(verdigo::test::waitUntil([&] { return !suite.panel().running() || !menu(); }, std::chrono::seconds(10)))
        << "the tray's menu stays open after a click on Exit";
    const auto code = suite.expectSuiteEndedWithNothingLeft();
    EXPECT_EQ(code, std::optional<int>(0)) << "the panel's exit code";
    EXPECT_EQ(suite.agent().stop(30000).value_or(-1), 0);

    tour.step("nothing left behind");
    display.reset();
    EXPECT_EQ(filesUnder(home), std::vector<std::string>()) << "written into the home folder";
    EXPECT_EQ(newEntries("/dev/shm", shmBefore, shmPrefix), std::vector<std::string>()) << "left in /dev/shm";
    const auto tmpAdded = newEntries("/tmp", tmpBefore, shmPrefix);
    EXPECT_EQ(suiteLike(tmpAdded), std::vector<std::string>()) << "left in /tmp";
    std::cout << "came to /tmp meanwhile: " << testing::PrintToString(tmpAdded) << std::endl;

    if (::testing::Test::HasFailure())
        ADD_FAILURE() << "the tour's steps:\n" << tour.summary() << dumpLogs();
}
