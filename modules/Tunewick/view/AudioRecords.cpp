/*
 * Builds audio command records and passes them to the host's queue, with ownership moving only
 * once the queue has accepted.
 */
#include "modules/Tunewick/view/AudioRecords.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CxMsgQueue.h"

#include <memory>

namespace tunewick {

AudioReplySink::~AudioReplySink() = default;

AudioRecordPtr MakeAudioRecord(int command, int sessionType)
{
    auto record = std::make_unique<AudioRecord>();
    record->m_nCmd = command;
    record->m_nSessionType = sessionType;
    record->m_nReplyMsg = WM_AUDIO_REPLY;
    return record;
}

bool QueueAudioRecord(AudioRecordPtr record, AudioRecordPtr* refused)
{
    // The queue gets the bare pointer while record still owns it, so a refusal loses nothing.
    if (!record || !g_pQueue || g_pQueue->InsertMessage(record.get(), 0, 0, nullptr) < 0) {
        if (refused)
            *refused = std::move(record);
        return false;
    }
    record.release(); // the relay's now
    return true;
}

} // namespace tunewick
