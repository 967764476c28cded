// The numbers the suite's programs agree on for command blocks: the record
// kinds (the first word of every request record) and the last-error numbers
// a reply carries in m_nLastError. One definition for the engine, the host's
// relay and the modules. Constants only.
#pragma once

#include <cstdint>

namespace cmdblk {

enum : std::uint32_t {
    kKindPbook = 0x55AA,
    kKindCal = 0x55AB,
    kKindMelody = 0x55AE,
    kKindLogo = 0x55AF,
    kKindFmgr = 0x55B0,
    kKindAppMgr = 0x55B1,
    kKindEms = 0x55B3,
    kKindReflash = 0x55B4,
    kKindMms = 0x55B6,
    kKindVideo = 0x55B8,
    kKindFileTrans = 0x55B9,
    kKindAudio = 0x55BA,
    kKindBookmark = 0x55BB,
    kKindDevInfo = 0x55BC,
};

enum : int {
    kErrNone = 0,
    kErrMediaCommand = 6,
    kErrNoResponse = 18,
    kErrAppList = 20,
    kErrNotSupported = 50,
    kErrEndOfList = 51,
    kErrStoreFull = 52,
    kErrInvalidHandle = 53,
    kErrNotConnected = 54,
    kErrLastEntry = 55,
    kErrNoUploadFolder = 65,
    kErrWrongFolderKind = 72,
    kErrNoPermission = 87, // also a pairing token the phone refused
    kErrCancelledByUser = 95,
    kErrNoAgent = 97,
    kErrAppCommand = 100,
    kErrInstall = 101,
    kErrUninstall = 102,
};

} // namespace cmdblk
