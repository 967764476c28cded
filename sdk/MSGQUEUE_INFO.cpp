/*
 * Sets up, copies and clears the record of a queue call; copies share the data pointers, and Reset
 * drops them without freeing anything.
 */
#include "sdk/MSGQUEUE_INFO.h"

MSGQUEUE_INFO::MSGQUEUE_INFO()
{
    Reset();
}

MSGQUEUE_INFO::MSGQUEUE_INFO(const MSGQUEUE_INFO& other) = default;
MSGQUEUE_INFO& MSGQUEUE_INFO::operator=(const MSGQUEUE_INFO& other) = default;
MSGQUEUE_INFO::~MSGQUEUE_INFO() = default;

void MSGQUEUE_INFO::Reset()
{
    nPosition = -1;
    strId.Empty();
    pData = nullptr;
    nLength = 0;
    strDroppedId.Empty();
    pDroppedData = nullptr;
    nDroppedLength = 0;
    strReplacedId.Empty();
    pReplacedData = nullptr;
    nReplacedLength = 0;
}
