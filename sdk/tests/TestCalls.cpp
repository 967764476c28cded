// A library whose exports the tests call by name.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::uint32_t TestSubtract(std::uint32_t a, std::uint32_t b)
{
    return a - b;
}
