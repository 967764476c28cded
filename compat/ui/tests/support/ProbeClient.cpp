/*
 * Lets a test question another running program through window messages. ask finds the window whose
 * class name is made from the program's process id, sends it a WM_COPYDATA request and reads the
 * reply that this object's own window has stored in m_answer. The other queries are built on ask,
 * and those that wait repeat it through pumpUntil.
 */
#include "compat/ui/tests/support/ProbeClient.h"

#include "compat/ui/TestProbe.h"
#include "compat/ui/tests/support/GuiTest.h"
#include "compat/win/Messages.h"

#include <algorithm>

namespace verdigo::test {

namespace {

// A backslash before t, n or r becomes a tab, newline or carriage return; before any other
// character it is dropped, so a doubled one gives a single backslash. A lone one at the end is
// kept.
std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Keeps empty parts, so fields hold their positions: "a,,b" at commas gives "a", "" and "b".
std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find(separator, start);
        parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

} // namespace

ProbeClient::ProbeClient(pid_t program)
    : m_program(program)
{
    m_window = compat::createWindow(u"", u"", [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // lParam points to a COPYDATASTRUCT only for WM_COPYDATA, so the message is tested before
        // data is read.
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (message != WM_COPYDATA || !data || data->dwData != compat::ui::TestProbe::kAnswer)
            return DefWindowProc(window, message, wParam, lParam);
        // Copied now, because the sender's data is valid only while this message is handled.
        m_answer.emplace(static_cast<const char*>(data->lpData), data->cbData);
        return LRESULT(1);
    });
}

ProbeClient::~ProbeClient()
{
    if (m_window)
        DestroyWindow(m_window);
}

// fields must hold at least one entry, as the error text reads the first. The deadline applies to
// the search and again to the send.
ProbeClient::Answer ProbeClient::ask(const std::vector<std::string>& fields, std::chrono::milliseconds deadline)
{
    std::string request;
    for (const auto& field : fields)
        request += (request.empty() ? "" : "\t") + field;
    const std::u16string name = compat::ui::TestProbe::className(static_cast<DWORD>(m_program));
    HWND probe = nullptr;
    pumpUntil([&] { return (probe = FindWindow(name.c_str(), nullptr)) != nullptr; }, deadline);
    Answer answer;
    if (!probe) {
        answer.error = "the program's probe does not answer";
        return answer;
    }
    // Without this, a probe that stays silent would seem to have given the previous answer again.
    m_answer.reset();
    COPYDATASTRUCT data{compat::ui::TestProbe::kRequest, static_cast<DWORD>(request.size()), request.data()};
    DWORD_PTR result = 0;
    SendMessageTimeout(probe, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window), reinterpret_cast<LPARAM>(&data), 0,
        static_cast<UINT>(deadline.count()), &result);
    if (!m_answer) {
        answer.error = "no answer to \"" + fields.front() + "\"";
        return answer;
    }
    auto lines = split(*m_answer, '\n');
    if (lines.empty() || lines.front() != "ok") {
        answer.error = lines.empty() ? std::string("empty answer") : lines.front();
        return answer;
    }
    answer.ok = true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        Row row;
        // Split first and unescaped after, so an escaped tab stays inside its field.
        for (const auto& field : split(lines[i], '\t'))
            row.push_back(unescape(field));
        answer.rows.push_back(std::move(row));
    }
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
            return answer.ok && condition(answer.rows);
        },
        deadline);
}

std::vector<std::string> ProbeClient::boxTexts()
{
    std::vector<std::string> texts;
    // A failed ask has no rows, so it looks the same here as no boxes.
    for (const Row& row : ask({"boxes"}).rows)
        if (row.size() == 4)
            texts.push_back(row[3]);
    return texts;
}

} // namespace verdigo::test
