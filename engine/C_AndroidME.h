// The agent phone: every operation runs as agent transactions over its
// channel, and the object is the channel's progress monitor, writing the
// shared progress record and honouring its cancel byte for large payloads.
// Owned and called by the connection thread only.
#pragma once

#include "compat/net/Interfaces.h"
#include "engine/AdDeviceInfo.h"
#include "engine/AgentReplies.h"
#include "engine/CDroidManager.h"
#include "engine/CDroidMonitor.h"
#include "engine/CDroidXfer.h"
#include "engine/CMobileEquipment.h"
#include "engine/ContactPhotoWriter.h"
#include "engine/PhoneListing.h"

#include <memory>
#include <optional>

namespace engine {

struct PhoneOptions
{
    // The process's manager when not given.
    std::shared_ptr<CDroidManager> manager;
    std::uint16_t agentPort = kAgentPort;
    std::uint16_t discoveryPort = kDiscoveryPort;
    int discoveryWaitMs = 3000;
    // Source address of the link (0: the system's choice).
    std::uint32_t localAddress = 0;
    // The engine's stop, which shuts the link at once.
    std::shared_ptr<compat::net::LinkStop> linkStop;
    // Interfaces to broadcast on instead of the system's list.
    std::optional<std::vector<compat::net::Interface>> interfaces;
};

// A failed transaction's last error: the user's cancel, else the family's.
int TransactionError(int result, int familyError);

class C_AndroidME : public CMobileEquipment, public CDroidMonitor
{
public:
    explicit C_AndroidME(PhoneOptions options = {});
    ~C_AndroidME() override;

    int Connect(const std::u16string& port, std::uint32_t connectionFlags) override;
    int Disconnect() override;
    bool LinkLost() const override { return m_linkLost; }
    int GetSignal() override;
    int GetBattery() override;
    const ME_CAPABILITY* GetCapability(bool refresh) override;
    int GetDeviceStats(DeviceStatistics& stats) override;

    int OpenPbSession(int sessionType, ContactsStatus& status) override;
    int ClosePbSession() override;
    int ReadFirstContact(PhoneContact& contact) override;
    int ReadNextContact(std::uint32_t handle, PhoneContact& contact) override;
    int AddContact(PhoneContact& contact) override;
    int ModifyContact(PhoneContact& contact) override;
    int DeleteContact(std::uint32_t handle) override;
    int ReadAccounts(std::vector<PhoneAccount>& accounts) override;
    int ReadGroups(std::vector<PhoneGroup>& groups) override;

    // Link set-up: 1 and the address on success.
    virtual int DiscoverAgent(std::uint32_t& address);
    virtual int OpenLink(std::uint32_t address);
    virtual int RefreshAfterConnect();
    virtual int ReadDeviceInfo();
    virtual int ReadDeviceInfoAll(AdDeviceInfoEx& info);

    virtual int ReadContact(std::uint32_t handle, PhoneContact& contact);
    virtual int ReadContactList(bool next, PhoneContact& contact);
    // The element count, or -1 (contact untouched) for a short payload.
    virtual int ParseContact(const CAdPacket& reply, PhoneContact& contact);

    virtual int ReadMediaFolderPath(std::uint16_t id, std::u16string& path);
    virtual int ReadStorageStats(std::uint8_t selector, StorageStats& stats);
    virtual int ReadAppSizes(std::array<std::uint64_t, 4>& sizes);

