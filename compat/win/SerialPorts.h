// Names of the serial ports the suite lists where Windows has "COM1".."COM8":
// the n-th port is the kernel's ttyS device n - 1.
#pragma once

#include <string>

namespace compat {

inline std::u16string serialPortName(int number)
{
    std::u16string name = u"/dev/ttyS";
    for (char c : std::to_string(number - 1))
        name += static_cast<char16_t>(c);
    return name;
}

// The infrared and the PhoNet links that follow the serial ports in the list.
inline constexpr char16_t kInfraredPortName[] = u"/dev/ircomm0";
inline constexpr char16_t kPhonetPortName[] = u"phonet0";

} // namespace compat
