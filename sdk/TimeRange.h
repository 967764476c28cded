// Sorted lists of time ranges: a circular chain with a head node of its own
// whose next is the range with the smallest start. Nodes are malloc'd by the
// caller; RemoveNode frees them. A list is used by one thread at a time.
#pragma once

#include "basaltu_export.h"

struct _TIMERANGE_NODE
{
    double start;
    double end;
    _TIMERANGE_NODE* next;
};

// Links node after the ranges whose start is not above its start; returns
// end minus start. An empty list is a head whose next is the head (or null).
BASALTU_EXPORT double InsertNode(_TIMERANGE_NODE* head, _TIMERANGE_NODE* node);
// Unlinks and frees the first range equal to [start, end); its length, or 0.0.
BASALTU_EXPORT double RemoveNode(_TIMERANGE_NODE* head, double start, double end);
// 1 when [start, end) meets no range of the list.
BASALTU_EXPORT int TimeNotOverlapped(_TIMERANGE_NODE* head, double start, double end);
