// The engine's model of a phone: every phone operation with the base
// answer for a phone kind that does not provide it (mostly "not supported",
// last error 50), the capability record and the engine's temporary folder.
// Only the connection thread calls it.
#pragma once

#include "engine/DeviceStatistics.h"
#include "engine/FileObject.h"
#include "engine/PhoneRecords.h"
#include "engine/PhoneSlots.h"
#include "engine/SharedRecords.h"
// -- calendar and messages
#include "datamodel/CAccounts.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CCalendars.h"
#include "datamodel/CSmContext.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

using ContactsStatus = std::array<std::uint8_t, 32>;
// -- calendar and messages
// Calendar status: capacity, free, used, reserved. Message status: capacity,
// free and used in pairs for memory 0 and memory 1, then two zero words.
using CalendarStatus = std::array<std::uint32_t, 4>;
using MessageStatus = std::array<std::uint32_t, 8>;
inline constexpr std::size_t kMaxSignature = 160;

class CMobileEquipment
{
public:
    CMobileEquipment();
    virtual ~CMobileEquipment();
    CMobileEquipment(const CMobileEquipment&) = delete;
    CMobileEquipment& operator=(const CMobileEquipment&) = delete;

    int GetLastError() const { return m_lastError; }
    // The base answer of any slot (the operation table's default).
    int CallSlotDefault(int slot);

    virtual int Connect(const std::u16string& port, std::uint32_t connectionFlags);
    virtual int Disconnect();

    virtual int OpenPbSession(int sessionType, ContactsStatus& status);
    virtual int ClosePbSession();
    virtual int ReadFirstContact(PhoneContact& contact);
    virtual int ReadNextContact(std::uint32_t handle, PhoneContact& contact);
    virtual int AddContact(PhoneContact& contact);
    virtual int ModifyContact(PhoneContact& contact);
    virtual int DeleteContact(std::uint32_t handle);
    virtual int ReadAccounts(std::vector<PhoneAccount>& accounts);
    virtual int ReadGroups(std::vector<PhoneGroup>& groups);

    // dBm, or -1 / -2 when unknown.
    virtual int GetSignal();
    // -1 when the phone does not answer, -2 when it does.
    virtual int GetBattery();
    // The record when valid (refreshed from the phone first when asked), else null.
    virtual const ME_CAPABILITY* GetCapability(bool refresh);
    virtual const char16_t* GetOperatorName(int kind);

    virtual int GetDeviceStats(DeviceStatistics& stats);

    // -- files
    virtual int BeginFileManager(int sessionType, int operType);
    virtual int EndFileManager();
    virtual int GetFileObject(ME_FMOBJ& object);
    virtual int PutFileObject(ME_FMOBJ& source, ME_FMOBJ& destination);
    virtual int RemoveFileObject(ME_FMOBJ& object, ME_FMOBJ& destination);
    virtual int RenameFileObject(ME_FMOBJ& object, ME_FMOBJ& destination);
    virtual int GetTotalSpace(ME_FMOBJ& object, std::uint64_t& bytes);
    virtual int GetFreeSpace(ME_FMOBJ& object, std::uint64_t& bytes);
    virtual int GetFileCache(ME_FMOBJ& object);
    // -- calendar and messages
    virtual int OpenCalendarSession(int sessionType, CalendarStatus& status, const CxString& calendar,
        std::uint32_t startTime, std::uint32_t endTime);
    virtual int CloseCalendarSession();
    virtual int ReadFirstCalendarEvent(CCalendarInfo& event);
    virtual int ReadNextCalendarEvent(std::uint32_t handle, CCalendarInfo& event);
    virtual int AddCalendarEvent(CCalendarInfo& event);
    virtual int ModifyCalendarEvent(CCalendarInfo& event);
    virtual int DeleteCalendarEvent(std::uint32_t handle);
    virtual int ReadCalendarAccounts(Pim::CAccounts& accounts);
    virtual int ReadCalendars(Calendar::CCalendars& calendars);
    virtual int OpenMessageSession(int sessionType, std::uint32_t timeStamp, MessageStatus& status);
    virtual int CloseMessageSession();
    virtual int ReadFirstMessage(CSmContext& message);
    virtual int ReadNextMessage(std::uint32_t handle, CSmContext& message);
    virtual int SendShortMessage(const CGsmPhoneNo& recipient, CSmContext& message);
    virtual int SaveMessage(const CGsmPhoneNo& recipient, CSmContext& message);
    virtual int DeleteMessage(std::uint32_t handle);
    virtual int SetMessageReadState(std::uint32_t handle, int read);
    virtual int SetMessageSignature(const char16_t* text);
    // The name becomes the file that holds the bookmarks read.
    virtual int ReadAllBookmarks(CxString& fileName);
    virtual int UpdateAllBookmarks(const CxString& fileName);
    const CalendarStatus& calendarStatus() const { return m_calStatus; }
    const MessageStatus& messageStatus() const { return m_smStatus; }
    const std::u16string& messageSignature() const { return m_signature; }

    const std::filesystem::path& TempFolder() const { return m_tempFolder; }
    std::uint32_t connectionFlags() const { return m_connectionFlags; }
    const ContactsStatus& contactsStatus() const { return m_pbStatus; }

protected:
    int fail(int lastError)
    {
        m_lastError = lastError;
        return 0;
    }

    std::uint32_t m_connectionFlags = 0;
    ME_CAPABILITY m_capability{};
    int m_capabilityValid = 0;
    ContactsStatus m_pbStatus{};
    int m_lastError = 0;
    std::filesystem::path m_tempFolder;
    // -- calendar and messages
    CalendarStatus m_calStatus{};
    MessageStatus m_smStatus{};
    std::u16string m_signature;
};

} // namespace engine