    // -- calendar and messages
    int OpenCalendarSession(int sessionType, CalendarStatus& status, const CxString& calendar, std::uint32_t startTime,
        std::uint32_t endTime) override;
    int CloseCalendarSession() override;
    int ReadFirstCalendarEvent(CCalendarInfo& event) override;
    int ReadNextCalendarEvent(std::uint32_t handle, CCalendarInfo& event) override;
    int AddCalendarEvent(CCalendarInfo& event) override;
    int ModifyCalendarEvent(CCalendarInfo& event) override;
    int DeleteCalendarEvent(std::uint32_t handle) override;
    int ReadCalendarAccounts(Pim::CAccounts& accounts) override;
    int ReadCalendars(Calendar::CCalendars& calendars) override;
    // The event as the phone holds it (after an add or a modify).
    virtual int ReadCalendarEvent(std::uint32_t handle, CCalendarInfo& event);
    int OpenMessageSession(int sessionType, std::uint32_t timeStamp, MessageStatus& status) override;
    int CloseMessageSession() override;
    int ReadFirstMessage(CSmContext& message) override;
    int ReadNextMessage(std::uint32_t handle, CSmContext& message) override;
    int SendShortMessage(const CGsmPhoneNo& recipient, CSmContext& message) override;
    int SaveMessage(const CGsmPhoneNo& recipient, CSmContext& message) override;
    int DeleteMessage(std::uint32_t handle) override;
    int SetMessageReadState(std::uint32_t handle, int read) override;
    int SetMessageSignature(const char16_t* text) override;
    int ReadAllBookmarks(CxString& fileName) override;
    int UpdateAllBookmarks(const CxString& fileName) override;
    // A new file in the temporary folder with the phone's bookmarks.
    virtual int FetchBookmarkFile(std::filesystem::path& file);

    // Status 0: true, last error untouched. Otherwise the mapped error (or
    // the default), replaced by overrideError when that is not -1; set as the
    // last error when set is true.
    bool MapAgentStatus(int status, bool set, int defaultError, int overrideError = -1);
    int ReadExtendedInfo(AdDeviceInfoEx& info);

    void OnConnect(int result) override;
    void OnClose() override;
    int OnSendProgress(const PacketHeader& header, std::uint64_t done, bool finished, int error) override;
    int OnReceiveProgress(const PacketHeader& header, std::uint64_t done, bool finished, int error) override;

    CDroidXfer* Channel() { return m_channel.get(); }
    const AdDeviceInfoEx& DeviceInfo() const { return m_deviceInfo; }
    const std::u16string& CameraFolder() const { return m_folder11; }
    const std::u16string& CameraFolderLower() const { return m_folder11Lower; }
    const std::u16string& MusicFolder() const { return m_folder30; }
    // What the last battery answer said (the battery operation itself only
    // tells whether the phone answered).
    std::uint32_t batteryLevel() const { return m_batteryLevel; }
    bool batteryCharging() const { return m_batteryCharging; }
    CDroidManager& manager() { return *m_manager; }

    // With deferred on, read contacts' pictures are kept in memory until
    // WritePendingPhotos (or the session's close, a disconnect or off again),
    // so the connection thread writes them after handing the record back.
    void SetDeferredPhotos(bool deferred) { m_photos.SetDeferred(deferred); }
    bool WritePendingPhotos() { return m_photos.Flush(); }

private:
    // The channel's transaction, or kErrConnect without a channel.
    int transact(CAdTransaction& transaction);
    // Ends a session on the agent with the command: whatever the agent
    // answers, the session is over here (1, no last error).
    int closeSession(std::uint16_t command);
    int writeProgress(bool sending, const PacketHeader& header, std::uint64_t done);
    // Adds or modifies, then reads it back as the phone holds it.
    int writeContact(PhoneContact& contact, bool adding);
    void keepPhoneTexts(PhoneContact& contact);
    int writeCalendarEvent(CCalendarInfo& event, bool adding);
    // Runs a request that answers with one event and reads the event.
    int transactCalendarEvent(CAdTransaction& t, CCalendarInfo& event);

    PhoneOptions m_options;
    std::shared_ptr<CDroidManager> m_manager;
    std::unique_ptr<CDroidXfer> m_channel;
    bool m_linkLost = false; // since the last connect
    AdDeviceInfoEx m_deviceInfo;
    AGENT_INFO m_agentInfo{};
    std::u16string m_folder11;
    std::u16string m_folder11Lower;
    std::u16string m_folder30;
    std::uint32_t m_batteryLevel = 0;
    bool m_batteryCharging = false;
    ContactPhotoWriter m_photos;

