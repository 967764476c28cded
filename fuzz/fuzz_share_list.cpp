// The header of a shared list lives in shared memory that every process of
// the user may write: a process that died half way or a faulty one may leave
// any bytes there. Every call must stay within the slots and end, and a
// repair must leave one sound chain that both walks agree on.
#include "sdk/CxShareList.h"
#include "sdk/CxShareMemory.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Steps from the head (or the tail) while there is a position, at most
// limit steps; the number taken.
int walk(CxShareList& list, bool forward, int limit)
{
    POSITION position = forward ? list.GetHeadPosition() : list.GetTailPosition();
    int steps = 0;
    while (position && steps < limit) {
        DWORD length = 0;
        std::free(forward ? list.GetNext(position, &length) : list.GetPrev(position, &length));
        ++steps;
    }
    return steps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int capacity = in.ConsumeIntegralInRange<int>(1, 12);
    const std::size_t headerBytes = 36 + 12 * std::size_t(capacity);
    static char element[16] = "element";
    {
        CxShareList list(u"fuzz", capacity, 1);
        check(list.IsValid() && list.GetCapacity() == capacity);
        // Some elements of this process first, so that slots name live blocks.
        const int added = in.ConsumeIntegralInRange<int>(0, capacity);
        for (int i = 0; i < added; ++i)
            list.AddTail(element, 1 + DWORD(i));

        CxShareMemory header(u"CX_LST_fuzz", DWORD(headerBytes), 0, 1);
        auto* bytes = static_cast<unsigned char*>(header.Lock());
        check(bytes != nullptr);
        // Damage: the count and links, or whole slots.
        while (in.remaining_bytes() > 2 && in.ConsumeBool()) {
            const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, headerBytes - 1);
            bytes[at] = in.ConsumeIntegral<std::uint8_t>();
        }
        // The capacity and the ready mark stay: a different capacity is
        // another maker's list, which the constructor has already read.

        // Calls on the damaged list stay within it.
        const int count = list.GetCount();
        check(count >= 0 && count <= capacity);
        walk(list, true, 4 * capacity);
        walk(list, false, 4 * capacity);
        for (int index = -1; index <= capacity; ++index)
            list.FindIndex(index);
        while (in.remaining_bytes() > 0) {
            const int choice = in.ConsumeIntegralInRange<int>(0, 5);
            POSITION position = list.FindIndex(in.ConsumeIntegralInRange<int>(0, capacity));
            DWORD length = 0;
            switch (choice) {
            case 0:
                list.AddHead(element, 3);
                break;
            case 1:
                list.InsertAfter(position, element, 2);
                break;
            case 2:
                std::free(list.RemoveHead(&length));
                break;
            case 3:
                std::free(list.RemoveTail(&length));
                break;
            case 4:
                list.RemoveAt(position, &length);
                break;
            default:
                list.SetAt(position, element, 4);
                break;
            }
            check(list.GetCount() >= 0 && list.GetCount() <= capacity);
        }

        // A repair leaves one chain that both walks see whole.
        list.Repair();
        const int repaired = list.GetCount();
        check(walk(list, true, capacity + 1) == repaired);
        check(walk(list, false, capacity + 1) == repaired);
        check(repaired == 0 || list.FindIndex(repaired - 1) == list.GetTailPosition());
        check(!list.Repair());

        list.RemoveAll();
        check(list.IsEmpty() && !list.GetHeadPosition() && !list.GetTailPosition());
    }
    return 0;
}
