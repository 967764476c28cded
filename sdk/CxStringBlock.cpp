/*
 * Allocates and frees the memory behind string texts. One heap block holds a header and, straight
 * after it, the units, so callers pass around only the text pointer and the header is found by
 * stepping back from it. Empty text can come from one shared constant block, told apart by its
 * scratch word. A heap block may also own a second buffer, the scratch, which goes when it is
 * replaced or when the block is freed.
 */
#include "sdk/CxStringInternals.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace basalt::detail {

// Releases blocks on behalf of the library that made them, so a block made by
// this library is never freed by another heap.
class BlockOwner
{
public:
    virtual ~BlockOwner() = default;
    // Matches the ::operator new in allocBlock; the block is raw memory, so no destructor runs.
    virtual void release(BlockHeader* header) { ::operator delete(header); }
};

namespace {

BlockOwner g_owner;

struct StaticEmpty
{
    BlockHeader header;
    BuildUnit text[2];
};

// Never written: the text stays a single 0 unit for every empty string.
constinit const StaticEmpty g_empty{{nullptr, 0, 0, kStaticScratch}, {0, 0}};

// headerOf steps back exactly sizeof(BlockHeader), so padding before the text would break it.
static_assert(offsetof(StaticEmpty, text) == sizeof(BlockHeader));

} // namespace

// The pointer is non-const but the data is constant: callers must check isStatic before writing.
template<typename Ch>
Ch* emptyText()
{
    static_assert(std::is_same_v<Ch, BuildUnit>, "one unit type per library");
    return const_cast<Ch*>(g_empty.text);
}

template<typename Ch>
bool isStatic(Ch* text)
{
    return headerOf(text)->scratch == kStaticScratch;
}

// With n = 10 and 2-byte units on a 64-bit platform this asks for 24 + 11 * 2 = 46 bytes.
template<typename Ch>
Ch* allocBlock(int n)
{
    n = std::max(n, 0);
    void* raw = ::operator new(sizeof(BlockHeader) + (static_cast<std::size_t>(n) + 1) * sizeof(Ch));
    auto* header = static_cast<BlockHeader*>(raw);
    header->owner = &g_owner;
    header->capacity = static_cast<std::uint32_t>(n);
    header->scratchCapacity = 0;
    header->scratch = 0;
    auto* text = reinterpret_cast<Ch*>(header + 1);
    text[0] = 0;
    text[n] = 0;
    return text;
}

namespace {

template<typename Ch>
void freeScratch(BlockHeader* header)
{
    delete[] reinterpret_cast<Ch*>(header->scratch);
    // Cleared at once, so the header holds no dead pointer if the allocation in makeScratch
    // throws.
    header->scratch = 0;
    header->scratchCapacity = 0;
}

} // namespace

template<typename Ch>
void freeBlock(Ch* text)
{
    if (!text || isStatic(text)) {
        return;
    }
    BlockHeader* header = headerOf(text);
    freeScratch<Ch>(header);
    header->owner->release(header);
}

// The text must come from allocBlock, not emptyText. For "abc", n = 5 copies 3 units and n = 2
// copies "ab"; the zero-filled buffer supplies the terminator.
template<typename Ch>
Ch* makeScratch(Ch* text, int n)
{
    BlockHeader* header = headerOf(text);
    freeScratch<Ch>(header);
    auto* scratch = new Ch[static_cast<std::size_t>(n) + 1]();
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(n) && text[length]) {
        ++length;
    }
    std::memcpy(scratch, text, length * sizeof(Ch));
    header->scratch = reinterpret_cast<std::uintptr_t>(scratch);
    header->scratchCapacity = static_cast<std::uint32_t>(n);
    return scratch;
}

template<typename Ch>
const Ch* scratchOf(Ch* text)
{
    if (isStatic(text)) {
        return nullptr;
    }
    return reinterpret_cast<const Ch*>(headerOf(text)->scratch);
}

template<typename Ch>
int scratchCapacityOf(Ch* text)
{
    return isStatic(text) ? 0 : static_cast<int>(headerOf(text)->scratchCapacity);
}

template BuildUnit* emptyText<BuildUnit>();
template bool isStatic(BuildUnit*);
template BuildUnit* allocBlock<BuildUnit>(int);
template void freeBlock(BuildUnit*);
template BuildUnit* makeScratch(BuildUnit*, int);
template const BuildUnit* scratchOf(BuildUnit*);
template int scratchCapacityOf(BuildUnit*);

} // namespace basalt::detail
