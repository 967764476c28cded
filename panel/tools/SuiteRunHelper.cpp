// verdigo-run-helper: what scripts/run needs from inside the suite's own
// state, under the same VERDIGO_ROOT as the programs it runs.
//
//   verdigo-run-helper point-engine PORT   the engine's agent settings: 127.0.0.1:PORT, no discovery, no ADB
//   verdigo-run-helper shot FILE [SECONDS] waits until the engine is connected and the main window shows,
//                                          then saves the screen as a PNG; prints each engine status change
//   verdigo-run-helper shot-contacts FILE [SECONDS]
//                                          the same, after opening the contacts module and downloading
//                                          the phone book through the host's test probe
//                                          (VERDIGO_TEST_PROBE=1 for the suite)
//   verdigo-run-helper shot-pages FOLDER [SECONDS]
//                                          opens every page of the sidebar's two sides in turn through
//                                          the host's test probe and saves the screen of each in FOLDER
//   verdigo-run-helper settings            prints the settings store, one key and its values at a time
//   verdigo-run-helper wifi-ready          marks the WiFi agent set up, so the host does not open the
//                                          WiFi set-up page at its start
//   verdigo-run-helper quiet-reminders     silences the panel's start and end reminders, for a run
//                                          with nobody at the screen
//   verdigo-run-helper leftovers           prints the suite's shared-memory entries and lock files that
//                                          exist, one a line, without sweeping any
#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/TestProbe.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "compat/win/Paths.h"
#include "compat/win/Registry.h"
#include "compat/win/TextCodec.h"
#include "sdk/EngineAgentSettings.h"
#include "sdk/ProfileFile.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kUsage
    = "usage: verdigo-run-helper point-engine PORT\n"
      "       verdigo-run-helper shot FILE [SECONDS]\n"
      "       verdigo-run-helper shot-contacts FILE [SECONDS]\n"
      "Helps scripts/run: points the engine at the agent on 127.0.0.1:PORT, or waits until the suite is\n"
      "connected with its main window shown (default 120 s) and saves the screen to FILE (PNG);\n"
      "shot-contacts first opens the contacts module and downloads the phone book through the host's\n"
      "test probe (the suite runs with VERDIGO_TEST_PROBE=1).\n"
      "       verdigo-run-helper shot-pages FOLDER [SECONDS]\n"
      "                                       opens each page of the sidebar (PC, then handset) through the\n"
      "                                       probe and saves the screen of each in FOLDER\n"
      "       verdigo-run-helper settings     prints the settings store (keys, values and their types)\n"
      "       verdigo-run-helper wifi-ready   marks the WiFi agent as set up, so the host does not open\n"
      "                                       the WiFi set-up page in the browser at its start\n"
      "       verdigo-run-helper quiet-reminders  silences the panel's start and end reminders, for a\n"
      "                                       run with nobody at the screen\n"
      "       verdigo-run-helper leftovers    prints the suite's shared-memory entries and lock files that\n"
      "                                       exist now, one a line, without sweeping any\n"
      "All of it under VERDIGO_ROOT when set, else in your own settings and folders.\n";

const char* statusWord(int status)
{
    switch (status) {
    case 1:
        return "no phone";
    case 2:
        return "connecting";
    case 3:
        return "connected";
    case 4:
        return "connected, executing";
    default:
        return "not started";
    }
}

bool number(const char* text, int low, int high, int& value)
{
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && value >= low && value <= high;
}

int pointEngine(int port)
{
    verdigo::writeLocalAgentSettings(port);
    return 0;
}

std::string utf8(std::u16string_view text)
{
    return compat::utf16ToUtf8(std::u16string(text));
}

// A value as text: numbers in decimal and hex, texts quoted, anything else
// as hex bytes.
std::string valueText(DWORD type, const std::vector<BYTE>& data)
{
    char number[64];
    switch (type) {
    case REG_DWORD:
        if (data.size() == 4) {
            const std::uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
            std::snprintf(number, sizeof number, "%u (0x%X)", v, v);
            return std::string("dword ") + number;
        }
        break;
    case REG_QWORD:
        if (data.size() == 8) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | data[std::size_t(i)];
            std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(v));
            return std::string("qword ") + number;
        }
        break;
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
        std::u16string text;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        while (!text.empty() && text.back() == u'\0')
            text.pop_back();
        for (char16_t& c : text)
            if (c == u'\0')
                c = u'|';
        return std::string(type == REG_SZ      ? "text"
                       : type == REG_EXPAND_SZ ? "expand-text"
                                               : "texts")
            + " \"" + utf8(text) + "\"";
    }
    default:
        break;
    }
    std::string out = "type " + std::to_string(type) + " bytes";
    for (BYTE b : data) {
        std::snprintf(number, sizeof number, " %02X", b);
        out += number;
    }
    return out;
}

