// The engine's start string and queue name, beside the queue-name codec:
// the panel scrambles its queue base name with its terminating NUL under
// the session key and hands the engine "<hex><key><length>,fUl<version>"
// (hex text with a '-' after every second byte); the engine decodes the name
// and adds "fUl" and the version number of the panel's file. Pure functions;
// the codec routines are available only to a process holding its gate
// mutexes.
#pragma once

#include "basaltu_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// (a + b + 1) x (d + 1) x (c + 1) of file version a.b.c.d, low 16 bits.
BASALTU_EXPORT std::uint16_t PanelVersionNumber(int a, int b, int c, int d);

struct StartStringParts
{
    std::u16string hex; // scrambled name as hex text
    std::string key; // the eight-character session key
    int length = 0; // scrambled length, the name's NUL included
};

// Cuts the first comma-separated token into hex text, key and length; none
// for a token shorter than twelve characters or a length that is not four
// decimal digits.
BASALTU_EXPORT std::optional<StartStringParts> SplitStartString(std::u16string_view line);

// The queue name clients use: decoded name + "fUl" + four upper-case hex digits.
BASALTU_EXPORT std::u16string EngineQueueName(std::string_view decodedName, std::uint16_t versionNumber);

// The queue name from a start string: the decoded name, or just the suffix
// when the string is unusable or the decode routine is not available.
BASALTU_EXPORT std::u16string DecodeEngineQueueName(std::u16string_view line, std::uint16_t versionNumber);

// The start string as the panel builds it; none when the encode routine is
// not available or the name with its NUL is longer than 260 bytes.
// sessionKey: 8 characters.
BASALTU_EXPORT std::optional<std::u16string> BuildEngineStartString(
    std::string_view queueBaseName, std::string_view sessionKey, std::uint16_t versionNumber);
