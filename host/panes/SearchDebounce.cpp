/*
 * Holds back search text until typing pauses: OnChange stamps the time and sets the pending flag,
 * and Poll compares that stamp with the clock, then cleans the text and checks it against the last
 * one sent.
 */
#include "host/panes/SearchDebounce.h"

#include "host/panes/BarTreeRules.h"

#include <chrono>

namespace keystone {

SearchDebounce::SearchDebounce(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }))
{ }

void SearchDebounce::OnChange()
{
    m_lastChange = m_clock();
    m_pending = true;
}

std::optional<std::u16string> SearchDebounce::Poll(const std::u16string& boxText)
{
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 0x00000300 is 1024 ms,
    // which is past the limit.
    if (!m_pending || static_cast<std::uint32_t>(m_clock() - m_lastChange) <= kQuietMs)
        return std::nullopt;
    // Dropped even if nothing is sent, so a letter typed and removed again costs no search.
    m_pending = false;
    std::u16string text = CleanSearchText(boxText);
    const bool differs = text != m_lastSent;
    m_lastSent = text;
    if (!differs)
        return std::nullopt;
    return text;
}

std::u16string SearchDebounce::CleanSearchText(const std::u16string& text)
{
    std::u16string out = TrimBlanks(text);
    for (char16_t& c : out) {
        if (std::u16string_view(u",-_*?:;|&!~").find(c) != std::u16string_view::npos)
            c = u' ';
    }
    return out;
}

} // namespace keystone
