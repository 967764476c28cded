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
#include "compat/commonry/Commonry.h"
#include "compat/ui/TestProbe.h"
#include "compat/win/Messages.h"
#include "sdk/EngineAgentSettings.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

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
      "test probe (the suite runs with VERDIGO_TEST_PROBE=1).\n";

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

// Opens the contacts module from the sidebar and runs its Sync (download,
// then update) through the host's test probe; false when the phone book
// was not downloaded.
bool downloadContacts(HWND main, std::chrono::steady_clock::time_point end)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    HWND probe = FindWindow(compat::ui::TestProbe::className(pid).c_str(), nullptr);
    if (!probe) {
        std::fprintf(stderr, "verdigo-run-helper: the host has no test probe (VERDIGO_TEST_PROBE=1)\n");
        return false;
    }
    std::string answer;
    HWND self = compat::createWindow(u"", u"", [&answer](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (message != WM_COPYDATA || !data || data->dwData != compat::ui::TestProbe::kAnswer)
            return DefWindowProc(window, message, wParam, lParam);
        answer.assign(static_cast<const char*>(data->lpData), data->cbData);
        return LRESULT(1);
    });
    const auto untilOk = [&](const std::string& request) {
        std::string first;
        while (std::chrono::steady_clock::now() < end) {
            first = askProbe(probe, self, request, answer, 10000);
            if (first == "ok")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::fprintf(stderr, "verdigo-run-helper: \"%s\": %s\n", request.c_str(), first.c_str());
        return false;
    };
    const bool shown = untilOk("item\tVerdigo\t0\tContacts") && untilOk("items\tVerdigo\t4201");
    // The view takes Sync only once the host has told it of the connection,
    // a moment after the engine's status says so; until then Sync does
    // nothing, so it is sent again. The download ends with its message,
    // which the probe recorded.
    bool downloaded = false;
    while (shown && !downloaded && std::chrono::steady_clock::now() < end) {
        if (askProbe(probe, self, "send\tVerdigo\t36010", answer, 300000) != "ok")
            break;
        askProbe(probe, self, "boxes", answer, 10000);
        downloaded = answer.find("Contacts is downloaded successfully.") != std::string::npos;
        if (!downloaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (shown) {
        std::printf(downloaded ? "contacts: downloaded\n"
                               : "contacts: shown, but the phone book was not downloaded (Sync did not run)\n");
        std::fflush(stdout);
    }
    DestroyWindow(self);
    return shown && downloaded;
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
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "verdigo-run-helper: the screen could not be saved to %s\n", file);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int value = 0;
    if (command == "point-engine" && argc == 3 && number(argv[2], 1, 65535, value))
        return pointEngine(value);
    if ((command == "shot" || command == "shot-contacts")
        && (argc == 3 || (argc == 4 && number(argv[3], 1, 3600, value))))
        return shot(argc, argv, argv[2], argc == 4 ? value : 120, command == "shot-contacts");
    std::fputs(kUsage, stderr);
    return 2;
}
