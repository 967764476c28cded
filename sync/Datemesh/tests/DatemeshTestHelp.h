// What the calendar sync's tests share: dates by their fields.
#pragma once

#include "compat/pim/calendar/OleDates.h"

namespace datemesh_test {

inline double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return compat::pim::oleFromCivil(compat::pim::CivilTime{y, mo, d, h, mi, s});
}

} // namespace datemesh_test
