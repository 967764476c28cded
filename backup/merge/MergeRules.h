// What a restore writes into the phone: the file's contacts, messages and
// events compared with what the phone holds, each yielding a first-in,
// first-out queue in file order with the engine command that writes the
// record. A phone record matches at most one file record. Pure functions;
// any thread.
#pragma once

#include "backup/format/BackupFormat.h"
#include "datamodel/CCalendarInfo.h"
#include "datamodel/CPersonalInfo.h"
#include "datamodel/CSmContext.h"

#include <vector>

namespace safekeep {

// The contacts block's commands for a queued contact.
inline constexpr int kContactAdd = 8;
inline constexpr int kContactUpdate = 9;
// The flag word an updated contact carries.
inline constexpr DWORD kUpdatedContactFlag = 65;

struct ContactWrite
{
    CPersonalInfo contact;
    int action = kContactAdd;
};

// file: the backup's contacts (checksum handles computed at load). phone:
// as read; empty ones are left out, flags cleared, checksum handles updated.
// Same handle: updated unless equal. Else same checksum handle: takes the
// phone's handle, updated unless equal. Else added.
std::vector<ContactWrite> mergeContacts(const std::vector<CPersonalInfo>& file, std::vector<CPersonalInfo> phone);

// Messages to save: those whose checksum no phone message has (one phone
// message per file message, the one with the same handle first).
std::vector<CSmContext> mergeMessages(const std::vector<CSmContext>& file, const std::vector<CSmContext>& phone);

// Events to add: those the phone holds neither under their handle with the
// same checksum nor, under any handle, with that checksum (the match then
// takes the phone's handle). Empty phone events are left out. The
// recurrence rule, which older backup files do not keep, is not compared.
std::vector<CCalendarInfo> mergeEvents(const std::vector<CCalendarInfo>& file, const std::vector<CCalendarInfo>& phone);

// The backup's bookmarks the phone lacks, in file order: those whose address
// and title no phone bookmark has (one phone bookmark per file bookmark).
// The phone takes its bookmarks only as one whole file, so the restore
// writes the phone's own followed by these: none saved since the backup
// is lost.
std::vector<BookmarkRecord> missingBookmarks(
    const std::vector<BookmarkRecord>& file, const std::vector<BookmarkRecord>& phone);

} // namespace safekeep
