// The last-error numbers the engine's blocks hand back to callers in a
// reply's m_nLastError: one name per number, shared by every block and
// phone kind. Constants only.
#pragma once

namespace engine {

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

} // namespace engine
