// The text of a fixed-size UTF-16 field of the shared state or the
// capability record: up to its first 0 unit, never past its end, since the
// engine or the phone may fill a field whole. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace panel {

template<std::size_t N>
std::u16string FieldText(const char16_t (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::u16string(field, n);
}

} // namespace panel
