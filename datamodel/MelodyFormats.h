// The sound formats the suite knows for ringtones: name, file pattern,
// file-dialog description and the format's bit, with lookups by name, file
// extension, bit and file content. The table is per process and empty until
// the host calls InitialMelodyFormatArray once at start; fill it before other
// threads read it.
#pragma once

#include "sundrix_export.h"

#include "datamodel/FormatNames.h"
#include "sdk/CxString.h"

struct MELODY_FORMAT_TABLE
{
    CxString szName;
    CxString szFilePattern;
    CxString szDescription;
    MDYFMT dwFormat = 0;
};

constexpr int kMelodyFormatRows = 16;

extern SUNDRIX_EXPORT MELODY_FORMAT_TABLE g_MelodyFormatArray[kMelodyFormatRows];
// Valid rows; 16 (all empty) until the table is filled.
extern SUNDRIX_EXPORT int g_nMelodyFmtCount;
// Kept for callers; nothing in the suite reads it.
extern SUNDRIX_EXPORT int g_bMP3GlobalOn;

// Fills the table; calling it again refills the same rows.
SUNDRIX_EXPORT void InitialMelodyFormatArray();
// The format of the first row of that name (any letter case); 0 when none.
SUNDRIX_EXPORT MDYFMT GetMDYFMTByMdyName(const char16_t* name);
// The formats of every named row (but the last) whose pattern has the
// extension of path (any letter case), OR-ed; 0 without an extension.
SUNDRIX_EXPORT MDYFMT GetMDYFMTByMdyFileType(const char16_t* path);
// The first named row (but the last) of that format; null when none.
SUNDRIX_EXPORT MELODY_FORMAT_TABLE* GetMdyTableByFmt(MDYFMT format);
// Recognises MIDI, SMAF, RIFF wave and AMR files from their first bytes.
SUNDRIX_EXPORT MDYFMT GetMdyFmtByMdyDataCont(const void* data, int length);

// This build has no MP3 or AAC library of its own: always 0.
SUNDRIX_EXPORT int IsMP3Enabled();
SUNDRIX_EXPORT int IsAACDllEnabled();
SUNDRIX_EXPORT int IsAACDecoderEnable(DWORD flags);
SUNDRIX_EXPORT int IsAACEncoderEnable(DWORD flags);
