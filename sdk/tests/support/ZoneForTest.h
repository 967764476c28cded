// The process's time zone set for one test: TZ names the zone while the
// object lives, and what TZ was before comes back afterwards. Programs the
// test starts meanwhile inherit the zone.
#pragma once

#include "compat/win/HostClock.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace verdigo::test {

class ZoneForTest
{
public:
    explicit ZoneForTest(const char* zone)
    {
        if (const char* before = std::getenv("TZ"))
            m_before = before;
        ::setenv("TZ", zone, 1);
        compat::refreshTimeZone();
    }
    ~ZoneForTest()
    {
        if (m_before)
            ::setenv("TZ", m_before->c_str(), 1);
        else
            ::unsetenv("TZ");
        compat::refreshTimeZone();
    }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    std::optional<std::string> m_before;
};

} // namespace verdigo::test
