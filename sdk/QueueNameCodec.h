// The queue-name codec: a DES-based byte scrambler that hides the names of
// the suite's system-wide queues while they travel between its programs.
// The two routines are handed out only to a process that holds its gate
// mutexes ("CX_IDKEY_FMT_CX_METHOD_TYPE+_<pid>" and "..._CX_METHOD_TYPE-_<pid>").
// Any thread; calls of the routines are serialised inside.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <string>

// Scrambles length bytes of input into output (distinct buffers). False,
// writing nothing, when keyText is null or shorter than 8 characters; only
// its first 8 bytes count.
using EncodeValueProc = BOOL (*)(const char* keyText, const void* input, int length, char* output);
// Restores what EncodeValue scrambled with the same key text.
using DecodeValueProc = BOOL (*)(const char* keyText, const char* input, int length, void* output);

// The gate mutexes: "CX_IDKEY_FMT_CX_METHOD_TYPE+_<pid>" opens the encoder,
// "..._CX_METHOD_TYPE-_<pid>" the decoder, for the process pid.
enum class CodecGate { Encode, Decode };
BASALTU_EXPORT std::u16string CodecGateMutexName(CodecGate gate, int pid);
// The same for the calling process.
BASALTU_EXPORT std::u16string CodecGateMutexName(CodecGate gate);

// The address of the routine, when the calling process already holds the
// matching gate mutex; otherwise 0. Cast it to the routine's type.
BASALTU_EXPORT std::uintptr_t GetEncodeValue();
BASALTU_EXPORT std::uintptr_t GetDecodeValue();

// The registry section (below the suite's root) that holds the codec's two
// keys as 8-byte binary values "Key1" and "Key2"; absent values, or values of
// another size, mean the built-in keys.
inline constexpr char16_t kCodecSettingsSection[] = u"ENGINE\\Codec";
