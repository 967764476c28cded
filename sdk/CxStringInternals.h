// Inner workings of CxString shared by its source files: the text block
// layout, the static empty text, unit case mapping and the formatter.
// Not exported; any thread (blocks themselves belong to one string).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace basalt::detail {

class BlockOwner;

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

inline BlockHeader* headerOf(char16_t* text)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(text) - sizeof(BlockHeader));
}

char16_t* emptyText();
bool isStatic(char16_t* text);
// Capacity n units (n >= 0), units 0 and n set to 0.
char16_t* allocBlock(int n);
// Nothing for the static empty text; else the scratch buffer, then the block.
void freeBlock(char16_t* text);
// Replaces any earlier scratch buffer by one of n + 1 units holding the text's start.
char16_t* makeScratch(char16_t* text, int n);
const char16_t* scratchOf(char16_t* text);
int scratchCapacityOf(char16_t* text);

char16_t upperUnit(char16_t ch);
char16_t lowerUnit(char16_t ch);

// The whole output of a wide printf format; may hold 0 units from %c.
std::u16string formatText(const char16_t* format, va_list args);

} // namespace basalt::detail
