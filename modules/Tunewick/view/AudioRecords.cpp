#include "modules/Tunewick/view/AudioRecords.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/UiStrings.h"
#include "sdk/CxMsgQueue.h"

#include <cstdio>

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

std::u16string FormatSizeText(std::uint64_t bytes)
{
    char number[48];
    UINT unit = 2208;
    if (bytes < 1024) {
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(bytes));
    } else {
        double value = static_cast<double>(bytes) / 1024.0;
        unit = 2209;
        if (bytes >= 0x40000000ULL) {
            value = static_cast<double>(bytes) / 1073741824.0;
            unit = 2211;
        } else if (bytes >= 0x100000ULL) {
            value = static_cast<double>(bytes) / 1048576.0;
            unit = 2210;
        }
        std::snprintf(number, sizeof number, "%.2f", value);
    }
    const std::string digits(number);
    return std::u16string(digits.begin(), digits.end()) + u" " + compat::ui::loadString(unit);
}

} // namespace tunewick
