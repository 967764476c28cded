// The phone the agent serves: one SQLite database (device, accounts, groups,
// contacts) and a folder for the phone's storage, both under one image
// folder. Not thread-safe: the server holds its lock around every call.
#pragma once

#include "agent/PimSql.h"
#include "agent/Wire.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace agent {

struct DeviceInfo
{
    std::string brand;
    std::string manufacturer;
    std::string model;
    std::string systemVersion;
    std::string deviceId;
    std::string hardware; // the extra text of the extended information
    std::string buildNumber;
    std::string radioVersion;
    std::string kernelVersion;
    std::string agentVersion;
    std::uint16_t versionNumber = 6;
    std::uint16_t number2 = 1;
    std::uint32_t versionCode = 14;
    int batteryLevel = 80; // percent
    bool charging = false;
    int signalDbm = -75;
    std::uint64_t internalTotal = 0; // bytes
    std::uint8_t externalState = 0; // 0 no card, 1 mounted
    std::uint64_t externalTotal = 0;
    std::uint64_t externalFree = 0;
    std::uint64_t appCode = 0; // bytes of installed applications: code,
    std::uint64_t appData = 0; // data,
    std::uint64_t appCache = 0; // cache,
    std::uint64_t appExternal = 0; // and on the memory card

    bool operator==(const DeviceInfo&) const = default;
};

struct Account
{
    std::uint32_t id = 0;
    std::string name;
    std::string type;
};

struct Group
{
    std::uint32_t id = 0;
    std::uint32_t accountId = 0;
    std::uint16_t flags = 0;
    std::string name;
};

struct Contact
{
    std::uint32_t handle = 0;
    std::vector<ContactElement> fields; // in stored order, data ids filled
};

enum class WriteResult {
    Ok,
    NotFound,
    Failed,
};

class PhoneImage
{
public:
    ~PhoneImage();
    PhoneImage(const PhoneImage&) = delete;
    PhoneImage& operator=(const PhoneImage&) = delete;

    // Many calls as one transaction (one sync): each call inside still lands
    // whole or not at all; nothing lands unless the batch is committed. The
    // write lock is taken at once, so what is read inside stays true.
    class Batch
    {
    public:
        explicit Batch(PhoneImage& image);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        bool open() const { return m_transaction && m_transaction->open(); }
        bool commit();

    private:
        std::optional<SqlTransaction> m_transaction;
    };

    // Opens or creates the image under folder; empty with error set on failure.
    static std::unique_ptr<PhoneImage> open(const std::filesystem::path& folder, std::string& error);

    const std::filesystem::path& storageFolder() const { return m_storage; }
    // Where large request payloads land; emptied at open.
    const std::filesystem::path& tempFolder() const { return m_temp; }
    // A fresh name in tempFolder for bytes on their way into storage: a
    // write cut off there (the agent killed, the disk full) leaves nothing
    // the phone lists, and the next open sweeps it.
    std::filesystem::path newTempPath() const;
    // Moves a finished file from tempFolder over target. Storage on another
    // file system gets a copy beside the target first, renamed over it, so
    // the target's name still never shows part of the bytes. The written
    // file is gone afterwards either way.
    static bool placeFile(const std::filesystem::path& written, const std::filesystem::path& target);

    std::optional<DeviceInfo> deviceInfo();
    bool setDeviceInfo(const DeviceInfo& info);

    std::vector<Account> accounts();
    // accountId 0: the groups of every account.
    std::vector<Group> groups(std::uint32_t accountId);
    std::optional<std::uint32_t> addAccount(std::string_view name, std::string_view type);
    std::optional<std::uint32_t> addGroup(std::uint32_t accountId, std::uint16_t flags, std::string_view name);

    std::optional<std::vector<std::uint32_t>> contactHandles();
    std::optional<Contact> contact(std::uint32_t handle);
    // Each call is one transaction: it lands whole or not at all.
    std::optional<std::uint32_t> addContact(const std::vector<ContactElement>& fields);
    WriteResult modifyContact(std::uint32_t handle, const std::vector<ContactElement>& fields);
    WriteResult deleteContact(std::uint32_t handle);

    // Bytes held in the storage folder: counted once, then kept up to date
    // by the agent's own writes through storageChanged, so a query costs no
    // walk of the tree; forgetStorageUsed has the next query count again.
    std::uint64_t storageUsed() const;
    // Internal bytes left: the total less the files of the image and the
    // installed applications' code, data and cache, as a phone counts them.
    std::uint64_t internalFree(const DeviceInfo& info) const;
    void storageChanged(std::uint64_t removed, std::uint64_t added);
    void forgetStorageUsed();

    // -- calendar, messages, media and applications
    // The database, for families that keep tables of their own.
    sqlite3* database() const { return m_db; }
    // Where installed application packages are kept (beside the storage).
    std::filesystem::path appsFolder() const { return m_storage.parent_path() / "apps"; }

private:
    PhoneImage() = default;
    bool exec(const char* sql);
    // Empty when SQLite's integrity check finds the database whole, else what it found.
    std::string integrityCheck();
    bool insertField(std::uint32_t handle, int seq, const ContactElement& field);

    sqlite3* m_db = nullptr;
    std::filesystem::path m_storage;
    mutable std::mutex m_usedLock;
    mutable std::optional<std::uint64_t> m_used;
    std::filesystem::path m_temp;
};

// A phone path ("DCIM/a.jpg" or "/DCIM/a.jpg") inside root, or empty when a
// component is empty, "." or "..", holds a backslash or a control character,
// or the part of it that exists is reached through a link or out of root.
// Walked from one descriptor of root per thread (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS); a root whose folder was swapped
// since resolves nothing.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, std::string_view phonePath);

} // namespace agent
