// Inner workings of CxString shared by its source files: the text block
// layout, the static empty text, unit case mapping and the formatter.
// Not exported; any thread (blocks themselves belong to one string).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace basalt::detail {

class BlockOwner;

#ifdef BASALT_BUILD_UNIT
// The unit type of the library being built: char16_t for BasaltU, char for Basalt.
using BuildUnit = BASALT_BUILD_UNIT;
#endif

// Sits right before every text. Pointer-sized where a pointer is kept; the
// static empty text is marked by a scratch word of all ones.
struct BlockHeader
{
    BlockOwner* owner;
    std::uint32_t capacity;
    std::uint32_t scratchCapacity;
    std::uintptr_t scratch;
};

constexpr std::uintptr_t kStaticScratch = ~std::uintptr_t(0);

template<typename Ch>
inline BlockHeader* headerOf(Ch* text)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(text) - sizeof(BlockHeader));
}

// Made for the unit type of the library being built (BASALT_BUILD_UNIT).
template<typename Ch>
Ch* emptyText();
template<typename Ch>
bool isStatic(Ch* text);
// Capacity n units (n >= 0), units 0 and n set to 0.
template<typename Ch>
Ch* allocBlock(int n);
// Nothing for the static empty text; else the scratch buffer, then the block.
template<typename Ch>
void freeBlock(Ch* text);
// Replaces any earlier scratch buffer by one of n + 1 units holding the text's start.
template<typename Ch>
Ch* makeScratch(Ch* text, int n);
template<typename Ch>
const Ch* scratchOf(Ch* text);
template<typename Ch>
int scratchCapacityOf(Ch* text);

// _ttof of 8-bit text.
double readNarrowFloat(const char* text);

char16_t upperUnit(char16_t ch);
char16_t lowerUnit(char16_t ch);

// The whole output of a printf format; may hold 0 units from %c. With
// narrowText, s and c take 8-bit text and S and C UTF-16, as the 8-bit printf does.
std::u16string formatText(const char16_t* format, va_list args, bool narrowText = false);

} // namespace basalt::detail
