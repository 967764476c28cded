#include "sdk/CxStringInternals.h"

namespace basalt::detail {

std::u16string formatText(const char16_t* format, va_list)
{
    return format ? std::u16string(format) : std::u16string();
}

} // namespace basalt::detail
