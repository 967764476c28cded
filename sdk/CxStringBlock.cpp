#include "sdk/CxStringInternals.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace basalt::detail {

// Releases blocks on behalf of the library that made them, so a block made by
// this library is never freed by another heap.
class BlockOwner
{
public:
    virtual ~BlockOwner() = default;
    virtual void release(BlockHeader* header) { ::operator delete(header); }
};

namespace {

BlockOwner g_owner;

struct StaticEmpty
{
    BlockHeader header;
    char16_t text[2];
};

// Never written: the text stays a single 0 unit for every empty string.
constinit const StaticEmpty g_empty{{nullptr, 0, 0, kStaticScratch}, {0, 0}};

static_assert(offsetof(StaticEmpty, text) == sizeof(BlockHeader));

} // namespace

char16_t* emptyText()
{
    return const_cast<char16_t*>(g_empty.text);
}

bool isStatic(char16_t* text)
{
    return headerOf(text)->scratch == kStaticScratch;
}

char16_t* allocBlock(int n)
{
    n = std::max(n, 0);
    void* raw = ::operator new(sizeof(BlockHeader) + (static_cast<std::size_t>(n) + 1) * sizeof(char16_t));
    auto* header = static_cast<BlockHeader*>(raw);
    header->owner = &g_owner;
    header->capacity = static_cast<std::uint32_t>(n);
    header->scratchCapacity = 0;
    header->scratch = 0;
    auto* text = reinterpret_cast<char16_t*>(header + 1);
    text[0] = 0;
    text[n] = 0;
    return text;
}

namespace {

void freeScratch(BlockHeader* header)
{
    delete[] reinterpret_cast<char16_t*>(header->scratch);
    header->scratch = 0;
    header->scratchCapacity = 0;
}

} // namespace

void freeBlock(char16_t* text)
{
    if (!text || isStatic(text)) {
        return;
    }
    BlockHeader* header = headerOf(text);
    freeScratch(header);
    header->owner->release(header);
}

char16_t* makeScratch(char16_t* text, int n)
{
    BlockHeader* header = headerOf(text);
    freeScratch(header);
    auto* scratch = new char16_t[static_cast<std::size_t>(n) + 1]();
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(n) && text[length]) {
        ++length;
    }
    std::memcpy(scratch, text, length * sizeof(char16_t));
    header->scratch = reinterpret_cast<std::uintptr_t>(scratch);
    header->scratchCapacity = static_cast<std::uint32_t>(n);
    return scratch;
}

const char16_t* scratchOf(char16_t* text)
{
    if (isStatic(text)) {
        return nullptr;
    }
    return reinterpret_cast<const char16_t*>(headerOf(text)->scratch);
}

int scratchCapacityOf(char16_t* text)
{
    return isStatic(text) ? 0 : static_cast<int>(headerOf(text)->scratchCapacity);
}

} // namespace basalt::detail
