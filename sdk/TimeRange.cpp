/*
 * Keeps time ranges in a circular chain ordered by start, and tells whether a new range is free.
 * Every walk begins behind the head and stops on coming back to it, through after, so a chain that
 * ends in null works the same.
 */
#include "sdk/TimeRange.h"

#include <cstdlib>

namespace {

// The head takes no part in the comparisons; a null next counts as the head.
_TIMERANGE_NODE* after(_TIMERANGE_NODE* head, _TIMERANGE_NODE* node)
{
    return node->next ? node->next : head;
}

} // namespace

double InsertNode(_TIMERANGE_NODE* head, _TIMERANGE_NODE* node)
{
    if (!head || !node)
        return 0.0;
    _TIMERANGE_NODE* previous = head;
    // With starts 1, 3, 3 a new 3 goes behind both, so equal starts keep insertion order.
    for (_TIMERANGE_NODE* cur = after(head, head); cur != head && cur->start <= node->start; cur = after(head, cur))
        previous = cur;
    node->next = after(head, previous);
    previous->next = node;
    return node->end - node->start;
}

double RemoveNode(_TIMERANGE_NODE* head, double start, double end)
{
    if (!head)
        return 0.0;
    _TIMERANGE_NODE* previous = head;
    for (_TIMERANGE_NODE* cur = after(head, head); cur != head; previous = cur, cur = after(head, cur)) {
        if (cur->start == start && cur->end == end) {
            // Unlinked before the free, since both the link and the length are read from cur.
            previous->next = after(head, cur);
            double length = cur->end - cur->start;
            std::free(cur);
            return length;
        }
    }
    return 0.0;
}

int TimeNotOverlapped(_TIMERANGE_NODE* head, double start, double end)
{
    if (!head)
        return 1;
    for (_TIMERANGE_NODE* cur = after(head, head); cur != head; cur = after(head, cur)) {
        if (start >= cur->start && start < cur->end)
            return 0;
        if (end > cur->start && end <= cur->end)
            return 0;
        // Catches a range lying wholly inside the new one: [0, 10) around [3, 5) passes both tests
        // above.
        if (cur->start >= start && cur->end <= end)
            return 0;
    }
    return 1;
}
