// The engine's model of a phone: every phone operation with the base
// answer for a phone kind that does not provide it (mostly "not supported",
// last error kErrNotSupported), the capability record and the engine's temporary folder.
// Only the connection thread calls it.
#pragma once

#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "datamodel/MediaPageInfo.h"
#include "engine/DeviceStatistics.h"
#include "engine/FileObject.h"
#include "engine/MediaRecords.h"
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
#include <memory>
#include <set>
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

// -- media and applications
using MediaStatus = std::array<std::uint8_t, 16>;
using MediaPages = std::vector<std::unique_ptr<_MediaPageInfo>>;

// Media bits of the phone object's flags word.
inline constexpr std::uint32_t kMediaPictures = 0x10;
inline constexpr std::uint32_t kMediaMelodies = 0x20;
inline constexpr std::uint32_t kMediaExtra = 0x40;
inline constexpr std::uint32_t kMediaVideos = 0x80;
inline constexpr std::uint32_t kMediaFileRoot = 0x100;

// One listing family (pictures, ringtones, extra, videos): its pages, its
// listing mode and its media bit.
struct MediaFamily
{
    explicit MediaFamily(std::uint32_t mediaBit)
        : bit(mediaBit)
    { }
    MediaPages pages;
    int mode = 0;
    std::uint32_t bit;
    // Phone paths of folders to list again before their files are shown.
    std::set<std::u16string> changed;
};

