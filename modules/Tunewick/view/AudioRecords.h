// The phone's music requests as the module builds them: audio command
// records for the host's relay, the operations, and whom a request dialog
// hands the answers to.
#pragma once

#include "tunewick_export.h"

#include "datamodel/CmdBlkRecords.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace tunewick {

using AudioRecord = relay::CAudioCmdBlk;
using AudioRecordPtr = std::unique_ptr<AudioRecord>;
using AudioRecordList = std::deque<AudioRecordPtr>;

enum AudioCommand : int {
    CMD_AUDIO_BEGIN = 1,
    CMD_AUDIO_END = 2,
    CMD_AUDIO_GETDIR = 3,
    CMD_AUDIO_GETDATA = 4,
    CMD_AUDIO_ADDDATA = 5,
    CMD_AUDIO_ADDFOLDER = 6,
    CMD_AUDIO_REMOVE = 10,
    CMD_AUDIO_SETRINGTONE = 11,
};

constexpr int kErrNoResponse = 18;
constexpr int kErrNotConnected = 54;
constexpr int kErrCancelled = 95;
constexpr UINT WM_AUDIO_REPLY = relay::WM_AUDIO_REPLY;

// A new record of one operation: reply message set, session 0.
TUNEWICK_EXPORT AudioRecordPtr MakeAudioRecord(int command, int sessionType = 0);
// Into the host's queue; false when there is no queue or it refuses. The
// record is then freed, or handed back through refused when that is given.
TUNEWICK_EXPORT bool QueueAudioRecord(AudioRecordPtr record, AudioRecordPtr* refused = nullptr);

// Receives each answer a request dialog forwards; last is true for the
// answer that completes the list. Takes the record.
class TUNEWICK_EXPORT AudioReplySink
{
public:
    virtual ~AudioReplySink();
    virtual void OnAudioReply(bool last, AudioRecordPtr record) = 0;
};

} // namespace tunewick
