/*
 * Checks a list of time ranges sorted by start. The list is a ring around a head node that holds
 * no range: it is empty when the head points to itself, and a walk ends on reaching the head
 * again.
 */
#include "sdk/TimeRange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class TimeRanges : public testing::Test
{
protected:
    ~TimeRanges() override
    {
        // Each pass removes the first range by its exact start and end, until the ring is empty.
        while (m_head.next != &m_head)
            RemoveNode(&m_head, m_head.next->start, m_head.next->end);
    }

    double add(double start, double end)
    {
        // The node is handed to the list, and the test does not free it itself.
        auto* node = static_cast<_TIMERANGE_NODE*>(std::malloc(sizeof(_TIMERANGE_NODE)));
        node->start = start;
        node->end = end;
        node->next = nullptr;
        return InsertNode(&m_head, node);
    }

    std::vector<double> starts()
    {
        std::vector<double> out;
        for (auto* n = m_head.next; n != &m_head; n = n->next)
            out.push_back(n->start);
        return out;
    }

    _TIMERANGE_NODE m_head{0, 0, &m_head};
};

} // namespace

TEST_F(TimeRanges, StaySortedAndRemoveExactRanges)
{
    EXPECT_EQ(add(10, 20), 10.0);
    add(30, 40);
    add(0, 5);
    add(10, 12); // after the range with the same start
    EXPECT_EQ(starts(), (std::vector<double>{0, 10, 10, 30}));
    EXPECT_EQ(m_head.next->next->next->end, 12.0);

    // The result is the length removed, 12 - 10 = 2, or 0 when no range has exactly this start and
    // end. The range 10 to 20 stays.
    EXPECT_EQ(RemoveNode(&m_head, 10, 12), 2.0);
    EXPECT_EQ(RemoveNode(&m_head, 10, 12), 0.0);
    EXPECT_EQ(starts(), (std::vector<double>{0, 10, 30}));
}

TEST_F(TimeRanges, OverlapTest)
{
    add(10, 20);
    add(30, 40);
    struct Case
    {
        double start, end;
        int free;
    };
    // Ranges may share an edge: 20 to 30 fits exactly between the two.
    const Case cases[] = {
        {0, 10, 1}, // touches the start
        {20, 30, 1}, // between two ranges
        {40, 50, 1},
        {15, 25, 0}, // starts inside
        {5, 11, 0}, // ends inside
        {5, 45, 0}, // covers both
        {25, 45, 0}, // covers one
        {10, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(TimeNotOverlapped(&m_head, c.start, c.end), c.free);
    }
}
