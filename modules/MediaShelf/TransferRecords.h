// What the transfer progress dialog needs of one module's request records:
// how to make its BEGIN, END and listing requests, what a reply says, its
// texts and its reply message. The album module describes its picture
// records, the video module its video records; the dialog itself knows
// neither. Records travel as void* through g_pQueue; a job list owns its
// records until the dialog posts them. Host UI thread only.
#pragma once

#include "mediashelf_export.h"

#include "compat/win/WinMessages.h"
#include "sdk/CmdBlockContract.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mediashelf {

// The operation codes both record kinds share.
enum TransferOperation : int {
    kOpBegin = 1,
    kOpEnd = 2,
    kOpGetFirst = 3,
    kOpGetNext = 4,
    kOpGet = 5,
    kOpAdd = 6,
    kOpModify = 7,
    kOpRemove = 8,
    kOpSend = 9,
    kOpRename = 10,
};

// Last errors the dialog acts on.
using cmdblk::kErrEndOfList;
inline constexpr int kErrStorageLimit = cmdblk::kErrStoreFull;
inline constexpr int kErrNoSuchItem = cmdblk::kErrInvalidHandle;
using cmdblk::kErrNotConnected;
inline constexpr int kErrAlreadyDeleted = 64;
inline constexpr int kErrStorageExceeded = 79;
inline constexpr int kErrProtected = 83;
inline constexpr int kErrRestricted = cmdblk::kErrNoPermission;

// What a reply (or a queued job) says, read out of its record.
struct TransferItem
{
    DWORD recordKind = 0;
    int operation = 0;
    int result = 0;
    int lastError = 0;
    int index = 0;
    std::uint32_t itemKind = 0;
    std::u16string name;
    std::uint32_t size = 0;
};

// A record with the function that frees it, so a list can hold either kind.
using OwnedRecord = std::unique_ptr<void, std::function<void(void*)>>;

template<class T>
OwnedRecord ownRecord(T* record)
{
    return OwnedRecord(record, [](void* p) { delete static_cast<T*>(p); });
}

using JobList = std::deque<OwnedRecord>;

// The resource strings of one module's copy.
struct TransferTexts
{
    UINT uploadFailed = 2015;
    UINT downloadFailed = 2016;
    UINT memoryLow = 10609;
};

class MEDIASHELF_EXPORT TransferRecords
{
public:
    virtual ~TransferRecords() = default;

    virtual DWORD recordKind() const = 0;
    virtual UINT replyMessage() const = 0;
    // The module bit of its message boxes (16 photo, 128 video).
    virtual UINT moduleBit() const = 0;
    virtual TransferTexts texts() const { return {}; }

    // A new request of the module's kind with every other member at its
    // default: BEGIN carries the session and oper types, GETFIRST and
    // GETNEXT the oper type, the index and the item kind.
    virtual OwnedRecord makeRequest(
        int operation, HWND replyWindow, int sessionType, int operType, int index, std::uint32_t mediaKind) const = 0;
    // Reads a record of the module's kind or a REFLASH record.
    virtual TransferItem read(const void* record) const = 0;
    virtual void setReplyWindow(void* record, HWND window) const = 0;
    // Writes a reply's outcome into a record of either kind.
    virtual void setOutcome(void* record, int result, int lastError) const = 0;
    // Frees a record that came back through a window message (either kind).
    virtual void release(void* record) const = 0;

    // The kind's storage limit in bytes (0 none).
    virtual std::uint32_t storageLimit(std::uint32_t kind) const = 0;
    // The folder and set-as operations that the failure handling sorts apart.
    virtual bool isFolderOperation(int operation) const = 0;
    virtual bool isSetAsOperation(int operation) const = 0;
    // A module's own failure text for a job, tested before the shared cases
    // after the restricted case; none by default.
    virtual std::optional<std::u16string> extraJobFailure(const TransferItem&, bool /*upload*/) const
    {
        return std::nullopt;
    }
    // The name of the handset list's row whose item data is index; empty
    // when none.
    virtual std::u16string phoneItemName(int index) const = 0;
    // Called by the dialog's constructor: the owner's per-run values reset.
    virtual void startRun() const { }

    // The answer ShowMessageWithHint remembers for the module's dialog.
    int& hintAnswer() const { return m_hintAnswer; }

private:
    mutable int m_hintAnswer = 0;
};

} // namespace mediashelf
