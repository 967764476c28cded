// The status bar's search debounce: a change of the search box is sent as
// one search once the box has been quiet for more than a second, cleaned
// of surrounding white space and of the characters ",-_*?:;|&!~", and only
// when it differs from the last search sent. The bar calls OnChange for
// each EN_CHANGE and Poll from its 500 ms timer. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace keystone {

class KEYSTONEPANES_EXPORT SearchDebounce
{
public:
    static constexpr std::uint32_t kQuietMs = 1000;
    static constexpr unsigned kTimerMs = 500;
    using Clock = std::function<std::uint32_t()>; // milliseconds, wrapping

    // Without a clock, the system's tick count.
    explicit SearchDebounce(Clock clock = {});

    void OnChange();
    // The text to send as WM_SEARCH, or nothing.
    std::optional<std::u16string> Poll(const std::u16string& boxText);
    // A caption put into the box counts as sent.
    void SetLastSent(const std::u16string& text) { m_lastSent = text; }
    const std::u16string& LastSent() const { return m_lastSent; }
    bool Pending() const { return m_pending; }

    static std::u16string CleanSearchText(const std::u16string& text);

private:
    Clock m_clock;
    std::uint32_t m_lastChange = 0;
    bool m_pending = false;
    std::u16string m_lastSent;
};

} // namespace keystone
