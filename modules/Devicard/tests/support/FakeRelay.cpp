/*
 * Runs a scripted phone's relay for as long as the object lives and logs each device information
 * request that passes through it, other kinds being ignored. Two helpers make page texts
 * comparable and build storage records.
 */
#include "modules/Devicard/tests/support/FakeRelay.h"

#include <QString>

namespace devicard::test {

FakeRelay::FakeRelay(ScriptedPhone& phone)
    : LoggingPhoneRelay(phone)
{
    Start();
}

FakeRelay::~FakeRelay()
{
    // Stops here, while Logged still reaches this class; in the base destructor it no longer
    // would.
    Stop();
}

void FakeRelay::SetStorages(const STORAGE_INFO& internal, const STORAGE_INFO& external)
{
    WithPhone([&](ScriptedPhone& phone) {
        phone.device.stats.m_intStorage = internal.ToBytes();
        phone.device.stats.m_extStorage = external.ToBytes();
    });
}

void FakeRelay::Logged(const void* raw)
{
    // The kind is checked first because the cast below is only valid for this record.
    if (verdigo::test::RecordKind(raw) != relay::kKindDevInfo)
        return;
    const auto* record = static_cast<const relay::CDevInfoCmdBlk*>(raw);
    m_log.push_back(RelayedRequest{record->m_nCmd, record->m_hReplyWnd != nullptr});
}

std::string Utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

STORAGE_INFO Storage(std::uint64_t total, std::uint64_t available, std::uint64_t music, std::uint64_t pictures,
    std::uint64_t video, std::uint64_t applications)
{
    STORAGE_INFO s;
    s.state = 1;
    s.total = total;
    s.available = available;
    s.music = music;
    s.pictures = pictures;
    s.video = video;
    s.applications = applications;
    return s;
}

} // namespace devicard::test
