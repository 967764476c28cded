/*
 * Holds a conversation with another process through window messages. A request goes as WM_COPYDATA
 * to the probe's window, found by its class name, and the reply comes as a second WM_COPYDATA to a
 * window made here, whose handler leaves the bytes in m_answer. ask() makes one such round trip
 * and parses the reply; the other methods build the fields, call ask() and pick cells out of the
 * rows, and the waiting ones repeat that inside pumpUntil(). m_answer is a single slot, so
 * requests must not overlap.
 */
#include "sdk/tests/support/gui/ProbeClient.h"

#include "compat/ui/TestProbe.h"
#include "compat/win/Messages.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace verdigo::test {

ProbeClient::ProbeClient(pid_t program)
    : m_program(program)
{
    m_window = compat::createWindow(u"", u"", [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The message is compared first: lParam is a COPYDATASTRUCT only for WM_COPYDATA, and the
        // || stops before data is read for another message.
        if (message != WM_COPYDATA || !data || data->dwData != compat::ui::TestProbe::kAnswer)
            return DefWindowProc(window, message, wParam, lParam);
        // Copied by length, since the sender's buffer is valid only while this message is handled.
        m_answer.emplace(static_cast<const char*>(data->lpData), data->cbData);
        return LRESULT(1);
    });
}

ProbeClient::~ProbeClient()
{
    // The window's handler holds this object's address, so the window must not outlive it.
    if (m_window)
        DestroyWindow(m_window);
}

ProbeClient::Answer ProbeClient::ask(const std::vector<std::string>& fields, std::chrono::milliseconds deadline)
{
    std::string request = compat::ui::TestProbe::request(fields);
    const std::u16string name = compat::ui::TestProbe::className(static_cast<DWORD>(m_program));
    HWND probe = nullptr;
    // Looked up anew for each request, so a program that is still starting is waited for.
    pumpUntil([&] { return (probe = FindWindow(name.c_str(), nullptr)) != nullptr; }, deadline);
    Answer answer;
    if (!probe) {
        answer.error = "the program's probe does not answer";
        return answer;
    }
    // An answer left from an earlier request must not pass for this one's.
    m_answer.reset();
    COPYDATASTRUCT data{compat::ui::TestProbe::kRequest, static_cast<DWORD>(request.size()), request.data()};
    DWORD_PTR result = 0;
    // The reply has to arrive during this call, as m_answer is read right after it. The search
    // above and this send each get the whole deadline: with 10 s, the two may take 20 s together.
    SendMessageTimeout(probe, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window), reinterpret_cast<LPARAM>(&data), 0,
        static_cast<UINT>(deadline.count()), &result);
    if (!m_answer) {
        answer.error = "no answer to \"" + fields.front() + "\"";
        return answer;
    }
    auto read = compat::ui::TestProbe::readAnswer(*m_answer);
    answer.ok = read.ok;
    answer.error = read.ok ? std::string() : "error " + read.error;
    answer.rows = std::move(read.rows);
    return answer;
}

ProbeClient::Answer ProbeClient::askUntilOk(const std::vector<std::string>& fields, std::chrono::milliseconds deadline)
{
    Answer answer;
    pumpUntil(
        [&] {
            answer = ask(fields);
            return answer.ok;
        },
        deadline);
    return answer;
}

bool ProbeClient::windowShows(const std::string& title)
{
    const Answer answer = ask({"windows"});
    return std::any_of(answer.rows.begin(), answer.rows.end(),
        [&](const Row& row) { return row.size() > 1 && row[0] == "window" && row[1] == title; });
}

bool ProbeClient::waitForWindows(
    const std::function<bool(const std::vector<Row>&)>& condition, std::chrono::milliseconds deadline)
{
    return pumpUntil(
        [&] {
            const Answer answer = ask({"windows"});
            // A failed request counts as "not yet", so the condition sees rows of good answers
            // only.
            return answer.ok && condition(answer.rows);
        },
        deadline);
}

std::optional<ProbeClient::Row> ProbeClient::control(const std::string& title, int id)
{
    // The rows are flat: a "window" row is followed by its controls, so the flag carries the
    // window over to them. The returned row drops the leading "control", which puts the id at
    // index 0.
    bool inWindow = false;
    for (Row& row : ask({"windows"}).rows) {
        if (!row.empty() && row[0] == "window")
            inWindow = row.size() > 1 && row[1] == title;
        else if (inWindow && row.size() >= 6 && row[0] == "control" && row[1] == std::to_string(id))
            return Row(std::make_move_iterator(row.begin() + 1), std::make_move_iterator(row.end()));
    }
    return std::nullopt;
}

bool ProbeClient::keepGrab(const std::string& title, const std::string& name)
{
    if (!ask({"grab", title, name}).ok)
        return false;
    const char* root = std::getenv("VERDIGO_ROOT");
    if (!root)
        return false;
    std::error_code error;
    // A failure here is not checked by itself: the copy then fails too and gives the result.
    std::filesystem::create_directories(artifactFolder(), error);
    return std::filesystem::copy_file(std::filesystem::path(root) / "probe" / (name + ".png"),
        artifactFolder() / (name + ".png"), std::filesystem::copy_options::overwrite_existing, error);
}

std::vector<std::string> ProbeClient::columnTexts(const std::string& title, int id, int column)
{
    std::vector<std::string> texts;
    // Two cells precede the columns in an "item" row, so column 1 is row[3].
    const auto cell = static_cast<std::size_t>(column) + 2;
    for (const Row& row : ask({"items", title, std::to_string(id)}).rows)
        if (row.size() > cell && row[0] == "item")
            texts.push_back(row[cell]);
    return texts;
}

bool ProbeClient::waitForPosted(std::chrono::milliseconds deadline)
{
    const Answer mark = ask({"mark"});
    if (!mark.ok || mark.rows.empty() || mark.rows.front().size() != 2)
        return false;
    const std::string number = mark.rows.front()[1];
    // The mark's number is asked about until the probe confirms it.
    return pumpUntil([&] { return ask({"marked", number}).ok; }, deadline);
}

std::vector<int> ProbeClient::timerIds(const std::string& title)
{
    std::vector<int> ids;
    for (const Row& row : ask({"timers", title}).rows)
        if (row.size() == 3 && row[0] == "timer")
            ids.push_back(std::atoi(row[2].c_str()));
    return ids;
}

std::vector<std::string> ProbeClient::boxTexts()
{
    std::vector<std::string> texts;
    for (const Row& row : ask({"boxes"}).rows)
        if (row.size() == 4)
            texts.push_back(row[3]);
    return texts;
}

ChildOptions probedHostOptions(const std::filesystem::path& root)
{
    const std::filesystem::path runtime = root / "xdg-runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return ChildOptions{.errorLog = root / "keystone.err",
        .environment = {{"VERDIGO_TEST_PROBE", "1"}, {"XDG_RUNTIME_DIR", runtime.string()},
            {"HOME", (root / "home").string()}, {"XDG_CONFIG_HOME", (root / "xdg-config").string()}}};
}

} // namespace verdigo::test
