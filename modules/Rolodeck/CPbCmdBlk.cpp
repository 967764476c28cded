/*
 * Packs status words into a request record's byte block and queues finished records for the relay.
 */
#include "modules/Rolodeck/CPbCmdBlk.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"

std::uint32_t CPbCmdBlk::StatusWord(int index) const
{
    std::uint32_t value = 0;
    // For index 1, bytes 4 to 7 holding 78 56 34 12 give 0x12345678, whatever the machine's byte
    // order.
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(m_PInfoSt[std::size_t(index * 4 + i)]) << (8 * i);
    return value;
}

void CPbCmdBlk::SetStatusWord(int index, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        m_PInfoSt[std::size_t(index * 4 + i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

namespace rolodeck {

// The caller must not touch record after this call, whatever it returns.
bool SendPbRequest(CPbCmdBlk* record)
{
    if (!record)
        return false;
    if (!g_pQueue || g_pQueue->InsertMessage(record, 0, 0, nullptr) < 0) {
        delete record;
        return false;
    }
    return true;
}

} // namespace rolodeck