    // -- files
public:
    int BeginFileManager(int sessionType, int operType) override;
    int EndFileManager() override;
    int GetFileObject(ME_FMOBJ& object) override;
    int PutFileObject(ME_FMOBJ& source, ME_FMOBJ& destination) override;
    int RemoveFileObject(ME_FMOBJ& object, ME_FMOBJ& destination) override;
    int RenameFileObject(ME_FMOBJ& object, ME_FMOBJ& destination) override;
    int GetTotalSpace(ME_FMOBJ& object, std::uint64_t& bytes) override;
    int GetFreeSpace(ME_FMOBJ& object, std::uint64_t& bytes) override;
    int GetFileCache(ME_FMOBJ& object) override;

    virtual int ListPhoneFolder(const std::u16string& path, PhoneFolder& folder);
    virtual int ParseFolderListing(const CAdPacket& reply, PhoneFolder& folder);
    // The whole file in memory.
    virtual int ReadPhoneFile(const std::u16string& path, Bytes& data);
    // The file's bytes in a temporary file of the engine's folder (which the
    // caller may keep; the folder goes with the phone object).
    virtual int OpenPhoneFile(const std::u16string& path, std::filesystem::path& file);
    // time (may be null) gets the phone's time of the written file.
    virtual int WritePhoneFile(
        const std::u16string& phonePath, const std::filesystem::path& pcPath, std::int32_t* time, bool checkSpace);
    virtual int MakePhoneFolder(const std::u16string& path);
    virtual int DeletePhonePath(const std::u16string& path);
    virtual int QueryPhoneStorage(int selector, StorageRecord& record);
    // size is 64-bit, so files of 2 GiB and more are checked too.
    virtual int CheckPhoneSpace(int selector, std::int64_t size, int* fits);
    virtual int BuildFileObjects(const PhoneFolder& folder, ME_FMOBJ& parent);
    // The phone's root object: listed, with its storage sizes.
    int BuildFileRoot() override;
    const StorageRecord& storageRecord(int selector) const { return m_storage[selector != 0 ? 1 : 0]; }
    std::size_t fileCacheSize() const { return m_fileCache.size(); }

private:
    std::vector<std::shared_ptr<ME_FMOBJ>> m_fileCache;
    std::array<StorageRecord, 2> m_storage{};
    std::shared_ptr<ME_FMOBJ> m_fileRoot;

    // -- media and applications
public:
    // Page ids of the agent phone (its capability kinds).
    static constexpr std::uint32_t kPicturePage = 0x1010;
    static constexpr std::uint32_t kMelodyPage = 0x1020;
    static constexpr std::uint32_t kVideoPage = 0x1030;
    // Type tags of uploads.
    static constexpr std::uint32_t kTagPicture = 0x696D675F; // "img_"
    static constexpr std::uint32_t kTagVideo = 0x76646F5F; // "vdo_"
    static constexpr std::uint32_t kTagSound = 0x736E645F; // "snd_"
    static constexpr std::uint32_t kTagSong = 0x736F6E67; // "song"

    int BuildPicturePages() override;
    int BuildMelodyPages() override;
    int BuildVideoPages() override;
    int LoadMediaPage(int kind, _MediaPageInfo& page, bool first) override;
    int ListMediaFiles(CMediaDir& folder) override;
    int BeginPictureList(int sessionType, int mode, const MediaStatus& status) override;
    int GetPicture(ME_PICTURE& picture) override;
    int AddPicture(ME_PICTURE& picture) override;
    int ModifyPicture(ME_PICTURE& picture) override;
    int RemovePicture(ME_PICTURE& picture) override;
    int BeginVideoList(int sessionType, int mode, const MediaStatus& status) override;
    int GetVideo(ME_VIDEO& video) override;
    int AddVideo(ME_VIDEO& video) override;
    int ModifyVideo(ME_VIDEO& video) override;
    int RemoveVideo(ME_VIDEO& video) override;