void printKey(HKEY parent, const std::u16string& path)
{
    HKEY key = nullptr;
    if (compat::RegOpenKeyEx(parent, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::u16string> subKeys;
    std::vector<char16_t> name(compat::kRegMaxValueName + 1);
    std::vector<std::pair<std::u16string, std::string>> values;
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD size = 0;
        if (compat::RegEnumValue(key, i, name.data(), &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size);
        DWORD got = size;
        const std::u16string valueName(name.data(), length);
        compat::RegQueryValueEx(key, valueName.c_str(), nullptr, &type, data.data(), &got);
        data.resize(got);
        values.emplace_back(valueName, valueText(type, data));
    }
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        if (compat::RegEnumKeyEx(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subKeys.emplace_back(name.data(), length);
    }
    compat::RegCloseKey(key);
    if (!values.empty()) {
        std::printf("[%s]\n", utf8(path).c_str());
        for (const auto& [valueName, text] : values)
            std::printf("  %s = %s\n", valueName.empty() ? "(default)" : utf8(valueName).c_str(), text.c_str());
    }
    for (const std::u16string& sub : subKeys)
        printKey(parent, path.empty() ? sub : path + u"\\" + sub);
}

int printSettings()
{
    std::printf("settings store %s\n", compat::registryStorePath().c_str());
    printKey(HKEY_CURRENT_USER, u"");
    return 0;
}

// The flag the host's first-run check reads: a WiFi-only phone has connected
// once, so the set-up page is not opened.
int markWiFiReady()
{
    const std::filesystem::path folder = compat::dataFolder();
    compat::ensurePrivateFolder(folder);
    const std::u16string file = compat::utf8ToUtf16((folder / "verdigo_cfg.ini").string());
    const DWORD handle = WR_BEGIN(file.c_str(), false);
    const bool written = handle && WR_INT(u"CHECK_INFOR", u"WIFI_AGENT_READY", 1, handle) && WR_END(handle);
    if (!written) {
        std::fprintf(stderr, "verdigo-run-helper: %s could not be written\n", (folder / "verdigo_cfg.ini").c_str());
        return 1;
    }
    return 0;
}

// One request to the probe of a program (its fields split by tabs), answered
// into our window as JSON; "ok", or "error <why>".
std::string askProbe(HWND probe, HWND self, const std::string& request, std::string& answer, unsigned timeoutMs)
{
    answer.clear();
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = request.find('\t', start);
        fields.push_back(request.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    std::string json = compat::ui::TestProbe::request(fields);
    COPYDATASTRUCT data{compat::ui::TestProbe::kRequest, static_cast<DWORD>(json.size()), json.data()};
    DWORD_PTR result = 0;
    SendMessageTimeout(
        probe, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&data), 0, timeoutMs, &result);
    const auto read = compat::ui::TestProbe::readAnswer(answer);
    return read.ok ? "ok" : "error " + read.error;
}

// A window of ours that takes the probe's answers, for the life of the
// object.
class ProbeLink
{
public:
    explicit ProbeLink(HWND main)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(main, &pid);
        m_probe = FindWindow(compat::ui::TestProbe::className(pid).c_str(), nullptr);
        if (!m_probe)
            std::fprintf(stderr, "verdigo-run-helper: the host has no test probe (VERDIGO_TEST_PROBE=1)\n");
        m_self = compat::createWindow(u"", u"", [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (message != WM_COPYDATA || !data || data->dwData != compat::ui::TestProbe::kAnswer)
                return DefWindowProc(window, message, wParam, lParam);
            answer.assign(static_cast<const char*>(data->lpData), data->cbData);
            return LRESULT(1);
        });
    }
    ~ProbeLink() { DestroyWindow(m_self); }
    ProbeLink(const ProbeLink&) = delete;
    ProbeLink& operator=(const ProbeLink&) = delete;

    explicit operator bool() const { return m_probe != nullptr; }
    std::string ask(const std::string& request, unsigned timeoutMs)
    {
        return askProbe(m_probe, m_self, request, answer, timeoutMs);
    }
    // Asks again until the probe says "ok" or the time is up (the page may
    // still be loading its module); says why when it never did.
    bool untilOk(const std::string& request, std::chrono::steady_clock::time_point end)
    {
        std::string first;
        while (std::chrono::steady_clock::now() < end) {
            first = ask(request, 10000);
            if (first == "ok")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::fprintf(stderr, "verdigo-run-helper: \"%s\": %s\n", request.c_str(), first.c_str());
        return false;
    }

    std::string answer;

private:
    HWND m_probe = nullptr;
    HWND m_self = nullptr;
};

// Opens the contacts module from the sidebar and runs its Sync (download,
// then update) through the host's test probe; false when the phone book
// was not downloaded.
bool downloadContacts(HWND main, std::chrono::steady_clock::time_point end)
{
    ProbeLink probe(main);
    if (!probe)
        return false;
    const bool shown = probe.untilOk("item\tVerdigo\t0\tContacts", end) && probe.untilOk("items\tVerdigo\t4201", end);
    // The view takes Sync only once the host has told it of the connection,
    // a moment after the engine's status says so; until then Sync does
    // nothing, so it is sent again. The download ends with its message,
    // which the probe recorded.
    bool downloaded = false;
    while (shown && !downloaded && std::chrono::steady_clock::now() < end) {
        if (probe.ask("send\tVerdigo\t36010", 300000) != "ok")
            break;
        probe.ask("boxes", 10000);
        downloaded = probe.answer.find("Contacts is downloaded successfully.") != std::string::npos;
        if (!downloaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (shown) {
        std::printf(downloaded ? "contacts: downloaded\n"
                               : "contacts: shown, but the phone book was not downloaded (Sync did not run)\n");
        std::fflush(stdout);
    }
    return shown && downloaded;
}

bool saveScreen(const std::string& file)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "verdigo-run-helper: the screen could not be saved to %s\n", file.c_str());
        return false;
    }
    return true;
}

// The sidebar's pages, PC side first; a handset page shares its name with a
// PC page and is the last item of that name.
struct Page
{
    const char* name;
    bool handset;
};
constexpr Page kPages[] = {{"Online Space", false}, {"Contacts", false}, {"Messages", false}, {"Photos", false},
    {"Videos", false}, {"Music", false}, {"Application", false}, {"Files", false}, {"Sync", false},
    {"Information", true}, {"Photos", true}, {"Videos", true}, {"Music", true}};

int shotPages(int argc, char** argv, const std::string& folder, int seconds)
{
    QGuiApplication app(argc, argv);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    HWND main = nullptr;
    while (!(main = FindWindow(nullptr, u"Verdigo")) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ProbeLink probe(main);
    if (!main || !probe)
        return 1;
    int failed = 0;
    int n = 0;
    for (const Page& page : kPages) {
        std::string file = std::string(page.handset ? "handset-" : "pc-") + page.name;
        for (char& c : file)
            c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++n);
        file = folder + "/" + number + file + ".png";
        const std::string request = std::string("item\tVerdigo\t0\t") + page.name + (page.handset ? "\tlast" : "");
        if (!probe.untilOk(request, end)) {
            ++failed;
            continue;
        }
        // Each page lists what it reads from its store or the phone first.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (saveScreen(file)) {
            std::printf("page: %s%s: %s\n", page.handset ? "handset " : "", page.name, file.c_str());
            std::fflush(stdout);
        } else {
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

int shot(int argc, char** argv, const char* file, int seconds, bool contacts)
{
    QGuiApplication app(argc, argv);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int seen = -1;
    HWND main = nullptr;
    while (std::chrono::steady_clock::now() < end) {
        const int status = g_nEngineStatus;
        if (status != seen) {
            std::printf("engine: %s\n", statusWord(status));
            std::fflush(stdout);
            seen = status;
        }
        // The main window's title; the panel's frame is "Verdigo Panel".
        main = FindWindow(nullptr, u"Verdigo");
        if (main && status == 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!main || g_nEngineStatus != 3) {
        std::fprintf(stderr, "verdigo-run-helper: after %d s the engine is %s and the main window %s\n", seconds,
            statusWord(g_nEngineStatus), main ? "shows" : "does not show");
        return 1;
    }
    if (contacts && !downloadContacts(main, end))
        return 1;
    // Let the window paint what the connection changed.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return saveScreen(file) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    compat::keepLibraryFoldersUnderRoot();
    int value = 0;
    if (command == "settings" && argc == 2)
        return printSettings();
    if (command == "wifi-ready" && argc == 2)
        return markWiFiReady();
    if (command == "quiet-reminders" && argc == 2) {
        SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
        SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
        return 0;
    }
    if (command == "leftovers" && argc == 2) {
        for (const std::filesystem::path& file : compat::objectFilesPresent())
            std::printf("%s\n", file.c_str());
        return 0;
    }
    if (command == "point-engine" && argc == 3 && number(argv[2], 1, 65535, value))
        return pointEngine(value);
    if ((command == "shot" || command == "shot-contacts")
        && (argc == 3 || (argc == 4 && number(argv[3], 1, 3600, value))))
        return shot(argc, argv, argv[2], argc == 4 ? value : 120, command == "shot-contacts");
    if (command == "shot-pages" && (argc == 3 || (argc == 4 && number(argv[3], 1, 3600, value))))
        return shotPages(argc, argv, argv[2], argc == 4 ? value : 180);
    if (command.empty())
        std::fprintf(stderr, "verdigo-run-helper: a command is needed\n");
    else if (command != "point-engine" && command != "shot" && command != "shot-contacts" && command != "shot-pages"
        && command != "settings" && command != "wifi-ready" && command != "quiet-reminders" && command != "leftovers")
        std::fprintf(stderr, "verdigo-run-helper: unknown command %s\n", command.c_str());
    else
        std::fprintf(stderr, "verdigo-run-helper: wrong arguments for %s\n", command.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}
