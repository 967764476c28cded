// A layout constant a skin library exports, with the value readers get.
#pragma once

#include <cstdint>

namespace skintest {

struct ExpectedConstant
{
    const char* name;
    std::int32_t value;
};

} // namespace skintest
