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

bool QueueAudioRecord(AudioRecordPtr record)
{
    if (!record || !g_pQueue)
        return false;
    AudioRecord* raw = record.release();
    if (g_pQueue->InsertMessage(raw, 0, 0, nullptr) < 0) {
        delete raw;
        return false;
    }
    return true;
}

} // namespace tunewick
