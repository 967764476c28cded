// Result codes of the message service library: 0 success, 0xE03000xx
// failures, 0xA03000xx warnings. Every operation returns one and stores it as
// the last result of the status object it reports to.
#pragma once

namespace Briefpost {

enum : int {
    kOk = 0,
    kWarnAlreadyOpen = static_cast<int>(0xA0300004),
    kWarnCancelled = static_cast<int>(0xA030000E),
    kErrNotSupported = static_cast<int>(0xE0300001),
    kErrOpen = static_cast<int>(0xE0300002),
    kErrClose = static_cast<int>(0xE0300003),
    kErrRead = static_cast<int>(0xE0300005),
    kErrWrite = static_cast<int>(0xE0300006),
    kErrShortWrite = static_cast<int>(0xE0300007),
    kErrFailed = static_cast<int>(0xE0300008),
    kErrTimeout = static_cast<int>(0xE0300009),
    kErrNoAnswer = static_cast<int>(0xE030000A),
    kErrBadArgument = static_cast<int>(0xE030000B),
    kErrNoMemory = static_cast<int>(0xE030000C),
    kErrNotOpen = static_cast<int>(0xE030000D),
    kErrNoRecipient = static_cast<int>(0xE030000F),
    kErrEventRegistered = static_cast<int>(0xE0300010),
    kErrEventUnknown = static_cast<int>(0xE0300011),
    kErrBadStorage = static_cast<int>(0xE0300014),
    kNothingToConvert = static_cast<int>(0x60300015),
    kErrBadAddress = static_cast<int>(0xE0300016),
    kErrNoCable = static_cast<int>(0xE0300017),
    kErrIncomplete = static_cast<int>(0xE0300018),
    kErrEmptyRecord = static_cast<int>(0xE0300019),
    kErrTruncated = static_cast<int>(0xE030001B),
    kErrBadXml = static_cast<int>(0xE030001C),
    kErrWbxml = static_cast<int>(0xE030001D),
    kErrNoSettingsFolder = static_cast<int>(0xE030001E),
};

} // namespace Briefpost