    int BeginMusicSession() override;
    int EndMusicSession() override;
    int GetMusicFolder(CAudioFolder& folder) override;
    int GetSongData(CAudioFile& song) override;
    int AddSong(const std::u16string& target, CAudioFile& song) override;
    int AddPlaylist(const std::u16string& target, CAudioFolder& folder) override;
    int ModifyPlaylist(CAudioFolder& folder) override;
    int RenamePlaylist(const std::u16string& handle, const std::u16string& newName) override;
    int RemoveSong(const std::u16string& handle) override;
    int SetSongAsRingtone(const std::u16string& handle) override;

    int OpenAppSession(int sessionType) override;
    int CloseAppSession() override;
    int ReadAppHandles(ME_APPOBJ& app) override;
    int ReadAppProperty(ME_APPOBJ& app) override;
    int ReadAppIcon(ME_APPOBJ& app) override;
    int ReadAppPackage(ME_APPOBJ& app) override;
    int InstallApp(ME_APPOBJ& app) override;
    int UninstallApp(ME_APPOBJ& app) override;

    virtual int ListMediaFolders(int kind, CMediaDir& root);
    // Uploads local into folder (for songs name is the phone path); the
    // folder's entry for it, or null with the last error.
    virtual CMediaFile* UploadMediaFile(CMediaDir& folder, std::uint32_t tag, std::uint32_t format,
        const std::u16string& name, const std::filesystem::path& local);
    virtual int DeleteMediaFile(const std::u16string& mediaId);
    // The entry of the picture (or video) tree with that handle, or null.
    virtual CMediaFile* IsMediaEntry(bool picture, std::uint32_t handle);
    virtual CMediaFile* FindMediaFileByName(CMediaDir& folder, const std::u16string& name);
    static std::u16string AppendMediaExtension(std::uint32_t tag, std::uint32_t format, const std::u16string& name);
    // Command 604: the PC file streamed to the phone path; mediaId gets the
    // agent's id of the new file, time (may be null) its time.
    virtual int UploadPackageFile(const std::u16string& phonePath, const std::filesystem::path& pcPath,
        std::u16string& mediaId, std::int32_t* time, bool checkSpace);
    // The phone path a song is uploaded to (the music folder, artist, album, name).
    std::u16string MakeSongDevicePath(const CAudioFile& song) const;
    CAudioFolder& MusicRoot() { return m_musicRoot; }

protected:
    void DecorateMediaEntry(const CMediaFile& entry, int mode, std::u16string& name, std::uint32_t& flags) override;

private:
    CMediaDir* uploadFolder(bool picture);
    int reloadPage(int sessionType, int mode, bool picture);
    int removeMedia(bool picture, std::uint32_t handle);
    void buildMusicRoot();
    CAudioFolder* musicFolder(const std::u16string& handle);
    int listSongs(CAudioFolder& folder);
    int listPlaylists(CAudioFolder& folder);
    int uploadSong(CAudioFile& song);
    int addSongToPlaylist(CAudioFolder& playlist, CAudioFile& song);
    // 611 and 613 on the phone only; the tree is the caller's.
    int sendAddToPlaylist(const CAudioFolder& playlist, const CAudioFile& song, std::u16string& member);
    int sendClearPlaylist(const CAudioFolder& playlist);
    int clearPlaylist(CAudioFolder& playlist);
    int removeFromPlaylist(CAudioFolder& playlist, CAudioFile& member);
    int appCommand(std::uint16_t command, const std::u16string& text, CAdTransaction& t);

    CAudioFolder m_musicRoot{CAudioFolder::ST_FOLDER, 3};
};

} // namespace engine