// Removes the temporary folders of phone objects whose engine has ended
// without removing them (killed, or crashed); returns how many went.
int SweepStaleEngineFolders();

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
    // The phone's end went away during a request: the session is over.
    virtual bool LinkLost() const { return false; }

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
    // The tables that go with the record (images, melodies, videos, file
    // types, ...), published beside it into g_cap.
    const commonry::CapabilityTables& GetCapabilityTables() const { return m_capabilityTables; }
    virtual const char16_t* GetOperatorName(int kind);

    virtual int GetDeviceStats(DeviceStatistics& stats);

    // -- media and applications
    virtual int BuildMediaPages();
    virtual int BuildPicturePages();
    virtual int BuildMelodyPages();
    virtual int BuildExtraMediaPage();
    virtual int BuildVideoPages();
    virtual int BuildFileRoot();
    // kind: 10 pictures, 20 videos, other kinds get no tree.
    virtual int LoadMediaPage(int kind, _MediaPageInfo& page, bool first);
    void ClearMediaPages(MediaPages& pages);

    virtual int BeginPictureList(int sessionType, int mode, const MediaStatus& status);
    virtual int EndPictureList();
    virtual int GetFirstPicture(ME_PICTURE& picture);
    virtual int GetNextPicture(ME_PICTURE& picture);
    virtual int GetPicture(ME_PICTURE& picture);
    virtual int AddPicture(ME_PICTURE& picture);
    virtual int ModifyPicture(ME_PICTURE& picture);
    virtual int RemovePicture(ME_PICTURE& picture);
    virtual int SetPictureFolder(ME_PICTURE& picture);
    // Drops the removed entry from the current folder of its page.
    void DropRemovedPicture(const ME_PICTURE& picture);

    virtual int BeginVideoList(int sessionType, int mode, const MediaStatus& status);
    virtual int EndVideoList();
    virtual int GetFirstVideo(ME_VIDEO& video);
    virtual int GetNextVideo(ME_VIDEO& video);
    virtual int GetVideo(ME_VIDEO& video);
    virtual int AddVideo(ME_VIDEO& video);
    virtual int ModifyVideo(ME_VIDEO& video);
    virtual int RemoveVideo(ME_VIDEO& video);
    virtual int SetVideoFolder(ME_VIDEO& video);
    void DropRemovedVideo(const ME_VIDEO& video);

    virtual int BeginMelodyList(int sessionType, int mode, const MediaStatus& status);
    virtual int EndMelodyList();
    virtual int GetFirstMelody(ME_MELODY& melody);
    virtual int GetNextMelody(ME_MELODY& melody);
    void DropRemovedMelody(const ME_MELODY& melody);

    virtual int BeginMusicSession();
    virtual int EndMusicSession();
    virtual int GetMusicFolder(CAudioFolder& folder);
    virtual int GetSongData(CAudioFile& song);
    virtual int AddSong(const std::u16string& target, CAudioFile& song);
    virtual int AddPlaylist(const std::u16string& target, CAudioFolder& folder);
    virtual int ModifyPlaylist(CAudioFolder& folder);
    virtual int RenamePlaylist(const std::u16string& handle, const std::u16string& newName);
    virtual int RemoveSong(const std::u16string& handle);
    virtual int SetSongAsRingtone(const std::u16string& handle);

    virtual int OpenAppSession(int sessionType);
    virtual int CloseAppSession();
    virtual int ReadAppHandles(ME_APPOBJ& app);
    virtual int ReadAppProperty(ME_APPOBJ& app);
    virtual int ReadAppIcon(ME_APPOBJ& app);
    virtual int ReadAppPackage(ME_APPOBJ& app);
    virtual int InstallApp(ME_APPOBJ& app);
    virtual int UninstallApp(ME_APPOBJ& app);

    MediaFamily& pictures() { return m_pictures; }
    MediaFamily& videos() { return m_videos; }
    MediaFamily& melodies() { return m_melodies; }
    static _MediaPageInfo* FindMediaPage(MediaFamily& family, std::uint32_t pageId);
    // The 32-bit handle of a tree entry (given on first use), and the entry
    // of a handle inside a tree (null when it is not there).
    std::uint32_t MediaHandleOf(CMediaFile& entry);
    static CMediaFile* FindMediaEntry(CMediaDir* root, std::uint32_t handle);
    // The end of a walk step: the agent phone's naming, then last error 55
    // for the last entry, else 0.
    int FinishMediaEntry(const CMediaFile& entry, int mode, bool last, std::u16string& name, std::uint32_t& flags);
    // Lists a folder's files (the agent phone: command 602).
    virtual int ListMediaFiles(CMediaDir& folder);
    // After a phone file was written or deleted: its folder is listed again
    // before its pictures or videos are shown.
    void MarkMediaFolderChanged(const std::u16string& phonePath);
    static bool IsListed(const CMediaFile& folder) { return (folder.m_pExtData & 1) != 0; }
    static void SetListed(CMediaFile& folder, bool listed)
    {
        folder.m_pExtData = (folder.m_pExtData & ~DWORD(1)) | (listed ? 1 : 0);
    }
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
    commonry::CapabilityTables m_capabilityTables;
    int m_capabilityValid = 0;
    ContactsStatus m_pbStatus{};
    int m_lastError = 0;
    std::filesystem::path m_tempFolder;
    // -- calendar and messages
    CalendarStatus m_calStatus{};
    MessageStatus m_smStatus{};
    std::u16string m_signature;

    // -- media and applications
    // The walk's step: fills the object from the entry that was taken.
    using MediaTaker = int (*)(CMobileEquipment& phone, CMediaFile& entry, int mode, bool last, void* object);
    int beginMediaList(MediaFamily& family, int mode);
    int endMediaList(MediaFamily& family);
    int firstMedia(MediaFamily& family, std::uint32_t pageId, MediaTaker take, void* object);
    int nextMedia(MediaFamily& family, std::uint32_t pageId, MediaTaker take, void* object);
    int setMediaFolder(MediaFamily& family, std::uint32_t pageId, std::uint32_t handle);
    void dropRemoved(MediaFamily& family, std::uint32_t pageId, std::uint32_t handle);
    // The agent phone names entries by their phone path and marks upload folders.
    virtual void DecorateMediaEntry(const CMediaFile& entry, int mode, std::u16string& name, std::uint32_t& flags);

    MediaFamily m_pictures{kMediaPictures};
    MediaFamily m_melodies{kMediaMelodies};
    MediaFamily m_extra{kMediaExtra};
    MediaFamily m_videos{kMediaVideos};
    std::uint32_t m_nextMediaHandle = 1;
};

} // namespace engine
